// The `velquor-data` command line: converters, importer, sample data, export, list.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vdata {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the work could not be done (files missing, malformed, unwritable)
constexpr int kExitUsage = 2;    // the command line itself is wrong

// Runs one command; `args` are the arguments after the program name.
int RunVelquorData(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vdata

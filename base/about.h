// What both programs say about themselves: the version text of --version.
#pragma once

#include <string>

namespace hostabout {

// The version in the GNU form: "PROGRAM (Velquor) VERSION", the copyright line, the licence
// and the warranty disclaimer, each line ending in a line break.
std::string VersionText(const std::string& program);

}  // namespace hostabout

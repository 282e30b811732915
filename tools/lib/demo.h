// The sample data set: a map for every catalogue row, in its exact geometry, and the three
// tile sets, all generated (nothing of the games' own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vdata {

struct DemoFile {
    std::string dosPath;          // as the catalogue names it
    std::vector<uint8_t> bytes;
};

// Every map of the catalogue (one file per distinct path) and the three tile sets. The
// same bytes on every run and every machine.
std::vector<DemoFile> GenerateDemoFiles();

// Writes the sample data below `root`. With `keepExisting`, a file that already exists
// (in any spelling of its name) is left alone. Returns 0 when every file was written or
// kept, 1 when a file could not be written.
int RunDemo(const std::filesystem::path& root, bool keepExisting, std::ostream& out, std::ostream& err);

}  // namespace vdata

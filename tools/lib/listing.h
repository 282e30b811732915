// What `velquor-data list` reports about a data root: where the viewer finds its own files,
// and the state of each tile set and catalogue map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "base/locations.h"
#include "tools/lib/demo.h"

namespace vdata {

enum class FileState {
    kMissing,   // no such file
    kDamaged,   // shorter than the viewer needs (or, for the picture, not one it can read)
    kSample,    // the sample file that velquor-data demo wrote there
    kImported,  // any other file: imported game data, or copied there by hand
};

struct FileCheck {
    FileState state = FileState::kMissing;
    std::string hostPath;
    uint64_t size = 0;
    uint64_t needed = 0;  // bytes the viewer reads from it (for kDamaged)
    std::string why;      // for kDamaged
};

// A catalogue map or tile set below `root` (DOS path as the catalogue names it).
FileCheck CheckMapFile(const std::filesystem::path& root, const std::string& dosPath, uint64_t needed,
                       const SampleManifest& samples);
FileCheck CheckTileSet(const std::filesystem::path& root, const std::string& dosPath, const SampleManifest& samples);
// One of the program's own files at `hostPath`: the picture's header must describe a 16-colour
// picture the file holds whole; the font needs its 8192 bytes.
FileCheck CheckProgramFile(const std::string& dosPath, const std::string& hostPath);

// The listing: the data root and where it came from (`origin`), the program's own files,
// the tile sets, the maps, and a summary with what to run when maps are missing.
void ListDataRoot(const hostpaths::DataRoot& root, const std::string& origin, std::ostream& out);

}  // namespace vdata

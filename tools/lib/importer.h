// The importer: recognises installations of the third, fourth and fifth game and writes
// the DATA files that the catalogue names for each, below a root directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/games.h"

namespace vdata {

struct ImportOptions {
    std::filesystem::path root = ".";            // DATA is written below this
    bool vga = false;                            // the fourth game's VGA upgrade tiles
    bool autoLevels = true;                      // automatic reduced tiles for 16-colour sets
    std::vector<std::filesystem::path> gameDirs;
};

// Runs an import and reports on `out` (what was found and written) and `err` (warnings and
// errors). Returns 0 when every directory was recognised and every game found was written
// completely, 1 otherwise. A game with a missing or malformed needed file gets nothing
// written at all; nothing is ever written into or below a game directory.
int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err);

// The fifth game's chunk table in DATA.OVL: one entry per chunk of the complete
// 16 x 16-chunk map, in row order; 0xFF where the chunk is absent, else the chunk's
// number in BRIT.DAT.
constexpr size_t kDataOvlChunkTableOffset = 0x3886;
constexpr size_t kChunkTableSize = 256;
constexpr size_t kBritChunkCount = 205;
constexpr size_t kChunkBytes = 256;

// True when the table names each of the 205 chunks exactly once and holds 0xFF elsewhere.
bool CheckChunkTable(const uint8_t* table, std::string* error);
// Builds the complete 65536-byte map: absent chunks filled with tile 1.
void PlaceChunksByTable(const uint8_t* brit, const uint8_t* table, uint8_t* out);

}  // namespace vdata

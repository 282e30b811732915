// Tile sheets read back by `velquor-data tiles import`: one sheet of the input, the others of
// the set as exported, through the whole import of a small tile set.
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "tools/lib/fileio.h"
#include "tools/lib/tilesheets.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/map_internal.h"

namespace vfuzz {

namespace fs = std::filesystem;

namespace {

// Runs the tile sheet importer on fuzzed input and checks the outcome. The first input byte picks
// which of five sheets to replace and the remaining bytes become that sheet's file; the other four
// come from an export of a small fixture set, made on first use and kept in memory. The import
// must leave no viewer blocks held and end with 0 or 1. A refusal needs a message and no .QVH, and
// a written .QVH must pass the viewer's check. Runs share one scratch folder.
constexpr size_t kSheetTiles = 20;

const std::string& SheetsRoot() {
    static const std::string root = ScratchRoot() + "/sheets-root";
    return root;
}

vdata::TileSet SheetsFixtureSet() {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    // An entry takes three bytes, so index 600 is the first component of entry 200.
    set.palette[3 * 200] = 50;  // an entry above 15 with a colour of its own
    set.pixels.resize(kSheetTiles * vdata::kTilePixels);
    for (size_t i = 0; i < set.pixels.size(); ++i) {
        // Gives diagonal bands that shift by one colour from tile to tile, with values 0 to 15
        // only. Pixel 17 of tile 0 gets 1 + 1 + 0 = 2.
        set.pixels[i] = static_cast<uint8_t>((i / 16 + i % 16 + i / vdata::kTilePixels) % 16);
    }
    set.Tile(7)[40] = 200;
    return set;
}

}  // namespace

const std::string& SheetsExported() {
    static const std::string dir = [] {
        // The tile set must be on disk before the export, which is given only the root folder.
        WriteScratch("sheets-root/DATA/ULTIMA3/ULTIMA3.QVT", vdata::SerializeQvt(SheetsFixtureSet()));
        const std::string exported = SheetsRoot() + "/exported";
        std::ostringstream out, err;
        if (vdata::ExportTileSheets("u3", SheetsRoot(), exported, true, out, err) != 0) {
            Broken("cannot export the fixture's sheets: " + err.str());
        }
        return exported;
    }();
    return dir;
}

Reach FuzzTileSheets(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    // The remainder makes any byte a valid level: 7 picks sheet 2.
    const int level = in.Byte() % 5;
    const std::vector<uint8_t> sheet = in.Rest();
    // The exported sheets, read once; each run writes them anew with the input in its place.
    static const std::vector<std::vector<uint8_t>> exported = [] {
        std::vector<std::vector<uint8_t>> sheets;
        for (int z = 0; z < 5; ++z) {
            std::vector<uint8_t> bytes;
            std::string why;
            if (!vdata::ReadWholeFile(fs::path(SheetsExported()) / vdata::SheetName(z), bytes, 1 << 20, &why)) Broken(why);
            sheets.push_back(std::move(bytes));
        }
        return sheets;
    }();
    const fs::path dir = fs::path(SheetsRoot()) / "input";
    const fs::path qvh = fs::path(SheetsRoot()) / "DATA" / "ULTIMA3" / "ULTIMA3.QVH";
    std::error_code ec;
    // A .QVH left by an earlier run would make the checks after the import judge the wrong file.
    fs::remove(qvh, ec);
    for (int z = 0; z < 5; ++z) {
        WriteScratch("sheets-root/input/" + vdata::SheetName(z), z == level ? sheet : exported[static_cast<size_t>(z)]);
    }
    std::string why;
    std::ostringstream out, err;
    const int status = vdata::ImportTileSheets("u3", SheetsRoot(), dir, out, err);
    if (ViewerLiveBlocks() != 0) Broken("the import left " + std::to_string(ViewerLiveBlocks()) + " blocks held");
    if (status != 0 && status != 1) Broken("the import ended with status " + std::to_string(status));
    if (status == 1) {
        if (err.str().empty()) Broken("a refused import gave no reason");
        if (fs::exists(qvh)) Broken("a refused import wrote the hand-drawn tile file");
        return Reach::Refused;
    }
    // What was written is a hand-drawn tile file the viewer takes.
    if (fs::exists(qvh)) {
        std::vector<uint8_t> hand, qvt;
        if (!vdata::ReadWholeFile(qvh, hand, MapHandTilesMaxSize(kSheetTiles), &why)) Broken("the .QVH written: " + why);
        const fs::path set = fs::path(SheetsRoot()) / "DATA" / "ULTIMA3" / "ULTIMA3.QVT";
        if (!vdata::ReadWholeFile(set, qvt, vdata::kQvtMaxSize, &why)) Broken("the tile set: " + why);
        if (const char* problem = MapCheckHandTiles(hand.data(), static_cast<uint32_t>(hand.size()), qvt.data(),
                                                    qvt.data() + vdata::kQvtHeaderSize)) {
            Broken(std::string("the .QVH written is refused by the viewer: ") + problem);
        }
    }
    // An import that ends with 0 and leaves no .QVH also counts as through.
    return Reach::Through;
}

}  // namespace vfuzz

// Each kind of ground and the places in a colour of their own at the smallest zoom levels of
// the automatic tiles: on the real worlds (skipped when their files are absent), with the EGA
// tiles and with the VGA upgrade's.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "catalogue/map_names.h"
#include "hosts/common/png.h"
#include "pc/machine.h"
#include "tests/tools/kind_colours.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "viewer/catalogue.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunTool;

const fs::path kRealData = fs::path(VELQUOR_SHARED_DIR) / "realdata";

// The picture of one map exported as a user does it, and the map's cells.
struct Exported {
    int width = 0, height = 0;       // in cells
    std::vector<uint8_t> cells, rgb;
};

bool ExportWithCells(const fs::path& root, const std::string& map, int zoom, Exported& e, std::string& why) {
    const fs::path png = root / ("map-" + std::to_string(zoom) + ".png");
    const toolstest::Result r = RunTool({"export", map, png.string(), "--hand-drawn", "--zoom", std::to_string(zoom),
                                         "--root", root.string()});
    if (r.status != 0) {
        why = r.out + r.err;
        return false;
    }
    int pw = 0, ph = 0;
    if (!hostpng::ReadRgb(png.string(), pw, ph, e.rgb, &why)) return false;
    std::string error;
    const int row = vdata::FindMap(map, &error);
    pc::SetDataRoot(root.string());
    pc::SetStdoutEcho(false);
    LoadedMap loaded{};
    uint8_t header[MAP_TILESET_HEADER_SIZE];
    const bool ok = LoadMapAndTiles(&g_MapEntries[row], &loaded, header) != 0;
    pc::SetStdoutEcho(true);
    if (!ok) {
        why = "the map does not load";
        return false;
    }
    e.width = loaded.uwWidth;
    e.height = loaded.uwHeight;
    e.cells.assign(loaded.pubMap, loaded.pubMap + size_t{loaded.uwWidth} * loaded.uwHeight);
    FreeLoadedMap(&loaded);
    if (pw != e.width << zoom || ph != e.height << zoom) {
        why = "the picture's size is not the map's";
        return false;
    }
    return true;
}

struct RealWorld {
    const char* game;       // folder below realdata
    const char* set;        // u4, u5
    const char* map;
    const std::vector<kindtest::KindTiles>& (*kinds)();
};

class RealWorldKinds : public ::testing::TestWithParam<bool> {};

// Imports each real game into a fresh root (with --vga or without), makes its automatic tiles,
// exports its world maps at 1 and 2 pixels a cell and prints each kind's colour. No two kinds of
// ground share a colour, no place takes the colour of any ground, and every tile of a kind
// has the kind's colour at 1 pixel a cell.
TEST_P(RealWorldKinds, EachKindHasAColourOfItsOwn) {
    const bool vga = GetParam();
    const RealWorld worlds[] = {
        {"ultima4", "u4", "u4/britannia", kindtest::Ultima4Kinds},
        {"ultima5", "u5", "u5/britannia", kindtest::Ultima5Kinds},
        {"ultima5", "u5", "u5/underworld", kindtest::Ultima5Kinds},
    };
    size_t measured = 0;
    for (const RealWorld& w : worlds) {
        const fs::path game = kRealData / w.game;
        if (!fs::is_directory(game)) continue;
        toolstest::ScratchDir root;
        std::vector<std::string> import = {"import", "--root", root.path().string(), game.string()};
        if (vga) import.insert(import.begin() + 1, "--vga");
        const toolstest::Result imported = RunTool(import);
        ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
        const toolstest::Result automatic = RunTool({"tiles", "auto", w.set, "--root", root.path().string()});
        ASSERT_EQ(automatic.status, 0) << automatic.out << automatic.err;
        for (int zoom = 0; zoom <= 1; ++zoom) {
            Exported e;
            std::string why;
            ASSERT_TRUE(ExportWithCells(root.path(), w.map, zoom, e, why)) << w.map << ": " << why;
            const auto kinds = kindtest::Measure(w.kinds(), e.cells.data(), e.width, e.height, zoom, e.rgb);
            const std::string title = std::string(w.map) + (vga ? " --vga" : "") + ", zoom " + std::to_string(zoom);
            std::cout << kindtest::Table(title, kinds);
            EXPECT_EQ(kindtest::Clashes(kinds), std::vector<std::string>()) << title;
            for (const kindtest::KindColour& k : kinds) {
                if (zoom == 0) EXPECT_EQ(k.tilesOff, 0u) << title << ": " << k.kind->name;
                // Nothing else on the map looks like a place.
                if (k.kind->place) {
                    EXPECT_EQ(kindtest::OthersIn(w.kinds(), e.cells.data(), e.width, e.height, zoom, e.rgb, k.colour),
                              std::vector<std::string>())
                        << title << ": cells of no kind in the colour of the " << k.kind->name;
                }
            }
            ++measured;
        }
    }
    if (measured == 0) GTEST_SKIP() << "the real game files are not in " << kRealData;
}

INSTANTIATE_TEST_SUITE_P(TileSets, RealWorldKinds, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vga" : "Ega"; });

}  // namespace

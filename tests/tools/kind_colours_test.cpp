// Each kind of ground and the places in a colour of their own at the smallest zoom levels of
// the automatic tiles: on the real worlds (skipped when their files are absent), with the EGA
// tiles and with the VGA upgrade's.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

#include "catalogue/map_names.h"
#include "pictures/png.h"
#include "pc/machine.h"
#include "tests/tools/kind_colours.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/tile_kinds.h"
#include "tools/lib/tilesheets.h"
#include "tools/lib/tileset.h"
#include "viewer/catalogue.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunTool;
using vdata::TileKind;

const fs::path kRealData = fs::path(VELQUOR_SHARED_DIR) / "realdata";

// A picture of a map (exported as a user does it, or drawn here), and the map's cells.
struct Exported {
    int width = 0, height = 0;       // in cells
    std::vector<uint8_t> cells, rgb;
};

// The description's words decide its kind; the first word of the list wins.
TEST(TileKinds, TheWordsOfADescriptionGiveItsKind) {
    struct Case {
        const char* text;
        TileKind kind;
    };
    const Case cases[] = {
        {"Deep water", TileKind::kDeepWater},
        {"Medium water", TileKind::kDeepWater},
        {"water", TileKind::kDeepWater},
        {"Shallow water", TileKind::kShallowWater},
        {"Shallow seas", TileKind::kDeepWater},    // the fifth game's: ships sail there
        {"shoals", TileKind::kShallowWater},
        {"a river", TileKind::kShallowWater},
        {"a waterfall", TileKind::kNone},          // words, not parts of words
        {"SWAMP", TileKind::kSwamp},
        {"Grasslands", TileKind::kGrass},
        {"Prairie", TileKind::kGrass},
        {"Scrubland", TileKind::kScrub},
        {"brush", TileKind::kScrub},
        {"trees", TileKind::kForest},
        {"tropical forest", TileKind::kForest},
        {"a fruit tree", TileKind::kNone},
        {"foothills", TileKind::kHills},
        {"high peaks", TileKind::kMountains},
        {"molten lava", TileKind::kLava},
        {"parched desert", TileKind::kDesert},
        {"a small hut", TileKind::kPlace},
        {"Lord British's castle entrance", TileKind::kPlace},
        {"the collapsed entrance to the dungeon", TileKind::kPlace},
        {"the Shrine of the Codex", TileKind::kPlace},
        {"the Codex", TileKind::kNone},
        {"a deep well", TileKind::kNone},
        {"Ruins", TileKind::kPlace},
        {"", TileKind::kNone},
        {nullptr, TileKind::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(vdata::KindOfDescription(c.text)), static_cast<int>(c.kind)) << (c.text ? c.text : "null");
}

// A LOOK2.DAT of 512 descriptions: those given, "*" for every other tile.
std::vector<uint8_t> LookFile(const std::map<int, std::string>& descriptions) {
    std::vector<uint8_t> bytes(2 * 512);
    for (int t = 0; t < 512; ++t) {
        const uint16_t at = static_cast<uint16_t>(bytes.size());
        bytes[2 * t] = static_cast<uint8_t>(at & 0xFF);
        bytes[2 * t + 1] = static_cast<uint8_t>(at >> 8);
        auto it = descriptions.find(t);
        const std::string text = it != descriptions.end() ? it->second : "*";
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    return bytes;
}

// The fifth game's descriptions of the tiles the kinds name, as its LOOK2.DAT has them.
std::map<int, std::string> Ultima5Descriptions() {
    std::map<int, std::string> d = {
        {1, "deep water"},      {2, "water"},         {3, "shoals"},        {4, "swamp"},
        {5, "grass"},           {6, "brush"},         {7, "parched desert"}, {8, "brush"},
        {9, "trees"},           {10, "tropical forest"}, {11, "foothills"},  {12, "mountains"},
        {13, "high peaks"},     {14, "foothills"},    {15, "foothills"},    {16, "a small hut"},
        {17, "the Shrine of the Codex"}, {18, "a stone keep"}, {19, "a village"}, {20, "a towne"},
        {21, "a mighty castle"}, {22, "a dark cave"}, {23, "an abandoned mine"}, {24, "a dungeon"},
        {25, "a mystic shrine"}, {26, "a ruined shrine"}, {27, "a lighthouse"}, {28, "parched desert"},
        {29, "a bridge"},       {30, "parched desert"}, {31, "parched desert"}, {32, "a road"},
        {143, "molten lava"},   {212, "a waterfall"}, {221, "parched desert"},
        {223, "the collapsed entrance to the dungeon "},
    };
    for (int t = 48; t <= 55; ++t) d[t] = "grass";
    for (int t = 57; t <= 63; ++t) d[t] = "a mighty castle";
    for (int t : {96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 108, 109, 110, 111}) d[t] = "a river";
    for (int t = 224; t <= 226; ++t) d[t] = "parched desert";
    for (int t = 228; t <= 231; ++t) d[t] = "water";
    return d;
}

// Where the kinds come from: the fifth game's LOOK2.DAT beside its set when it is sound, else
// the legend's names; a set of no known game has none.
TEST(TileKinds, TheFifthGamesDescriptionsBesideTheSetWinOverTheLegendsNames) {
    toolstest::ScratchDir scratch;
    const fs::path u5 = scratch / "ULTIMA5";
    fs::create_directories(u5);
    const fs::path qvt = u5 / "ultima5.qvt";   // any case
    toolstest::WriteBytes(qvt, {});
    auto kindOf = [&](const fs::path& set, int tile) {
        return static_cast<int>(vdata::KindsOfSetFile(set, 512)[static_cast<size_t>(tile)]);
    };
    // Without LOOK2.DAT: the legend's names ("North beach" has no kind, "Deep seas" is water).
    EXPECT_EQ(kindOf(qvt, 48), static_cast<int>(TileKind::kNone));
    EXPECT_EQ(kindOf(qvt, 1), static_cast<int>(TileKind::kDeepWater));
    EXPECT_EQ(kindOf(qvt, 143), static_cast<int>(TileKind::kNone));
    // With it: the game's "grass" and "molten lava".
    toolstest::WriteBytes(u5 / "look2.dat", LookFile(Ultima5Descriptions()));
    EXPECT_EQ(kindOf(qvt, 48), static_cast<int>(TileKind::kGrass));
    EXPECT_EQ(kindOf(qvt, 143), static_cast<int>(TileKind::kLava));
    EXPECT_EQ(kindOf(qvt, 16), static_cast<int>(TileKind::kPlace));
    // A damaged one (cut short) is not read: the legend's names again.
    std::vector<uint8_t> cut = LookFile(Ultima5Descriptions());
    cut.resize(600);
    toolstest::WriteBytes(u5 / "look2.dat", cut);
    EXPECT_EQ(kindOf(qvt, 48), static_cast<int>(TileKind::kNone));
    EXPECT_EQ(kindOf(qvt, 16), static_cast<int>(TileKind::kPlace));   // "Hut"
    // The game from the folder when the file's name says nothing; none from neither.
    EXPECT_EQ(kindOf(scratch / "ULTIMA4" / "tiles.qvt", 3), static_cast<int>(TileKind::kSwamp));
    EXPECT_EQ(kindOf(scratch / "mine" / "tiles.qvt", 3), static_cast<int>(TileKind::kNone));
}

// A tile drawn as `n` pixels of `colour` spread over black (the games' sparse drawing).
void Dots(uint8_t* tile, uint8_t colour, int n) {
    std::fill(tile, tile + 256, 0);
    for (int i = 0; i < n; ++i) tile[(i * 97) % 256] = colour;
}

// A map of one cell a tile, in rows of 16, drawn from `levels` at `zoom` as the exporter does.
void Picture(const vdata::TileSet& set, const std::vector<uint8_t> (&levels)[4], int zoom, Exported& e) {
    const int count = static_cast<int>(set.Count());
    e.width = 16;
    e.height = (count + 15) / 16;
    e.cells.assign(static_cast<size_t>(e.width) * e.height, 0);
    for (int t = 0; t < count; ++t) e.cells[static_cast<size_t>(t)] = static_cast<uint8_t>(t);
    const int side = 1 << zoom, w = e.width * side;
    e.rgb.assign(static_cast<size_t>(w) * e.height * side * 3, 0);
    for (int t = 0; t < count; ++t)
        for (int p = 0; p < side * side; ++p) {
            const uint8_t index = levels[zoom][static_cast<size_t>(t) * side * side + p];
            const size_t at = 3 * (static_cast<size_t>((t / 16) * side + p / side) * w + (t % 16) * side + p % side);
            for (int ch = 0; ch < 3; ++ch) e.rgb[at + ch] = static_cast<uint8_t>(set.palette[3 * index + ch] << 2);
        }
}

struct SyntheticCase {
    const char* what;
    GameId game;
    const std::vector<kindtest::KindTiles>& (*kinds)();
    bool vgaShades;   // the tiles drawn in entries above 15 (a set of more than 16 colours)
};

// Tiles drawn so that the pixel rule alone gives kinds one colour: every water, the swamp and
// the shallows light blue dots, grass, swamp and huts green ones, hills, mountains and the
// places grey, villages and lava red, a bridge light magenta. With their kinds, no two kinds
// of ground share a colour at 1 and 2 pixels a tile, no place has a colour of ground, every
// tile of a kind has the kind's colour, and nothing but a place has the places' colour.
TEST(KindColours, SyntheticSetsKeepTheKindsApart) {
    const SyntheticCase cases[] = {
        {"fourth game, EGA", GAME_ULTIMA4, kindtest::Ultima4Kinds, false},
        {"fourth game, more colours", GAME_ULTIMA4, kindtest::Ultima4Kinds, true},
        {"fifth game", GAME_ULTIMA5, kindtest::Ultima5Kinds, false},
    };
    for (const SyntheticCase& c : cases) {
        SCOPED_TRACE(c.what);
        vdata::TileSet set;
        vdata::SetEgaPalette(set);
        // Entries 16 and up: shades near the EGA colours of the same index minus 16.
        for (int i = 16; i < 32; ++i)
            for (int ch = 0; ch < 3; ++ch) set.palette[3 * i + ch] = static_cast<uint8_t>(set.palette[3 * (i - 16) + ch] * 7 / 8);
        const int count = c.game == GAME_ULTIMA5 ? 256 : 128;
        set.pixels.assign(static_cast<size_t>(count) * 256, 0);
        auto shade = [&](uint8_t ega) { return static_cast<uint8_t>(c.vgaShades ? ega + 16 : ega); };
        for (int t = 0; t < count; ++t) Dots(set.Tile(t), shade(6), 30);   // brown by default
        for (const kindtest::KindTiles& k : c.kinds()) {
            const std::string name = k.name;
            uint8_t colour = 7;
            int n = 60;
            if (name.find("water") != std::string::npos || name == "swamp") colour = 9;
            if (name == "grass" || name == "swamp" || name == "hut" || name == "scrub" || name == "brush") colour = 2;
            if (name == "forest") n = 120, colour = 2;
            if (name == "village" || name == "lava") colour = 4;
            if (name == "mountains") colour = 15;
            for (int t : k.tiles) Dots(set.Tile(t), shade(colour), n);
        }
        const int bridge = c.game == GAME_ULTIMA5 ? 29 : 23;
        Dots(set.Tile(bridge), shade(13), 200);

        std::vector<TileKind> kinds;
        if (c.game == GAME_ULTIMA5) {
            const std::vector<uint8_t> look = LookFile(Ultima5Descriptions());
            kinds = vdata::KindsOfTiles(c.game, look.data(), static_cast<size_t>(count));
        } else {
            kinds = vdata::KindsOfTiles(c.game, nullptr, static_cast<size_t>(count));
        }
        std::vector<uint8_t> levels[4], plain[4];
        vdata::AutoReduceSet(set.palette, set.Tile(0), set.Count(), kinds, levels);
        vdata::AutoReduceSet(set.palette, set.Tile(0), set.Count(), {}, plain);
        for (int zoom = 0; zoom <= 1; ++zoom) {
            Exported without, with;
            Picture(set, plain, zoom, without);
            Picture(set, levels, zoom, with);
            const auto before = kindtest::Measure(c.kinds(), without.cells.data(), 16, without.height, zoom, without.rgb);
            EXPECT_FALSE(kindtest::Clashes(before).empty()) << "the fixture must make the pixel rule fail";
            const auto after = kindtest::Measure(c.kinds(), with.cells.data(), 16, with.height, zoom, with.rgb);
            EXPECT_EQ(kindtest::Clashes(after), std::vector<std::string>()) << kindtest::Table(c.what, after);
            for (const kindtest::KindColour& k : after) {
                EXPECT_EQ(k.tilesOff, 0u) << k.kind->name;
                EXPECT_EQ(k.share, 1.0) << k.kind->name << " at zoom " << zoom;
                if (k.kind->place) {
                    EXPECT_EQ(kindtest::OthersIn(c.kinds(), with.cells.data(), 16, with.height, zoom, with.rgb, k.colour),
                              std::vector<std::string>());
                }
            }
        }
        // Tiles of no kind keep the pixel rule's images at every level but for the places'
        // colour; at 4 and 8 pixels the places keep theirs.
        const int road = c.game == GAME_ULTIMA5 ? 32 : 22;
        const int town = c.game == GAME_ULTIMA5 ? 20 : 10;
        for (int z = 0; z < 4; ++z) {
            const size_t bytes = size_t{1} << (2 * z);
            auto image = [&](const std::vector<uint8_t>(&l)[4], int t) {
                return std::vector<uint8_t>(l[z].begin() + t * bytes, l[z].begin() + (t + 1) * bytes);
            };
            EXPECT_EQ(image(levels, road), image(plain, road)) << "level " << z;
            if (z >= 2) {
                EXPECT_EQ(image(levels, town), image(plain, town)) << "level " << z;
            }
        }
    }
}

// A .QVH holding what the pixel rule alone gives (written before the kinds had colours of
// their own) is automatic: `tiles auto` replaces it without --force and keeps nothing.
TEST(KindColours, TilesOfThePixelRuleAloneAreReplacedAsAutomatic) {
    toolstest::ScratchDir scratch;
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.pixels.assign(32 * 256, 0);
    for (int t = 0; t < 32; ++t) Dots(set.Tile(t), static_cast<uint8_t>(1 + t % 15), 40 + t);
    const fs::path data = scratch / "DATA" / "ULTIMA4", plainDir = scratch / "plain";
    toolstest::WriteBytes(data / "ULTIMA4.QVT", vdata::SerializeQvt(set));
    toolstest::WriteBytes(plainDir / "tiles.qvt", vdata::SerializeQvt(set));
    // A set of no game gets the pixel rule alone.
    toolstest::Result r = RunTool({"tiles", "auto", (plainDir / "tiles.qvt").string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::copy_file(plainDir / "tiles.qvh", data / "ULTIMA4.QVH");
    r = RunTool({"tiles", "auto", "u4", "--root", scratch.path().string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("kept"), std::string::npos) << r.out;
    EXPECT_NE(toolstest::ReadBytes(data / "ULTIMA4.QVH"), toolstest::ReadBytes(plainDir / "tiles.qvh"));
}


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
                if (zoom == 0) {
                    EXPECT_EQ(k.tilesOff, 0u) << title << ": " << k.kind->name;
                }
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

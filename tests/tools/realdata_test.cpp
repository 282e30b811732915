// The importer and the viewer on the real Ultima IV files (skipped when they are absent).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "pictures/gif.h"
#include "pictures/png.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/exporter.h"
#include "tools/lib/importer.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/labels.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::ReadBytes;

const fs::path kGame = fs::path(VELQUOR_SHARED_DIR) / "realdata" / "ultima4";

const char* const kTowns[] = {"COVE",  "DEN",      "EMPATH", "JHELOM", "LCB_1", "LCB_2",   "LYCAEUM", "MAGINCIA",
                              "MINOC", "MOONGLOW", "PAWS",   "SERPENT", "SKARA", "TRINSIC", "VESPER",  "YEW"};

class RealUltima4 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kGame / "WORLD.MAP") || !fs::exists(kGame / "SHAPES.EGA"))
            GTEST_SKIP() << "the real Ultima IV files are not in " << kGame;
        vdata::ImportOptions options;
        options.root = scratch_.path();
        options.gameDirs = {kGame};
        options.vga = vga_;
        std::ostringstream out, err;
        ASSERT_EQ(vdata::RunImport(options, out, err), 0) << out.str() << err.str();
        std::vector<uint8_t> bytes = ReadBytes(Data() / "ULTIMA4.QVT");
        std::string error;
        ASSERT_TRUE(vdata::ParseQvt(bytes.data(), bytes.size(), tiles_, &error)) << error;
    }

    fs::path Data() const { return scratch_ / "DATA" / "ULTIMA4"; }

    // One row of a tile as text: "." for black, else the hex digit of the EGA colour.
    std::string Row(int tile, int row) const {
        std::string s;
        for (int x = 0; x < 16; ++x) {
            uint8_t v = tiles_.Tile(static_cast<size_t>(tile))[row * 16 + x];
            s += v == 0 ? '.' : "0123456789abcdef"[v];
        }
        return s;
    }

    // Britannia loaded as the map view loads it from the import, and the explorer of the
    // enhanced mode begun on it with `settings` (turned on here) as the enhanced mode's;
    // EndEnhancedBritannia ends the explorer, frees the map and puts the settings back.
    void BeginEnhancedBritannia(EnhancedSettings settings) {
        pc::Reset();
        pc::SetStdoutEcho(false);
        pc::SetDataRoot(scratch_.path().string());
        ASSERT_EQ(LoadMapAndTiles(&g_MapEntries[13], &map_, header_), 1);
        savedEnhanced_ = g_Enhanced;
        settings.enabled = true;
        g_Enhanced = settings;
        ExploreBegin(&ex_, g_MapEntries[13].pMapPath, &map_, header_);
        ASSERT_TRUE(ex_.active);
    }
    void EndEnhancedBritannia() {
        ExploreEnd(&ex_);
        FreeLoadedMap(&map_);
        g_Enhanced = savedEnhanced_;
        pc::SetStdoutEcho(true);
    }

    toolstest::ScratchDir scratch_;
    vdata::TileSet tiles_;
    bool vga_ = false;
    LoadedMap map_{};
    uint8_t header_[1035];
    Explore ex_;
    EnhancedSettings savedEnhanced_;
};

TEST_F(RealUltima4, MapsAreCopiedByteForByte) {
    EXPECT_EQ(ReadBytes(Data() / "WORLD.MAP"), ReadBytes(kGame / "WORLD.MAP"));
    for (const char* town : kTowns) {
        std::string name = std::string(town) + ".ULT";
        EXPECT_EQ(ReadBytes(Data() / name), ReadBytes(kGame / name)) << name;
    }
}

// Letters and terrain the right way round: rows of asymmetric tiles as the game draws them
// (a swapped nibble order, a mirrored or flipped tile would each change these).
TEST_F(RealUltima4, TileImagesComeOutUpright) {
    ASSERT_EQ(tiles_.Count(), 256u);
    EXPECT_EQ(std::memcmp(tiles_.palette, vdata::kEgaPalette6, 48), 0);
    struct Case {
        int tile;
        int row;
        const char* pixels;
        const char* what;
    };
    const Case cases[] = {
        {0x6B, 3, ".....33.........", "L: the stem on the left"},
        {0x6B, 13, "....33333333....", "L: the foot at the bottom"},
        {0x6B, 8, ".....33....3....", "L: the serif rising on the right"},
        {0x65, 2, "....333333333...", "F: the top bar"},
        {0x65, 8, ".....33333......", "F: the middle bar pointing right"},
        {0x65, 13, "....33333.......", "F: the foot"},
        {0x71, 9, "....33...3......", "R: the leg"},
        {0x6B, 0, "dddddddddddddddd", "the sign's top frame"},
        {0x0E, 1, "....6cc.........", "castle entrance: the pennant flies right of the mast"},
        {0x0E, 12, "7f7f7f....7f7f7f", "castle entrance: the gate at the bottom"},
        {0x0B, 12, "..999977779999..", "castle: the moat below"},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.tile, c.row), c.pixels) << c.what;
}

TEST_F(RealUltima4, ViewerShowsTheCastleEntranceWhereTheMapHasIt) {
    // The view opens at (0, 0) with 20 x 12 tiles of 16 pixels; "3" moves it one cell down
    // and right, "2" one cell down. After 80 of "3" and 20 of "2" (one key every second
    // retrace from retrace 100, the last at 298) it starts at (80, 100), so cell (86, 107)
    // is on screen in column 6, row 7, with its neighbours beside it. The frame of retrace
    // 300 is captured; ESC then leaves the map view.
    std::string script = "@100";
    for (int i = 0; i < 80; ++i) script += " 3 +2";
    for (int i = 0; i < 20; ++i) script += " 2 +2";
    script += " @302 Esc";
    headless::Options options;
    options.keyScript = script;
    options.dataRoot = scratch_.path().string();
    options.captureFrames = {300};
    options.echoStdout = false;
    ViewerAllocReset();
    const MapEntry& britannia = g_MapEntries[13];
    headless::Result result = headless::Run(options, [&] {
        ViewMap(britannia.pMapPath, britannia.pTileSetPath, britannia.uwChunksAcross, britannia.uwChunksDown,
                britannia.uwChunkWidth, britannia.uwChunkHeight);
    });
    EXPECT_EQ(result.status, 0) << result.message << result.stdoutText;
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    ASSERT_EQ(result.captured.size(), 1u);
    const pc::Picture& picture = result.captured.front().picture;
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);

    std::vector<uint8_t> world = ReadBytes(Data() / "WORLD.MAP");
    auto cell = [&](int c, int r) { return world[((r / 32) * 8 + c / 32) * 1024 + (r % 32) * 32 + c % 32]; };
    ASSERT_EQ(cell(86, 107), 0x0E);
    ASSERT_EQ(cell(85, 107), 0x0D);
    ASSERT_EQ(cell(87, 107), 0x0F);

    // Every on-screen cell shows its tile: the pixel's colour is the palette entry of the
    // tile's pixel (a written 8-bit component standing for its top six bits). The 192 rows
    // of tiles start 4 rows down.
    for (int sr = 0; sr < 12; ++sr)
        for (int sc = 0; sc < 20; ++sc) {
            uint8_t t = cell(80 + sc, 100 + sr);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const uint8_t* want = tiles_.palette + 3 * tiles_.Tile(t)[y * 16 + x];
                    const uint8_t* got = picture.rgb.data() + 3 * ((4 + sr * 16 + y) * 320 + sc * 16 + x);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(got[k] >> 2, want[k]) << "screen cell " << sc << "," << sr << " (tile " << int(t)
                                                        << ") pixel " << x << "," << y;
                }
        }
}

// Sheets of the real tiles exported and read back unedited change nothing: without automatic
// tiles there are no hand-drawn ones, with them the .QVH stays as it was and its tiles are
// named automatic.
void SheetsRoundTrip(const fs::path& root) {
    const fs::path qvh = root / "DATA" / "ULTIMA4" / "ULTIMA4.QVH";
    const bool automatic = fs::exists(qvh);
    const std::vector<uint8_t> before = automatic ? ReadBytes(qvh) : std::vector<uint8_t>();
    std::ostringstream out, err;
    const std::string sheets = (root / "sheets").string();
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "export", "u4", sheets, "--root", root.string()}, out, err), 0)
        << err.str();
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "import", "u4", sheets, "--root", root.string()}, out, err), 0)
        << err.str();
    if (automatic) {
        // They are the automatic tiles, and named so: none of them was drawn by hand.
        EXPECT_NE(out.str().find("tiles-8.png: 254 automatic tiles\n"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("hand-drawn tile"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("unchanged: " + qvh.string() + " already holds these tiles ("), std::string::npos)
            << out.str();
        EXPECT_EQ(ReadBytes(qvh), before);
    } else {
        EXPECT_NE(out.str().find("unchanged: no tile differs from the computed ones"), std::string::npos) << out.str();
        EXPECT_FALSE(fs::exists(qvh));
    }
}

TEST_F(RealUltima4, TileSheetsReadBackUneditedGiveNoHandDrawnTiles) { SheetsRoundTrip(scratch_.path()); }

TEST_F(RealUltima4, BritanniaAsGifEqualsItsPng) {
    std::string error;
    const fs::path gif = scratch_ / "world.gif", png = scratch_ / "world.png";
    ASSERT_TRUE(vdata::ExportMap(scratch_.path(), 13, 1, gif, &error, vdata::PictureFormat::kGif)) << error;
    ASSERT_TRUE(vdata::ExportMap(scratch_.path(), 13, 1, png, &error, vdata::PictureFormat::kPng)) << error;
    int gw = 0, gh = 0, pw = 0, ph = 0;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(hostgif::ReadRgb(gif.string(), gw, gh, a, &error)) << error;
    ASSERT_TRUE(hostpng::ReadRgb(png.string(), pw, ph, b, &error)) << error;
    EXPECT_EQ(gw, 512);
    EXPECT_EQ(gh, 512);
    EXPECT_EQ(a, b);
}

// The imported place file: every entry of the table of facts stands on the tile of its kind
// in the real world map.
TEST_F(RealUltima4, PlacesOfTheTableOfFactsStandOnTheirTiles) {
    std::vector<uint8_t> text = ReadBytes(Data() / "WORLD.PLC");
    std::vector<Place> storage(PLACE_COUNT_MAX);
    PlaceTable places{storage.data(), 0, 0};
    pc::Reset();
    pc::SetStdoutEcho(false);
    ParsePlaces("WORLD.PLC", reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()), 256,
                256, &places);
    pc::SetStdoutEcho(true);
    EXPECT_EQ(places.uwBadLines, 0);
    ASSERT_EQ(places.uwCount, 31);
    std::vector<uint8_t> world = ReadBytes(Data() / "WORLD.MAP");
    auto cell = [&](int c, int r) { return world[((r / 32) * 8 + c / 32) * 1024 + (r % 32) * 32 + c % 32]; };
    for (uint16_t i = 0; i < places.uwCount; ++i) {
        const Place& p = storage[i];
        const uint8_t tile = cell(p.uwCol, p.uwRow);
        SCOPED_TRACE(p.name);
        switch (p.ubKind) {
            case PLACE_TOWN: EXPECT_TRUE(tile == 10 || tile == 29) << int(tile); break;   // Magincia lies in ruins
            case PLACE_CASTLE: EXPECT_TRUE(tile == 11 || tile == 14) << int(tile); break;
            case PLACE_VILLAGE: EXPECT_EQ(tile, 12); break;
            case PLACE_DUNGEON: EXPECT_TRUE(tile == 9 || tile == 70) << int(tile); break;  // the Abyss
            case PLACE_SHRINE: EXPECT_EQ(tile, 30); break;
            default: ADD_FAILURE() << "kind " << int(p.ubKind);
        }
    }
}

// The legend of the cell of the castle entrance (86, 107) names the castle, its tile and
// its sextant letters; the map view opened with --goto stands there.
TEST_F(RealUltima4, LegendOfTheCastleEntranceNamesTheCastle) {
    EnhancedSettings settings{};
    settings.openZoom = 2;
    std::snprintf(settings.gotoName, sizeof settings.gotoName, "%s", "lord british");
    ASSERT_NO_FATAL_FAILURE(BeginEnhancedBritannia(settings));
    ViewState view = MapInitialView(256, 256);
    ExploreStart(&ex_, &view);
    ASSERT_TRUE(ex_.active);
    EXPECT_FALSE(g_Enhanced.gotoMissed);
    EXPECT_EQ(ex_.uwSelCol, 86);
    EXPECT_EQ(ex_.uwSelRow, 107);
    EXPECT_EQ(view.ubZoom, 2);
    EXPECT_EQ(view.uwFirstCol, 86 - 39);
    EXPECT_EQ(view.uwFirstRow, 107 - 24);
    char lines[EXPLORE_LEGEND_ROWS][41];
    ASSERT_EQ(ExploreLegendLines(&ex_, &map_, lines), 4);
    EXPECT_EQ(std::string(lines[0]), "Col 86 Row 107");
    EXPECT_EQ(std::string(lines[1]), "Lat g'l\" G'L\"  Long f'g\" F'G\"");
    EXPECT_EQ(std::string(lines[2]), "Lord British's castle entrance");
    EXPECT_EQ(std::string(lines[3]), "Lord British's Castle (castle)");
    EndEnhancedBritannia();
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

// The names on the real world: from zoom 2 every place of the imported place file is named,
// in the exported picture (PNG and GIF alike) and in every view of the map view, which reads
// the file and the BIOS's font as it does in a run; at zoom 0 what finds no room is listed.
TEST_F(RealUltima4, EveryPlaceOfTheWorldNamedFromZoomTwo) {
    for (const char* picture : {"z2.png", "z2.gif", "z3.png", "z4.png"}) {
        SCOPED_TRACE(picture);
        const std::string zoom(1, picture[1]);
        const toolstest::Result r = toolstest::RunTool({"export", "u4/britannia", (scratch_ / picture).string(), "--zoom",
                                                        zoom, "--labels", "--hand-drawn", "--root", scratch_.path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" pixels, 31 names\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const toolstest::Result small = toolstest::RunTool(
        {"export", "u4/britannia", (scratch_ / "z0.png").string(), "--zoom", "0", "--labels", "--root", scratch_.path().string()});
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_NE(small.err.find("velquor-data: u4/britannia at zoom 0: no room for "), std::string::npos) << small.err;

    ASSERT_NO_FATAL_FAILURE(BeginEnhancedBritannia(EnhancedSettings{}));
    ASSERT_NE(ex_.font, nullptr);
    ASSERT_EQ(ex_.places.uwCount, 31);
    auto layout = std::make_unique<LabelLayout>();
    int views = 0;
    for (int row = 0; row <= 256 - 50; row += 5) {
        for (int col = 0; col <= 256 - 80; col += 5) {
            const LabelArea area{static_cast<uint16_t>(col), static_cast<uint16_t>(row), 80, 50, 0, 0, 4, 320, 200,
                                 {0, 0}, {0, 0}};
            LayOutLabels(&ex_.places, ex_.font, &area, layout.get());
            for (uint16_t i = 0; i < layout->uwCount; ++i)
                ASSERT_TRUE(layout->labels[i].placed) << ex_.places.pPlaces[layout->labels[i].uwPlace].name
                                                      << " in the view at " << col << ", " << row;
            ++views;
        }
    }
    EXPECT_GT(views, 1000);
    EndEnhancedBritannia();
}

// The towns' signs come from their letter tiles: each sign's cells spell its text.
TEST_F(RealUltima4, SignsOfTheTownsAreTheirLetterTiles) {
    std::vector<uint8_t> text = ReadBytes(Data() / "TRINSIC.PLC");
    const std::string file(text.begin(), text.end());
    EXPECT_NE(file.find("\nHONORABLE, 14, 1, sign\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nINN, 17, 3, sign\n"), std::string::npos) << file;
    const std::string lycaeum = [&] {
        std::vector<uint8_t> b = ReadBytes(Data() / "LYCAEUM.PLC");
        return std::string(b.begin(), b.end());
    }();
    EXPECT_NE(lycaeum.find("\nLIBRARY, 1, 1, sign\n"), std::string::npos) << lycaeum;
    for (const char* town : kTowns) {
        const fs::path plc = Data() / (std::string(town) + ".PLC");
        if (!fs::exists(plc)) continue;
        std::vector<uint8_t> cells = ReadBytes(Data() / (std::string(town) + ".ULT"));
        std::vector<uint8_t> bytes = ReadBytes(plc);
        std::vector<Place> storage(PLACE_COUNT_MAX);
        PlaceTable signs{storage.data(), 0, 0};
        ParsePlaces(town, reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 32, 32,
                    &signs);
        EXPECT_EQ(signs.uwBadLines, 0) << town;
        for (uint16_t i = 0; i < signs.uwCount; ++i) {
            const Place& p = storage[i];
            ASSERT_EQ(p.ubKind, PLACE_SIGN);
            for (size_t k = 0; p.name[k] != '\0'; ++k) {
                const uint8_t tile = cells[p.uwRow * 32 + p.uwCol + k];
                EXPECT_EQ(tile, p.name[k] == ' ' ? 122 : 96 + (p.name[k] - 'A')) << town << " " << p.name;
            }
        }
    }
}

class RealUltima4Vga : public RealUltima4 {
protected:
    void SetUp() override {
        if (!fs::exists(kGame / "SHAPES.VGA") || !fs::exists(kGame / "U4VGA.PAL"))
            GTEST_SKIP() << "the VGA upgrade's files are not in " << kGame;
        vga_ = true;
        RealUltima4::SetUp();
    }
};

TEST_F(RealUltima4Vga, UpgradeColoursSurviveAtFullSize) {
    std::vector<uint8_t> shapes = ReadBytes(kGame / "SHAPES.VGA");
    std::vector<uint8_t> palette = ReadBytes(kGame / "U4VGA.PAL");
    ASSERT_EQ(tiles_.Count(), 256u);
    EXPECT_EQ(std::memcmp(tiles_.palette, vdata::kEgaPalette6, 48), 0);
    for (size_t i = 0; i < shapes.size(); ++i)
        ASSERT_EQ(std::memcmp(tiles_.palette + 3 * tiles_.pixels[i], palette.data() + 3 * shapes[i], 3), 0) << i;
}

TEST_F(RealUltima4Vga, TileSheetsReadBackUneditedGiveNoHandDrawnTiles) { SheetsRoundTrip(scratch_.path()); }

}  // namespace

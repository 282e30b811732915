// The importer and the viewer on the real Ultima IV files (skipped when they are absent).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "hosts/common/gif.h"
#include "hosts/common/png.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/exporter.h"
#include "tools/lib/importer.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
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

    toolstest::ScratchDir scratch_;
    vdata::TileSet tiles_;
    bool vga_ = false;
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

// Sheets of the real tiles exported and read back unedited: no hand-drawn tiles.
void SheetsRoundTrip(const fs::path& root) {
    std::ostringstream out, err;
    const std::string sheets = (root / "sheets").string();
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "export", "u4", sheets, "--root", root.string()}, out, err), 0)
        << err.str();
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "import", "u4", sheets, "--root", root.string()}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("unchanged: no tile differs from the computed ones"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(root / "DATA" / "ULTIMA4" / "ULTIMA4.QVH"));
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

// Tile sheets: every level of a tile set exported as PNG, edited reduced tiles read back into the
// hand-drawn tile file, bad sheets refused, and an edited tile seen in the enhanced viewer.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "pictures/png.h"
#include "support/inflating_png.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/fileio.h"
#include "tools/lib/tilesheets.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::ReadBytes;
using toolstest::ScratchDir;
using toolstest::ToolProcess;
using toolstest::WriteBytes;

constexpr int kTiles = 20;         // not a multiple of 16: the sheets' last row is part empty
constexpr uint8_t kPink = 200;     // a palette entry above 15 with a colour of its own
const uint32_t kPinkRgb = 0xCB287D;  // its colour widened to 8 bits: 50, 10, 31 -> CB 28 7D

uint32_t Widen(uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); }

// The fixture tile set: the EGA colours (entries 16 and up black, like entry 0) and pink.
vdata::TileSet FixtureSet() {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.palette[3 * kPink] = 50;
    set.palette[3 * kPink + 1] = 10;
    set.palette[3 * kPink + 2] = 31;
    set.pixels.resize(kTiles * 256);
    for (int t = 0; t < kTiles; ++t)
        for (int p = 0; p < 256; ++p) set.Tile(t)[p] = static_cast<uint8_t>((t + (p % 16) / 4 + p / 64) % 16);
    return set;
}

uint32_t Colour(const vdata::TileSet& set, uint8_t index) {
    return Widen(set.palette[3 * index]) << 16 | Widen(set.palette[3 * index + 1]) << 8 | Widen(set.palette[3 * index + 2]);
}

// A sheet as RGB, to edit and write back the way an image editor saves it.
struct Sheet {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Read(const fs::path& png) {
        std::string error;
        bool ok = hostpng::ReadRgb(png.string(), width, height, rgb, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    void Write(const fs::path& png) const {
        std::string error;
        ASSERT_TRUE(hostpng::WriteRgb(png.string(), width, height, rgb.data(), &error)) << error;
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    void Set(int x, int y, uint32_t colour) {
        uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        p[0] = static_cast<uint8_t>(colour >> 16);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
    }
    // Paints pixel (x, y) of tile t at level z.
    void Paint(int z, int t, int x, int y, uint32_t colour) {
        const int s = 1 << z;
        Set((t % 16) * s + x, (t / 16) * s + y, colour);
    }
};

struct TileSheetsTest : ::testing::Test {
    ScratchDir scratch;
    vdata::TileSet set = FixtureSet();
    fs::path qvt = scratch / "DATA" / "ULTIMA3" / "ULTIMA3.QVT";
    fs::path qvh = scratch / "DATA" / "ULTIMA3" / "ULTIMA3.QVH";
    fs::path sheets = scratch / "sheets";

    void SetUp() override {
        WriteBytes(qvt, vdata::SerializeQvt(set));
        // SOSARIA, 64 x 64: tile numbers in diagonal stripes.
        std::vector<uint8_t> map(64 * 64);
        for (int i = 0; i < 64 * 64; ++i) map[i] = static_cast<uint8_t>((i % 64 + i / 64) % kTiles);
        WriteBytes(scratch / "DATA" / "ULTIMA3" / "SOSARIA.MAP", map);
        pc::SetStdoutEcho(false);
    }
    void TearDown() override {
        g_Enhanced.enabled = false;
        ViewerReleaseAll();
    }

    int Tiles(const std::string& what, const fs::path& dir, std::string& out, std::string& err) {
        std::ostringstream o, e;
        int status = vdata::RunVelquorData({"tiles", what, "u3", dir.string(), "--root", scratch.path().string()}, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    std::string Export(const fs::path& dir) {
        std::string out, err;
        EXPECT_EQ(Tiles("export", dir, out, err), 0) << err;
        return out;
    }
    std::string Import(const fs::path& dir, int status = 0) {
        std::string out, err;
        EXPECT_EQ(Tiles("import", dir, out, err), status) << out << err;
        return out + err;
    }

    // The reduced levels the viewer uses for SOSARIA (with or without the enhancements).
    std::array<std::vector<uint8_t>, 5> Levels(bool enhanced) {
        g_Enhanced.enabled = enhanced;
        pc::SetDataRoot(scratch.path().string());
        LoadedMap map{};
        std::vector<uint8_t> header(1035);
        std::array<std::vector<uint8_t>, 5> levels;
        EXPECT_EQ(LoadMapAndTiles(&g_MapEntries[0], &map, header.data()), 1) << pc::StdoutText();
        for (int z = 0; z < 5; ++z) levels[z].assign(map.pubTiles[z], map.pubTiles[z] + (kTiles << (2 * z)));
        FreeLoadedMap(&map);
        g_Enhanced.enabled = false;
        return levels;
    }
};

TEST_F(TileSheetsTest, ExportThenImportWithoutEditsGivesNoHandDrawnTiles) {
    ASSERT_EQ(Colour(set, kPink), kPinkRgb);
    const std::string said = Export(sheets);
    EXPECT_NE(said.find("tiles import u3"), std::string::npos) << said;
    EXPECT_EQ(toolstest::ListTree(sheets), (std::vector<std::string>{"tiles-1.png", "tiles-16.png", "tiles-2.png",
                                                                     "tiles-4.png", "tiles-8.png"}));
    // Each sheet holds its level's tiles, 16 a row; the places after the last tile are colour 0.
    const auto levels = Levels(false);
    for (int z = 0; z <= 4; ++z) {
        SCOPED_TRACE(z);
        Sheet sheet;
        ASSERT_TRUE(sheet.Read(sheets / vdata::SheetName(z)));
        const int s = 1 << z;
        ASSERT_EQ(sheet.width, 16 * s);
        ASSERT_EQ(sheet.height, 2 * s);
        for (int t = 0; t < 32; ++t)
            for (int p = 0; p < s * s; ++p) {
                const uint8_t index = t < kTiles ? levels[z][t * s * s + p] : 0;
                ASSERT_EQ(sheet.At((t % 16) * s + p % s, (t / 16) * s + p / s), Colour(set, index)) << "tile " << t;
            }
    }

    const std::string imported = Import(sheets);
    EXPECT_NE(imported.find("unchanged: no tile differs from the computed ones"), std::string::npos) << imported;
    EXPECT_FALSE(fs::exists(qvh));
}

TEST_F(TileSheetsTest, ExportReplacesNoSheetWithDrawingNotYetImported) {
    Export(sheets);
    Export(sheets);  // the same sheets again: replaced without a word
    Sheet two;
    ASSERT_TRUE(two.Read(sheets / "tiles-2.png"));
    two.Paint(1, 4, 1, 1, kPinkRgb);
    two.Write(sheets / "tiles-2.png");
    const std::vector<uint8_t> drawn = ReadBytes(sheets / "tiles-2.png");
    const std::vector<uint8_t> full = ReadBytes(sheets / "tiles-16.png");
    fs::remove(sheets / "tiles-16.png");

    std::string out, err;
    EXPECT_EQ(Tiles("export", sheets, out, err), 1);
    EXPECT_NE(err.find("tiles-2.png is there and differs from the tile set's 2-pixel tiles"), std::string::npos) << err;
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    EXPECT_EQ(ReadBytes(sheets / "tiles-2.png"), drawn);
    EXPECT_FALSE(fs::exists(sheets / "tiles-16.png")) << "no sheet is written";

    std::ostringstream o, e;
    EXPECT_EQ(vdata::RunVelquorData({"tiles", "export", "u3", sheets.string(), "--force", "--root",
                                     scratch.path().string()}, o, e), 0) << e.str();
    EXPECT_NE(ReadBytes(sheets / "tiles-2.png"), drawn);
    EXPECT_EQ(ReadBytes(sheets / "tiles-16.png"), full);
}

TEST_F(TileSheetsTest, EditedTilesBecomeHandDrawnAndTheViewerUsesThemWhenEnhanced) {
    Export(sheets);
    const auto computed = Levels(false);
    // Level 2: tile 17 all pink. Level 0: tile 3 black, a colour entries 0 and 16 to 255 share
    // (the lowest index is taken). Level 3: tile 5 with one pixel changed and back again.
    Sheet four, one, eight;
    ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
    for (int p = 0; p < 16; ++p) four.Paint(2, 17, p % 4, p / 4, kPinkRgb);
    four.Write(sheets / "tiles-4.png");
    ASSERT_TRUE(one.Read(sheets / "tiles-1.png"));
    ASSERT_NE(computed[0][3], 0) << "the fixture's tile 3 must not reduce to black";
    one.Paint(0, 3, 0, 0, 0x000000);
    one.Write(sheets / "tiles-1.png");
    ASSERT_TRUE(eight.Read(sheets / "tiles-8.png"));
    const uint32_t was = eight.At(5 * 8 + 2, 3);
    eight.Paint(3, 5, 2, 3, kPinkRgb);
    eight.Paint(3, 5, 2, 3, was);
    eight.Write(sheets / "tiles-8.png");

    const std::string said = Import(sheets);
    EXPECT_NE(said.find("tiles-4.png: 1 hand-drawn tile (17)"), std::string::npos) << said;
    EXPECT_NE(said.find("tiles-1.png: 1 hand-drawn tile (3)"), std::string::npos) << said;
    EXPECT_NE(said.find("tiles-8.png: every tile as computed"), std::string::npos) << said;
    EXPECT_NE(said.find("wrote "), std::string::npos) << said;

    // The file: level 0 tile 3 = index 0, then level 2 tile 17 = pink.
    const std::vector<uint8_t> file = ReadBytes(qvh);
    ASSERT_EQ(file.size(), 16u + (3 + 1) + (3 + 16));
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QVHT");
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 16, file.begin() + 20), (std::vector<uint8_t>{0, 3, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 20, file.begin() + 23), (std::vector<uint8_t>{2, 17, 0}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 23, file.end()), std::vector<uint8_t>(16, kPink));

    // The viewer: those two tiles change with the enhancements on, nothing else; without
    // them every level is the computed one.
    const auto enhanced = Levels(true);
    for (int z = 0; z < 5; ++z) {
        std::vector<uint8_t> want = computed[z];
        if (z == 2) std::fill(want.begin() + 17 * 16, want.begin() + 18 * 16, kPink);
        if (z == 0) want[3] = 0;
        EXPECT_EQ(enhanced[z], want) << "level " << z;
    }
    EXPECT_EQ(Levels(false), computed);

    // Exporting again shows the hand-drawn tiles; importing that unedited changes nothing.
    const fs::path again = scratch / "again";
    EXPECT_NE(Export(again).find("tiles-4.png: 20 tiles of 4 x 4, 64 x 8 pixels (1 of them hand-drawn)"),
              std::string::npos);
    const std::string second = Import(again);
    EXPECT_NE(second.find("unchanged: "), std::string::npos) << second;
    EXPECT_EQ(ReadBytes(qvh), file);

    // Without a sheet, a level keeps its hand-drawn tiles.
    fs::remove(again / "tiles-4.png");
    const std::string kept = Import(again);
    EXPECT_NE(kept.find("no tiles-4.png: the 4-pixel level keeps its 1 hand-drawn tile"), std::string::npos) << kept;
    EXPECT_EQ(ReadBytes(qvh), file);

    // Sheets of the computed tiles take every hand-drawn tile away, and the file with them.
    const fs::path plain = scratch / "plain";
    fs::rename(qvh, scratch / "saved.qvh");
    Export(plain);
    fs::rename(scratch / "saved.qvh", qvh);
    const std::string removed = Import(plain);
    EXPECT_NE(removed.find("removed "), std::string::npos) << removed;
    EXPECT_FALSE(fs::exists(qvh));
}

// The automatic rule on small tiles of a set of more than 16 colours: a block takes the colour
// that covers most of it, black only where the block holds nothing else; ties go to the
// colour covering more of the tile, then to the lower index. Entries above 15 are kept as
// they are, and dense drawing keeps its colour.
TEST(AutoReduce, EachBlockTakesTheColourThatCoversMostOfItBlackOnlyWhereNothingElse) {
    vdata::TileSet palette = FixtureSet();  // EGA colours; entries 16 to 199 black; 200 pink
    using Tile = std::array<uint8_t, 256>;
    auto fill = [](uint8_t index) {
        Tile t;
        t.fill(index);
        return t;
    };
    // Grass: black with nine dots, seven green (2), two light green (10), all in the top half.
    Tile grass = fill(0);
    for (int p : {3, 20, 41, 60, 75, 90, 100}) grass[p] = 2;
    for (int p : {9, 110}) grass[p] = 10;
    // Brick: red (4) with grey (7) mortar, two rows of each in turn: as much of one as of the
    // other, so red wins at 1 pixel by its lower index.
    Tile brick = fill(4);
    for (int p = 0; p < 256; ++p)
        if (p / 16 % 4 >= 2) brick[p] = 7;
    // Black of another entry (16) with one pink dot, and an all-black tile.
    Tile night = fill(16);
    night[255] = kPink;
    const Tile dark = fill(0);
    // Two colours, left half blue (1), right half cyan (3), and one more cyan pixel in the left.
    Tile halves = fill(1);
    for (int p = 0; p < 256; ++p)
        if (p % 16 >= 8) halves[p] = 3;
    Tile ties = halves;
    halves[0] = 3;

    struct Case {
        const char* what;
        const Tile* tile;
        int level;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {"grass at 1 pixel: green, not black", &grass, 0, {2}},
        {"grass at 2 pixels: the lower half has no dot", &grass, 1, {2, 2, 0, 0}},
        {"brick at 1 pixel: red, not its mortar", &brick, 0, {4}},
        {"brick at 8 pixels: the mortar's rows", &brick, 3,
         {4, 4, 4, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7, 4, 4, 4, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7,
          4, 4, 4, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7, 4, 4, 4, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"one pink dot on entry 16's black", &night, 0, {kPink}},
        {"the dot's block only", &night, 1, {16, 16, 16, kPink}},
        {"all black", &dark, 0, {0}},
        {"equal areas: the colour covering more of the tile", &halves, 0, {3}},
        {"equal areas everywhere: the lower index", &ties, 0, {1}},
        {"halves at 2 pixels", &halves, 1, {1, 3, 1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> got(c.want.size());
        vdata::AutoReduceTile(c.tile->data(), palette.palette, false, c.level, got.data());
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// With the EGA colours each dark entry has its bright partner, found from the colours; the
// bright ones have none. Swapping two entries' colours moves the partner with its colour.
TEST(AutoReduce, TheBrightPartnerIsFoundFromThePaletteColours) {
    vdata::TileSet ega = FixtureSet();
    const uint8_t want[16] = {8, 9, 10, 11, 12, 13, 14, 15, 7, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(vdata::BrightPartner(ega.palette, static_cast<uint8_t>(i)), want[i]) << i;

    vdata::TileSet swapped = FixtureSet();
    for (int ch = 0; ch < 3; ++ch) std::swap(swapped.palette[3 * 10 + ch], swapped.palette[3 * 13 + ch]);
    EXPECT_EQ(vdata::BrightPartner(swapped.palette, 2), 13) << "light green now at 13";
    EXPECT_EQ(vdata::BrightPartner(swapped.palette, 5), 10) << "light magenta now at 10";
    EXPECT_EQ(vdata::BrightPartner(swapped.palette, 13), 13) << "light green keeps itself";
}

// In a set of 16 colours a block of 4 x 4 pixels or more whose drawing covers at least 40 %
// of it takes the bright partner of its main colour: forest-like dense drawing turns light
// green while grass-like sparse drawing of the same green stays dark. 2 x 2 blocks and sets
// of more colours keep the main colour.
TEST(AutoReduce, DenseDrawingInSixteenColourSetsTakesTheBrightPartner) {
    vdata::TileSet palette = FixtureSet();
    using Tile = std::array<uint8_t, 256>;
    // Forest-like: every 4 x 4 square holds 4 green (2), 2 brown (6) and 1 red (4) pixels on
    // black, 7 of 16 (44 %); "sparse" the same without the red one, 6 of 16 (38 %).
    const uint8_t forestSquare[16] = {2, 0, 2, 0, 6, 0, 4, 0, 2, 0, 2, 0, 0, 6, 0, 0};
    Tile forest, sparse;
    for (int p = 0; p < 256; ++p) {
        forest[p] = forestSquare[(p / 16 % 4) * 4 + p % 4];
        sparse[p] = forest[p] == 4 ? 0 : forest[p];
    }
    // Grass-like: nine green dots on black.
    Tile grass;
    grass.fill(0);
    for (int p : {3, 20, 41, 60, 75, 90, 100, 9, 110}) grass[p] = 2;
    // The first 103 pixels (40.2 %) or the first 102 (39.8 %) drawn in one colour.
    auto first = [](int n, uint8_t index) {
        Tile t;
        t.fill(0);
        for (int p = 0; p < n; ++p) t[p] = index;
        return t;
    };
    const Tile green103 = first(103, 2), green102 = first(102, 2), brown = first(200, 6), grey = first(120, 7),
               white = first(120, 15), lightBlue = first(256, 9);

    struct Case {
        const char* what;
        const Tile* tile;
        bool sixteen;
        int level;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {"forest at 1 pixel: light green", &forest, true, 0, {10}},
        {"forest at 4 pixels: light green in every 4 x 4 block", &forest, true, 2, std::vector<uint8_t>(16, 10)},
        {"forest at 8 pixels: 2 x 2 blocks keep the green", &forest, true, 3, std::vector<uint8_t>(64, 2)},
        {"forest in a set of more colours: green", &forest, false, 0, {2}},
        {"sparser than 40 %: green", &sparse, true, 0, {2}},
        {"sparser than 40 % in every 4 x 4 block", &sparse, true, 2, std::vector<uint8_t>(16, 2)},
        {"grass: green", &grass, true, 0, {2}},
        {"103 of 256: light green", &green103, true, 0, {10}},
        {"102 of 256: green", &green102, true, 0, {2}},
        {"dense brown: yellow", &brown, true, 0, {14}},
        {"dense grey: white", &grey, true, 0, {15}},
        {"dense white stays white", &white, true, 0, {15}},
        {"light blue has no brighter partner", &lightBlue, true, 0, {9}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> got(c.want.size());
        vdata::AutoReduceTile(c.tile->data(), palette.palette, c.sixteen, c.level, got.data());
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST_F(TileSheetsTest, AutoWritesItsTilesAndNeverReplacesDrawnOnesWithoutForce) {
    auto run = [&](std::vector<std::string> args, std::string& out) {
        args.insert(args.begin(), {"tiles", "auto", "u3", "--root", scratch.path().string()});
        std::ostringstream o, e;
        const int status = vdata::RunVelquorData(args, o, e);
        out = o.str() + e.str();
        return status;
    };
    // The enhanced viewer shows the automatic tiles, the plain one the computed tiles. The
    // set lies where the third game's does, so its tiles have the kinds of the third game's.
    auto expectAutomatic = [&](bool sixteen) {
        const auto enhanced = Levels(true);
        std::vector<uint8_t> levels[4];
        vdata::AutoReduceSet(set.palette, set.Tile(0), kTiles, vdata::KindsOfTiles(GAME_ULTIMA3, nullptr, kTiles),
                             levels);
        for (int z = 0; z < 4; ++z) {
            const size_t bytes = size_t{1} << (2 * z);
            for (int t = 0; t < kTiles; ++t) {
                EXPECT_EQ(std::vector<uint8_t>(enhanced[z].begin() + t * bytes, enhanced[z].begin() + (t + 1) * bytes),
                          std::vector<uint8_t>(levels[z].begin() + t * bytes, levels[z].begin() + (t + 1) * bytes))
                    << "level " << z << " tile " << t << (sixteen ? " of 16 colours" : "");
            }
        }
        return enhanced;
    };
    // The fixture's tiles use the first 16 entries only, and their drawing is dense: tile 16's
    // (a merchant's, of no kind) main colour at 1 pixel is cyan (3), shown as its bright
    // partner, light cyan (11). Tile 0, the water, is blue like all deep water, and tile 6, a
    // town, light magenta like every place.
    std::string said;
    ASSERT_EQ(run({}, said), 0) << said;
    const auto first = expectAutomatic(true);
    EXPECT_EQ(first[0][16], 11);
    EXPECT_EQ(first[0][0], 1);
    EXPECT_EQ(first[0][6], 13);
    fs::remove(qvh);

    // A pink 2 x 2 corner on tile 6 so that one tile's automatic levels use an entry above 15;
    // then the set has more than 16 colours.
    for (int p : {0, 1, 16, 17}) set.Tile(6)[p] = kPink;
    WriteBytes(qvt, vdata::SerializeQvt(set));
    const auto computed = Levels(false);
    ASSERT_EQ(run({}, said), 0) << said;
    EXPECT_NE(said.find("wrote " + qvh.string() + ": "), std::string::npos) << said;
    EXPECT_EQ(said.find("kept"), std::string::npos) << said;
    const std::vector<uint8_t> automatic = ReadBytes(qvh);
    const auto enhanced = expectAutomatic(false);
    EXPECT_EQ(enhanced[3][6 * 64], kPink);
    EXPECT_EQ(Levels(false), computed);

    ASSERT_EQ(run({}, said), 0);
    EXPECT_NE(said.find("unchanged: " + qvh.string() + " already holds the automatic tiles"), std::string::npos)
        << said;

    // The player draws tile 17 at 4 pixels and tile 2 at 1 pixel: auto keeps both.
    Export(sheets);
    Sheet four, one;
    ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
    for (int p = 0; p < 16; ++p) four.Paint(2, 17, p % 4, p / 4, kPinkRgb);
    four.Write(sheets / "tiles-4.png");
    ASSERT_TRUE(one.Read(sheets / "tiles-1.png"));
    one.Paint(0, 2, 0, 0, kPinkRgb);
    one.Write(sheets / "tiles-1.png");
    Import(sheets);
    const std::vector<uint8_t> drawn = ReadBytes(qvh);
    ASSERT_NE(drawn, automatic);
    ASSERT_EQ(run({}, said), 0);
    EXPECT_NE(said.find("kept 2 tiles drawn by hand (4-pixel: 17; 1-pixel: 2)"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(qvh), drawn);
    EXPECT_EQ(Levels(true)[2][17 * 16], kPink);

    // --force puts the automatic tiles back.
    ASSERT_EQ(run({"--force"}, said), 0);
    EXPECT_EQ(said.find("kept"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(qvh), automatic);

    // A .QVH made for another tile set is the player's too: kept, unless --force.
    WriteBytes(qvh, std::vector<uint8_t>(drawn.begin(), drawn.end()));
    set.Tile(0)[0] ^= 1;
    WriteBytes(qvt, vdata::SerializeQvt(set));
    ASSERT_EQ(run({}, said), 0);
    EXPECT_NE(said.find("kept " + qvh.string() + ": it does not fit the tile set (made for another tile set"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadBytes(qvh), drawn);
    ASSERT_EQ(run({"--force"}, said), 0);
    EXPECT_NE(ReadBytes(qvh), drawn);
    ASSERT_EQ(run({}, said), 0);
    EXPECT_NE(said.find("unchanged: "), std::string::npos) << "the new file fits the set: " << said;
}

// Automatic tiles are told from drawn ones: on the sheets read back (named automatic, not
// hand-drawn), and in a .QVH made by an earlier automatic rule, which its mark still names as
// automatic while no record of it has been changed.
TEST_F(TileSheetsTest, AutomaticTilesAreNamedSoAndTheirMarkOutlivesTheRule) {
    std::ostringstream o, e;
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "auto", "u3", "--root", scratch.path().string()}, o, e), 0) << e.str();
    const std::vector<uint8_t> automatic = ReadBytes(qvh);
    auto mark = [](const std::vector<uint8_t>& f) {
        return static_cast<uint32_t>(f[12] | f[13] << 8 | f[14] << 16 | static_cast<uint32_t>(f[15]) << 24);
    };
    auto records = [](const std::vector<uint8_t>& f) {
        return MapChecksum(f.data() + MAP_HAND_HEADER_SIZE, static_cast<uint32_t>(f.size() - MAP_HAND_HEADER_SIZE));
    };
    EXPECT_EQ(mark(automatic), records(automatic)) << "every tile is automatic: the file says so";
    EXPECT_EQ(vdata::HandTilesMadeBy(qvt, nullptr), vdata::HandTilesMaker::kAutomatic);

    // Read back unedited: automatic tiles, none drawn, the same file.
    const std::string exported = Export(sheets);
    EXPECT_NE(exported.find("of them automatic)"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("hand-drawn"), std::string::npos) << exported;
    std::string said = Import(sheets);
    EXPECT_EQ(said.find("hand-drawn"), std::string::npos) << said;
    EXPECT_NE(said.find("tiles-2.png: 20 automatic tiles\n"), std::string::npos) << said;
    EXPECT_NE(said.find("unchanged: " + qvh.string() + " already holds these tiles ("), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(qvh), automatic);

    // One tile drawn: the rest stay automatic; the file is no longer marked.
    Sheet four;
    ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
    for (int p = 0; p < 16; ++p) four.Paint(2, 17, p % 4, p / 4, kPinkRgb);
    four.Write(sheets / "tiles-4.png");
    said = Import(sheets);
    EXPECT_NE(said.find("tiles-4.png: 17 automatic tiles and 1 hand-drawn tile (17)\n"), std::string::npos) << said;
    EXPECT_NE(said.find(" automatic tiles and 1 hand-drawn tile (velquor --enhanced shows them)"), std::string::npos)
        << said;
    const std::vector<uint8_t> drawn = ReadBytes(qvh);
    EXPECT_EQ(mark(drawn), 0u);
    EXPECT_EQ(vdata::HandTilesMadeBy(qvt, nullptr), vdata::HandTilesMaker::kPlayer);
    EXPECT_NE(Export(scratch / "again").find("(17 of them automatic, 1 hand-drawn)"), std::string::npos);

    // A file of an earlier rule: a record the rule no longer gives, marked as automatic. It is
    // the automatic file still, and tiles auto replaces it whole; unmarked, the record was drawn.
    std::vector<uint8_t> earlier = automatic;
    earlier[MAP_HAND_HEADER_SIZE + 3] ^= 0x0F;   // the first record's first pixel
    for (bool marked : {true, false}) {
        const uint32_t m = marked ? records(earlier) : 0;
        for (int i = 0; i < 4; ++i) earlier[12 + i] = static_cast<uint8_t>(m >> (8 * i));
        WriteBytes(qvh, earlier);
        EXPECT_EQ(vdata::HandTilesMadeBy(qvt, nullptr),
                  marked ? vdata::HandTilesMaker::kAutomatic : vdata::HandTilesMaker::kPlayer);
        std::ostringstream out, err;
        ASSERT_EQ(vdata::RunVelquorData({"tiles", "auto", "u3", "--root", scratch.path().string()}, out, err), 0);
        if (marked) {
            EXPECT_EQ(out.str().find("kept"), std::string::npos) << out.str();
            EXPECT_EQ(ReadBytes(qvh), automatic);
        } else {
            EXPECT_NE(out.str().find("kept 1 tile drawn by hand"), std::string::npos) << out.str();
            EXPECT_EQ(mark(ReadBytes(qvh)), 0u);
        }
    }

    // A file of automatic tiles written before files were marked gets its mark.
    std::vector<uint8_t> unmarked = automatic;
    std::fill(unmarked.begin() + 12, unmarked.begin() + 16, 0);
    WriteBytes(qvh, unmarked);
    ASSERT_EQ(vdata::RunVelquorData({"tiles", "auto", "u3", "--root", scratch.path().string()}, o, e), 0) << e.str();
    EXPECT_EQ(ReadBytes(qvh), automatic);
}

TEST_F(TileSheetsTest, BadSheetsAreRefusedWithTheReasonAndNothingIsWritten) {
    Export(sheets);
    const std::vector<uint8_t> existing = {'Q', 'V', 'H', 'T', 9};  // not sound: replaced only by a good import
    WriteBytes(qvh, existing);
    struct Case {
        const char* name;
        const char* sheet;
        std::function<void(Sheet&)> edit;   // nullptr: the file is replaced by text
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"a colour not in the palette", "tiles-4.png",
         [](Sheet& s) {
             s.Paint(2, 18, 1, 2, 0x123456);
             s.Paint(2, 19, 3, 3, 0xFFFFFE);
         },
         {"tiles-4.png: the pixel at x 9, y 6 (tile 18, its column 1, row 2) is #123456, a colour that is not in "
          "the tile set's palette (2 such pixels in all)",
          "nothing imported"}},
        {"too wide", "tiles-2.png",
         [](Sheet& s) {
             s.width += 1;
             s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
         },
         {"tiles-2.png is 33 x 4 pixels; the 2-pixel sheet of these 20 tiles is 32 x 4 (16 tiles of 2 x 2 a row)"}},
        {"one row short", "tiles-8.png",
         [](Sheet& s) {
             s.height = 8;
             s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
         },
         {"tiles-8.png is 128 x 8 pixels; the 8-pixel sheet of these 20 tiles is 128 x 16"}},
        {"not a picture", "tiles-1.png", nullptr, {"tiles-1.png: cannot read PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch / "bad";
        fs::remove_all(dir);
        fs::copy(sheets, dir);
        if (c.edit) {
            Sheet sheet;
            ASSERT_TRUE(sheet.Read(dir / c.sheet));
            c.edit(sheet);
            sheet.Write(dir / c.sheet);
        } else {
            WriteBytes(dir / c.sheet, {'n', 'o'});
        }
        const std::string said = Import(dir, 1);
        for (const std::string& m : c.messages) EXPECT_NE(said.find(m), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(qvh), existing);
    }

    // A stray colour where no tile is (after the last one) is not read; a folder without any
    // reduced sheet is refused.
    const fs::path spare = scratch / "spare";
    fs::copy(sheets, spare);
    Sheet sheet;
    ASSERT_TRUE(sheet.Read(spare / "tiles-8.png"));
    sheet.Paint(3, 25, 4, 4, 0x123456);
    sheet.Write(spare / "tiles-8.png");
    const std::string taken = Import(spare);
    EXPECT_NE(taken.find("were not usable (not a hand-drawn tile file) and are replaced"), std::string::npos) << taken;
    EXPECT_NE(taken.find("removed "), std::string::npos) << taken;
    EXPECT_FALSE(fs::exists(qvh));

    fs::create_directories(scratch / "empty");
    EXPECT_NE(Import(scratch / "empty", 1).find("holds none of the sheets"), std::string::npos);
}

// A sheet's level gives its size, so no more of its image data is inflated than its rows
// need: a picture of another size is refused by its header (a short stream after it does not
// matter), and a sheet of the right size whose data goes on (a megabyte that inflates to a
// gigabyte) is refused once its rows are read. Nothing is written.
TEST_F(TileSheetsTest, SheetsAreInflatedNoFurtherThanTheirRowsNeed) {
    Export(sheets);
    const std::vector<uint8_t> existing = {'Q', 'V', 'H', 'T', 9};
    WriteBytes(qvh, existing);
    const struct {
        const char* sheet;
        std::vector<uint8_t> file;
        std::string message;
    } cases[] = {
        {"tiles-2.png", testsupport::GreyPng(8000, 8000, testsupport::ZerosStream(1)),
         "tiles-2.png is 8000 x 8000 pixels; the 2-pixel sheet of these 20 tiles is 32 x 4"},
        {"tiles-1.png", testsupport::InflatingPng(16, 2, 1024),
         "tiles-1.png: cannot read PNG: more image data than its rows need"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const fs::path dir = scratch / "hostile";
        fs::remove_all(dir);
        fs::copy(sheets, dir);
        WriteBytes(dir / c.sheet, c.file);
        const std::string said = Import(dir, 1);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(qvh), existing);
    }
}

// A sheet saved again without loss in another form (16 bits a sample, no gamma chunk, as
// image editors write them) imports as the sheet it was: nothing changed.
void WriteSixteenBitCopy(const fs::path& from, const fs::path& to) {
    Sheet sheet;
    ASSERT_TRUE(sheet.Read(from));
    FILE* file = std::fopen(to.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_FALSE(setjmp(png_jmpbuf(png)));
    png_init_io(png, file);
    png_set_IHDR(png, info, sheet.width, sheet.height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(sheet.width) * 6);
    for (int y = 0; y < sheet.height; ++y) {
        for (int i = 0; i < sheet.width * 3; ++i) {
            row[2 * i] = row[2 * i + 1] = sheet.rgb[static_cast<size_t>(y) * sheet.width * 3 + i];  // v * 257
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST_F(TileSheetsTest, ASixteenBitCopyOfTheSheetsImportsTheSameTiles) {
    Export(sheets);
    const fs::path copies = scratch / "copies";
    fs::create_directories(copies);
    for (int z = 0; z <= 4; ++z) WriteSixteenBitCopy(sheets / vdata::SheetName(z), copies / vdata::SheetName(z));
    const std::string imported = Import(copies);
    EXPECT_NE(imported.find("unchanged: no tile differs from the computed ones"), std::string::npos) << imported;
    EXPECT_EQ(imported.find("tiles-16.png differs"), std::string::npos) << imported;
    EXPECT_FALSE(fs::exists(qvh));
}

// A FIFO under any of the five names is refused, not waited on, and nothing is written.
TEST_F(TileSheetsTest, AFifoInPlaceOfASheetIsRefused) {
    Export(sheets);
    const std::vector<uint8_t> existing = {'Q', 'V', 'H', 'T', 9};
    WriteBytes(qvh, existing);
    for (int z = 0; z <= 4; ++z) {
        const std::string name = vdata::SheetName(z);
        SCOPED_TRACE(name);
        const fs::path dir = scratch / "fifo";
        fs::remove_all(dir);
        fs::copy(sheets, dir);
        fs::remove(dir / name);
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
        const std::string said = Import(dir, z == 4 ? 0 : 1);
        if (z == 4) {
            EXPECT_NE(said.find("tiles-16.png differs from the tile set"), std::string::npos) << said;
        } else {
            EXPECT_NE(said.find((dir / name).string() + ": a FIFO, not a regular file"), std::string::npos) << said;
            EXPECT_EQ(ReadBytes(qvh), existing);
        }
        EXPECT_TRUE(fs::is_fifo(dir / name));
    }
}

// Writers of the hand-drawn tiles lock the set's folder: a command that finds it locked says
// so and waits, and writes only after the lock is let go.
TEST_F(TileSheetsTest, AWriterWaitsWhileAnotherHoldsTheSetsFolder) {
    for (const char* what : {"auto", "import"}) {
        SCOPED_TRACE(what);
        fs::remove(qvh);
        fs::remove_all(sheets);
        Export(sheets);
        Sheet four;
        ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
        four.Paint(2, 17, 0, 0, kPinkRgb);
        four.Write(sheets / "tiles-4.png");
        std::vector<std::string> args = {"tiles", what, "u3", "--root", scratch.path().string()};
        if (std::string(what) == "import") args.insert(args.begin() + 3, sheets.string());

        auto lock = std::make_unique<vdata::FolderLock>();
        std::string error;
        ASSERT_TRUE(lock->Lock(qvt.parent_path(), &error)) << error;
        ASSERT_TRUE(lock->Held());
        ToolProcess child(args);
        child.Start();
        ::usleep(300 * 1000);
        EXPECT_FALSE(fs::exists(qvh)) << "written while the folder was locked";
        lock.reset();
        std::string said;
        EXPECT_EQ(child.Wait(said), 0) << said;
        EXPECT_NE(said.find("note: waiting for another velquor-data that writes in " + qvt.parent_path().string()),
                  std::string::npos)
            << said;
        EXPECT_TRUE(fs::exists(qvh));
    }
}

// "tiles import" and "tiles auto" started together, many times over: whichever runs first, the
// tile drawn on the sheet ends up in the .QVH (auto keeps what import wrote; import, run
// second, writes the sheets' tiles).
TEST_F(TileSheetsTest, ATileImportRacingAutoNeverLosesTheDrawnTile) {
    Export(sheets);
    Sheet four;
    ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
    for (int p = 0; p < 16; ++p) four.Paint(2, 17, p % 4, p / 4, kPinkRgb);
    four.Write(sheets / "tiles-4.png");
    const std::string root = scratch.path().string();
    constexpr int kRounds = 40;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(qvh);
        ToolProcess import({"tiles", "import", "u3", sheets.string(), "--root", root});
        ToolProcess automatic({"tiles", "auto", "u3", "--root", root});
        import.Start();
        automatic.Start();
        std::string importSaid, autoSaid;
        EXPECT_EQ(import.Wait(importSaid), 0) << importSaid;
        EXPECT_EQ(automatic.Wait(autoSaid), 0) << autoSaid;
        const auto levels = Levels(true);
        ViewerReleaseAll();
        if (levels[2][17 * 16] != kPink) ++lost;
    }
    EXPECT_EQ(lost, 0) << "the drawn tile was lost in " << lost << " of " << kRounds << " rounds";
}

TEST_F(TileSheetsTest, TheFullSizeSheetIsNotImportedAndSaysSo) {
    Export(sheets);
    Sheet full;
    ASSERT_TRUE(full.Read(sheets / "tiles-16.png"));
    full.Paint(4, 2, 7, 7, kPinkRgb);
    full.Write(sheets / "tiles-16.png");
    const std::string said = Import(sheets);
    EXPECT_NE(said.find("tiles-16.png differs from the tile set: full-size tiles are not imported (ULTIMA3.QVT is "
                        "not changed)"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadBytes(qvt), vdata::SerializeQvt(set));
    EXPECT_FALSE(fs::exists(qvh));
}

TEST_F(TileSheetsTest, CommandLineMistakesAndMissingSets) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string root = scratch.path().string();
    const Case cases[] = {
        {{"tiles"}, 2, "tiles needs export, import or auto"},
        {{"tiles", "draw", "u3", "x"}, 2, "tiles needs export, import or auto"},
        {{"tiles", "auto", "u3", "x"}, 2, "tiles auto needs a tile set (and no folder)"},
        {{"tiles", "auto", "u4", "--root", root}, 1, "the tile set of u4 is not there"},
        {{"tiles", "export", "u3"}, 2, "tiles export needs a tile set and a folder"},
        {{"tiles", "import", "u3", "x", "--zoom", "2"}, 2, "unknown option --zoom"},
        {{"tiles", "import", "u3", "x", "--force"}, 2, "--force goes with tiles export and tiles auto only"},
        {{"tiles", "export", "u4", "x", "--root", root}, 1, "the tile set of u4 is not there"},
        {{"tiles", "export", "nothing.qvt", "x", "--root", root}, 1, "is neither u3, u4 nor u5 nor a tile set file"},
        {{"tiles", "import", "u3", (scratch / "nowhere").string(), "--root", root}, 1, ": no such directory"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(vdata::RunVelquorData(c.args, out, err), c.status) << c.args.back();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // A tile set named by its path works as well as its game's name.
    std::ostringstream out, err;
    EXPECT_EQ(vdata::RunVelquorData({"tiles", "export", qvt.string(), sheets.string()}, out, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(sheets / "tiles-1.png"));
}

// The real program, headless, with --enhanced: an edited 4-pixel tile is what the map view
// shows at zoom level 2; without --enhanced it shows the computed one.
TEST_F(TileSheetsTest, AnEditedTileShowsInACapturedFrameAtItsLevel) {
    const fs::path velquor = fs::path(VELQUOR_BINARY_DIR) / "hosts" / "velquor";
    const fs::path assets = fs::path(VELQUOR_SOURCE_DIR) / "DATA";
    if (!fs::exists(velquor)) GTEST_SKIP() << velquor << " is not built";
    if (!fs::exists(assets / "LOGO.RAW") || !fs::exists(assets / "LOGO.FNT")) GTEST_SKIP() << "no menu assets";
    fs::copy_file(assets / "LOGO.RAW", scratch / "DATA" / "LOGO.RAW");
    fs::copy_file(assets / "LOGO.FNT", scratch / "DATA" / "LOGO.FNT");

    Export(sheets);
    Sheet four;
    ASSERT_TRUE(four.Read(sheets / "tiles-4.png"));
    for (int p = 0; p < 16; ++p) four.Paint(2, 17, p % 4, p / 4, p == 5 ? 0xFFFFFF : kPinkRgb);
    four.Write(sheets / "tiles-4.png");
    Import(sheets);

    const auto computed = Levels(false);
    for (bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "--enhanced" : "plain");
        const fs::path shots = scratch / (enhanced ? "enhanced" : "plain");
        // SOSARIA is the menu's first item; two "-" go from zoom 4 to zoom 2.
        std::string command = "'" + velquor.string() + "' --headless " + (enhanced ? "--enhanced " : "") + "--data '" +
                              scratch.path().string() + "' --keys '@80 Enter +300 - +60 - +60' --capture-last --out '" +
                              shots.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "the script is used up in the map view";
        std::vector<std::string> frames = toolstest::ListTree(shots);
        ASSERT_EQ(frames.size(), 1u);
        Sheet frame;
        ASSERT_TRUE(frame.Read(shots / frames[0]));
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 200);

        // 64 x 50 cells of 4 pixels, centred: 32 columns of colour 0 at each side.
        size_t pink = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 32; x < 288; ++x) {
                const int c = (x - 32) / 4, r = y / 4, t = (c + r) % kTiles, p = (y % 4) * 4 + (x - 32) % 4;
                uint8_t index = computed[2][t * 16 + p];
                if (enhanced && t == 17) index = p == 5 ? 15 : kPink;
                ASSERT_EQ(frame.At(x, y), Colour(set, index)) << "x " << x << " y " << y << " tile " << t;
                pink += frame.At(x, y) == kPinkRgb;
            }
        if (enhanced) {
            EXPECT_GT(pink, 0u);
        } else {
            EXPECT_EQ(pink, 0u);
        }
    }
}

}  // namespace

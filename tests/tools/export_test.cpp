// Whole-map export: a small fixture map drawn by hand against the PNG the exporter writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "pictures/gif.h"
#include "pictures/png.h"
#include "pc/machine.h"
#include "pc/safe_write.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/exporter.h"
#include "tools/lib/tilesheets.h"
#include "tools/lib/tileset.h"
#include "pc/fonts/romfonts.h"
#include "viewer/catalogue.h"
#include "viewer/labels.h"
#include "viewer/places.h"

namespace {

namespace fs = std::filesystem;
using toolstest::ReadBytes;
using toolstest::ScratchDir;
using toolstest::WriteBytes;

// Exports maps from a small hand-made data folder and compares the pictures with images worked out
// in the test. FixtureTiles and CellAt define the tiles and cells, MakeFixture stores them as the
// two files an export reads, and ExpectPicture reads a PNG back and checks every pixel. Further
// tests send the same fixture through the command line for formats, refusals, missing files and a
// killed run; the last two look up map names without files. The switch for named temporaries is
// shared by the whole process and has to be off again after use.
constexpr int kCove = 14;   // DATA\ULTIMA4\COVE.ULT, 32 x 32 in two chunks of 32 x 16

// Four tiles: blue; yellow; left half black and right half white; blue with a white pixel
// at the top left and a yellow one at the top right (to see the image is not mirrored).
vdata::TileSet FixtureTiles() {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.palette[3 * 200] = 50;   // an entry above 15 (more than 16 colours), never picked by the reduced tiles
    set.pixels.assign(4 * 256, 0);
    for (int p = 0; p < 256; ++p) {
        set.Tile(0)[p] = 1;
        set.Tile(1)[p] = 14;
        set.Tile(2)[p] = (p % 16) < 8 ? 0 : 15;
        set.Tile(3)[p] = 1;
    }
    set.Tile(3)[0] = 15;
    set.Tile(3)[15] = 14;
    set.Tile(3)[17] = 200;
    return set;
}

// Cells cycle through 0..5: tiles 4 and 5 are past the end of the set.
uint8_t CellAt(int c, int r) { return static_cast<uint8_t>((c * 3 + r * 5) % 6); }

// Writes the map and its tile set under the paths the catalogue has for kCove, so an export finds
// both from the root alone.
void MakeFixture(const fs::path& root, const vdata::TileSet& set) {
    std::vector<uint8_t> map(32 * 32);   // full-width chunks: plain row order
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) map[r * 32 + c] = CellAt(c, r);
    WriteBytes(root / "DATA" / "ULTIMA4" / "COVE.ULT", map);
    WriteBytes(root / "DATA" / "ULTIMA4" / "ULTIMA4.QVT", vdata::SerializeQvt(set));
}

// Compares a PNG with expected palette indices; a written colour component is taken to
// stand for the 6-bit value it expands (its top six bits).
void ExpectPicture(const fs::path& png, int width, int height, const std::vector<uint8_t>& indices,
                   const uint8_t* palette) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    // A failed assertion leaves only this helper, not the test that called it. The size is settled
    // before the loops because `indices` is read with the picture's own width and height.
    ASSERT_TRUE(hostpng::ReadRgb(png.string(), w, h, rgb, &error)) << error;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The expected colour is looked up in the palette with three bytes for each index, the
            // same layout as the picture's pixels.
            const uint8_t* want = palette + 3 * indices[static_cast<size_t>(y) * w + x];
            const uint8_t* got = rgb.data() + 3 * (static_cast<size_t>(y) * w + x);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(got[k] >> 2, want[k]) << "pixel " << x << "," << y << " index "
                                                << int(indices[static_cast<size_t>(y) * w + x]);
        }
}

TEST(Export, FullSizeTilesLaidOutByHand) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    fs::path png = scratch / "cove.png";
    std::string error;
    // Zoom 4 draws a cell with its full 16 x 16 pixels, so 32 cells give 512 pixels a side.
    ASSERT_TRUE(vdata::ExportMap(scratch.path(), kCove, 4, png, &error)) << error;

    // Filled with 0 beforehand, so the cells skipped below for want of a tile already hold the
    // index expected of them.
    std::vector<uint8_t> expected(512 * 512, 0);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            uint8_t t = CellAt(c, r);
            if (t >= 4) continue;   // no such tile: index 0
            // Cell (1, 1) holds (3 + 5) % 6 = 2, the tile of two halves: its picture starts at
            // pixel (16, 16), black up to column 23 and white from column 24.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) expected[(r * 16 + y) * 512 + c * 16 + x] = set.Tile(t)[y * 16 + x];
        }
    ExpectPicture(png, 512, 512, expected, set.palette);
}

TEST(Export, OnePixelPerCellAtZoomZero) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    fs::path png = scratch / "cove0.png";
    std::ostringstream out, err;
    // Goes through the command line where the full-size test calls ExportMap itself, so the
    // reading of "--zoom" and the reported size are covered as well.
    ASSERT_EQ(vdata::RunVelquorData({"export", "u4/cove", png.string(), "--zoom", "0", "--root", scratch.path().string()},
                                    out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("32 x 32 pixels"), std::string::npos) << out.str();

    // The mean colours, worked out by hand: blue; yellow; (31, 31, 31) nearest to dark grey
    // (8); blue with two light pixels still rounds down to blue; missing tiles index 0.
    const uint8_t reduced[6] = {1, 14, 8, 1, 0, 0};
    // Tile 2 is half 0 and half 63, on average 31 after rounding down. Dark grey at 21 is 10 steps
    // away and light grey at 42 is 11, which decides for index 8.
    std::vector<uint8_t> expected(32 * 32);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) expected[r * 32 + c] = reduced[CellAt(c, r)];
    ExpectPicture(png, 32, 32, expected, set.palette);
}

TEST(Export, GifOfAMapEqualsItsPngPixelForPixel) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const std::string root = scratch.path().string();
    struct Case {
        std::vector<std::string> args;
        const char* file;
        bool gif;
    };
    const Case cases[] = {
        {{"export", "u4/cove", (scratch / "cove.png").string(), "--zoom", "3", "--root", root}, "cove.png", false},
        {{"export", "u4/cove", (scratch / "cove.gif").string(), "--zoom", "3", "--root", root}, "cove.gif", true},
        {{"export", "u4/cove", (scratch / "forced").string(), "--format", "gif", "--zoom=3", "--root", root}, "forced", true},
        {{"export", "u4/cove", (scratch / "upper.GIF").string(), "--zoom", "3", "--root", root}, "upper.GIF", true},
        {{"export", "u4/cove", (scratch / "both.png").string(), "--format=png", "--zoom", "3", "--root", root}, "both.png", false},
    };
    std::vector<std::vector<uint8_t>> pictures;
    for (const Case& c : cases) {
        std::ostringstream out, err;
        ASSERT_EQ(vdata::RunVelquorData(c.args, out, err), 0) << c.file << ": " << err.str();
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        const std::string path = (scratch / c.file).string();
        // Each file is read by its own library only: a GIF by giflib, a PNG by libpng.
        ASSERT_TRUE(c.gif ? hostgif::ReadRgb(path, w, h, rgb, &error) : hostpng::ReadRgb(path, w, h, rgb, &error))
            << c.file << ": " << error;
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        pictures.push_back(rgb);
    }
    for (size_t i = 1; i < pictures.size(); ++i) EXPECT_EQ(pictures[i], pictures[0]) << cases[i].file;

    std::ostringstream out, err;
    EXPECT_EQ(vdata::ExportAll(scratch.path(), scratch / "all", 0, out, err, vdata::PictureFormat::kGif), 0);
    EXPECT_EQ(toolstest::ListTree(scratch / "all"), std::vector<std::string>{"u4-cove.gif"});
    std::ostringstream out2, err2;
    EXPECT_EQ(vdata::RunVelquorData({"export", "u4/cove", "x.jpg", "--format", "jpeg", "--root", root}, out2, err2), 2);
    EXPECT_NE(err2.str().find("--format takes png or gif, not \"jpeg\""), std::string::npos) << err2.str();

    // A name whose extension no format has, or that disagrees with --format, is refused and
    // nothing is written.
    const struct {
        std::vector<std::string> args;
        const char* file;
        std::string problem;
    } refused[] = {
        {{"x.jpg"}, "x.jpg", (scratch / "x.jpg").string() + ": the pictures are PNG (.png) or GIF (.gif), not .jpg"},
        {{"x.jpg", "--format", "png"}, "x.jpg", "not .jpg"},
        {{"as.gif", "--format=png"}, "as.gif", "--format png does not go with the name " + (scratch / "as.gif").string()},
        {{"as.png", "--format", "gif"}, "as.png", "--format gif does not go with the name"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"export", "u4/cove", (scratch / c.args[0]).string(), "--root", root};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        std::ostringstream o, e;
        EXPECT_EQ(vdata::RunVelquorData(args, o, e), 2) << c.file;
        EXPECT_NE(e.str().find(c.problem), std::string::npos) << e.str();
        EXPECT_FALSE(fs::exists(scratch / c.file)) << c.file;
    }
}

// The default export stays the computed levels whatever lies beside the set; --hand-drawn
// uses the set's .QVH as velquor --enhanced does, and says so when it does not fit.
TEST(Export, HandDrawnTilesOnlyWhenAsked) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    const std::string root = scratch.path().string();
    auto run = [&](std::vector<std::string> args, std::string* err = nullptr) {
        std::ostringstream o, e;
        const int status = vdata::RunVelquorData(args, o, e);
        if (err) *err = e.str();
        return status;
    };
    for (int zoom = 0; zoom < 4; ++zoom) {
        SCOPED_TRACE(zoom);
        const std::string z = std::to_string(zoom);
        const fs::path before = scratch / ("before-" + z + ".png"), after = scratch / ("after-" + z + ".png"),
                       hand = scratch / ("hand-" + z + ".png");
        fs::remove(scratch / "DATA" / "ULTIMA4" / "ULTIMA4.QVH");
        ASSERT_EQ(run({"export", "cove", before.string(), "--zoom", z, "--root", root}), 0);
        ASSERT_EQ(run({"tiles", "auto", "u4", "--root", root}), 0);
        ASSERT_EQ(run({"export", "cove", after.string(), "--zoom", z, "--root", root}), 0);
        EXPECT_EQ(ReadBytes(after), ReadBytes(before)) << "the default export is the computed levels";
        ASSERT_EQ(run({"export", "cove", hand.string(), "--zoom", z, "--hand-drawn", "--root", root}), 0);

        // Every cell as its tile's automatic image (index 0 past the set's end), the tiles
        // having the kinds of the fourth game's.
        const int s = 1 << zoom;
        std::vector<uint8_t> levels[4];
        vdata::AutoReduceSet(set.palette, set.Tile(0), set.Count(), vdata::KindsOfTiles(GAME_ULTIMA4, nullptr, set.Count()),
                             levels);
        std::vector<uint8_t> want(static_cast<size_t>(32 * s) * 32 * s, 0);
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) {
                const int t = CellAt(c, r);
                if (t >= static_cast<int>(set.Count())) continue;
                const uint8_t* image = levels[zoom].data() + static_cast<size_t>(t) * s * s;
                for (int p = 0; p < s * s; ++p) want[static_cast<size_t>(r * s + p / s) * 32 * s + c * s + p % s] = image[p];
            }
        ExpectPicture(hand, 32 * s, 32 * s, want, set.palette);
        if (zoom == 0) {
            EXPECT_NE(ReadBytes(hand), ReadBytes(before)) << "the fixture's automatic tiles differ";
        }
    }
    // A .QVH that does not fit: a warning, and the computed tiles.
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "ULTIMA4.QVH", {'Q', 'V', 'H', 'T'});
    std::string err;
    const fs::path ignored = scratch / "ignored.png";
    ASSERT_EQ(run({"export", "cove", ignored.string(), "--zoom", "0", "--hand-drawn", "--root", root}, &err), 0);
    EXPECT_NE(err.find("velquor-data: warning: Hand-drawn tiles "), std::string::npos) << err;
    EXPECT_NE(err.find("ULTIMA4.QVH ignored: not a hand-drawn tile file; u4/cove is drawn with the computed tiles"),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadBytes(ignored), ReadBytes(scratch / "before-0.png"));
}

// What --labels should write on the fixture's picture at `zoom`: the plain picture with the
// names of `places` laid out over the whole map and drawn as the map view draws them, in the
// palette's brightest colour outlined in its darkest but entry 0; and the names left out.
std::vector<uint8_t> NamedPicture(const fs::path& root, int zoom, const std::string& places,
                                  std::vector<std::string>* leftOut = nullptr) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    uint8_t palette[768];
    std::string error;
    EXPECT_TRUE(vdata::RenderCatalogueMap(root, kCove, zoom, pixels, w, h, palette, &error)) << error;
    std::vector<Place> storage(PLACE_COUNT_MAX);
    PlaceTable table{storage.data(), 0, 0};
    pc::SetStdoutEcho(false);
    ParsePlaces("COVE.PLC", places.data(), static_cast<uint32_t>(places.size()), 32, 32, &table);
    pc::SetStdoutEcho(true);
    const int32_t s = 1 << zoom;
    const LabelArea area{0, 0, 32, 32, 0, 0, s, w, h, {0, 0}, {0, 0}};
    auto layout = std::make_unique<LabelLayout>();
    LayOutLabels(&table, pc::fonts::kRom8x8, &area, layout.get());
    uint8_t bright = 0, dark = 0;
    OverlayColours(palette, &bright, &dark);
    DrawLabels(&table, layout.get(), pc::fonts::kRom8x8, bright, dark, pixels.data(), w, h);
    for (uint16_t i = 0; leftOut && i < layout->uwCount; ++i)
        if (!layout->labels[i].placed) leftOut->push_back(storage[layout->labels[i].uwPlace].name);
    return pixels;
}

// --labels writes the places' names (not the signs) on the picture as the map view lays them
// out, PNG and GIF alike, the picture's size unchanged; without it the picture is today's.
TEST(Export, LabelsWriteThePlacesNamesAsTheViewLaysThemOut) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    const std::string places = "# places\nPaws, 3, 4, village\nWELL, 10, 10, sign\nDen, 20, 20, town\n"
                               "Skara Brae, 30, 30, castle\n";
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "COVE.PLC", std::vector<uint8_t>(places.begin(), places.end()));
    const std::string root = scratch.path().string();
    const fs::path png = scratch / "named.png", gif = scratch / "named.gif", plain = scratch / "plain.png";
    auto run = [&](const std::vector<std::string>& args) { return toolstest::RunTool(args); };
    const toolstest::Result named = run({"export", "u4/cove", png.string(), "--zoom", "3", "--labels", "--root", root});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("256 x 256 pixels, 3 names"), std::string::npos) << named.out;
    EXPECT_EQ(named.err, "");
    ExpectPicture(png, 256, 256, NamedPicture(scratch.path(), 3, places), set.palette);

    ASSERT_EQ(run({"export", "u4/cove", gif.string(), "--zoom", "3", "--labels", "--root", root}).status, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> fromGif, fromPng;
    std::string error;
    ASSERT_TRUE(hostgif::ReadRgb(gif.string(), w, h, fromGif, &error)) << error;
    ASSERT_TRUE(hostpng::ReadRgb(png.string(), w, h, fromPng, &error)) << error;
    EXPECT_EQ(fromGif, fromPng);

    ASSERT_EQ(run({"export", "u4/cove", plain.string(), "--zoom", "3", "--root", root}).status, 0);
    EXPECT_NE(ReadBytes(plain), ReadBytes(png));
    std::vector<uint8_t> pixels;
    uint8_t palette[768];
    ASSERT_TRUE(vdata::RenderCatalogueMap(scratch.path(), kCove, 3, pixels, w, h, palette, &error)) << error;
    ExpectPicture(plain, 256, 256, pixels, set.palette);

    // Every map of --all gets its names, and the count is said.
    std::ostringstream out, err;
    EXPECT_EQ(vdata::ExportAll(scratch.path(), scratch / "all", 3, out, err, vdata::PictureFormat::kPng,
                               vdata::ReducedTiles::kComputed, true),
              0);
    EXPECT_NE(out.str().find("(u4/cove, 3 names)"), std::string::npos) << out.str();
    EXPECT_EQ(ReadBytes(scratch / "all" / "u4-cove.png"), ReadBytes(png));
}

// At a small zoom the names that find no room are left out, never laid over one another, and
// listed on standard error; a map with nothing to name says so; bad lines of the place file
// are warned about with the host's path. The export succeeds in each case.
TEST(Export, LabelsLeftOutAtASmallZoomAreListed) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    const std::string places = "Paws, 3, 4, village\nDen, 4, 5, town\nSkara Brae, 28, 30, castle\n"
                               "Yew, 16, 16, town\nbad line\n";
    const fs::path plc = scratch / "DATA" / "ULTIMA4" / "COVE.PLC";
    WriteBytes(plc, std::vector<uint8_t>(places.begin(), places.end()));
    const std::string root = scratch.path().string();
    const fs::path png = scratch / "small.png";
    const toolstest::Result small = toolstest::RunTool({"export", "cove", png.string(), "--zoom", "1", "--labels", "--root", root});
    ASSERT_EQ(small.status, 0) << small.err;
    std::vector<std::string> leftOut;
    const std::vector<uint8_t> want = NamedPicture(scratch.path(), 1, places, &leftOut);
    ASSERT_FALSE(leftOut.empty()) << "the fixture crowds a 64 x 64 picture";
    std::string list;
    for (const std::string& n : leftOut) list += (list.empty() ? "" : ", ") + n;
    EXPECT_NE(small.err.find("velquor-data: u4/cove at zoom 1: no room for " + std::to_string(leftOut.size()) +
                             " of 4 names, left out: " + list + "\n"),
              std::string::npos)
        << small.err;
    EXPECT_NE(small.err.find("velquor-data: warning: " + plc.string() + " line 5: "), std::string::npos) << small.err;
    EXPECT_NE(small.out.find("64 x 64 pixels, " + std::to_string(4 - leftOut.size()) + " names"), std::string::npos);
    ExpectPicture(png, 64, 64, want, set.palette);

    for (const std::string& text : {std::string("WELL, 10, 10, sign\n"), std::string()}) {
        if (text.empty()) {
            fs::remove(plc);
        } else {
            WriteBytes(plc, std::vector<uint8_t>(text.begin(), text.end()));
        }
        const toolstest::Result none = toolstest::RunTool({"export", "cove", png.string(), "--labels", "--root", root});
        EXPECT_EQ(none.status, 0) << none.err;
        EXPECT_NE(none.err.find("velquor-data: warning: u4/cove has no places to name (" +
                                std::string(text.empty() ? "no " + plc.string() : plc.string() + " lists none")),
                  std::string::npos)
            << none.err;
        EXPECT_NE(none.out.find("512 x 512 pixels, 0 names"), std::string::npos) << none.out;
    }
}

TEST(Export, MissingFilesAreReportedAndNoPictureWritten) {
    ScratchDir scratch;
    vdata::TileSet set = FixtureTiles();
    MakeFixture(scratch.path(), set);
    // The map stays and only its tiles go, so the first case gets past the search for the map and
    // fails while loading.
    fs::remove(scratch / "DATA" / "ULTIMA4" / "ULTIMA4.QVT");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    std::string root = scratch.path().string(), png = (scratch / "x.png").string();
    // Status 1 is for something absent on disk, 2 for arguments that cannot be used. A name that
    // fits two games is of the second sort, and its message lists both candidates.
    const Case cases[] = {
        {{"export", "u4/cove", png, "--root", root}, 1,
         "velquor-data: u4/cove cannot be loaded: Could not open file " + root + "/DATA/ULTIMA4/ULTIMA4.QVT\n"},
        {{"export", "u4/britannia", png, "--root", root}, 1,
         "velquor-data: u4/britannia: " + root + "/DATA/ULTIMA4/WORLD.MAP: no such file"},
        {{"export", "u4/cove", png, "--root", root + "/nowhere"}, 1, root + "/nowhere: no such directory"},
        {{"export", "britannia", png, "--root", root}, 2, "u4/britannia u5/britannia"},
        {{"export", "u4/cove", png, "--zoom", "5", "--root", root}, 2, "--zoom takes 0"},
        {{"export", "u4/cove", "--root", root}, 2, "needs a map and an output file"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(vdata::RunVelquorData(c.args, out, err), c.status) << c.args[1];
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.args[1] << ": " << err.str();
        // Nearly all the cases name this same file, so a picture left by one of them would show at
        // once.
        EXPECT_FALSE(fs::exists(png)) << c.args[1];
    }
}

TEST(Export, AllPresentMapsAndTheMissingOnesNamed) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    // A copy will do, because a second map of the same size with the same tile set is all that is
    // needed.
    fs::copy_file(scratch / "DATA" / "ULTIMA4" / "COVE.ULT", scratch / "DATA" / "ULTIMA4" / "YEW.ULT");
    std::ostringstream out, err;
    int status = vdata::ExportAll(scratch.path(), scratch / "pictures", 1, out, err);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(fs::exists(scratch / "pictures" / "u4-cove.png"));
    EXPECT_TRUE(fs::exists(scratch / "pictures" / "u4-yew.png"));
    EXPECT_EQ(toolstest::ListTree(scratch / "pictures").size(), 2u);
    EXPECT_NE(out.str().find("not present below"), std::string::npos);
    EXPECT_NE(out.str().find("u4/britannia"), std::string::npos);
    EXPECT_NE(out.str().find("2 of 36 maps exported"), std::string::npos) << out.str();

    ScratchDir empty;
    std::ostringstream out2, err2;
    // With no map at all there is nothing to export, and that is a failure, unlike a folder with
    // only some of the maps.
    EXPECT_EQ(vdata::ExportAll(empty.path(), empty / "pictures", 4, out2, err2), 1);
    EXPECT_NE(err2.str().find("no map files"), std::string::npos);
}

// A FIFO (or a folder) given as the picture's file is refused by name and left as it is.
TEST(Export, AnOutputThatIsNotARegularFileIsLeftAlone) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const fs::path fifo = scratch / "FIFO";
    // Opening a FIFO for writing normally waits for a reader. There is none here, so an export
    // that opened it before looking at its type would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directories(scratch / "folder.png");
    const struct {
        fs::path out;
        const char* format;
        const char* kind;
    } cases[] = {{fifo, "png", "a FIFO"}, {fifo, "gif", "a FIFO"}, {scratch / "folder.png", "png", "a folder"}};
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(vdata::RunVelquorData(
                      {"export", "u4/cove", c.out.string(), "--format", c.format, "--root", scratch.path().string()}, out,
                      err),
                  1);
        EXPECT_NE(err.str().find(c.out.string() + " is " + c.kind + ", not a regular file; it was left as it is"),
                  std::string::npos)
            << err.str();
        // No line that reports an export may appear for a refused file.
        EXPECT_EQ(out.str(), "");
    }
    // Still a FIFO, and the folder still empty: neither was replaced by a picture nor had a
    // temporary file put into it.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(scratch / "folder.png"));
}

// An output that is a file the export reads, or any file of the data folder, under any
// spelling or through a link, is refused and every file is left as it was.
TEST(Export, AnOutputThatIsADataFileIsRefused) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const fs::path data = scratch / "DATA";
    WriteBytes(data / "ULTIMA4" / "OTHER.BIN", {1, 2, 3});
    fs::create_hard_link(data / "ULTIMA4" / "COVE.ULT", scratch / "hard.png");
    fs::create_hard_link(data / "ULTIMA4" / "OTHER.BIN", scratch / "other.gif");
    fs::create_directory_symlink(data / "ULTIMA4", scratch / "linked");
    fs::create_symlink(data / "ULTIMA4" / "ULTIMA4.QVT", scratch / "tiles.png");
    const std::map<fs::path, std::vector<uint8_t>> before = {
        {data / "ULTIMA4" / "COVE.ULT", ReadBytes(data / "ULTIMA4" / "COVE.ULT")},
        {data / "ULTIMA4" / "ULTIMA4.QVT", ReadBytes(data / "ULTIMA4" / "ULTIMA4.QVT")},
        {data / "ULTIMA4" / "OTHER.BIN", ReadBytes(data / "ULTIMA4" / "OTHER.BIN")},
    };
    // The game files' own names are refused for their extension already (status 2); the
    // names a picture may have are refused for what they are (status 1).
    const struct {
        fs::path out;
        const char* format;
        int status;
        std::string says;
    } cases[] = {
        {data / "ULTIMA4" / "COVE.ULT", "gif", 2, "not .ult"},
        {data / "ULTIMA4" / "ULTIMA4.QVT", "png", 2, "not .qvt"},
        {scratch / "linked" / "COVE.ULT", "png", 2, "not .ult"},
        {data / "ULTIMA4" / "new.png", "png", 1, "is in the data folder"},
        {data / "ULTIMA4" / ".." / "ULTIMA4" / "new.png", "png", 1, "is in the data folder"},
        {scratch / "linked" / "new.gif", "gif", 1, "is in the data folder"},
        {scratch / "tiles.png", "png", 1, "is in the data folder"},
        {scratch / "hard.png", "png", 1, ", which the export reads"},
        {scratch / "other.gif", "gif", 1, " of the data folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out.string());
        const toolstest::Result r = toolstest::RunTool(
            {"export", "u4/cove", c.out.string(), "--format", c.format, "--root", scratch.path().string()});
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find("velquor-data: " + c.out.string() + (c.status == 1 ? " is " : ": ")), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadBytes(path), bytes) << path;
    EXPECT_FALSE(fs::exists(data / "ULTIMA4" / "new.png"));
    EXPECT_FALSE(fs::exists(data / "ULTIMA4" / "new.gif"));
    const toolstest::Result all = toolstest::RunTool({"export", "--all", (data / "pictures").string(), "--root",
                                                      scratch.path().string()});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.err.find("is in the data folder"), std::string::npos) << all.err;
    EXPECT_FALSE(fs::exists(data / "pictures"));
    // Beside the data folder is fine.
    EXPECT_EQ(toolstest::RunTool({"export", "u4/cove", (scratch / "cove.png").string(), "--root",
                                  scratch.path().string()}).status,
              0);
}

// The picture's bytes as a PNG of `width` x `height`.
void ExpectPngBytes(const std::vector<uint8_t>& bytes, int width, int height, const fs::path& scratch) {
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x89PNG\r\n\x1a\n");
    WriteBytes(scratch / "check.png", bytes);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(hostpng::ReadRgb((scratch / "check.png").string(), w, h, rgb, &error)) << error;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// Runs an export with descriptor `fd` pointing at `file` for the time of the run.
toolstest::Result WithDescriptorAt(int fd, const fs::path& file, const std::vector<std::string>& args) {
    std::fflush(stdout);
    const int saved = ::dup(fd);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(target, 0);
    ::dup2(target, fd);
    ::close(target);
    toolstest::Result r = toolstest::RunTool(args);
    ::dup2(saved, fd);
    ::close(saved);
    return r;
}

// An output that is a stream ("-", a link into /proc/self/fd such as /dev/stdout, a character
// device) gets the picture written into it; its name is never replaced, and the "wrote" line
// goes to the error stream so that it does not follow the picture.
TEST(Export, AStreamOutputGetsThePictureAndIsNeverReplaced) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const std::string root = scratch.path().string();
    const fs::path caught = scratch / "caught.bin";

    // "-": standard output.
    toolstest::Result r = WithDescriptorAt(1, caught, {"export", "u4/cove", "-", "--zoom", "1", "--root", root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wrote the picture to standard output: u4/cove, 64 x 64 pixels"), std::string::npos) << r.err;
    ExpectPngBytes(ReadBytes(caught), 64, 64, scratch.path());

    // A link of our own into /proc/self/fd, and /dev/fd/N itself: the descriptor gets the
    // picture and the link stays.
    const int fd = 7;
    const fs::path link = scratch / "out.png";
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), link);
    for (const std::string& name : {link.string(), "/dev/fd/" + std::to_string(fd)}) {
        SCOPED_TRACE(name);
        r = WithDescriptorAt(fd, caught, {"export", "u4/cove", name, "--root", root});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("wrote " + name + ": u4/cove, 512 x 512 pixels"), std::string::npos) << r.err;
        ExpectPngBytes(ReadBytes(caught), 512, 512, scratch.path());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "/proc/self/fd/" + std::to_string(fd));
    }
    // The GIF goes the same way.
    r = WithDescriptorAt(fd, caught, {"export", "u4/cove", "/dev/fd/7", "--format", "gif", "--root", root});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> gif = ReadBytes(caught);
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");

    // A character device.
    r = toolstest::RunTool({"export", "u4/cove", "/dev/null", "--root", root});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("wrote /dev/null: u4/cove"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A descriptor that is not open, or open for reading only, is said to be so; a file of
    // the data folder opened by the shell is refused as by its name.
    ::close(fd);
    r = toolstest::RunTool({"export", "u4/cove", link.string(), "--root", root});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(link.string() + ": descriptor 7 is not open"), std::string::npos) << r.err;
    const int reading = ::open("/dev/zero", O_RDONLY);
    ::dup2(reading, fd);
    ::close(reading);
    r = toolstest::RunTool({"export", "u4/cove", link.string(), "--root", root});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("descriptor 7 is open for reading only"), std::string::npos) << r.err;
    const fs::path inData = scratch / "DATA" / "ULTIMA4" / "new.png";
    r = WithDescriptorAt(fd, inData, {"export", "u4/cove", link.string(), "--root", root});
    ::close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(link.string() + ": " + inData.string() + " is in the data folder"), std::string::npos) << r.err;
    EXPECT_EQ(fs::file_size(inData), 0u);
}

// The data folder seen through a bind mount (another path, no link on the way) is still the
// data folder: the export writes no new file there. Mounting needs a mount namespace of our
// own (a child process, as root); where none can be made the test is skipped.
TEST(Export, AnOutputThroughABindMountOfTheDataFolderIsRefused) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const fs::path data = scratch / "DATA";
    const fs::path bound = scratch / "bound";
    fs::create_directories(bound);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(data.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        int failures = 0;
        for (const char* name : {"ULTIMA4/new.png", "new.png"}) {
            const toolstest::Result r = toolstest::RunTool(
                {"export", "u4/cove", (bound / name).string(), "--root", scratch.path().string()});
            if (r.status != 1 || r.err.find("is in the data folder") == std::string::npos) ++failures;
            if (fs::exists(data / name)) ++failures;
        }
        const toolstest::Result all =
            toolstest::RunTool({"export", "--all", (bound / "pictures").string(), "--root", scratch.path().string()});
        if (all.status != 1 || fs::exists(data / "pictures")) ++failures;
        ::_exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here (not root, or not allowed)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an export through the bind mount wrote into the data folder";
    EXPECT_FALSE(fs::exists(data / "ULTIMA4" / "new.png"));
    EXPECT_FALSE(fs::exists(data / "new.png"));
}

// An empty output name is refused by saying so.
TEST(Export, AnEmptyOutputNameIsRefused) {
    ScratchDir scratch;
    MakeFixture(scratch.path(), FixtureTiles());
    const toolstest::Result r = toolstest::RunTool({"export", "u4/cove", "", "--root", scratch.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "velquor-data: an empty name names no file\n");
}

// An export killed while it writes leaves no temporary file; with named temporaries the one
// left is removed by the next export into that folder, which says so.
TEST(Export, AKilledExportLeavesNoTemporaryFiles) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "O_TMPFILE");
        ScratchDir scratch;
        MakeFixture(scratch.path(), FixtureTiles());
        fs::create_directories(scratch / "pictures");
        // The trailing underscore is needed because `export` is a C++ keyword.
        const std::vector<std::string> export_ = {"export", "u4/cove", (scratch / "pictures" / "cove.png").string(),
                                                  "--root", scratch.path().string()};
        // Has to be chosen before the export starts, since it decides how that export makes its
        // temporary file.
        safewrite::UseNamedTemporaries(named);
        ASSERT_TRUE(toolstest::KilledWhileWriting(100, [&] {
            std::ostringstream out, err;
            vdata::RunVelquorData(export_, out, err);
        }));
        const std::vector<std::string> left = toolstest::ListEverything(scratch / "pictures");
        // A file opened with O_TMPFILE has no name until it is linked into a folder, so the system
        // discards it together with the process and there is nothing to clean up.
        if (!named) {
            EXPECT_EQ(left, std::vector<std::string>{});
            safewrite::UseNamedTemporaries(false);
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        // The temporary's name carries the number of the process that wrote it, which the note
        // from the next export must repeat.
        long pid = 0;
        EXPECT_TRUE(safewrite::IsTemporaryName(left[0], &pid)) << left[0];
        safewrite::ForgetCleanedFolders();  // as a new process would start
        std::ostringstream out, err;
        EXPECT_EQ(vdata::RunVelquorData(export_, out, err), 0) << err.str();
        safewrite::UseNamedTemporaries(false);
        // Compared whole, so the next export says this once and nothing else, and afterwards only
        // the finished picture is in the folder.
        EXPECT_EQ(err.str(), "note: removed " + (scratch / "pictures" / left[0]).string() +
                                 ", an unfinished file left by process " + std::to_string(pid) + ", which has ended\n");
        EXPECT_EQ(toolstest::ListEverything(scratch / "pictures"), std::vector<std::string>{"cove.png"});
    }
}

// Takes each row's menu name, file name and plain number back through FindMap. This also proves
// the names distinct: if two rows shared one, at least one of them would not get its own number
// back.
TEST(MapNames, EveryRowAnswersToBothItsNames) {
    for (int row = 0; row < MAP_COUNT; ++row) {
        std::string error;
        EXPECT_EQ(vdata::FindMap(vdata::MapMenuName(row), &error), row) << vdata::MapMenuName(row) << ": " << error;
        EXPECT_EQ(vdata::FindMap(vdata::MapFileName(row), &error), row) << vdata::MapFileName(row) << ": " << error;
        EXPECT_EQ(vdata::FindMap(std::to_string(row), &error), row);
    }
}

TEST(MapNames, SpellingsAndAmbiguities) {
    struct Case {
        const char* name;
        int row;   // -1: refused
    };
    // Capitals and punctuation do not matter, so "Buccaneer's Den" and "buccaneer-s-den" are one
    // name, and a part such as "den" is enough when it leads to a single map. "lb-castle" is
    // accepted although longer names begin with it, while "britannia" fits two worlds and is
    // refused. The rows end at 35, so "36" is no map.
    const Case cases[] = {
        {"u4/britannia", 13},
        {"u5/britannia", 31},
        {"U4/Buccaneer's Den", 15},
        {"u4/buccaneer-s-den", 15},
        {"den", 15},
        {"u3/montor_e", 10},
        {"u3/montor-east", 10},
        {"ultima5/newbrit", 31},
        {"u4/lb-castle-1", 18},
        {"lcb", 9},
        {"u3/lb-castle", 2},
        {"u5/under", 30},
        {"britannia", -1},
        {"lb-castle", 2},   // the fourth game's are "lb-castle-1" and "lb-castle-2"
        {"36", -1},
        {"u6/britannia", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        std::string error;
        int row = vdata::FindMap(c.name, &error);
        EXPECT_EQ(row, c.row) << c.name << ": " << error;
        // A refusal must come with a reason, as the caller has nothing else to show the user.
        if (c.row < 0) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
}

}  // namespace

// The names on the map: their widths and drawing, their layout beside the places (inside the
// picture, off their own cells, the other names and the bands; all of Ultima IV's at zoom 2
// and above), and the names key of the enhanced map view on both kinds of screen, while the
// view scrolls and zooms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_fixtures.h"
#include "pc/fonts/romfonts.h"
#include "tools/lib/places.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/labels.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

const uint8_t* const kFont = pc::fonts::kRom8x8;

// A place table over its own storage, filled from place file text.
struct Places {
    std::vector<Place> storage = std::vector<Place>(PLACE_COUNT_MAX);
    PlaceTable table{};
    explicit Places(const std::string& text, uint16_t width = 256, uint16_t height = 256) {
        table.pPlaces = storage.data();
        ParsePlaces("TEST.PLC", text.data(), static_cast<uint32_t>(text.size()), width, height, &table);
    }
};

LabelArea WholeMap(uint16_t width, uint16_t height, int zoom) {
    const int32_t s = 1 << zoom;
    return LabelArea{0, 0, width, height, 0, 0, s, width * s, height * s, {0, 0}, {0, 0}};
}

// The area the map view shows of `view` on a screen of `width` x `height`.
LabelArea ViewArea(const ViewState& view, int32_t width, int32_t height) {
    const int32_t s = 1 << view.ubZoom;
    return LabelArea{view.uwFirstCol, view.uwFirstRow, view.uwCols, view.uwRows, (width - view.uwCols * s) / 2,
                     (height - view.uwRows * s) / 2, s, width, height, {0, 0}, {0, 0}};
}

struct Rect {
    int32_t x, y, w, h;
};
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
Rect CellOf(const PlaceTable& places, const LabelArea& a, uint16_t index) {
    const Place& p = places.pPlaces[index];
    return Rect{a.lLeft + (p.uwCol - a.uwFirstCol) * a.lCellSize, a.lTop + (p.uwRow - a.uwFirstRow) * a.lCellSize,
                a.lCellSize, a.lCellSize};
}

// Every placed name lies inside the picture, off its own cell, the bands and every other name.
void ExpectSound(const PlaceTable& places, const LabelArea& a, const LabelLayout& layout) {
    for (uint16_t i = 0; i < layout.uwCount; ++i) {
        const Label& l = layout.labels[i];
        if (!l.placed) continue;
        const std::string name = places.pPlaces[l.uwPlace].name;
        const Rect box{l.lX, l.lY, l.lWidth, LABEL_HEIGHT};
        EXPECT_EQ(l.lWidth, LabelWidth(kFont, name.c_str())) << name;
        EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= a.lWidth && box.y + box.h <= a.lHeight) << name;
        EXPECT_FALSE(Overlap(box, CellOf(places, a, l.uwPlace))) << name << " covers its own place";
        for (int b = 0; b < LABEL_BANDS; ++b) {
            const Rect band{0, a.lBandTop[b], a.lWidth, a.lBandHeight[b]};
            if (band.h > 0) {
                EXPECT_FALSE(Overlap(box, band)) << name;
            }
        }
        for (uint16_t j = 0; j < i; ++j) {
            const Label& o = layout.labels[j];
            if (o.placed) {
                EXPECT_FALSE(Overlap(box, Rect{o.lX, o.lY, o.lWidth, LABEL_HEIGHT}))
                    << name << " over " << places.pPlaces[o.uwPlace].name;
            }
        }
    }
}

std::vector<std::string> Unplaced(const PlaceTable& places, const LabelLayout& layout) {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < layout.uwCount; ++i)
        if (!layout.labels[i].placed) names.push_back(places.pPlaces[layout.labels[i].uwPlace].name);
    return names;
}

TEST(Labels, EachCharacterAsWideAsItsGlyphWithABlankColumnBetweenAndTheOutlineRound) {
    // In the BIOS's 8x8 font "i" takes columns 2 to 5, "W" 0 to 6, a space counts 2 columns.
    const struct {
        const char* name;
        int width;
    } cases[] = {{"", 2}, {"i", 4 + 2}, {"ii", 4 + 1 + 4 + 2}, {"W", 7 + 2}, {"i i", 4 + 1 + 2 + 1 + 4 + 2},
                 {"i\ti", 4 + 1 + 2 + 1 + 4 + 2}};
    for (const auto& c : cases) EXPECT_EQ(LabelWidth(kFont, c.name), c.width) << '"' << c.name << '"';
}

// The text in the bright colour exactly where the glyphs have their bits, the outline in the
// dark one on every pixel next to them (diagonals too), the map untouched elsewhere; a label
// reaching past the picture is cut there.
TEST(Labels, DrawnAsTheGlyphsWithAnOutlineAndCutAtThePicturesEdge) {
    Places p("Ti, 2, 1, town\n", 16, 16);
    LabelLayout layout{};
    layout.uwCount = 1;
    layout.labels[0] = Label{0, 3, 4, LabelWidth(kFont, "Ti"), true};
    const int32_t w = 40, h = 20;
    std::vector<uint8_t> picture(w * h, 7);
    DrawLabels(&p.table, &layout, kFont, 200, 201, picture.data(), w, h);

    // The glyphs' pixels as the label's mask: T from column 1, i after it and a blank column.
    std::vector<std::vector<int>> mask(LABEL_HEIGHT, std::vector<int>(layout.labels[0].lWidth, 0));
    int x = 1;
    for (char c : std::string("Ti")) {
        const uint8_t* g = kFont + c * 8;
        int first = 8, last = -1;
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (g[r] & (0x80 >> b)) {
                    first = std::min(first, b);
                    last = std::max(last, b);
                }
        for (int r = 0; r < 8; ++r)
            for (int b = first; b <= last; ++b)
                if (g[r] & (0x80 >> b)) mask[1 + r][x + b - first] = 1;
        x += last - first + 2;
    }
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            const int r = py - 4, c = px - 3;
            uint8_t want = 7;
            if (r >= 0 && r < LABEL_HEIGHT && c >= 0 && c < layout.labels[0].lWidth) {
                bool near = false;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int rr = r + dr, cc = c + dc;
                        near |= rr >= 0 && rr < LABEL_HEIGHT && cc >= 0 && cc < layout.labels[0].lWidth && mask[rr][cc];
                    }
                want = mask[r][c] ? 200 : near ? 201 : 7;
            }
            ASSERT_EQ(picture[py * w + px], want) << px << "," << py;
        }

    // Half outside on every side: the rest of the memory stays as it was.
    std::vector<uint8_t> guarded(3 * w * h, 9);
    for (const auto& at : std::vector<std::pair<int32_t, int32_t>>{{-6, -5}, {w - 5, h - 4}, {-100, 3}, {3, 100}}) {
        layout.labels[0].lX = at.first;
        layout.labels[0].lY = at.second;
        DrawLabels(&p.table, &layout, kFont, 200, 201, guarded.data() + w * h, w, h);
    }
    for (int32_t i = 0; i < w * h; ++i) {
        ASSERT_EQ(guarded[i], 9) << "before the picture";
        ASSERT_EQ(guarded[2 * w * h + i], 9) << "after the picture";
    }
}

// Where a name goes, case by case: beside the cell (right first), elsewhere when the picture's
// edge, another name or a band is in the way, left out when nothing fits; castles choose
// before towns whatever the file's order; signs, inscriptions and places outside the area
// have no label at all.
TEST(Labels, BesideThePlaceInsideThePictureAndLeftOutWhenNothingFits) {
    const int wYew = LabelWidth(kFont, "Yew");
    {
        SCOPED_TRACE("room on the right");
        Places p("Yew, 10, 10, town\n", 64, 64);
        const LabelArea a = WholeMap(64, 64, 2);
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        ASSERT_EQ(l.uwCount, 1);
        EXPECT_TRUE(l.labels[0].placed);
        EXPECT_EQ(l.labels[0].lX, 10 * 4 + 4 + 1);
        EXPECT_EQ(l.labels[0].lY, 10 * 4 + (4 - LABEL_HEIGHT) / 2);
    }
    {
        SCOPED_TRACE("at the right edge: on the left");
        Places p("Yew, 63, 10, town\n", 64, 64);
        const LabelArea a = WholeMap(64, 64, 2);
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_EQ(l.labels[0].lX, 63 * 4 - 1 - wYew);
    }
    {
        SCOPED_TRACE("in the bottom-right corner: inside the picture, off the cell");
        Places p("Yew, 63, 63, town\n", 64, 64);
        const LabelArea a = WholeMap(64, 64, 4);
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_TRUE(l.labels[0].placed);
        ExpectSound(p.table, a, l);
    }
    {
        SCOPED_TRACE("two towns side by side, a castle listed last");
        Places p("Yew, 10, 10, town\nMinoc, 11, 10, town\nEmpath Abbey, 12, 10, castle\n", 64, 64);
        const LabelArea a = WholeMap(64, 64, 4);
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        ASSERT_EQ(l.uwCount, 3);
        EXPECT_EQ(l.labels[0].uwPlace, 2) << "the castle chooses first";
        EXPECT_EQ(l.labels[0].lX, 13 * 16 + 1) << "right of its cell";
        EXPECT_EQ(Unplaced(p.table, l), std::vector<std::string>{});
        ExpectSound(p.table, a, l);
        // No name covers another place's cell when it can help it.
        for (uint16_t i = 0; i < l.uwCount; ++i)
            for (uint16_t j = 0; j < l.uwCount; ++j)
                if (i != j) {
                    EXPECT_FALSE(Overlap(Rect{l.labels[i].lX, l.labels[i].lY, l.labels[i].lWidth, LABEL_HEIGHT},
                                         CellOf(p.table, a, l.labels[j].uwPlace)));
                }
    }
    {
        SCOPED_TRACE("a picture narrower than the name");
        Places p("Lord British's Castle, 2, 2, castle\nYew, 0, 0, town\n", 8, 8);
        const LabelArea a = WholeMap(8, 8, 3);   // 64 x 64 pixels
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_EQ(Unplaced(p.table, l), std::vector<std::string>{"Lord British's Castle"});
        ExpectSound(p.table, a, l);
    }
    {
        SCOPED_TRACE("crowded at one pixel a cell: names left out, none over another");
        std::string text;
        for (int i = 0; i < 40; ++i) text += "Town " + std::to_string(i) + ", " + std::to_string(i % 8) + ", " +
                                             std::to_string(i / 8) + ", town\n";
        Places p(text, 32, 32);
        const LabelArea a = WholeMap(32, 32, 0);
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_EQ(l.uwCount, 40);
        EXPECT_GT(Unplaced(p.table, l).size(), 30u);
        ExpectSound(p.table, a, l);
    }
    {
        SCOPED_TRACE("signs, inscriptions and places out of the area");
        Places p("INN, 10, 10, sign\nHere lies, 12, 12, inscription\nYew, 30, 30, town\nMinoc, 1, 1, town\n", 64, 64);
        LabelArea a = WholeMap(64, 64, 4);
        a.uwFirstCol = a.uwFirstRow = 5;
        a.uwCols = a.uwRows = 20;
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_EQ(l.uwCount, 0);
    }
    {
        SCOPED_TRACE("a band across the picture");
        Places p("Yew, 10, 10, town\n", 64, 64);
        LabelArea a = WholeMap(64, 64, 2);
        a.lBandTop[1] = 36;
        a.lBandHeight[1] = 24;   // rows 36 to 59: beside the cell at rows 40 to 43 and just above it
        LabelLayout l{};
        LayOutLabels(&p.table, kFont, &a, &l);
        ASSERT_TRUE(l.labels[0].placed);
        EXPECT_EQ(l.labels[0].lX, 10 * 4 + 4 + 1) << "on the right, moved up";
        EXPECT_LE(l.labels[0].lY + LABEL_HEIGHT, 36);
        a.lBandTop[1] = 20;
        a.lBandHeight[1] = 44;   // rows 20 to 63: no room near the cell
        LayOutLabels(&p.table, kFont, &a, &l);
        EXPECT_FALSE(l.labels[0].placed);
        ExpectSound(p.table, a, l);
    }
}

// Ultima IV's world with the importer's place file: at zoom 2 and above every place is named,
// on the whole map's picture and in every view of the map view on each screen; at the smaller
// zooms names are left out rather than laid over one another.
TEST(Labels, EveryPlaceOfUltimaIVsWorldNamedFromZoomTwo) {
    const std::string text = vdata::Ultima4WorldPlaces();
    Places p(text);
    ASSERT_EQ(p.table.uwCount, 31);
    auto layout = std::make_unique<LabelLayout>();
    for (int zoom = 0; zoom <= 4; ++zoom) {
        SCOPED_TRACE("whole map at zoom " + std::to_string(zoom));
        const LabelArea a = WholeMap(256, 256, zoom);
        LayOutLabels(&p.table, kFont, &a, layout.get());
        EXPECT_EQ(layout->uwCount, 31);
        ExpectSound(p.table, a, *layout);
        if (zoom >= 2) {
            EXPECT_EQ(Unplaced(p.table, *layout), std::vector<std::string>{});
        }
    }
    const struct {
        int32_t width, height;
    } screens[] = {{320, 200}, {640, 480}, {800, 600}};
    for (const auto& screen : screens) {
        for (int zoom = 2; zoom <= 4; ++zoom) {
            const uint16_t cols = static_cast<uint16_t>(std::min(256, screen.width >> zoom));
            const uint16_t rows = static_cast<uint16_t>(std::min(256, screen.height >> zoom));
            for (int row = 0; row <= 256 - rows; row += 7) {
                for (int col = 0; col <= 256 - cols; col += 7) {
                    const ViewState view{static_cast<uint16_t>(col), static_cast<uint16_t>(row), cols, rows,
                                         static_cast<uint8_t>(zoom)};
                    SCOPED_TRACE(std::to_string(screen.width) + " " + Describe(view));
                    const LabelArea a = ViewArea(view, screen.width, screen.height);
                    LayOutLabels(&p.table, kFont, &a, layout.get());
                    ASSERT_EQ(Unplaced(p.table, *layout), std::vector<std::string>{});
                    ExpectSound(p.table, a, *layout);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// `n` turns the names on and off; in the jump prompt it is a letter of the name typed.
TEST(NamesKey, OnAndOffAndALetterInThePrompt) {
    Places p("Nowhere, 5, 5, town\nMinoc, 9, 9, town\n");
    Explore ex{};
    ex.active = true;
    ex.uwWidth = ex.uwHeight = 256;
    ex.font = kFont;
    ex.places = p.table;
    ViewState v = MapInitialView(256, 256);
    EXPECT_EQ(ExploreKey(&ex, &v, 'n'), MAP_KEY_DONE);
    EXPECT_TRUE(ex.names);
    ExploreKey(&ex, &v, 'j');
    ExploreKey(&ex, &v, 'n');
    EXPECT_STREQ(ex.typed, "n");
    EXPECT_EQ(ex.uwMatchCount, 1);
    EXPECT_TRUE(ex.names);
    ExploreKey(&ex, &v, 27);
    ExploreKey(&ex, &v, 'n');
    EXPECT_FALSE(ex.names);
    EXPECT_EQ(ex.message[0], '\0');
}

// The map view with the enhancements on a 256 x 256 world of the fourth game and its places.
struct NamesFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{77};
    KeyHost host;
    Bytes palette;
    LoadedMap map{};
    const std::string places = "Moonglow, 12, 8, town\nMinoc, 15, 9, town\nThe Lycaeum, 30, 3, castle\n"
                               "Edge, 255, 250, dungeon\nWELCOME, 14, 10, sign\n";

    void SetUp() override {
        palette = RandomPalette(rng);
        for (uint8_t& c : palette) c = static_cast<uint8_t>(c < 1 ? 1 : c > 62 ? 62 : c);
        for (int k = 0; k < 3; ++k) {
            palette[200 * 3 + k] = 63;   // the brightest
            palette[201 * 3 + k] = 0;    // the darkest but entry 0
            palette[k] = 0;
        }
        WriteFile(dir.path() / "data/ultima4/world.map", RandomBytes(rng, 65536, 40));
        WriteFile(dir.path() / "data/ultima4/tiles.qvt", MakeTileSet(palette, 40, RandomBytes(rng, 40 * 256)));
        WriteFile(dir.path() / "data/ultima4/world.plc", Bytes(places.begin(), places.end()));
        FreshMachine(dir.path());
        const MapEntry e{"DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\TILES.QVT", 8, 8, 32, 32};
        uint8_t header[1035];
        ASSERT_EQ(LoadMapAndTiles(&e, &map, header), 1);
        ViewerAllocReset();
        pc::SetHost(&host);
        g_Enhanced = EnhancedSettings{};
        g_Enhanced.enabled = true;
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        FreeLoadedMap(&map);
        ViewerReleaseAll();
        g_Enhanced = EnhancedSettings{};
    }
    void Run() { ViewMap("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\TILES.QVT", 8, 8, 32, 32); }

    // The view drawn from nothing with the names laid over it, as the names key shows it.
    Bytes Named(const ViewState& view, int32_t width = 320, int32_t height = 200) {
        Bytes frame = ExpectedFrame(map, view, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        Places p(places);
        const LabelArea a = ViewArea(view, width, height);
        auto layout = std::make_unique<LabelLayout>();
        LayOutLabels(&p.table, kFont, &a, layout.get());
        DrawLabels(&p.table, layout.get(), kFont, 200, 201, frame.data(), width, height);
        return frame;
    }
};

// `n` writes the names over the view; scrolling (one cell and diagonally, where the map view
// copies what stays visible), a corner jump and zooms redraw them where they belong with no
// trace of where they were; `n` again gives the map's own picture back, and the incremental
// scrolling that follows is the plain program's.
TEST_F(NamesFixture, TheNamesFollowTheViewAndLeaveNoTrace) {
    const ViewState start = MapInitialView(256, 256);   // 20 x 12 cells at zoom 4
    const std::vector<uint16_t> keys = {CharKey('n'), CharKey('6'), CharKey('3'), ExtKey(80), CharKey('-'),
                                        CharKey('+'), CharKey('-'), CharKey('n'), CharKey('6'), CharKey('2'),
                                        ExtKey(81),   CharKey('n'), CharKey(27)};
    std::vector<Bytes> seen;
    host.beforeKey = [&](size_t) { seen.push_back(DisplayedImage()); };
    host.keys.assign(keys.begin(), keys.end());
    ASSERT_NO_THROW(Run());
    ASSERT_EQ(seen.size(), 13u);

    // The views before each key, as the explorer moves them (no selector: a zoom keeps the
    // middle of the view in the middle).
    std::vector<ViewState> views = {start};
    Explore ex{};
    ex.active = true;
    ex.uwWidth = ex.uwHeight = 256;
    ViewState v = start;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        if (keys[i] & 0xFF) {
            ExploreKey(&ex, &v, static_cast<uint8_t>(keys[i]));
        } else {
            ExploreKey(&ex, &v, 0);
            ExploreKey(&ex, &v, static_cast<uint8_t>(keys[i] >> 8));
        }
        views.push_back(v);
    }
    ASSERT_EQ(views.size(), 13u);
    EXPECT_EQ(seen[0], ExpectedFrame(map, views[0]));
    const bool named[13] = {false, true, true, true, true, true, true, true, false, false, false, false, true};
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE("after key " + std::to_string(i) + ": " + Describe(views[i]));
        if (named[i]) {
            EXPECT_TRUE(seen[i] == Named(views[i]));
        } else {
            EXPECT_TRUE(seen[i] == ExpectedFrame(map, views[i]));
        }
    }
    EXPECT_NE(seen[1], seen[0]) << "Moonglow, Minoc and the Lycaeum are in the first view";
    EXPECT_NE(seen[12], ExpectedFrame(map, views[12])) << "Edge is in the bottom-right corner's view";
    EXPECT_EQ(ViewerLiveBlocks(), 6u) << "only the test's own loaded map";
}

// A map without places (signs only, or no place file) has nothing to name: `n` says so in the
// legend for one key, and the picture comes back.
TEST_F(NamesFixture, NothingToNameIsSaidAndLeavesThePictureAsItWas) {
    for (const std::string& text : {std::string("WELCOME, 14, 10, sign\n"), std::string()}) {
        if (text.empty()) {
            std::filesystem::remove(dir.path() / "data/ultima4/world.plc");
        } else {
            WriteFile(dir.path() / "data/ultima4/world.plc", Bytes(text.begin(), text.end()));
        }
        host.keys = {CharKey('n'), CharKey('6'), CharKey(27)};
        host.typed = 0;
        std::vector<Bytes> seen;
        host.beforeKey = [&](size_t) { seen.push_back(DisplayedImage()); };
        ASSERT_NO_THROW(Run());
        ASSERT_EQ(seen.size(), 3u);
        const ViewState start = MapInitialView(256, 256);
        EXPECT_NE(seen[1], ExpectedFrame(map, start)) << "the message";
        ViewState moved = start;
        moved.uwFirstCol = 1;
        EXPECT_EQ(seen[2], ExpectedFrame(map, moved));
        Explore ex{};
        ex.active = true;
        ex.font = kFont;
        Places none(text);
        ex.places = none.table;
        ViewState v = start;
        ExploreKey(&ex, &v, 'n');
        EXPECT_FALSE(ex.names);
        EXPECT_STREQ(ex.message, "No places to name on this map");
    }
}

// On the VBE screens the names are laid out for that screen's size, and they go on across a
// change of screen.
TEST_F(NamesFixture, TheNamesOnTheLargerScreens) {
    g_Enhanced.screenMode = MAP_SCREEN_640;
    MapScreen s640{MAP_SCREEN_640, 640, 480, nullptr}, s800{MAP_SCREEN_800, 800, 600, nullptr};
    std::vector<Bytes> seen;
    host.beforeKey = [&](size_t) {
        const pc::Picture p = pc::Scanout();
        seen.push_back(DisplayedImage(0xE0000000, uint32_t(p.width) * p.height));
    };
    host.keys = {CharKey('n'), CharKey('v'), CharKey('3'), CharKey(27)};
    ASSERT_NO_THROW(Run());
    ASSERT_EQ(seen.size(), 4u);
    const ViewState start = MapInitialViewOn(&s640, 256, 256);
    EXPECT_TRUE(seen[1] == Named(start, 640, 480));
    ViewState wide = start;
    MapFitViewOn(&s800, &wide, 256, 256);
    EXPECT_TRUE(seen[2] == Named(wide, 800, 600));
    wide.uwFirstCol = wide.uwFirstRow = 1;
    EXPECT_TRUE(seen[3] == Named(wide, 800, 600));
}

}  // namespace

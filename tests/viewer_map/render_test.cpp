// Drawing: the frame after every key equals the view drawn from nothing, the screen equals the
// frame after every presentation, and a view that did not move costs nothing; on mode 13h's
// screen and on the larger VBE screens of the enhanced mode.
#include <gtest/gtest.h>

#include <array>

#include "COMMON/INT386.h"
#include "COMMON/MEM_test.h"
#include "map_fixtures.h"
#include "support/held_map.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

// A map held the way the loader leaves it, made from random cells and tiles, reduced.
struct TestMap : HeldMap {
    TestMap(std::mt19937& rng, uint16_t width, uint16_t height, uint16_t tileCount)
        : HeldMap(width, height, tileCount, [&rng](size_t count, int limit) { return RandomBytes(rng, count, limit); }) {
        EXPECT_EQ(Reduce(), 1);
    }
};

struct RenderFixture : ::testing::Test {
    TempDir dir;
    Bytes frame = Bytes(64000, 0);
    MapScreen screen = MapStandardScreen();

    void SetUp() override {
        FreshMachine(dir.path());
        INT_SetVideoModeClear(0x13);
        screen = MapStandardScreen();
        pc::SetPortLogging(true);
    }

    // Draws on VBE mode `mode` from now on, as the enhanced map view does.
    void UseScreen(uint16_t mode) {
        ASSERT_EQ(MapProbeScreen(mode, &screen), 1);
        ASSERT_EQ(MapSetScreenMode(&screen), 1);
        frame.assign(size_t(screen.uwWidth) * screen.uwHeight, 0);
    }
    bool Standard() const { return screen.uwMode == MAP_SCREEN_VGA; }
    // The plain functions on mode 13h's screen, the screen's own elsewhere.
    void Draw(const ViewState& view, const ViewState& previous, const LoadedMap& map) {
        if (Standard()) {
            DrawMap(&view, &previous, &map, frame.data());
        } else {
            DrawMapOn(&screen, &view, &previous, &map, frame.data());
        }
    }
    Bytes Expected(const LoadedMap& map, const ViewState& view) const {
        return ExpectedFrame(map, view, screen.uwWidth, screen.uwHeight);
    }
    Bytes Shown() const { return DisplayedImage(PC_LinearOf(screen.pubDisplayed), uint32_t(frame.size())); }
    void TearDown() override {
        pc::SetPortLogging(false);
        ViewerReleaseAll();
    }

    // What each drawing did, for the coverage check at the end.
    std::array<int, 9> classes{};
    int fullWidthMoves = 0, fullHeightMoves = 0, jumps = 0, zoomChanges = 0, stills = 0;

    // Every move class, moves of a whole view each way, jumps, zoom changes and still frames
    // were drawn.
    void ExpectEveryKindOfDrawing() const {
        for (int c = 0; c < 9; ++c) EXPECT_GT(classes[c], 0) << "move class " << c << " never drawn";
        EXPECT_GT(fullWidthMoves, 0);
        EXPECT_GT(fullHeightMoves, 0);
        EXPECT_GT(jumps, 0);
        EXPECT_GT(zoomChanges, 0);
        EXPECT_GT(stills, 0);
    }

    void Tally(const ViewState& v, const ViewState& p) {
        if (v.ubZoom != p.ubZoom) {
            ++zoomChanges;
            return;
        }
        const int dx = int16_t(v.uwFirstCol - p.uwFirstCol), dy = int16_t(v.uwFirstRow - p.uwFirstRow);
        const int a = std::abs(dx), b = std::abs(dy);
        if (a > v.uwCols || b > v.uwRows) {
            ++jumps;
            return;
        }
        if (a == v.uwCols) ++fullWidthMoves;
        if (b == v.uwRows) ++fullHeightMoves;
        const int c = (dy > 0 ? 0 : dy == 0 ? 1 : 2) + (dx > 0 ? 0 : dx == 0 ? 3 : 6);
        ++classes[c];
        if (c == 4) ++stills;
    }

    // One DrawMap call as the viewing loop makes it, with every check.
    void DrawAndCheck(const TestMap& m, const ViewState& view, const ViewState& previous) {
        Tally(view, previous);
        const Bytes before = frame;
        const uint64_t ns = pc::NowNs();
        const uint64_t frames = pc::FrameCount();
        const size_t interrupts = pc::IntLog().size();
        pc::ClearPortLog();

        Draw(view, previous, m.map);

        if (SameView(view, previous)) {
            ASSERT_EQ(pc::NowNs(), ns) << "a still view took time";
            ASSERT_EQ(pc::FrameCount(), frames);
            ASSERT_TRUE(pc::PortLog().empty()) << "a still view touched the adapter";
            ASSERT_EQ(pc::IntLog().size(), interrupts);
            ASSERT_EQ(frame, before);
        } else {
            ASSERT_FALSE(pc::PortLog().empty()) << "presented without waiting for the retrace";
            ASSERT_TRUE(Shown() == frame) << "screen differs from the frame after " << Describe(view);
        }
        ASSERT_TRUE(frame == Expected(m.map, view)) << "frame of " << Describe(view) << " after " << Describe(previous);
    }

    // The viewing loop's drawing with keys from `keys`, checked after each.
    void RunKeys(const TestMap& m, const std::vector<uint8_t>& keys) {
        const uint16_t width = m.map.uwWidth, height = m.map.uwHeight;
        ViewState current = Standard() ? MapInitialView(width, height) : MapInitialViewOn(&screen, width, height);
        ViewState previous = current;
        previous.ubZoom = 0;
        DrawAndCheck(m, current, previous);
        for (uint8_t key : keys) {
            previous = current;
            if (Standard()) {
                MapApplyKey(&current, width, height, key);
            } else {
                MapApplyKeyOn(&screen, &current, width, height, key);
            }
            ASSERT_NO_FATAL_FAILURE(DrawAndCheck(m, current, previous)) << "key " << int(key);
        }
    }
};

std::vector<uint8_t> RandomKeys(std::mt19937& rng, size_t n) {
    // Mostly single steps and diagonals; now and then a corner, a zoom or a dead key.
    static const uint8_t steps[] = {'1', '2', '3', '4', '6', '7', '8', '9', 72, 75, 77, 80};
    static const uint8_t rare[] = {'+', '-', 71, 73, 79, 81, '5', 0};
    std::vector<uint8_t> keys;
    for (size_t i = 0; i < n; ++i) {
        keys.push_back(rng() % 5 ? steps[rng() % std::size(steps)] : rare[rng() % std::size(rare)]);
    }
    return keys;
}

struct Shape { uint16_t width, height, tiles; };

void RunShapes(RenderFixture& f, std::mt19937& rng, const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " with " << s.tiles << " tiles");
        TestMap m(rng, s.width, s.height, s.tiles);
        // Each corner from the top-left one and back, at two zoom levels, then random keys.
        std::vector<uint8_t> keys = {73, 71, 79, 71, 81, 71, '-', 73, 71, 79, 71, 81, 71, '+'};
        const std::vector<uint8_t> random = RandomKeys(rng, 60);
        keys.insert(keys.end(), random.begin(), random.end());
        f.RunKeys(m, keys);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(RenderFixture, KeySequencesOverChosenMaps) {
    std::mt19937 rng(2024);
    RunShapes(*this, rng, {
        {40, 24, 50},    // corner keys move exactly one view width / height at zoom 4
        {80, 50, 300},   // the same at zoom 3, more tiles than cells can name
        {64, 64, 20},    // most cells name missing tiles
        {10, 8, 256},    // smaller than the view at every zoom
        {330, 210, 256}, // larger than the view even at zoom 0
    });
    ExpectEveryKindOfDrawing();
}

TEST_F(RenderFixture, RandomKeySequencesOverRandomMaps) {
    std::mt19937 rng(4711);
    std::vector<Shape> shapes;
    for (int i = 0; i < 6; ++i) shapes.push_back({uint16_t(1 + rng() % 340), uint16_t(1 + rng() % 220), uint16_t(1 + rng() % 300)});
    RunShapes(*this, rng, shapes);
}

// The same drawing on the enhanced mode's larger screens: every move class, moves of one view,
// jumps and zoom changes, then random keys over random maps.
TEST_F(RenderFixture, KeySequencesOnTheLargerScreens) {
    struct Screen { uint16_t mode; uint16_t width, height; };
    for (const Screen sc : {Screen{MAP_SCREEN_640, 640, 480}, Screen{MAP_SCREEN_800, 800, 600}}) {
        SCOPED_TRACE(sc.width);
        ASSERT_NO_FATAL_FAILURE(UseScreen(sc.mode));
        ASSERT_EQ(screen.uwWidth, sc.width);
        ASSERT_EQ(screen.uwHeight, sc.height);
        classes = {};
        fullWidthMoves = fullHeightMoves = jumps = zoomChanges = stills = 0;
        std::mt19937 rng(sc.mode);
        const uint16_t w4 = sc.width / 16, h4 = sc.height / 16;
        RunShapes(*this, rng, {
            {uint16_t(2 * w4), uint16_t(2 * h4), 50},     // corner keys move exactly one view at zoom 4
            {uint16_t(4 * w4), uint16_t(4 * h4), 300},    // the same at zoom 3
            {30, 20, 256},                                 // smaller than the view at every zoom
            {uint16_t(sc.width + 10), uint16_t(sc.height + 7), 256},  // larger even at zoom 0
        });
        if (HasFatalFailure()) return;
        ExpectEveryKindOfDrawing();

        std::vector<Shape> shapes;
        for (int i = 0; i < 3; ++i) {
            shapes.push_back({uint16_t(1 + rng() % (sc.width + 40)), uint16_t(1 + rng() % (sc.height + 30)),
                              uint16_t(1 + rng() % 300)});
        }
        RunShapes(*this, rng, shapes);
        if (HasFatalFailure()) return;
    }
}

// A 640x480 map frame pixel for pixel: the centring and the borders of the larger screen.
TEST_F(RenderFixture, PlacementOnTheLargerScreens) {
    std::mt19937 rng(12);
    struct Case { uint16_t mode; uint16_t width, height; ViewState view; int left, top; };
    const Case cases[] = {
        {MAP_SCREEN_640, 64, 64, {0, 0, 40, 30, 4}, 0, 0},       // 40 x 30 cells fill 640 x 480
        {MAP_SCREEN_640, 64, 64, {0, 0, 64, 60, 3}, 64, 0},      // 512 x 480: 64 columns each side
        {MAP_SCREEN_640, 10, 8, {0, 0, 10, 8, 4}, 240, 176},     // a small map in the middle
        {MAP_SCREEN_640, 700, 3, {30, 0, 640, 3, 0}, 0, 238},
        {MAP_SCREEN_800, 64, 64, {0, 0, 50, 37, 4}, 0, 4},       // 800 x 592: four rows above and below
        {MAP_SCREEN_800, 3, 900, {0, 9, 3, 600, 0}, 398, 0},     // odd border: rounded down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.view));
        ASSERT_NO_FATAL_FAILURE(UseScreen(c.mode));
        TestMap m(rng, c.width, c.height, 256);
        std::fill(frame.begin(), frame.end(), 0x77);
        ViewState previous = c.view;
        previous.ubZoom = static_cast<uint8_t>(c.view.ubZoom ^ 1);
        Draw(c.view, previous, m.map);
        ASSERT_TRUE(frame == Expected(m.map, c.view));
        ASSERT_TRUE(Shown() == frame);
        const int s = 1 << c.view.ubZoom;
        const int w = screen.uwWidth;
        EXPECT_EQ(frame[c.top * w + c.left], m.map.pubTiles[c.view.ubZoom][m.map.pubMap[c.view.uwFirstRow * c.width + c.view.uwFirstCol] * s * s]);
        if (c.left > 0) {
            EXPECT_EQ(frame[c.top * w + c.left - 1], 0);
        }
        if (c.top > 0) {
            EXPECT_EQ(frame[(c.top - 1) * w + c.left], 0);
        }
        // The frame on the adapter's screen, pixel for pixel.
        const pc::Picture p = pc::Scanout();
        ASSERT_EQ(p.width, screen.uwWidth);
        ASSERT_EQ(p.height, screen.uwHeight);
        for (int i = 0; i < p.width * p.height; ++i) {
            const uint8_t* dac = pc::Vga().dac[frame[i]];
            for (int k = 0; k < 3; ++k) ASSERT_EQ(p.rgb[i * 3 + k], uint8_t((dac[k] << 2) | (dac[k] >> 4))) << "pixel " << i;
        }
    }
}

// Views that move by exactly their own width or height, and by one more.
TEST_F(RenderFixture, MovesOfExactlyOneViewAndJumps) {
    std::mt19937 rng(5);
    TestMap m(rng, 61, 37, 256);
    struct Case { ViewState previous, view; };
    const Case cases[] = {
        {{0, 0, 20, 12, 4}, {20, 0, 20, 12, 4}},   // a = w
        {{20, 0, 20, 12, 4}, {0, 0, 20, 12, 4}},
        {{0, 0, 20, 12, 4}, {0, 12, 20, 12, 4}},   // b = h
        {{0, 12, 20, 12, 4}, {0, 0, 20, 12, 4}},
        {{0, 0, 20, 12, 4}, {20, 12, 20, 12, 4}},  // both
        {{3, 2, 20, 12, 4}, {24, 2, 20, 12, 4}},   // a = w + 1: a jump
        {{3, 2, 20, 12, 4}, {3, 15, 20, 12, 4}},   // b = h + 1
        {{41, 25, 20, 12, 4}, {0, 0, 20, 12, 4}},  // both beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.previous) + " -> " + Describe(c.view));
        ViewState start = c.previous;
        start.ubZoom = 0;
        DrawMap(&c.previous, &start, &m.map, frame.data());  // a full drawing of the old view
        ASSERT_NO_FATAL_FAILURE(DrawAndCheck(m, c.view, c.previous));
    }
}

// The view is centred with index 0 around it; a zoom change clears the borders, a jump does
// not touch them.
TEST_F(RenderFixture, PlacementAndBorders) {
    std::mt19937 rng(11);
    struct Case { uint16_t width, height; ViewState view; int left, top; };
    const Case cases[] = {
        {64, 64, {0, 0, 20, 12, 4}, 0, 4},     // 320 x 192 at T = 1280
        {32, 32, {0, 0, 32, 25, 3}, 32, 0},    // 256 x 200 at T = 32
        {10, 8, {0, 0, 10, 8, 4}, 80, 36},     // a small map in the middle
        {3, 300, {0, 5, 3, 200, 0}, 158, 0},   // odd border: rounded down
        {331, 7, {11, 0, 320, 7, 0}, 0, 96},
        {100, 30, {0, 0, 20, 12, 4}, 0, 4},    // room for a column jump
        {20, 40, {0, 0, 20, 12, 4}, 0, 4},     // room for a row jump
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.view));
        TestMap m(rng, c.width, c.height, 256);
        std::fill(frame.begin(), frame.end(), 0x77);
        ViewState previous = c.view;
        previous.ubZoom = static_cast<uint8_t>(c.view.ubZoom ^ 1);
        DrawMap(&c.view, &previous, &m.map, frame.data());
        ASSERT_EQ(frame, ExpectedFrame(m.map, c.view));
        const int s = 1 << c.view.ubZoom;
        EXPECT_EQ(frame[c.top * 320 + c.left], m.map.pubTiles[c.view.ubZoom][m.map.pubMap[c.view.uwFirstRow * c.width + c.view.uwFirstCol] * s * s]);
        if (c.left > 0) {
            EXPECT_EQ(frame[c.top * 320 + c.left - 1], 0);
        }
        if (c.top > 0) {
            EXPECT_EQ(frame[(c.top - 1) * 320 + c.left], 0);
        }

        // A jump at the same zoom leaves whatever lies outside the view.
        if (c.width > c.view.uwCols * 2 + 1 || c.height > c.view.uwRows * 2 + 1) {
            for (int i = 0; i < 64000; ++i) {
                const int px = i % 320 - c.left, py = i / 320 - c.top;
                if (px < 0 || py < 0 || px >= c.view.uwCols * s || py >= c.view.uwRows * s) frame[i] = 0x66;
            }
            ViewState far = c.view;
            if (c.width > c.view.uwCols * 2 + 1) far.uwFirstCol = static_cast<uint16_t>(c.width - c.view.uwCols);
            else far.uwFirstRow = static_cast<uint16_t>(c.height - c.view.uwRows);
            DrawMap(&far, &c.view, &m.map, frame.data());
            const Bytes expected = ExpectedFrame(m.map, far);
            for (int i = 0; i < 64000; ++i) {
                const int px = i % 320 - c.left, py = i / 320 - c.top;
                const bool inside = px >= 0 && py >= 0 && px < c.view.uwCols * s && py < c.view.uwRows * s;
                ASSERT_EQ(frame[i], inside ? expected[i] : 0x66) << "pixel " << i;
            }
        }
    }
}

// The part that stays visible comes from the screen, not from the frame buffer.
TEST_F(RenderFixture, ScrollReadsThePreviousPictureFromTheScreen) {
    std::mt19937 rng(3);
    TestMap m(rng, 64, 64, 256);
    const ViewState first{5, 5, 20, 12, 4};
    ViewState start = first;
    start.ubZoom = 3;
    DrawMap(&first, &start, &m.map, frame.data());
    std::fill(frame.begin(), frame.end(), 0x55);  // the screen still holds the picture
    const ViewState next{6, 6, 20, 12, 4};
    DrawMap(&next, &first, &m.map, frame.data());
    Bytes expected = ExpectedFrame(m.map, next);
    for (int i = 0; i < 64000; ++i) {
        const int py = i / 320 - 4;
        if (py < 0 || py >= 192) expected[i] = 0x55;  // borders are not redrawn
    }
    EXPECT_EQ(frame, expected);
}

// A one-cell scroll draws from the tiles only the cells that came into view and takes the rest
// of the picture from the screen: the bytes it copies between ordinary memory are the new
// strips' pixels (a redraw from nothing would copy the whole view), and the bytes through the
// bus are the part still visible read back plus the 64000 of the presentation.
TEST_F(RenderFixture, AOneCellScrollDrawsOnlyTheCellsThatCameIntoView) {
    std::mt19937 rng(5);
    TestMap m(rng, 64, 64, 256);
    for (uint8_t zoom : {uint8_t(4), uint8_t(3)}) {
        const uint64_t s = 1u << zoom;
        const uint16_t w = static_cast<uint16_t>(320 >> zoom), h = static_cast<uint16_t>(200 >> zoom);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                SCOPED_TRACE(testing::Message() << "zoom " << int(zoom) << " dx " << dx << " dy " << dy);
                const ViewState previous{5, 5, w, h, zoom};
                const ViewState other{5, 5, w, h, static_cast<uint8_t>(zoom - 1)};
                DrawMap(&previous, &other, &m.map, frame.data());  // the screen holds the previous view
                const ViewState view{static_cast<uint16_t>(5 + dx), static_cast<uint16_t>(5 + dy), w, h, zoom};
                MEM_TestResetCopyCounts();
                DrawMap(&view, &previous, &m.map, frame.data());
                const uint64_t a = dx != 0, b = dy != 0;
                const uint64_t newCells = a * h + b * w - a * b;
                EXPECT_EQ(MEM_TestPlainBytesCopied(), newCells * s * s);
                EXPECT_LT(MEM_TestPlainBytesCopied(), uint64_t(w) * h * s * s);
                EXPECT_EQ(MEM_TestBusBytesCopied(), (w - a) * (h - b) * s * s + 64000);
                ASSERT_TRUE(frame == ExpectedFrame(m.map, view));
            }
        }
    }
}

// At zoom 0 every cell is one pixel.
TEST_F(RenderFixture, DrawMapViewAtEveryZoom) {
    std::mt19937 rng(8);
    TestMap m(rng, 50, 40, 256);
    for (uint8_t z = 0; z <= 4; ++z) {
        SCOPED_TRACE(int(z));
        std::fill(frame.begin(), frame.end(), 0x99);
        const ViewState rect{7, 9, 5, 3, z};
        const int s = 1 << z;
        DrawMapView(&m.map, &rect, frame.data() + 321);
        for (int py = -1; py <= 3 * s; ++py) {
            for (int px = -1; px <= 5 * s; ++px) {
                const uint8_t got = frame[(1 + py) * 320 + 1 + px];
                if (py < 0 || px < 0 || py == 3 * s || px == 5 * s) {
                    ASSERT_EQ(got, 0x99) << "drawn outside at " << px << "," << py;
                } else {
                    const uint8_t cell = m.map.pubMap[(9 + py / s) * 50 + 7 + px / s];
                    ASSERT_EQ(got, m.map.pubTiles[z][cell * s * s + (py % s) * s + px % s]);
                }
            }
        }
    }
}

}  // namespace

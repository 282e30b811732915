// The pointer in the enhanced map view, driven by the headless host's key scripts through the
// modelled mouse driver: a drag equals the keys' scroll frame for frame, a click puts the
// selector (read back from the legend on the screen) on the cell under the pointer, the wheel
// and the double-click zoom around it, and nothing the pointer does loses a key, stops the
// program or changes the plain program at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "map_fixtures.h"
#include "viewer/enhanced.h"
#include "viewer/pointer.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

constexpr uint8_t kBright = 200;  // the fixture palette's brightest entry: the legend's text
constexpr uint32_t kRomFont8x8 = 0xC4000;

struct PointerFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{11};

    void SetUp() override {
        // Tiles of 40 kinds that differ everywhere, so that every view has a picture of its own,
        // none of them in the legend's colour.
        const Bytes palette = OverlayPalette(rng);
        WriteRandomWorld(dir.path(), rng, palette, [](Bytes& tiles) {
            for (auto& b : tiles) b = static_cast<uint8_t>(b == kBright ? kBright + 2 : b);
        });
        g_Enhanced = EnhancedSettings{};
        g_Enhanced.enabled = true;
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        ViewerReleaseAll();
        g_Enhanced = EnhancedSettings{};
    }

    // Runs the map view with `script` (ended by the script running out), capturing `frames`.
    headless::Result Run(const std::string& script, std::vector<uint64_t> frames = {}) {
        ViewerReleaseAll();
        // The map view's start as the host asks for it (--zoom): taken by each run's view.
        g_Enhanced.openPending = zoom >= 0;
        g_Enhanced.openZoom = zoom;
        headless::Options o;
        o.keyScript = script;
        o.dataRoot = dir.path().string();
        o.captureFrames = std::move(frames);
        o.echoStdout = false;
        o.maxFrames = 5000;
        headless::Result r =
            headless::Run(o, [] { ViewMap("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\TILES.QVT", 8, 8, 32, 32); });
        return r;
    }

    int zoom = -1;
};

std::vector<uint64_t> Frames(uint64_t first, uint64_t last) {
    std::vector<uint64_t> f;
    for (uint64_t i = first; i <= last; ++i) f.push_back(i);
    return f;
}

void ExpectSameFrames(const headless::Result& a, const headless::Result& b, const std::string& what) {
    ASSERT_EQ(a.captured.size(), b.captured.size()) << what;
    for (size_t i = 0; i < a.captured.size(); ++i) {
        EXPECT_TRUE(a.captured[i].picture == b.captured[i].picture) << what << ": frame " << a.captured[i].frame;
    }
}

// The text of the 8-pixel rows of the screen that carry the legend's bright characters, read
// back glyph by glyph against the BIOS's 8x8 font (a cell that matches no glyph reads "?").
std::vector<std::string> ScreenLines(uint32_t width = 320, uint32_t height = 200) {
    const Bytes image = DisplayedImage(width == 320 ? 0xA0000 : 0xE0000000, width * height);
    const uint8_t* font = pc::Memory() + kRomFont8x8;
    std::vector<std::string> lines;
    for (uint32_t y = 0; y + 8 <= height; ++y) {
        std::string text;
        bool any = false;
        for (uint32_t col = 0; col < 40; ++col) {
            uint8_t glyph[8];
            for (int r = 0; r < 8; ++r) {
                glyph[r] = 0;
                for (int b = 0; b < 8; ++b) {
                    if (image[(y + r) * width + col * 8 + b] == kBright) glyph[r] |= static_cast<uint8_t>(0x80 >> b);
                }
            }
            char found = '?';
            for (int c = 32; c < 127; ++c) {
                if (std::memcmp(font + c * 8, glyph, 8) == 0) {
                    found = static_cast<char>(c);
                    break;
                }
            }
            any = any || (found != ' ' && found != '?');
            text += found;
        }
        if (any && text.rfind("Col ", 0) == 0) {
            lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            y += 7;
        }
    }
    return lines;
}

// The cell the legend names ("Col C Row R ..."), or "" when no legend is up.
std::string LegendCell() {
    const std::vector<std::string> lines = ScreenLines();
    if (lines.empty()) return "";
    const std::string& l = lines.front();
    const size_t end = l.find(' ', l.find("Row ") + 4);
    return l.substr(0, end);
}

// The selector off (the --goto-less start has it off), then a drag and its keys' twin.
TEST_F(PointerFixture, ADragEqualsTheKeysScrollFrameForFrame) {
    struct Case {
        const char* name;
        int zoom;
        std::string drag, keys;
    } cases[] = {
        {"16 pixels left at zoom 4 is key 6", 4, "@100 mouse:160,100 press mouse:144,100 release", "@100 6"},
        {"16 pixels up at zoom 4 is key 2", 4, "@100 mouse:160,100 press mouse:160,84 release", "@100 2"},
        {"a diagonal at zoom 4 is key 3", 4, "@100 mouse:100,100 press mouse:84,84 release", "@100 3"},
        {"8 pixels right at zoom 3 is key 4 once the view left the edge",
         3, "@100 6 6 @110 mouse:160,100 press mouse:168,100 release", "@100 6 6 @110 4"},
        {"4 pixels left at zoom 2", 2, "@100 mouse:10,10 press mouse:6,10 release", "@100 6"},
        {"16 pixels left on the 640 x 480 screen is key 6", -0x101, "@100 mouse:320,240 press mouse:304,240 release",
         "@100 6"},
        {"the drag in small steps, one frame each, ends where the key does",
         4, "@100 mouse:175,100 press +1 mouse:171,100 +1 mouse:167,100 +1 mouse:163,100 +1 mouse:159,100 +1 release",
         "@104 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative zoom names a VESA screen instead (at zoom 4).
        zoom = c.zoom < 0 ? 4 : c.zoom;
        g_Enhanced.screenMode = static_cast<uint16_t>(c.zoom < 0 ? -c.zoom : 0x13);
        const headless::Result drag = Run(c.drag + " +20 Esc", Frames(95, 125));
        const headless::Result keys = Run(c.keys + " +20 Esc", Frames(95, 125));
        EXPECT_EQ(drag.status, 0) << drag.message;
        ExpectSameFrames(drag, keys, c.name);
        // The drag moved the view at all.
        EXPECT_FALSE(drag.captured.front().picture == drag.captured.back().picture);
    }
}

TEST_F(PointerFixture, AFastDragIsCaughtUpWithinOneFrame) {
    // 300 pixels in one frame at zoom 4: the pointer 12 pixels into its cell, so 18 cells.
    std::string keys = "@100";
    for (int i = 0; i < 18; ++i) keys += " 6 +1";
    const headless::Result drag = Run("@100 mouse:300,100 press mouse:0,100 release +40 Esc", {102, 125});
    const headless::Result stepped = Run(keys + " +40 Esc", {125});
    ASSERT_EQ(drag.captured.size(), 2u);
    ASSERT_EQ(stepped.captured.size(), 1u);
    EXPECT_TRUE(drag.captured[0].picture == stepped.captured[0].picture) << "the whole way at once";
    EXPECT_TRUE(drag.captured[1].picture == stepped.captured[0].picture);
}

TEST_F(PointerFixture, AClickSelectsTheCellUnderThePointerAndTheLegendSaysWhich) {
    zoom = 4;
    // Zoom 4 on 320 x 200: 20 x 12 cells from pixel (0, 4).
    struct Case {
        const char* script;
        const char* cell;
    } cases[] = {
        {"@100 mouse:37,50 press release", "Col 2 Row 2"},
        {"@100 mouse:0,4 press release", "Col 0 Row 0"},
        {"@100 mouse:319,195 press release", "Col 19 Row 11"},
        {"@100 mouse:37,50 press mouse:39,52 release", "Col 2 Row 2"},  // moved within the slop
        {"@100 6 6 @110 mouse:37,50 press +3 release", "Col 4 Row 2"},    // after the view moved
        {"@100 mouse:37,50 press release @130 mouse:200,20 press release", "Col 12 Row 1"},
        // A button held since the fade (before the driver's reset), let go while the view waits,
        // then a click: the release the view never saw neither makes nor spoils one.
        {"@20 press @90 release @100 mouse:37,50 press release", "Col 2 Row 2"},
        {"@20 press @90 release @100 mouse:37,50 press +3 release", "Col 2 Row 2"},
        {"@20 press @100 mouse:37,50 release press release", "Col 2 Row 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Run(std::string(c.script) + " +30 0x0000");
        EXPECT_EQ(LegendCell(), c.cell);
    }
}

TEST_F(PointerFixture, AClickOnTheLegendOrBesideTheMapDoesNothing) {
    zoom = 4;
    // The selector on at Col 2 Row 2 (top of the screen: the legend at the bottom), then a click
    // on the legend's rows, and one in the margin above the map.
    const std::string select = "@100 mouse:37,50 press release";
    const headless::Result before = Run(select + " +40 0x0000", {139});
    ASSERT_EQ(LegendCell(), "Col 2 Row 2");
    const headless::Result legend = Run(select + " @120 mouse:100,190 press release +20 0x0000", {139});
    EXPECT_EQ(LegendCell(), "Col 2 Row 2");
    const headless::Result margin = Run(select + " @120 mouse:100,1 press release +20 0x0000", {139});
    EXPECT_EQ(LegendCell(), "Col 2 Row 2");
    ExpectSameFrames(before, legend, "legend");
    ExpectSameFrames(before, margin, "margin");

    // Without the selector, a click beside the map changes no frame.
    const headless::Result none = Run("@100 mouse:100,1 press release @110 mouse:100,199 press release +20 0x0000",
                                      Frames(95, 135));
    const headless::Result idle = Run("@130 0x0000", Frames(95, 135));
    ExpectSameFrames(none, idle, "beside the map");
}

TEST_F(PointerFixture, TheWheelAndTheDoubleClickZoomAroundTheCellUnderThePointer) {
    // Start in the middle of the map, so that the map's edges do not hold the view back.
    zoom = 4;
    std::string start = "@90";
    for (int i = 0; i < 100; ++i) start += " 3 +1";  // 100 cells right and down, a key a frame
    struct Case {
        const char* name;
        std::string zoomBy;
    } cases[] = {
        {"a notch towards the player zooms out", "wheel:-1"},
        {"two notches zoom out twice", "wheel:-2"},
        {"a notch away from the player zooms back in", "wheel:-2 +5 wheel:1"},
    };
    for (const Case& c : cases) {
        for (const char* at : {"mouse:37,50", "mouse:250,170", "mouse:161,99"}) {
            SCOPED_TRACE(std::string(c.name) + " at " + at);
            // The cell under the pointer, by a click, before and after the zoom.
            Run(start + " @200 " + at + " press release +30 0x0000");
            const std::string before = LegendCell();
            ASSERT_NE(before, "");
            Run(start + " @200 " + at + " " + c.zoomBy + " @240 press release +30 0x0000");
            EXPECT_EQ(LegendCell(), before);
        }
    }

    // A double-click is a click (the selector there) and a zoom in around that cell.
    zoom = 3;
    const headless::Result twice = Run(start + " @200 mouse:37,50 press release +3 press release +30 0x0000", {230});
    const headless::Result wheel = Run(start + " @200 mouse:37,50 press release +3 wheel:1 +30 0x0000", {230});
    ASSERT_EQ(twice.captured.size(), 1u);
    ExpectSameFrames(twice, wheel, "double-click");
    const headless::Result clicked = Run(start + " @200 mouse:37,50 press release +33 0x0000", {230});
    ASSERT_EQ(clicked.captured.size(), 1u);
    EXPECT_FALSE(twice.captured[0].picture == clicked.captured[0].picture) << "it did zoom";
    // Two clicks further apart in time are two clicks.
    const headless::Result slow = Run(start + " @200 mouse:37,50 press release +60 press release +30 0x0000", {285});
    const headless::Result once = Run(start + " @200 mouse:37,50 press release +90 0x0000", {285});
    ASSERT_EQ(slow.captured.size(), 1u);
    ExpectSameFrames(slow, once, "two slow clicks");
}

TEST_F(PointerFixture, MovingWithoutAButtonChangesNoFrameAndLosesNoKey) {
    zoom = 4;
    std::string moves = "@100";
    for (int i = 0; i < 3000; ++i) moves += " mouse:" + std::to_string((i * 37) % 320) + "," + std::to_string(i % 200);
    const headless::Result moved = Run(moves + " 6 6 2 +1 mouse:-5000,-5000 +1 mouse:99999,99999 +20 0x0000",
                                       Frames(95, 125));
    const headless::Result keys = Run("@100 6 6 2 +22 0x0000", Frames(95, 125));
    ExpectSameFrames(moved, keys, "moves and keys");
}

TEST_F(PointerFixture, ChaosDuringFadesBesideTheScreenAndByTheThousandEndsCleanly) {
    zoom = 4;
    std::string script;
    // During the fade in (frames 1 to about 70): presses, drags, the wheel.
    for (int f = 1; f < 80; f += 3) {
        script += " @" + std::to_string(f) + " mouse:" + std::to_string(f * 4) + ",50 press mouse:-100," +
                  std::to_string(f) + " wheel:3 release";
    }
    // Thousands of events in one frame, far beside the screen and back, with keys among them.
    script += " @120";
    for (int i = 0; i < 2000; ++i) {
        script += i % 2 ? " mouse:1000000,-1000000 release" : " mouse:-1000000,1000000 press";
        if (i % 500 == 0) script += " wheel:" + std::to_string(i % 1000 == 0 ? 1000000 : -1000000);
    }
    script += " @121 mouse:50,50 press mouse:40000,-3 mouse:-40000,7 release";
    // Then an ESC must still leave the map view: no key was lost, the program went on.
    script += " @200 Esc";
    const headless::Result r = Run(script);
    EXPECT_EQ(r.status, 0) << r.message;
    EXPECT_GT(r.frames, 200u) << "ended by the ESC";
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

// A poll asks the driver only what can tell it something: while the button is up the press
// data alone, while it is held the release data and the snapshot (and the press data once a
// release came).
TEST_F(PointerFixture, APollMakesOnlyTheDriverCallsItNeeds) {
    zoom = 4;
    struct Case {
        const char* script;
        int releaseReads, snapshots;  // functions 6 and 3 (none in the setup)
    } cases[] = {
        {"@100 mouse:37,50 +40 mouse:200,20 +40 Esc", 0, 0},
        // The poll at 100 sees the press, the next one holds it while its answer reaches the
        // screen, and the one at 104 sees the release (the frames between, with nothing new,
        // are skipped); the polls after it see the button up.
        {"@100 mouse:37,50 press @104 release @140 Esc", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const headless::Result r = Run(c.script);
        EXPECT_EQ(r.status, 0) << r.message;
        int pressReads = 0, releaseReads = 0, snapshots = 0;
        for (const pc::IntRecord& rec : pc::IntLog()) {
            if (rec.intno != 0x33) continue;
            const uint16_t ax = PC_W(rec.in.eax);
            pressReads += ax == 0x0005;
            releaseReads += ax == 0x0006;
            snapshots += ax == 0x0003;
        }
        EXPECT_GT(pressReads, 2);
        EXPECT_EQ(releaseReads, c.releaseReads);
        EXPECT_EQ(snapshots, c.snapshots);
    }
}

TEST_F(PointerFixture, ThePlainProgramCallsNoneOfItAndItsFramesStayAsTheyAre) {
    g_Enhanced = EnhancedSettings{};
    const std::string keys = "@100 6 6 + @150 2 @200 - @260 Esc";
    const std::string pointer = "@100 6 6 + @120 mouse:160,100 press mouse:10,10 wheel:3 release +1 press release +1 "
                                "press release @150 2 @200 - @210 mouse:5,5 press mouse:300,190 @230 release @260 Esc";
    const headless::Result plain = Run(keys, Frames(90, 270));
    const headless::Result fed = Run(pointer, Frames(90, 270));
    EXPECT_EQ(fed.status, 0);
    ExpectSameFrames(plain, fed, "plain program");
    for (const pc::IntRecord& rec : pc::IntLog()) {
        EXPECT_NE(rec.intno, 0x33);
        EXPECT_NE(rec.intno, 0x2F);
        EXPECT_NE(rec.intno, 0x1A);
    }
}

// The geometry on its own: the cell under a pixel, the drag's view, the zoom around a cell.
TEST(PointerGeometry, CellsDragsAndZooms) {
    const MapScreen screen = MapStandardScreen();
    ViewState v = MapInitialView(256, 256);  // 20 x 12 at zoom 4, from pixel (0, 4)
    uint16_t col = 0, row = 0;
    EXPECT_EQ(MapCellAt(&screen, &v, 0, 3, &col, &row), 0) << "the margin";
    EXPECT_EQ(MapCellAt(&screen, &v, 0, 196, &col, &row), 0);
    ASSERT_EQ(MapCellAt(&screen, &v, 319, 195, &col, &row), 1);
    EXPECT_EQ(col, 19);
    EXPECT_EQ(row, 11);

    struct Drag {
        int offsetX, dx;
        int wantCol;
        int held;
    } drags[] = {
        {0, -16, 11, 0}, {15, -16, 11, 0}, {0, -1, 11, 0}, {1, -1, 10, 0}, {8, 7, 10, 0},
        {8, 8, 9, 0},    {0, 16, 9, 0},    {0, -5000, 236, 1}, {0, 5000, 0, 1},
    };
    v.uwFirstCol = 10;
    for (const Drag& d : drags) {
        SCOPED_TRACE(std::to_string(d.offsetX) + " " + std::to_string(d.dx));
        ViewState out;
        EXPECT_EQ(MapDragView(&v, 256, 256, d.offsetX, 0, d.dx, 0, &out), d.held);
        EXPECT_EQ(out.uwFirstCol, d.wantCol);
        EXPECT_EQ(out.uwFirstRow, v.uwFirstRow);
    }

    // Zooming out around pixel (37, 50), over cell (12, 22) of the view from (10, 20).
    ViewState z = v;
    z.uwFirstRow = 20;
    MapZoomAround(&screen, &z, 256, 256, 37, 50, 3);
    EXPECT_EQ(z.ubZoom, 3);
    EXPECT_EQ(z.uwCols, 40);
    EXPECT_EQ(z.uwRows, 25);
    ASSERT_EQ(MapCellAt(&screen, &z, 37, 50, &col, &row), 1);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 22) << Describe(z);
    // Near the map's top the row is held back: the cell there moves down the screen.
    z = v;
    MapZoomAround(&screen, &z, 256, 256, 37, 50, 3);
    EXPECT_EQ(z.uwFirstRow, 0);
    // At the map's corner the view is held inside the map.
    z = MapInitialView(256, 256);
    MapZoomAround(&screen, &z, 256, 256, 319, 199, 0);
    EXPECT_EQ(z.uwFirstCol, 0);
    EXPECT_EQ(z.uwFirstRow, 0);
    // A map smaller than the screen is shown whole and centred at every zoom.
    z = MapInitialView(16, 8);
    MapZoomAround(&screen, &z, 16, 8, 5, 5, 2);
    EXPECT_EQ(z.uwFirstCol, 0);
    EXPECT_EQ(z.uwCols, 16);
}

}  // namespace

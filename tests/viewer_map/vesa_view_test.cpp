// The map view on the VBE screens of the enhanced mode: opening at 640x480 or 800x600, the
// screen key's round, what happens where the card or the memory lacks what a screen needs,
// and the plain program, which never reaches any of it.
#include <gtest/gtest.h>

#include "COMMON/VESA.h"
#include "map_fixtures.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

constexpr uint32_t kFrameBuffer = 0xE0000000;

bool IsRed(const pc::VgaState& v) { return v.dac[0][0] == 63 && v.dac[0][1] == 0 && v.dac[0][2] == 0; }

struct VesaViewFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{4242};
    Bytes palette;
    uint16_t width = 100, height = 90;
    KeyHost host;
    LoadedMap map{};
    Bytes header = Bytes(1035);
    bool loaded = false;

    void SetUp() override {
        // Entry 200 the brightest and 201 the darkest but entry 0: the explorer's two colours.
        palette = RandomPalette(rng);
        for (uint8_t& c : palette) c = static_cast<uint8_t>(c < 1 ? 1 : c > 62 ? 62 : c);
        for (int k = 0; k < 3; ++k) {
            palette[200 * 3 + k] = 63;
            palette[201 * 3 + k] = 0;
        }
        WriteFile(dir.path() / "data/test/map.dat", RandomBytes(rng, size_t(width) * height, 40));
        WriteFile(dir.path() / "data/test/tiles.qvt", MakeTileSet(palette, 40, RandomBytes(rng, 40 * 256u)));
        FreshMachine(dir.path());
        const MapEntry e{"DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", 1, 1, width, height};
        loaded = LoadMapAndTiles(&e, &map, header.data()) == 1;
        ASSERT_TRUE(loaded);
        ViewerAllocReset();
        pc::SetHost(&host);
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        if (loaded) FreeLoadedMap(&map);
        ViewerReleaseAll();
        g_Enhanced = EnhancedSettings{};
        pc::SetVbeExtension(true);
    }
    void Run() { ViewMap("DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", 1, 1, width, height); }
    void Enhanced(uint16_t screenMode) {
        g_Enhanced.enabled = true;
        g_Enhanced.screenMode = screenMode;
    }

    // What the adapter shows now against the view drawn from nothing on a screen of that size.
    void ExpectShown(const ViewState& view, uint16_t w, uint16_t h) {
        const pc::Picture p = pc::Scanout();
        ASSERT_EQ(p.width, w);
        ASSERT_EQ(p.height, h);
        const uint32_t linear = w == 320 ? 0xA0000 : kFrameBuffer;
        ASSERT_TRUE(DisplayedImage(linear, uint32_t(w) * h) == ExpectedFrame(map, view, w, h)) << Describe(view);
        for (int i = 1; i < 256; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(pc::Vga().dac[i][k], palette[i * 3 + k]);
    }
};

MapScreen ScreenOf(uint16_t mode, uint16_t w, uint16_t h) {
    MapScreen s;
    s.uwMode = mode;
    s.uwWidth = w;
    s.uwHeight = h;
    s.pubDisplayed = nullptr;
    return s;
}

// --vesa: the map opens on the larger screen with 40 x 30 (50 x 37) cells at zoom 4; every key
// of the table works there, with the zoom levels fitted to that screen.
TEST_F(VesaViewFixture, MapsOpenOnTheChosenScreen) {
    struct Case { uint16_t mode, w, h, cols, rows; };
    for (const Case c : {Case{0x101, 640, 480, 40, 30}, Case{0x103, 800, 600, 50, 37}}) {
        SCOPED_TRACE(c.w);
        FreshMachine(dir.path());
        pc::SetHost(&host);
        Enhanced(c.mode);
        const std::vector<uint16_t> keys = {CharKey('3'), CharKey('3'), ExtKey(81), CharKey('-'), CharKey('7'),
                                            CharKey('-'), CharKey('-'), CharKey('+'), ExtKey(71), CharKey('6'),
                                            CharKey(27)};
        host.keys.assign(keys.begin(), keys.end());
        host.typed = 0;
        const MapScreen screen = ScreenOf(c.mode, c.w, c.h);
        ViewState expected = MapInitialViewOn(&screen, width, height);
        EXPECT_EQ(expected.uwCols, c.cols);
        EXPECT_EQ(expected.uwRows, c.rows);
        host.beforeKey = [&](size_t typed) {
            if (typed > 0) {
                const uint16_t code = keys[typed - 1];
                MapApplyKeyOn(&screen, &expected, width, height, static_cast<uint8_t>(code & 0xFF ? code & 0xFF : code >> 8));
            }
            ASSERT_NO_FATAL_FAILURE(ExpectShown(expected, c.w, c.h)) << "at key " << typed;
        };
        ASSERT_NO_THROW(Run());
        host.beforeKey = nullptr;
        EXPECT_EQ(host.typed, keys.size());
        EXPECT_EQ(ViewerLiveBlocks(), 6u) << "only the test's own copy of the map";
        EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
        EXPECT_EQ(pc::StdoutText(), "");
        for (int i = 0; i < 256; ++i) EXPECT_EQ(pc::Vga().dac[i][0] + pc::Vga().dac[i][1] + pc::Vga().dac[i][2], 0);
        // The outer loop's text mode set turns the linear display off again.
        PC_Regs r{0x0003, 0, 0, 0, 0, 0, 0, 0};
        PC_Int386(0x10, &r, &r);
        EXPECT_EQ(pc::Scanout().width, 720);
    }
}

// The screen key goes round 320x200, 640x480, 800x600; each change fades out and in, keeps the
// zoom and the first cell (pulled back inside the map) and lasts for the next map view. The
// other keys move the view as the enhanced map view does (zooming around the view's middle).
TEST_F(VesaViewFixture, TheScreenKeyGoesRoundTheScreens) {
    Enhanced(0x13);
    struct Step { uint16_t key; uint16_t w, h; };
    const Step steps[] = {
        {CharKey('3'), 320, 200},
        {CharKey('v'), 640, 480},
        {CharKey('-'), 640, 480},
        {ExtKey(81), 640, 480},     // bottom-right corner at zoom 3: (20, 30)
        {CharKey('V'), 800, 600},   // 100 x 75 cells: pulled back to (0, 15)
        {CharKey('-'), 800, 600},   // zoom 2: the whole map
        {CharKey('-'), 800, 600},
        {CharKey('-'), 800, 600},   // zoom 0
        {CharKey('v'), 320, 200},   // a full drawing, though at zoom 0
        {CharKey('2'), 320, 200},
        {CharKey('v'), 640, 480},
    };
    ViewState expected = MapInitialView(width, height);
    MapScreen screen = MapStandardScreen();
    Explore model{};
    model.active = true;
    model.uwWidth = width;
    model.uwHeight = height;
    model.screen = &screen;
    std::vector<uint16_t> keys;
    for (const Step& s : steps) keys.push_back(s.key);
    keys.push_back(CharKey(27));
    host.keys.assign(keys.begin(), keys.end());
    // Fades to black from the full palette, seen at the retraces.
    size_t fades = 0;
    bool full = false;
    host.onRetrace = [&](uint64_t) {
        const uint8_t* e = pc::Vga().dac[1];
        if (e[0] == palette[3] && e[1] == palette[4] && e[2] == palette[5]) full = true;
        if (full && e[0] + e[1] + e[2] == 0) {
            ++fades;
            full = false;
        }
    };
    host.beforeKey = [&](size_t typed) {
        if (typed > 0) {
            const Step& s = steps[typed - 1];
            const uint8_t key = static_cast<uint8_t>(s.key & 0xFF ? s.key & 0xFF : s.key >> 8);
            if (key == 'v' || key == 'V') {
                screen = ScreenOf(s.w == 320 ? 0x13 : s.w == 640 ? 0x101 : 0x103, s.w, s.h);
                MapFitViewOn(&screen, &expected, width, height);
            } else {
                ExploreKey(&model, &expected, key);
            }
        }
        const uint16_t w = typed > 0 ? steps[typed - 1].w : 320, h = typed > 0 ? steps[typed - 1].h : 200;
        ASSERT_NO_FATAL_FAILURE(ExpectShown(expected, w, h)) << "after key " << typed;
        if (typed == 4) {
            EXPECT_EQ(expected.uwFirstCol, 20);
            EXPECT_EQ(expected.uwFirstRow, 30);
        }
        if (typed == 5) {
            EXPECT_EQ(expected.uwFirstCol, 0);
            EXPECT_EQ(expected.uwFirstRow, 15);
        }
        if (typed == std::size(steps)) {
            EXPECT_EQ(fades, 4u) << "one fade out and in for each change of screen";
        }
    };
    ASSERT_NO_THROW(Run());
    EXPECT_EQ(host.typed, keys.size());
    EXPECT_EQ(g_Enhanced.screenMode, 0x101) << "the screen last chosen";
    EXPECT_EQ(ViewerLiveBlocks(), 6u);

    // The next map view opens on it.
    host.beforeKey = nullptr;
    host.onRetrace = nullptr;
    host.keys = {CharKey(27)};
    host.typed = 0;
    ViewState first = MapInitialViewOn(&screen, width, height);
    host.beforeKey = [&](size_t) { ASSERT_NO_FATAL_FAILURE(ExpectShown(first, 640, 480)); };
    ASSERT_NO_THROW(Run());
    EXPECT_EQ(host.typed, 1u);
}

// Without the VBE extension, or without memory for the larger frame buffer, the view opens on
// mode 13h's screen; the screen key flashes when there is nothing to change to, and leaves
// the screen as it was when the frame buffer cannot be had.
TEST_F(VesaViewFixture, WhatTheCardOrTheMemoryLacks) {
    // The view's allocations: the cells, the 16x16 tiles, three colour sums, four reduced
    // levels, then the overlay's picture (the tenth, of the screen's size), the frame buffer,
    // and for the next screen its frame buffer and a larger overlay picture.
    struct Case {
        const char* name;
        bool vbe;
        uint32_t failAt;     // allocation to fail, 0: none
        uint16_t start;      // the screen's width at the start
        uint16_t afterKey;   // and after 'v'
        bool flash;
        const char* said;
    };
    const Case cases[] = {
        {"a plain VGA", false, 0, 320, 320, true, ""},
        {"no memory for the overlay at 640x480", true, 10, 640, 800, false,
         "WARNING: Could not allocate 307200 bytes; the map is shown without its selector\n"},
        {"no memory for 640x480 at the start", true, 11, 320, 640, false, ""},
        {"no memory for the next screen", true, 12, 640, 640, true, ""},
        {"no memory for the next screen's overlay", true, 13, 640, 640, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::SetVbeExtension(c.vbe);
        FreshMachine(dir.path());
        pc::SetHost(&host);
        Enhanced(0x101);
        if (c.failAt) ViewerAllocFailAt(c.failAt);
        host.keys = {CharKey('v'), CharKey(27)};
        host.typed = 0;
        std::vector<bool> red;
        host.onRetrace = [&](uint64_t) { red.push_back(IsRed(pc::Vga())); };
        const MapScreen small = MapStandardScreen();
        const MapScreen large = ScreenOf(0x101, 640, 480);
        const MapScreen largest = ScreenOf(0x103, 800, 600);
        host.beforeKey = [&](size_t typed) {
            const uint16_t w = typed == 0 ? c.start : c.afterKey;
            const MapScreen* on = w == 320 ? &small : w == 640 ? &large : &largest;
            const ViewState view = MapInitialViewOn(on, width, height);
            ASSERT_NO_FATAL_FAILURE(ExpectShown(view, w, on->uwHeight)) << "at key " << typed;
            if (typed == 0) {
                red.clear();
                return;
            }
            int redFrames = 0;
            for (bool r : red) redFrames += r;
            EXPECT_EQ(redFrames, c.flash ? 4 : 0) << "a flash when the screen stays";
        };
        ASSERT_NO_THROW(Run());
        host.onRetrace = nullptr;
        host.beforeKey = nullptr;
        EXPECT_EQ(host.typed, 2u);
        EXPECT_EQ(pc::StdoutText(), c.said);
        EXPECT_EQ(ViewerLiveBlocks(), 6u);
        EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
        pc::SetVbeExtension(true);
        g_Enhanced = EnhancedSettings{};
    }
}

// The explorer on the larger screens: the selector's frame and the legend where that screen
// puts them, the prompt taking a typed v as a letter, and the selector kept in view when the
// screen changes under it.
TEST_F(VesaViewFixture, TheExplorerWorksOnTheLargerScreens) {
    WriteFile(dir.path() / "data/test/map.plc", Bytes{'V', 'e', 's', 'p', 'e', 'r', ',', '9', '0', ',', '8', '0', ',',
                                                      't', 'o', 'w', 'n', '\n'});
    FreshMachine(dir.path());
    pc::SetHost(&host);
    Enhanced(0x101);
    const MapScreen s640 = ScreenOf(0x101, 640, 480), s800 = ScreenOf(0x103, 800, 600);
    host.keys = {CharKey('s'), CharKey('j'), CharKey('v'), CharKey(13), CharKey('v'), CharKey('s'), CharKey(27)};
    std::vector<Bytes> seen;
    std::vector<int> widths;
    host.beforeKey = [&](size_t) {
        const pc::Picture p = pc::Scanout();
        widths.push_back(p.width);
        seen.push_back(DisplayedImage(kFrameBuffer, uint32_t(p.width) * p.height));
    };
    ASSERT_NO_THROW(Run());
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(widths, (std::vector<int>{640, 640, 640, 640, 640, 800, 800})) << "v in the prompt is a letter";

    // The selector in the middle of the 40 x 30 view, on cell (19, 14); the legend's two rows
    // (coordinates, tile) along the bottom of the 480 lines, across the whole width.
    const ViewState start = MapInitialViewOn(&s640, width, height);
    EXPECT_EQ(seen[0], ExpectedFrame(map, start, 640, 480));
    const Bytes& on = seen[1];
    const int x = 19 * 16, y = 14 * 16;
    EXPECT_EQ(on[(y - 1) * 640 + x + 3], 200);
    EXPECT_EQ(on[(y - 2) * 640 + x + 3], 201);
    EXPECT_EQ(on[(y + 16) * 640 + x + 3], 200);
    EXPECT_EQ(on[(y + 5) * 640 + x + 5], seen[0][(y + 5) * 640 + x + 5]) << "the tile itself shows";
    for (int px : {0, 400, 639}) EXPECT_EQ(on[(480 - 16) * 640 + px] == 201 || on[(480 - 16) * 640 + px] == 200, true) << px;
    EXPECT_EQ(on[(480 - 17) * 640 + 639], seen[0][(480 - 17) * 640 + 639]) << "nothing above the legend";

    // After "Vesper" was chosen: the view centred on (90, 80) at zoom 4 on 640x480, pulled back
    // inside the map; then on 800x600 the view fitted to it and the selector still on it.
    ViewState atVesper = CentredViewOn(&s640, width, height, 4, 90, 80, 1, 1);
    EXPECT_EQ(atVesper.uwCols, 40);
    EXPECT_EQ(atVesper.uwFirstCol, 60);
    EXPECT_EQ(atVesper.uwFirstRow, 60);
    const Bytes& chosen = seen[4];
    const int vx = (90 - 60) * 16, vy = (80 - 60) * 16;
    EXPECT_EQ(chosen[(vy - 1) * 640 + vx + 3], 200) << "the selector on Vesper";
    ViewState wide = atVesper;
    MapFitViewOn(&s800, &wide, width, height);
    EXPECT_EQ(wide.uwCols, 50);
    EXPECT_EQ(wide.uwRows, 37);
    EXPECT_EQ(wide.uwFirstCol, 50);
    EXPECT_EQ(wide.uwFirstRow, 53);
    const Bytes& there = seen[5];
    const int wx = (90 - 50) * 16, wy = 4 + (80 - 53) * 16;
    EXPECT_EQ(there[(wy - 1) * 800 + wx + 3], 200) << "the selector followed to the larger screen";
    EXPECT_EQ(seen[6], ExpectedFrame(map, wide, 800, 600)) << "the selector gone, the map's own picture";
    EXPECT_EQ(g_Enhanced.screenMode, 0x103);
    EXPECT_EQ(ViewerLiveBlocks(), 6u);
}

// The plain program: the screen key is a key like any other outside the table, --vesa's
// setting is never looked at, and the VBE is never asked.
TEST_F(VesaViewFixture, ThePlainProgramNeverReachesAnyOfIt) {
    g_Enhanced.enabled = false;
    g_Enhanced.screenMode = 0x101;
    host.keys = {CharKey('v'), CharKey('V'), CharKey(27)};
    const ViewState start = MapInitialView(width, height);
    bool red = false;
    host.onRetrace = [&](uint64_t) { red |= IsRed(pc::Vga()); };
    host.beforeKey = [&](size_t) { ASSERT_NO_FATAL_FAILURE(ExpectShown(start, 320, 200)); };
    ASSERT_NO_THROW(Run());
    EXPECT_FALSE(red);
    for (const pc::IntRecord& r : pc::IntLog()) {
        EXPECT_FALSE(r.intno == 0x10 && PC_Hi(r.in.eax) == 0x4F) << "a VBE call";
        EXPECT_FALSE(r.intno == 0x31 && PC_W(r.in.eax) == 0x0800) << "a physical mapping";
    }
    EXPECT_EQ(ViewerAllocCount(), 10u) << "the DOS program's ten blocks";
}

// The probe asks the BIOS and the DPMI host and leaves the display as it is.
TEST_F(VesaViewFixture, TheProbeDescribesEachScreenWithoutTouchingTheDisplay) {
    pc::SetHost(nullptr);
    struct Case { uint16_t mode; int ok; uint16_t w, h; };
    const Case cases[] = {{0x13, 1, 320, 200}, {0x101, 1, 640, 480}, {0x103, 1, 800, 600},
                          {0x100, 0, 0, 0}, {0x105, 0, 0, 0}, {0x102, 0, 0, 0}};
    pc::SetPortLogging(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MapScreen s = ScreenOf(0xFFFF, 1, 1);
        EXPECT_EQ(MapProbeScreen(c.mode, &s), c.ok);
        if (!c.ok) {
            EXPECT_EQ(s.uwMode, 0xFFFF) << "a refused screen leaves the record";
            continue;
        }
        EXPECT_EQ(s.uwMode, c.mode);
        EXPECT_EQ(s.uwWidth, c.w);
        EXPECT_EQ(s.uwHeight, c.h);
        EXPECT_EQ(PC_LinearOf(s.pubDisplayed), c.mode == 0x13 ? 0xA0000u : kFrameBuffer);
    }
    EXPECT_TRUE(pc::PortLog().empty());
    EXPECT_EQ(pc::Scanout().width, 720);
    pc::SetPortLogging(false);
    MapScreen next;
    EXPECT_EQ(MapNextScreen(0x103, &next), 1);
    EXPECT_EQ(next.uwMode, 0x13);
    pc::SetVbeExtension(false);
    EXPECT_EQ(MapNextScreen(0x13, &next), 0);
    EXPECT_EQ(MapNextScreen(0x101, &next), 1);
    EXPECT_EQ(next.uwMode, 0x13);
}

}  // namespace

// The whole map view: keys typed while it waits, the flash, allocation failures at every
// site, and frames captured on the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "COMMON/INT386.h"
#include "COMMON/VGA.h"
#include "hosts/headless/headless.h"
#include "map_fixtures.h"
#include "viewer/catalogue.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

bool IsRed(const pc::VgaState& v) { return v.dac[0][0] == 63 && v.dac[0][1] == 0 && v.dac[0][2] == 0; }

// A small map and its tile set below a fresh data root; entry 0 of the palette is not black.
struct ViewMapFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{77};
    Bytes palette;
    uint16_t width = 64, height = 64;
    KeyHost host;

    void SetUp() override {
        palette = RandomPalette(rng);
        palette[0] = 10;
        palette[1] = 20;
        palette[2] = 30;
        WriteFixture(64, 64, 20);
        FreshMachine(dir.path());
        pc::SetHost(&host);
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        ViewerReleaseAll();
    }

    void WriteFixture(uint16_t w, uint16_t h, uint16_t tiles) {
        width = w;
        height = h;
        WriteFile(dir.path() / "data/test/map.dat", RandomBytes(rng, size_t(w) * h, 24));
        WriteFile(dir.path() / "data/test/tiles.qvt", MakeTileSet(palette, tiles, RandomBytes(rng, tiles * 256u)));
    }
    void Run() { ViewMap("DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", 1, 1, width, height); }

    // The map as the view loads it, for expected pictures.
    struct Loaded {
        LoadedMap map{};
        Bytes header = Bytes(1035);
        ~Loaded() { FreeLoadedMap(&map); }
    };
    void Load(Loaded& l) {
        const MapEntry e{"DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", 1, 1, width, height};
        ASSERT_EQ(LoadMapAndTiles(&e, &l.map, l.header.data()), 1);
    }
};

TEST_F(ViewMapFixture, FlashIsRedForCountRetracesThenBlackAndDropsKeys) {
    pc::SetHost(nullptr);
    INT_SetVideoModeClear(0x13);
    for (uint16_t count : {uint16_t(0), uint16_t(1), uint16_t(4)}) {
        SCOPED_TRACE(count);
        VGA_SetColor(0, 10, 20, 30);
        pc::PushKey(CharKey('6'));
        pc::PushKey(ExtKey(72));
        std::vector<bool> red;
        host.onRetrace = [&](uint64_t) {
            red.push_back(IsRed(pc::Vga()));
            if (red.back()) pc::PushKey(CharKey('2'));  // typed during the flash
        };
        pc::SetHost(&host);
        Flash(count);
        pc::SetHost(nullptr);
        host.onRetrace = nullptr;

        int redFrames = 0;
        for (bool r : red) redFrames += r;
        EXPECT_EQ(redFrames, count);
        // The red retraces come in one run.
        if (count > 0) {
            size_t first = 0;
            while (!red[first]) ++first;
            for (size_t i = first; i < first + count; ++i) EXPECT_TRUE(red[i]);
        }
        const auto& dac = pc::Vga().dac[0];
        EXPECT_EQ(dac[0] + dac[1] + dac[2], 0) << "entry 0 is not black after the flash";
        EXPECT_EQ(pc::KeysBuffered(), 0u);
        EXPECT_EQ(PC_KbHit(), 0);
    }
}

// At every key wait the screen shows the view the typed keys lead to, in the tile set's colours.
TEST_F(ViewMapFixture, KeysTypedWhileWaitingMoveTheView) {
    struct Shape { uint16_t w, h, tiles; };
    const Shape shapes[] = {{64, 64, 20}, {10, 8, 30}, {200, 120, 256}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        WriteFixture(s.w, s.h, s.tiles);
        FreshMachine(dir.path());
        Loaded l;
        Load(l);
        ViewerAllocReset();

        static const uint16_t pool[] = {CharKey('6'), CharKey('2'), CharKey('3'), CharKey('7'), CharKey('1'),
                                        CharKey('9'), CharKey('4'), CharKey('8'), CharKey('-'), CharKey('+'),
                                        ExtKey(77), ExtKey(80), ExtKey(81), ExtKey(71), CharKey('Q'), CharKey('5')};
        std::vector<uint16_t> keys;
        for (int i = 0; i < 30; ++i) keys.push_back(pool[rng() % std::size(pool)]);
        keys.push_back(CharKey(27));
        host.keys.assign(keys.begin(), keys.end());
        host.typed = 0;

        ViewState expected = MapInitialView(s.w, s.h);
        size_t checks = 0;
        host.beforeKey = [&](size_t typed) {
            if (typed > 0) {
                const uint16_t code = keys[typed - 1];
                MapApplyKey(&expected, s.w, s.h, static_cast<uint8_t>(code & 0xFF ? code & 0xFF : code >> 8));
            }
            ASSERT_TRUE(DisplayedImage() == ExpectedFrame(l.map, expected)) << "at key " << typed << ": " << Describe(expected);
            for (int i = 1; i < 256; ++i)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(pc::Vga().dac[i][k], palette[i * 3 + k]);
            ++checks;
        };
        pc::SetHost(&host);
        ASSERT_NO_THROW(Run());
        pc::SetHost(nullptr);
        host.beforeKey = nullptr;
        EXPECT_EQ(checks, keys.size());
        EXPECT_EQ(ViewerLiveBlocks(), 6u);  // only the test's own copy of the map
        EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
        EXPECT_EQ(pc::StdoutText(), "");
        for (int i = 0; i < 256; ++i) EXPECT_EQ(pc::Vga().dac[i][0] + pc::Vga().dac[i][1] + pc::Vga().dac[i][2], 0);
    }
}

TEST_F(ViewMapFixture, FlashInTheViewLeavesEntryZeroBlackAndDropsKeys) {
    Loaded l;
    Load(l);
    host.keys = {CharKey('+'), CharKey('6'), CharKey(27)};
    host.onRetrace = [&](uint64_t) {
        if (IsRed(pc::Vga())) pc::PushKey(CharKey('2'));  // typed during the flash: dropped
    };
    ViewState expected = MapInitialView(width, height);
    host.beforeKey = [&](size_t typed) {
        const auto& d = pc::Vga().dac[0];
        if (typed == 0) {
            // After the fade: the tile set's own entry 0.
            EXPECT_EQ(d[0], 10);
            EXPECT_EQ(d[1], 20);
            EXPECT_EQ(d[2], 30);
        } else {
            EXPECT_EQ(d[0] + d[1] + d[2], 0) << "after the flash entry 0 is black";
        }
        if (typed == 2) expected.uwFirstCol = 1;  // '6' acted, the '2' typed during the flash did not
        EXPECT_TRUE(DisplayedImage() == ExpectedFrame(l.map, expected)) << "at key " << typed;
    };
    Run();
    EXPECT_EQ(host.typed, 3u);
}

TEST_F(ViewMapFixture, KeysTypedDuringTheFadeAreDropped) {
    Loaded l;
    Load(l);
    host.keys = {CharKey(27)};
    host.onRetrace = [&](uint64_t frame) {
        if (frame == 5 || frame == 30) pc::PushKey(CharKey('3'));
    };
    bool checked = false;
    host.beforeKey = [&](size_t typed) {
        if (typed == 0) {
            EXPECT_TRUE(DisplayedImage() == ExpectedFrame(l.map, MapInitialView(width, height)));
            checked = true;
        }
    };
    Run();
    EXPECT_TRUE(checked);
}

// Every allocation of the view fails in turn: its message, nothing held, and the next view
// opens as usual.
TEST_F(ViewMapFixture, AllocationFailureAtEverySite) {
    struct Site { const char* what; const char* message; bool modeSet; };
    const Site sites[] = {
        {"cells", "\nERROR: Could not allocate 4096 bytes\n", false},
        {"16x16 tiles (room for 256)", "\nERROR: Could not allocate 65536 bytes\n", false},
        {"red sums", "\nERROR: Could not allocate 128 bytes\n", false},
        {"green sums", "\nERROR: Could not allocate 128 bytes\n", false},
        {"blue sums", "\nERROR: Could not allocate 128 bytes\n", false},
        {"level 0", "\nERROR: Could not allocate 256 bytes\n\n", false},
        {"level 1", "\nERROR: Could not allocate 1024 bytes\n\n", false},
        {"level 2", "\nERROR: Could not allocate 4096 bytes\n\n", false},
        {"level 3", "\nERROR: Could not allocate 16384 bytes\n\n", false},
        {"frame buffer", "\nERROR: Could not allocate 64000 bytes\n\n", true},
    };

    // A run without failure obtains exactly one block per site.
    host.keys = {CharKey(27)};
    Run();
    ASSERT_EQ(ViewerAllocCount(), std::size(sites));
    ASSERT_EQ(ViewerFreeCount(), std::size(sites));

    for (uint32_t k = 1; k <= std::size(sites); ++k) {
        const Site& site = sites[k - 1];
        SCOPED_TRACE(site.what);
        FreshMachine(dir.path());
        pc::SetHost(&host);
        host.keys.clear();  // a view that got as far as the keys would end the run
        ViewerAllocFailAt(k);
        ASSERT_NO_THROW(Run());
        EXPECT_EQ(pc::StdoutText(), site.message);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), k - 1);
        EXPECT_EQ(ViewerFreeCount(), k - 1);
        bool modeSet = false;
        for (const pc::IntRecord& r : pc::IntLog()) modeSet |= r.intno == 0x10 && (r.in.eax & 0xFFFF) == 0x0013;
        EXPECT_EQ(modeSet, site.modeSet);

        // The program carries on: the next view opens and closes normally.
        pc::ClearStdoutText();
        ViewerAllocReset();
        host.keys = {CharKey('6'), CharKey(27)};
        ASSERT_NO_THROW(Run());
        EXPECT_EQ(pc::StdoutText(), "");
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), std::size(sites));
    }
}

// ----------------------------------------------------------------------------------------
// End to end on the headless host: a catalogue town (lower-case files below the data root),
// keys from a script, captured frames against pictures made from the expected views.

// The RGB the scanout gives each palette index, read off a calibration screen.
std::vector<std::array<uint8_t, 3>> ColoursOf(const Bytes& palette) {
    pc::SetHost(nullptr);
    pc::Reset();
    INT_SetVideoModeClear(0x13);
    VGA_SetPalette(0, 255, palette.data());
    for (int i = 0; i < 256; ++i) PC_BusWriteB(0xA0000 + i, static_cast<uint8_t>(i));
    const pc::Picture p = pc::Scanout();
    std::vector<std::array<uint8_t, 3>> colours(256);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) colours[i][k] = p.rgb[i * 3 + k];
    return colours;
}

pc::Picture PictureOf(const Bytes& frame, const std::vector<std::array<uint8_t, 3>>& colours) {
    pc::Picture p;
    p.width = 320;
    p.height = 200;
    for (uint8_t v : frame) p.rgb.insert(p.rgb.end(), colours[v].begin(), colours[v].end());
    return p;
}

TEST(MapViewEndToEnd, ScriptedKeysOverATown) {
    TempDir dir;
    std::mt19937 rng(31);
    const Bytes palette = RandomPalette(rng);
    const MapEntry& town = g_MapEntries[14];  // 32 x 32 in two chunks of 32 x 16
    Bytes grid = RandomBytes(rng, 32 * 32, 40);
    WriteFile(dir.path() / "data/ultima4/cove.ult", ChunkFile(grid, 1, 2, 32, 16));
    WriteFile(dir.path() / "data/ultima4/ultima4.qvt", MakeTileSet(palette, 40, RandomBytes(rng, 40 * 256)));

    headless::Options options;
    options.dataRoot = dir.path().string();
    options.keyScript = "@100 6 2 @130 Right Down @160 - @190 PgDn @220 + @250 4 @280 Esc";
    options.captureFrames = {99, 120, 150, 180, 210, 240, 270};
    options.echoStdout = false;
    ViewerAllocReset();
    const headless::Result result = headless::Run(options, [&] {
        ViewMap(town.pMapPath, town.pTileSetPath, town.uwChunksAcross, town.uwChunksDown, town.uwChunkWidth,
                town.uwChunkHeight);
    });
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.stdoutText, "");
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    // After ESC the display has faded to black.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(pc::Vga().dac[i][0] + pc::Vga().dac[i][1] + pc::Vga().dac[i][2], 0);

    // The expected views, worked out by hand.
    const ViewState views[] = {
        {0, 0, 20, 12, 4},  // opened
        {1, 1, 20, 12, 4},  // 6 2
        {2, 2, 20, 12, 4},  // Right Down
        {0, 2, 32, 25, 3},  // - : the whole width, pulled back to column 0
        {0, 7, 32, 25, 3},  // PgDn
        {0, 7, 20, 12, 4},  // +
        {0, 7, 20, 12, 4},  // 4 at the left edge: a flash, no move
    };
    ASSERT_EQ(result.captured.size(), std::size(views));

    // Expected pictures from the loaded map, on a fresh machine.
    FreshMachine(dir.path());
    LoadedMap map{};
    Bytes header(1035);
    ASSERT_EQ(LoadMapAndTiles(&town, &map, header.data()), 1);
    const auto colours = ColoursOf(palette);
    Bytes flashed = palette;  // after a flash entry 0 is black
    flashed[0] = flashed[1] = flashed[2] = 0;
    const auto coloursAfterFlash = ColoursOf(flashed);
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << result.captured[i].frame << ": " << Describe(views[i]));
        EXPECT_EQ(result.captured[i].frame, options.captureFrames[i]);
        const pc::Picture expected = PictureOf(ExpectedFrame(map, views[i]), i == 6 ? coloursAfterFlash : colours);
        const pc::Picture& got = result.captured[i].picture;
        ASSERT_EQ(got.width, 320);
        ASSERT_EQ(got.height, 200);
        size_t differ = 0, first = 0;
        for (size_t p = 0; p < 64000; ++p) {
            if (std::memcmp(&got.rgb[p * 3], &expected.rgb[p * 3], 3) != 0 && differ++ == 0) first = p;
        }
        EXPECT_EQ(differ, 0u) << "first at x " << first % 320 << " y " << first / 320;
    }
    FreeLoadedMap(&map);
}

// How long the flash and the fade after ESC last, counted in the frames the headless host
// captures: the border is red in four frames after an impossible move, and the picture goes
// from the last frame at full colour to black in 63 frames, one per step.
TEST(MapViewEndToEnd, FlashAndFadeLengthsInFrames) {
    TempDir dir;
    std::mt19937 rng(32);
    Bytes palette = RandomPalette(rng);
    palette[0] = palette[1] = palette[2] = 0;  // a black border, as the games' tile sets have
    const MapEntry& town = g_MapEntries[14];
    WriteFile(dir.path() / "data/ultima4/cove.ult", ChunkFile(RandomBytes(rng, 32 * 32, 40), 1, 2, 32, 16));
    WriteFile(dir.path() / "data/ultima4/ultima4.qvt", MakeTileSet(palette, 40, RandomBytes(rng, 40 * 256)));

    headless::Options options;
    options.dataRoot = dir.path().string();
    options.keyScript = "@100 4 @200 Esc";  // 4 at the left edge: a flash
    for (uint64_t f = 95; f <= 130; ++f) options.captureFrames.push_back(f);
    for (uint64_t f = 195; f <= 275; ++f) options.captureFrames.push_back(f);
    options.captureLast = true;  // the fade's last step is the run's last picture
    options.echoStdout = false;
    const headless::Result result = headless::Run(options, [&] {
        ViewMap(town.pMapPath, town.pTileSetPath, town.uwChunksAcross, town.uwChunksDown, town.uwChunkWidth,
                town.uwChunkHeight);
    });
    ASSERT_EQ(result.status, 0) << result.message;
    auto redBorder = [](const pc::Picture& p) { return p.rgb[0] > 200 && p.rgb[1] < 50 && p.rgb[2] < 50; };
    auto black = [](const pc::Picture& p) { return std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v == 0; }); };

    std::vector<uint64_t> red;
    const pc::Picture* beforeEsc = nullptr;
    for (const headless::CapturedFrame& f : result.captured) {
        if (redBorder(f.picture)) red.push_back(f.frame);
        if (f.frame == 199) beforeEsc = &f.picture;
    }
    ASSERT_EQ(red.size(), 4u);
    EXPECT_EQ(red.back() - red.front(), 3u) << "the red frames come in one run: " << testing::PrintToString(red);
    ASSERT_NE(beforeEsc, nullptr);
    ASSERT_FALSE(black(*beforeEsc));

    uint64_t lastFull = 0, firstBlack = 0;
    for (const headless::CapturedFrame& f : result.captured) {
        if (f.frame < 195) continue;
        if (f.picture == *beforeEsc) lastFull = f.frame;
        if (firstBlack == 0 && black(f.picture)) firstBlack = f.frame;
    }
    ASSERT_NE(firstBlack, 0u) << "the picture never went black";
    EXPECT_EQ(firstBlack - lastFull, 63u) << "full colour at " << lastFull << ", black at " << firstBlack;
}

}  // namespace

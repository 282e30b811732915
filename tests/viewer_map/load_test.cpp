// Loading: the map file's chunks into one grid, the tile set, and the refusals of files that
// are missing or shorter than they should be.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "map_fixtures.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

struct LoadFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{1234};
    Bytes palette = RandomPalette(rng);

    void SetUp() override { FreshMachine(dir.path()); }
    void TearDown() override { ViewerReleaseAll(); }

    void WriteTiles(uint16_t count, size_t tileBytes) {
        WriteFile(dir.path() / "data/test/tiles.qvt", MakeTileSet(palette, count, RandomBytes(rng, tileBytes)));
    }
    MapEntry Entry(uint16_t a, uint16_t d, uint16_t cw, uint16_t ch) const {
        return MapEntry{"DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", a, d, cw, ch};
    }
};

TEST_F(LoadFixture, ChunksAreAssembledIntoOneGrid) {
    struct Case { uint16_t a, d, cw, ch; size_t extra; };
    const Case cases[] = {
        {1, 1, 64, 64, 0},     // one chunk: the file row by row
        {1, 2, 32, 16, 0},     // full-width chunk rows
        {8, 8, 32, 32, 0},     // 256 x 256 of 32 x 32 chunks
        {16, 16, 16, 16, 0},   // 256 x 256 of 16 x 16 chunks
        {1, 32, 32, 16, 0},    // a tall map
        {3, 2, 5, 7, 0},       // odd sizes
        {1, 2, 32, 16, 256},   // a longer file: the rest is not read
    };
    WriteTiles(4, 4 * 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "x" << c.d << " chunks of " << c.cw << "x" << c.ch);
        const uint32_t width = c.a * c.cw, height = c.d * c.ch;
        Bytes file = RandomBytes(rng, size_t(width) * height + c.extra);
        WriteFile(dir.path() / "data/test/map.dat", file);

        const MapEntry entry = Entry(c.a, c.d, c.cw, c.ch);
        LoadedMap map{};
        Bytes header(1035);
        ViewerAllocReset();
        ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
        ASSERT_EQ(map.uwWidth, width);
        ASSERT_EQ(map.uwHeight, height);
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t col = 0; col < width; ++col) {
                const uint32_t chunk = (row / c.ch) * c.a + col / c.cw;
                const uint32_t at = chunk * c.cw * c.ch + (row % c.ch) * c.cw + col % c.cw;
                ASSERT_EQ(map.pubMap[row * width + col], file[at]) << "column " << col << " row " << row;
            }
        }
        FreeLoadedMap(&map);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
        EXPECT_EQ(pc::StdoutText(), "");
    }
}

TEST_F(LoadFixture, NamedPositionsOfTheChunkOrder) {
    WriteTiles(1, 256);
    Bytes file(65536);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i / 1024);  // chunk number
    file[8192] = 0xEE;
    WriteFile(dir.path() / "data/test/map.dat", file);
    const MapEntry entry = Entry(8, 8, 32, 32);
    LoadedMap map{};
    Bytes header(1035);
    ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
    EXPECT_EQ(map.pubMap[0 * 256 + 31], 0);        // bytes 0..1023: columns 0..31 of rows 0..31
    EXPECT_EQ(map.pubMap[31 * 256 + 0], 0);
    EXPECT_EQ(map.pubMap[0 * 256 + 32], 1);        // bytes 1024..2047: columns 32..63
    EXPECT_EQ(map.pubMap[31 * 256 + 63], 1);
    EXPECT_EQ(map.pubMap[32 * 256 + 0], 0xEE);     // byte 8192: column 0 of row 32
    EXPECT_EQ(map.pubMap[32 * 256 + 1], 8);
    EXPECT_EQ(map.pubMap[255 * 256 + 255], 63);
    FreeLoadedMap(&map);

    // Two full-width chunks of 32 x 16 read the same grid as one 32 x 32 chunk.
    const MapEntry halves = Entry(1, 2, 32, 16);
    const MapEntry whole = Entry(1, 1, 32, 32);
    LoadedMap a{}, b{};
    ASSERT_EQ(LoadMapAndTiles(&halves, &a, header.data()), 1);
    ASSERT_EQ(LoadMapAndTiles(&whole, &b, header.data()), 1);
    EXPECT_EQ(Bytes(a.pubMap, a.pubMap + 1024), Bytes(file.begin(), file.begin() + 1024));
    EXPECT_EQ(Bytes(a.pubMap, a.pubMap + 1024), Bytes(b.pubMap, b.pubMap + 1024));
    FreeLoadedMap(&a);
    FreeLoadedMap(&b);
}

TEST_F(LoadFixture, TileSetHeaderAndTilesAreKeptAsRead) {
    Bytes tiles = RandomBytes(rng, 300 * 256);
    const Bytes file = MakeTileSet(palette, 300, tiles);
    WriteFile(dir.path() / "data/test/tiles.qvt", file);
    WriteFile(dir.path() / "data/test/map.dat", Bytes(64, 7));
    const MapEntry entry = Entry(1, 1, 8, 8);
    LoadedMap map{};
    Bytes header(1035);
    ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
    EXPECT_EQ(header, Bytes(file.begin(), file.begin() + 1035));
    EXPECT_EQ(Bytes(map.pubTiles[4], map.pubTiles[4] + tiles.size()), tiles);
    FreeLoadedMap(&map);
}

// Cells may name tiles the set does not have: every level has room for all 256 tile numbers,
// and the missing ones are index 0 throughout.
TEST_F(LoadFixture, TilesMissingFromTheSetAreIndexZeroAtEveryLevel) {
    for (uint16_t count : {uint16_t(0), uint16_t(3), uint16_t(255)}) {
        SCOPED_TRACE(count);
        Bytes tiles = RandomBytes(rng, count * 256u, 255);
        for (auto& v : tiles) ++v;  // no index 0 in the real tiles
        WriteFile(dir.path() / "data/test/tiles.qvt", MakeTileSet(palette, count, tiles));
        WriteFile(dir.path() / "data/test/map.dat", Bytes{255, 200, 3, 0});
        const MapEntry entry = Entry(1, 1, 4, 1);
        LoadedMap map{};
        Bytes header(1035);
        ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
        for (uint32_t z = 0; z <= 4; ++z) {
            const uint32_t size = 1u << (2 * z);
            const uint8_t* level = map.pubTiles[z];
            for (uint32_t i = count * size; i < 256 * size; ++i) ASSERT_EQ(level[i], 0) << "level " << z << " byte " << i;
        }
        if (count > 0) {
            EXPECT_NE(map.pubTiles[4][0], 0);
        }
        FreeLoadedMap(&map);
    }
}

// Missing and short files: each refusal names its file, and every block obtained on the way
// is given back. A FIFO in place of the map or the tile set is refused as a file that cannot
// be opened, instead of blocking the load for ever.
TEST_F(LoadFixture, RefusedFilesAreNamedAndNothingIsHeld) {
    constexpr int kAbsent = -1;
    struct Case {
        const char* what;
        int mapBytes;        // kAbsent: no map file
        int tileBytes;       // tile bytes after a header that counts 2 tiles; kAbsent: no tile set
        bool headerCut;      // the tile set ends inside its header
        const char* fifo;    // a file made a FIFO instead, or nullptr
        const char* message;
        uint32_t obtained;   // blocks obtained, all of them freed again
    };
    const char* const kMapShort = "\nERROR: File DATA\\TEST\\MAP.DAT is too short\n";
    const char* const kTilesShort = "\nERROR: File DATA\\TEST\\TILES.QVT is too short\n";
    const char* const kNoMap = "\nERROR: Could not open file DATA\\TEST\\MAP.DAT\n";
    const char* const kNoTiles = "\nERROR: Could not open file DATA\\TEST\\TILES.QVT\n";
    const Case cases[] = {
        {"no map file", kAbsent, 512, false, nullptr, kNoMap, 0},
        // The cells were read, then freed.
        {"no tile set", 64, kAbsent, false, nullptr, kNoTiles, 1},
        {"map one byte short", 63, 512, false, nullptr, kMapShort, 1},
        {"empty map", 0, 512, false, nullptr, kMapShort, 1},
        {"tiles one byte short", 64, 511, false, nullptr, kTilesShort, 2},
        {"no tiles at all", 64, 0, false, nullptr, kTilesShort, 2},
        {"header cut", 64, 0, true, nullptr, kTilesShort, 1},
        {"a FIFO for the map", 64, 512, false, "data/test/map.dat", kNoMap, 0},
        {"a FIFO for the tile set", 64, 512, false, "data/test/tiles.qvt", kNoTiles, 1},
    };
    ::alarm(20);  // a hang ends the test program instead of the whole run
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() / "data");
        if (c.mapBytes != kAbsent) WriteFile(dir.path() / "data/test/map.dat", Bytes(size_t(c.mapBytes), 1));
        if (c.tileBytes != kAbsent) {
            Bytes tiles = MakeTileSet(palette, 2, RandomBytes(rng, size_t(c.tileBytes)));
            if (c.headerCut) tiles.resize(1000);
            WriteFile(dir.path() / "data/test/tiles.qvt", tiles);
        }
        if (c.fifo != nullptr) {
            std::filesystem::remove(dir.path() / c.fifo);
            // No ASSERT here: the alarm must still be disarmed after the loop.
            if (::mkfifo((dir.path() / c.fifo).c_str(), 0644) != 0) {
                ADD_FAILURE() << "no FIFO could be made at " << c.fifo;
                continue;
            }
        }
        FreshMachine(dir.path());
        const MapEntry entry = Entry(1, 1, 8, 8);
        LoadedMap map{};
        Bytes header(1035);
        EXPECT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 0);
        EXPECT_EQ(pc::StdoutText(), c.message);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), c.obtained);
        EXPECT_EQ(ViewerFreeCount(), c.obtained);
        EXPECT_EQ(map.pubMap, nullptr);
    }
    ::alarm(0);
}

// ViewMap itself stops at a failed load before touching the display.
TEST_F(LoadFixture, ViewMapReportsAMissingTileSetAndLeavesTheScreenAlone) {
    WriteFile(dir.path() / "data/test/map.dat", Bytes(64, 1));
    ViewMap("DATA\\TEST\\MAP.DAT", "DATA\\TEST\\GONE.QVT", 1, 1, 8, 8);
    EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not open file DATA\\TEST\\GONE.QVT\n");
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    EXPECT_EQ(ViewerAllocCount(), 1u);
    EXPECT_EQ(ViewerFreeCount(), 1u);
    for (const pc::IntRecord& r : pc::IntLog()) EXPECT_NE(r.intno, 0x10) << "the display was touched";
}

// The games' own map files, where present: a town is a longer file (its last 256 bytes are
// not map cells) read as two full-width chunks.
TEST_F(LoadFixture, RealTownFileIsAcceptedAndReadInRowOrder) {
    const std::filesystem::path real = std::filesystem::path(VELQUOR_SHARED_DIR) / "realdata/ultima4/COVE.ULT";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no game files";
    const Bytes town = ReadFile(real);
    ASSERT_GT(town.size(), 1024u);
    WriteFile(dir.path() / "data/test/map.dat", town);
    WriteTiles(256, 256 * 256);
    const MapEntry entry = Entry(1, 2, 32, 16);
    LoadedMap map{};
    Bytes header(1035);
    ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
    EXPECT_EQ(Bytes(map.pubMap, map.pubMap + 1024), Bytes(town.begin(), town.begin() + 1024));
    FreeLoadedMap(&map);
}

}  // namespace

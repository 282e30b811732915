// Hand-drawn reduced tiles beside the tile set: used over the computed ones with the
// enhancements on, never without them, and a file that does not fit the set is ignored with a
// warning and changes nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>

#include "map_fixtures.h"
#include "viewer/enhanced.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

// Runs the map loader on small files written to a temporary directory and compares its four
// reduced tile levels, byte for byte, with a load made while the enhancements were off. Header
// begins a hand-drawn file that matches the fixture's tile set, Record appends to it, WriteHand
// stores it beside the set, and Load hands the loaded map to a callback. The global enhancement
// switch decides whether that file counts, so the fixture turns it on for each test and off
// afterwards. Refused files are judged by the warning printed and by the number of blocks still
// held.
constexpr uint16_t kTiles = 20;

struct HandTilesFixture : ::testing::Test {
    TempDir dir;
    // Declared before palette and tiles because members are initialised in declaration order and
    // both draw from it. The fixed seed gives the same data on every run.
    std::mt19937 rng{4321};
    Bytes palette = RandomPalette(rng);
    Bytes tiles = RandomBytes(rng, kTiles * 256u);
    Bytes tileSet = MakeTileSet(palette, kTiles, tiles);
    const MapEntry entry{"DATA\\TEST\\MAP.DAT", "DATA\\TEST\\TILES.QVT", 1, 1, 16, 16};

    void SetUp() override {
        // One chunk of 16 x 16 cells takes exactly 256 bytes, and the bound keeps every cell on a
        // tile the set has.
        WriteFile(dir.path() / "data/test/map.dat", RandomBytes(rng, 256, kTiles));
        WriteFile(dir.path() / "data/test/tiles.qvt", tileSet);
        FreshMachine(dir.path());
        g_Enhanced.enabled = true;
    }
    void TearDown() override {
        g_Enhanced.enabled = false;
        ViewerReleaseAll();
    }

    // The reduced levels as computed, without any hand-drawn file.
    std::array<Bytes, 4> Computed() {
        // The switch is put back to its earlier value, not simply turned on, so a test may call
        // this in either state.
        const bool was = g_Enhanced.enabled;
        g_Enhanced.enabled = false;
        std::array<Bytes, 4> levels;
        Load([&](const LoadedMap& m) {
            // Each level has room for 256 tiles of 4^z bytes, whatever the set's own count: 256
            // bytes at level 0 and 16384 at level 3. The bytes are copied because Load frees the
            // map once the callback returns.
            for (int z = 0; z < 4; ++z) levels[z].assign(m.pubTiles[z], m.pubTiles[z] + (256u << (2 * z)));
        });
        g_Enhanced.enabled = was;
        return levels;
    }
    // A callback is used because ASSERT_EQ needs a function returning void. An assertion failing
    // inside the callback leaves only the callback, so the map is still freed.
    template <typename F>
    void Load(F look) {
        LoadedMap map{};
        Bytes header(1035);
        ASSERT_EQ(LoadMapAndTiles(&entry, &map, header.data()), 1);
        look(map);
        FreeLoadedMap(&map);
    }

    // A file header for this set (or for the count and checksum given).
    Bytes Header(uint16_t count = kTiles, int32_t crcChange = 0) const {
        // The 16 bytes are the magic, the version at 4, the tile count at 6 and the checksum at 8,
        // both low byte first; the rest stay zero. A non-zero crcChange spoils the checksum alone.
        Bytes h(16, 0);
        std::memcpy(h.data(), "QVHT", 4);
        h[4] = 1;
        h[6] = static_cast<uint8_t>(count);
        h[7] = static_cast<uint8_t>(count >> 8);
        const uint32_t crc = MapTileSetChecksum(tileSet.data(), tileSet.data() + 1035) + crcChange;
        for (int i = 0; i < 4; ++i) h[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
        return h;
    }
    // A record is a level byte, the tile number low byte first, then 4^level pixels counting up
    // from value, so a misplaced pixel shows. Level 3 gives 3 + 64 = 67 bytes.
    static void Record(Bytes& file, uint8_t level, uint16_t tile, uint8_t value) {
        file.push_back(level);
        file.push_back(static_cast<uint8_t>(tile));
        file.push_back(static_cast<uint8_t>(tile >> 8));
        for (uint32_t i = 0; i < (1u << (2 * level)); ++i) file.push_back(static_cast<uint8_t>(value + i));
    }
    void WriteHand(const Bytes& file) { WriteFile(dir.path() / "data/test/tiles.qvh", file); }
};

TEST_F(HandTilesFixture, TheChecksumIsTheStandardCrc32OfPaletteAndTiles) {
    // The checksum runs on from the palette into the tiles. The other 267 of the 1035 header bytes
    // are left out.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, palette.data(), 768);
    crc = crc32(crc, tiles.data(), static_cast<uInt>(tiles.size()));
    EXPECT_EQ(MapTileSetChecksum(tileSet.data(), tileSet.data() + 1035), static_cast<uint32_t>(crc));
}

TEST_F(HandTilesFixture, HandDrawnTilesReplaceTheComputedOnesTileByTileOnlyWhenEnhanced) {
    const std::array<Bytes, 4> computed = Computed();
    // Records are appended by rising level, and by rising tile within level 2, since a file that
    // goes back is refused. Level 1 gets none and must stay as computed throughout.
    Bytes file = Header();
    Record(file, 0, 3, 200);
    Record(file, 2, 0, 16);
    Record(file, 2, kTiles - 1, 240);
    Record(file, 3, 7, 100);
    WriteHand(file);

    Load([&](const LoadedMap& m) {
        for (int z = 0; z < 4; ++z) {
            const uint32_t size = 1u << (2 * z);
            for (uint32_t t = 0; t < 256; ++t) {
                const bool drawn = (z == 0 && t == 3) || (z == 2 && (t == 0 || t == kTiles - 1)) || (z == 3 && t == 7);
                for (uint32_t i = 0; i < size; ++i) {
                    const uint8_t got = m.pubTiles[z][t * size + i];
                    if (!drawn) {
                        ASSERT_EQ(got, computed[z][t * size + i]) << "level " << z << " tile " << t;
                    } else {
                        // The last tile starts at 240, so its 16 pixels end at 255 without
                        // wrapping.
                        const uint8_t first = z == 0 ? 200 : z == 3 ? 100 : t == 0 ? 16 : 240;
                        ASSERT_EQ(got, static_cast<uint8_t>(first + i)) << "level " << z << " tile " << t;
                    }
                }
            }
        }
    });
    EXPECT_EQ(pc::StdoutText(), "") << "a sound file is used silently";

    // Without the enhancements the file is not even opened.
    g_Enhanced.enabled = false;
    Load([&](const LoadedMap& m) {
        for (int z = 0; z < 4; ++z) EXPECT_EQ(0, std::memcmp(m.pubTiles[z], computed[z].data(), computed[z].size()));
    });
    EXPECT_EQ(pc::StdoutText(), "");

    // A file with no records changes nothing.
    g_Enhanced.enabled = true;
    WriteHand(Header());
    Load([&](const LoadedMap& m) {
        for (int z = 0; z < 4; ++z) EXPECT_EQ(0, std::memcmp(m.pubTiles[z], computed[z].data(), computed[z].size()));
    });
    EXPECT_EQ(pc::StdoutText(), "");
}

TEST_F(HandTilesFixture, AFileThatDoesNotFitTheSetIsIgnoredWithAWarning) {
    const std::array<Bytes, 4> computed = Computed();
    Bytes good = Header();
    Record(good, 1, 2, 50);
    Record(good, 3, 4, 60);

    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    std::vector<Case> cases;
    // Each case damages its own copy of the good file, so that one fault alone accounts for the
    // refusal.
    auto with = [&](const char* name, const char* reason, auto change) {
        Bytes f = good;
        change(f);
        cases.push_back({name, f, reason});
    };
    with("empty", "not a hand-drawn tile file", [](Bytes& f) { f.clear(); });
    with("short header", "not a hand-drawn tile file", [](Bytes& f) { f.resize(15); });
    with("other magic", "not a hand-drawn tile file", [](Bytes& f) { f[0] = 'X'; });
    with("later version", "another version", [](Bytes& f) { f[4] = 2; });
    with("other count", "made for another tile set", [&](Bytes& f) {
        Bytes h = Header(kTiles + 1);
        std::copy(h.begin(), h.end(), f.begin());
    });
    with("other checksum", "made for another tile set", [&](Bytes& f) {
        Bytes h = Header(kTiles, 1);
        std::copy(h.begin(), h.end(), f.begin());
    });
    with("level 4", "a level above 3", [](Bytes& f) { f[16] = 4; });
    // The first record fills bytes 16 to 22, so the second has its level at 23 and its tile number
    // at 24. Tile 20 is the first one past a set of 20.
    with("tile past the set", "a tile the set does not have", [](Bytes& f) { f[17 + 7] = kTiles; });
    with("out of order", "out of order or repeated", [&](Bytes& f) { Record(f, 0, 1, 1); });
    with("repeated", "out of order or repeated", [&](Bytes& f) { Record(f, 3, 4, 1); });
    with("cut in a record's head", "ends inside a record", [](Bytes& f) { f.push_back(3); });
    with("cut in a record's pixels", "ends inside a record", [](Bytes& f) { f.pop_back(); });
    // The zero padding would also read as a level 0 record after a level 3 one, so the expected
    // reason holds only if the size is judged before the records.
    with("longer than any set", "longer than every tile", [](Bytes& f) {
        f.resize(MapHandTilesMaxSize(kTiles) + 1, 0);
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHand(c.file);
        pc::ClearStdoutText();
        Load([&](const LoadedMap& m) {
            for (int z = 0; z < 4; ++z)
                EXPECT_EQ(0, std::memcmp(m.pubTiles[z], computed[z].data(), computed[z].size())) << "level " << z;
        });
        const std::string said = pc::StdoutText();
        EXPECT_EQ(said.rfind("\nWARNING: Hand-drawn tiles DATA\\TEST\\TILES.QVH ignored: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.back(), '\n');
        // The buffer of a refused file must be given back too, not just the map's own blocks.
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
    }

    // The good file itself is taken.
    WriteHand(good);
    pc::ClearStdoutText();
    // Tile 2 of level 1 starts at byte 2 * 4 = 8.
    Load([&](const LoadedMap& m) { EXPECT_EQ(m.pubTiles[1][2 * 4], 50); });
    EXPECT_EQ(pc::StdoutText(), "");
}

TEST_F(HandTilesFixture, NoMemoryForTheFileMeansTheComputedTilesAndAWarning) {
    const std::array<Bytes, 4> computed = Computed();
    Bytes file = Header();
    Record(file, 3, 0, 9);
    WriteHand(file);
    // Before the file the loader allocates cells, tiles, three colour sums and four levels;
    // the file's buffer is the tenth.
    ViewerAllocReset();
    // Computed has already allocated, hence the reset just before: the tenth allocation is counted
    // within the next load. That load must still succeed, as Load asserts.
    ViewerAllocFailAt(10);
    pc::ClearStdoutText();
    Load([&](const LoadedMap& m) { EXPECT_EQ(0, std::memcmp(m.pubTiles[3], computed[3].data(), computed[3].size())); });
    // The size named is that of the whole file, 16 + 67 = 83 bytes.
    EXPECT_EQ(pc::StdoutText(), "\nWARNING: Hand-drawn tiles DATA\\TEST\\TILES.QVH ignored: could not allocate " +
                                    std::to_string(file.size()) + " bytes\n");
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

TEST(HandTilesPath, TheExtensionIsReplaced) {
    struct Case {
        const char* set;
        const char* hand;
    };
    // Only a dot in the last path component begins an extension: A.B is a directory, so its file
    // gets .QVH appended, and TILES.X.QVT loses only its last part.
    const Case cases[] = {
        {"DATA\\ULTIMA4\\ULTIMA4.QVT", "DATA\\ULTIMA4\\ULTIMA4.QVH"},
        {"DATA\\A.B\\TILES", "DATA\\A.B\\TILES.QVH"},
        {"TILES.X.QVT", "TILES.X.QVH"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_EQ(MapHandTilesPath(c.set, out, sizeof out), 1) << c.set;
        EXPECT_STREQ(out, c.hand);
    }
    // The result would need 10 characters and a terminator, more than these 8 bytes.
    char small[8];
    EXPECT_EQ(MapHandTilesPath("DATA\\T.QVT", small, sizeof small), 0) << "no room: nothing is looked for";
}

}  // namespace

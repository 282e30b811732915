// The reduced tiles: mean colour of each block, nearest of the first 16 palette entries, the
// later entry on a tie.
#include <gtest/gtest.h>

#include "map_fixtures.h"
#include "viewer/map_internal.h"

namespace {

using namespace maptest;

struct Rgb { uint8_t r, g, b; };

// Builds the reduced levels of the given tiles with the given palette; returns the levels
// as byte arrays (tiles the set lacks included).
struct Reduced {
    // Level z stores each tile as 2^z by 2^z palette indices, one byte apiece, so a tile takes 1,
    // 4, 16 or 64 bytes at levels 0 to 3.
    Bytes level[4];
};

// Runs MapBuildReducedTiles on a hand-made 1x1 map. Each tile must hold 256 bytes, and the palette
// 768, because both are copied by fixed size.
Reduced Reduce(const Bytes& palette, const std::vector<Bytes>& tiles) {
    // Only the palette at offset 261 and the little-endian tile count at 1029 are filled in, at
    // the same offsets MakeTileSet uses.
    Bytes header(1035, 0);
    std::memcpy(header.data() + 261, palette.data(), 768);
    const uint16_t count = static_cast<uint16_t>(tiles.size());
    header[1029] = count & 0xFF;
    header[1030] = count >> 8;
    // There must be at least as many slots as tiles, since every tile is copied into the block
    // sized from this number.
    const uint32_t slots = MapTileSlots(count);

    LoadedMap map{};
    map.uwWidth = map.uwHeight = 1;
    map.pubMap = static_cast<uint8_t*>(ViewerAlloc(1));
    map.pubTiles[4] = static_cast<uint8_t*>(ViewerAlloc(slots * 256));
    // Slots past the supplied tiles become tiles of index 0 throughout, so their reduced pixels
    // are determined too.
    std::memset(map.pubTiles[4], 0, slots * 256);
    for (size_t t = 0; t < tiles.size(); ++t) std::memcpy(map.pubTiles[4] + t * 256, tiles[t].data(), 256);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(MapBuildReducedTiles(&map, header.data()), 1);
    Reduced out;
    // The shift multiplies by 4^z pixels per tile: 256 slots would give 256 bytes at level 0 and
    // 16384 at level 3. The copies are taken before the blocks are freed below.
    for (uint32_t z = 0; z < 4; ++z) out.level[z] = Bytes(map.pubTiles[z], map.pubTiles[z] + (slots << (2 * z)));
    ViewerFree(map.pubMap);
    for (uint8_t* l : map.pubTiles) ViewerFree(l);
    return out;
}

// Builds a 768-byte palette in which every entry is `rest` except those listed. The choice of
// `rest` matters: unlisted entries among the first 16 compete in the search as well.
Bytes PaletteOf(Rgb rest, std::initializer_list<std::pair<int, Rgb>> entries) {
    Bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[i * 3] = rest.r;
        p[i * 3 + 1] = rest.g;
        p[i * 3 + 2] = rest.b;
    }
    // Applied after the fill so that listed colours replace `rest`; if an index were listed twice,
    // the last one would stand.
    for (const auto& [i, c] : entries) {
        p[i * 3] = c.r;
        p[i * 3 + 1] = c.g;
        p[i * 3 + 2] = c.b;
    }
    return p;
}

Bytes Uniform(uint8_t v) { return Bytes(256, v); }

// Row plus column parity picks the index: pixels 0 and 17 get a, pixels 1 and 16 get b. Even the
// 2x2 blocks of level 3 hold two of each, so every level sees the same mean.
Bytes Checkerboard(uint8_t a, uint8_t b) {
    Bytes t(256);
    for (int p = 0; p < 256; ++p) t[p] = ((p >> 4) + (p & 15)) % 2 ? b : a;
    return t;
}

// Every level of tile 0 is one value throughout.
void ExpectEveryLevel(const Reduced& r, uint8_t value) {
    for (uint32_t z = 0; z < 4; ++z) {
        for (uint32_t i = 0; i < (1u << (2 * z)); ++i) EXPECT_EQ(r.level[z][i], value) << "level " << z << " pixel " << i;
    }
}

TEST(Pyramid, NamedCases) {
    // White keeps the unlisted entries farther from the tested colours than the intended
    // candidates.
    const Rgb far{63, 63, 63};
    struct Case {
        const char* what;
        Bytes palette;
        Bytes tile;
        uint8_t expected;
    };
    // In the rounding case the red mean is 63 / 2 = 31.5: cut to 31 it matches entry 3 exactly,
    // whereas an unrounded mean would tie with entry 4 and pick that. In the tie of 3 and 9 both
    // are at squared distance 4.
    const Case cases[] = {
        {"uniform tile below 16 keeps its index",
         PaletteOf(far, {{0, {0, 0, 0}}, {5, {10, 20, 30}}, {6, {11, 20, 30}}}), Uniform(5), 5},
        {"a higher twin among the first 16 wins",
         PaletteOf(far, {{0, {0, 0, 0}}, {5, {10, 20, 30}}, {12, {10, 20, 30}}}), Uniform(5), 12},
        {"a lower twin does not",
         PaletteOf(far, {{0, {0, 0, 0}}, {2, {10, 20, 30}}, {5, {10, 20, 30}}}), Uniform(5), 5},
        {"uniform tile of 16 or more takes the nearest of the first 16",
         PaletteOf(far, {{0, {0, 0, 0}}, {7, {40, 12, 3}}, {8, {40, 14, 3}}, {100, {41, 12, 3}}}), Uniform(100), 7},
        {"among equally near entries the highest",
         PaletteOf(far, {{0, {0, 0, 0}}, {7, {40, 12, 3}}, {11, {42, 12, 3}}, {100, {41, 12, 3}}}), Uniform(100), 11},
        {"the mean is rounded down: half 63 and half 0 give 31",
         PaletteOf(far, {{3, {31, 0, 0}}, {4, {32, 0, 0}}, {20, {63, 0, 0}}, {21, {0, 0, 0}}}), Checkerboard(20, 21), 3},
        {"entries 3 and 9 tied: 9",
         PaletteOf(far, {{3, {22, 20, 20}}, {9, {18, 20, 20}}, {30, {20, 20, 20}}}), Uniform(30), 9},
        {"a black first 16 gives 15",
         PaletteOf({0, 0, 0}, {{16, {63, 63, 63}}, {17, {5, 40, 9}}}), Checkerboard(16, 17), 15},
        {"all-equal distances from index 0 on: 15",
         PaletteOf({0, 0, 0}, {}), Uniform(0), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectEveryLevel(Reduce(c.palette, {c.tile}), c.expected);
    }
}

// Blocks are laid out row-major in the reduced image, each the mean of its own square.
TEST(Pyramid, BlocksFollowTheTilesLayout) {
    // Left half red, right half blue; top-left 8x8 quarter green instead.
    const Bytes palette = PaletteOf({63, 63, 63}, {{1, {40, 0, 0}}, {2, {0, 0, 40}}, {3, {0, 40, 0}},
                                                   {4, {20, 0, 20}}, {5, {20, 10, 10}},
                                                   {20, {40, 0, 0}}, {21, {0, 0, 40}}, {22, {0, 40, 0}}});
    Bytes tile(256);
    // The colour edges lie at pixel 8, which is a block edge at levels 1 to 3. Only level 0
    // therefore mixes colours.
    for (int py = 0; py < 16; ++py)
        for (int px = 0; px < 16; ++px) tile[py * 16 + px] = px < 8 ? (py < 8 ? 22 : 20) : 21;
    const Reduced r = Reduce(palette, {tile});
    // Level 0: mean of a quarter green, a quarter red, half blue = (10, 10, 20) -> entry 5 is
    // (20,10,10): distance 200; entry 4 (20,0,20): 200; entry 2 (0,0,40): 600. Tie: 5.
    EXPECT_EQ(r.level[0][0], 5);
    // Row-major quadrants: green, blue, red, blue. Swapping rows and columns would give 3, 1, 2, 2
    // instead.
    EXPECT_EQ(Bytes(r.level[1].begin(), r.level[1].begin() + 4), (Bytes{3, 2, 1, 2}));
    Bytes level2(16), level3(64);
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) level2[by * 4 + bx] = bx < 2 ? (by < 2 ? 3 : 1) : 2;
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) level3[by * 8 + bx] = bx < 4 ? (by < 4 ? 3 : 1) : 2;
    EXPECT_EQ(Bytes(r.level[2].begin(), r.level[2].begin() + 16), level2);
    EXPECT_EQ(Bytes(r.level[3].begin(), r.level[3].begin() + 64), level3);
}

// Random tiles against a block-by-block mean and search written separately here.
TEST(Pyramid, RandomTilesMatchBlockMeans) {
    std::mt19937 rng(99);
    for (int round = 0; round < 4; ++round) {
        const Bytes palette = RandomPalette(rng);
        std::vector<Bytes> tiles;
        // The last round exceeds 256 tiles, so the high byte of the count is used: 300 is stored
        // as 44 and 1.
        const int count = round == 3 ? 300 : 20;
        // Even tiles use only the 16 candidate indices, odd ones the whole palette.
        for (int t = 0; t < count; ++t) tiles.push_back(RandomBytes(rng, 256, t % 2 ? 256 : 16));
        const Reduced r = Reduce(palette, tiles);
        for (int t = 0; t < count; ++t) {
            for (uint32_t z = 0; z < 4; ++z) {
                const uint32_t n = 1u << z, side = 16 >> z;
                for (uint32_t by = 0; by < n; ++by) {
                    for (uint32_t bx = 0; bx < n; ++bx) {
                        uint32_t sum[3] = {0, 0, 0};
                        for (uint32_t y = by * side; y < (by + 1) * side; ++y)
                            for (uint32_t x = bx * side; x < (bx + 1) * side; ++x)
                                for (int k = 0; k < 3; ++k) sum[k] += palette[tiles[t][y * 16 + x] * 3 + k];
                        int best = -1;
                        long bestDistance = 0;
                        for (int i = 15; i >= 0; --i) {  // from the top: the first strictly nearer wins
                            long d = 0;
                            for (int k = 0; k < 3; ++k) {
                                // The mean is cut to an integer before subtracting, and both
                                // operands are signed so that a negative difference does not wrap.
                                const long diff = long(palette[i * 3 + k]) - long(sum[k] / (side * side));
                                d += diff * diff;
                            }
                            if (best < 0 || d < bestDistance) {
                                best = i;
                                bestDistance = d;
                            }
                        }
                        // Tiles follow one another at n * n bytes each: tile 2, level 1, block row
                        // 1, column 0 is at 2 * 4 + 2 = 10.
                        ASSERT_EQ(r.level[z][t * n * n + by * n + bx], best) << "tile " << t << " level " << z;
                    }
                }
            }
        }
    }
    // Reduce frees the map cell and all tile levels, so a block left over here would come from the
    // builder.
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

}  // namespace

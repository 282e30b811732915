// The reduced tiles: for zoom levels 0 to 3, every 16x16 tile is cut into (1 << z) x (1 << z)
// square blocks, and each block becomes the palette index among the first 16 whose colour is
// nearest to the block's mean colour. Built once, before the map is shown, so that drawing at
// any zoom level is a plain copy.
#include "COMMON/MEM.h"
#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/map_internal.h"

namespace {

// Reduces the 16x16 tile `tile` to level `z`, writing 4^z bytes to `out`. The three sums hold
// 64 entries each; they are cleared here.
void ReduceTile(const uint8_t* tile, const uint8_t* palette, uint32_t z, uint16_t* red,
                uint16_t* green, uint16_t* blue, uint8_t* out) {
    MEM_MemSetW(red, 0, 64);
    MEM_MemSetW(green, 0, 64);
    MEM_MemSetW(blue, 0, 64);

    const uint32_t cut = 4 - z;  // a block is 1 << cut pixels wide
    for (uint32_t p = 0; p < 256; ++p) {
        const uint32_t py = p >> 4;
        const uint32_t px = p & 15;
        const uint32_t b = ((py >> cut) << z) + (px >> cut);
        const uint8_t* colour = palette + tile[p] * 3;
        red[b] = static_cast<uint16_t>(red[b] + colour[0]);
        green[b] = static_cast<uint16_t>(green[b] + colour[1]);
        blue[b] = static_cast<uint16_t>(blue[b] + colour[2]);
    }

    const uint32_t blocks = 1u << (2 * z);
    const uint32_t shift = 8 - 2 * z;  // divide by the pixels per block
    for (uint32_t b = 0; b < blocks; ++b) {
        red[b] = static_cast<uint16_t>(red[b] >> shift);
        green[b] = static_cast<uint16_t>(green[b] >> shift);
        blue[b] = static_cast<uint16_t>(blue[b] >> shift);

        // Nearest of the first 16 entries; on equal distances the later entry wins.
        uint32_t best = 0xFFFFFFFFu;
        uint8_t choice = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t dr = static_cast<int32_t>(palette[i * 3 + 0]) - red[b];
            const int32_t dg = static_cast<int32_t>(palette[i * 3 + 1]) - green[b];
            const int32_t db = static_cast<int32_t>(palette[i * 3 + 2]) - blue[b];
            const uint32_t distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
            if (distance <= best) {
                best = distance;
                choice = static_cast<uint8_t>(i);
            }
        }
        out[b] = choice;
    }
}

}  // namespace

int MapBuildReducedTiles(LoadedMap* map, const uint8_t* header) {
    const uint8_t* palette = header + MAP_PALETTE_OFFSET;
    const uint16_t tileCount = MapTileCount(header);
    const uint32_t slots = MapTileSlots(tileCount);

    // The colour sums of one tile's blocks (red, green, blue), and the levels made so far.
    uint16_t* sums[3] = {nullptr, nullptr, nullptr};
    uint32_t built = 0;
    bool ok = true;
    for (uint16_t*& sum : sums) {
        sum = static_cast<uint16_t*>(ViewerAlloc(128));
        if (sum == nullptr) {
            PC_Printf("\nERROR: Could not allocate %d bytes\n", 128);
            ok = false;
            break;
        }
    }

    for (; ok && built < 4; ++built) {
        const uint32_t z = built;
        const uint32_t tileSize = 1u << (2 * z);
        uint8_t* level = static_cast<uint8_t*>(ViewerAlloc(slots << (2 * z)));
        if (level == nullptr) {
            PC_Printf("\nERROR: Could not allocate %d bytes\n\n", static_cast<int>(slots << (2 * z)));
            ok = false;
            break;
        }
        map->pubTiles[z] = level;

        const uint8_t* tile = map->pubTiles[4];
        uint8_t* out = level;
        for (uint32_t t = 0; t < tileCount; ++t) {
            ReduceTile(tile, palette, z, sums[0], sums[1], sums[2], out);
            tile += 256;
            out += tileSize;
        }
        // Tiles the set lacks stay index 0 at every level, as they are at full size.
        MEM_MemSetB(out, 0, (slots - tileCount) * tileSize);
    }

    // The one way out: the sums go back in any case; after a failure so do the cells, the
    // full-size tiles and the levels made.
    for (uint16_t* sum : sums) ViewerFree(sum);
    if (ok) return 1;
    ViewerFree(map->pubMap);
    map->pubMap = nullptr;
    for (uint32_t z = 0; z < built; ++z) {
        ViewerFree(map->pubTiles[z]);
        map->pubTiles[z] = nullptr;
    }
    ViewerFree(map->pubTiles[4]);
    map->pubTiles[4] = nullptr;
    return 0;
}

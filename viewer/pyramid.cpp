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

    uint16_t* red = static_cast<uint16_t*>(ViewerAlloc(128));
    if (red == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n", 128);
        ViewerFree(map->pubMap);
        ViewerFree(map->pubTiles[4]);
        map->pubMap = nullptr;
        map->pubTiles[4] = nullptr;
        return 0;
    }
    uint16_t* green = static_cast<uint16_t*>(ViewerAlloc(128));
    if (green == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n", 128);
        ViewerFree(map->pubMap);
        ViewerFree(map->pubTiles[4]);
        ViewerFree(red);
        map->pubMap = nullptr;
        map->pubTiles[4] = nullptr;
        return 0;
    }
    uint16_t* blue = static_cast<uint16_t*>(ViewerAlloc(128));
    if (blue == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n", 128);
        ViewerFree(map->pubMap);
        ViewerFree(map->pubTiles[4]);
        ViewerFree(red);
        ViewerFree(green);
        map->pubMap = nullptr;
        map->pubTiles[4] = nullptr;
        return 0;
    }

    for (uint32_t z = 0; z < 4; ++z) {
        const uint32_t tileSize = 1u << (2 * z);
        uint8_t* level = static_cast<uint8_t*>(ViewerAlloc(slots << (2 * z)));
        if (level == nullptr) {
            PC_Printf("\nERROR: Could not allocate %d bytes\n\n", static_cast<int>(slots << (2 * z)));
            ViewerFree(map->pubMap);
            map->pubMap = nullptr;
            for (uint32_t lower = 0; lower < z; ++lower) {
                ViewerFree(map->pubTiles[lower]);
                map->pubTiles[lower] = nullptr;
            }
            ViewerFree(map->pubTiles[4]);
            map->pubTiles[4] = nullptr;
            ViewerFree(red);
            ViewerFree(green);
            ViewerFree(blue);
            return 0;
        }
        map->pubTiles[z] = level;

        const uint8_t* tile = map->pubTiles[4];
        uint8_t* out = level;
        for (uint32_t t = 0; t < tileCount; ++t) {
            ReduceTile(tile, palette, z, red, green, blue, out);
            tile += 256;
            out += tileSize;
        }
        // Tiles the set lacks stay index 0 at every level, as they are at full size.
        MEM_MemSetB(out, 0, (slots - tileCount) * tileSize);
    }

    ViewerFree(red);
    ViewerFree(green);
    ViewerFree(blue);
    return 1;
}

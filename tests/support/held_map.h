// A map held the way the loader leaves it, for the renderer's tests and benchmarks: the cells,
// the full-size tiles in all their slots (those the set lacks all index 0) and the tile set's
// header with its palette and tile count. The bytes come from the caller's source of random
// bytes, asked in this order: the palette (768 bytes below 64), the cells, the tiles. Its
// blocks come from ViewerAlloc and are given back when it is destroyed.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "viewer/alloc.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace maptest {

// `count` bytes, each below `limit`.
using ByteSource = std::function<std::vector<uint8_t>(size_t count, int limit)>;

struct HeldMap {
    LoadedMap map{};
    std::vector<uint8_t> header = std::vector<uint8_t>(MAP_TILESET_HEADER_SIZE, 0);

    HeldMap(uint16_t width, uint16_t height, uint16_t tileCount, const ByteSource& bytes) {
        const std::vector<uint8_t> palette = bytes(768, 64);
        std::memcpy(header.data() + MAP_PALETTE_OFFSET, palette.data(), 768);
        header[MAP_TILE_COUNT_OFFSET] = static_cast<uint8_t>(tileCount & 0xFF);
        header[MAP_TILE_COUNT_OFFSET + 1] = static_cast<uint8_t>(tileCount >> 8);
        map.uwWidth = width;
        map.uwHeight = height;
        const size_t cellCount = size_t{width} * height;
        const std::vector<uint8_t> cells = bytes(cellCount, 256);
        map.pubMap = static_cast<uint8_t*>(ViewerAlloc(static_cast<uint32_t>(cellCount)));
        std::memcpy(map.pubMap, cells.data(), cellCount);
        const size_t slotBytes = size_t{MapTileSlots(tileCount)} * 256;
        const std::vector<uint8_t> tiles = bytes(size_t{tileCount} * 256, 256);
        map.pubTiles[4] = static_cast<uint8_t*>(ViewerAlloc(static_cast<uint32_t>(slotBytes)));
        std::memcpy(map.pubTiles[4], tiles.data(), tiles.size());
        std::memset(map.pubTiles[4] + tiles.size(), 0, slotBytes - tiles.size());
    }
    ~HeldMap() { FreeLoadedMap(&map); }
    HeldMap(const HeldMap&) = delete;
    HeldMap& operator=(const HeldMap&) = delete;

    // Builds the four reduced levels from the full-size tiles: 1 on success.
    int Reduce() { return MapBuildReducedTiles(&map, header.data()); }
};

}  // namespace maptest

// The loading phase of the map view: the map file, chunk by chunk, into one row-major array
// of cells; then the tile set's header and its 16x16 tiles. Also the exporter's entry, which
// loads and reduces a catalogue map without showing it. With the enhancements on, hand-drawn
// reduced tiles beside the tile set replace computed ones.
#include <cstdio>

#include "COMMON/MEM.h"
#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

void ClearLoadedMap(LoadedMap* map) {
    map->uwWidth = 0;
    map->uwHeight = 0;
    for (uint8_t*& level : map->pubTiles) level = nullptr;
    map->pubMap = nullptr;
}

// Reads the map file's chunks into `cells`. Returns 0 when the file ends before the last
// chunk line the geometry describes; bytes after the described chunks are never read.
int ReadChunks(FILE* file, uint8_t* cells, uint16_t across, uint16_t down, uint16_t chunkWidth,
               uint16_t chunkHeight) {
    const uint32_t width = static_cast<uint32_t>(across) * chunkWidth;
    for (uint32_t cy = 0; cy < down; ++cy) {
        for (uint32_t cx = 0; cx < across; ++cx) {
            for (uint32_t k = 0; k < chunkHeight; ++k) {
                uint8_t* line = cells + (cy * chunkHeight + k) * width + cx * chunkWidth;
                if (std::fread(line, 1, chunkWidth, file) != chunkWidth) return 0;
            }
        }
    }
    return 1;
}

// What the loading holds at a given moment: the file being read and the blocks obtained.
struct Held {
    FILE* file = nullptr;
    uint8_t* cells = nullptr;
    uint8_t* tiles = nullptr;
};

// The loading steps in order: the map's cells, then the tile set's header and tiles. At the
// first failure prints its message and returns 0; whatever is held then stays in `held`,
// which the caller gives back.
int ReadMapAndTileSet(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
                      uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight, uint8_t* header,
                      Held& held) {
    held.file = PC_FOpen(pMapPath, "rb");
    if (held.file == nullptr) {
        PC_Printf("\nERROR: Could not open file %s\n", pMapPath);
        return 0;
    }

    const uint32_t cellBytes = static_cast<uint32_t>(uwChunksAcross) * uwChunksDown * uwChunkWidth * uwChunkHeight;
    held.cells = static_cast<uint8_t*>(ViewerAlloc(cellBytes));
    if (held.cells == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n", static_cast<int>(cellBytes));
        return 0;
    }

    // A file shorter than its geometry would leave cells that were never written: refuse it.
    if (!ReadChunks(held.file, held.cells, uwChunksAcross, uwChunksDown, uwChunkWidth, uwChunkHeight)) {
        PC_Printf("\nERROR: File %s is too short\n", pMapPath);
        return 0;
    }
    std::fclose(held.file);

    held.file = PC_FOpen(pTileSetPath, "rb");
    if (held.file == nullptr) {
        PC_Printf("\nERROR: Could not open file %s\n", pTileSetPath);
        return 0;
    }

    if (std::fread(header, 1, MAP_TILESET_HEADER_SIZE, held.file) != MAP_TILESET_HEADER_SIZE) {
        PC_Printf("\nERROR: File %s is too short\n", pTileSetPath);
        return 0;
    }

    // Room for every tile number a cell can hold (see MapTileSlots); the message gives the
    // number of bytes actually asked for, which is N x 256 for sets of 256 tiles or more.
    const uint16_t tileCount = MapTileCount(header);
    const uint32_t slots = MapTileSlots(tileCount);
    held.tiles = static_cast<uint8_t*>(ViewerAlloc(slots * 256));
    if (held.tiles == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n", static_cast<int>(slots * 256));
        return 0;
    }

    const uint32_t tileBytes = static_cast<uint32_t>(tileCount) * 256;
    if (std::fread(held.tiles, 1, tileBytes, held.file) != tileBytes) {
        PC_Printf("\nERROR: File %s is too short\n", pTileSetPath);
        return 0;
    }
    std::fclose(held.file);
    held.file = nullptr;
    MEM_MemSetB(held.tiles + tileBytes, 0, slots * 256 - tileBytes);
    return 1;
}

}  // namespace

int MapLoad(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
            uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight, LoadedMap* map,
            uint8_t* header) {
    ClearLoadedMap(map);

    Held held;
    if (!ReadMapAndTileSet(pMapPath, pTileSetPath, uwChunksAcross, uwChunksDown, uwChunkWidth, uwChunkHeight,
                           header, held)) {
        // The one way out of a failed load: the open file closed, the blocks given back.
        if (held.file != nullptr) std::fclose(held.file);
        ViewerFree(held.cells);
        ViewerFree(held.tiles);
        return 0;
    }

    map->uwWidth = static_cast<uint16_t>(uwChunksAcross * uwChunkWidth);
    map->uwHeight = static_cast<uint16_t>(uwChunksDown * uwChunkHeight);
    map->pubMap = held.cells;
    map->pubTiles[4] = held.tiles;

    if (!MapBuildReducedTiles(map, header)) return 0;
    if (g_Enhanced.enabled) MapLoadHandTiles(pTileSetPath, map, header);
    return 1;
}

int LoadMapAndTiles(const MapEntry* entry, LoadedMap* map, uint8_t* header) {
    return MapLoad(entry->pMapPath, entry->pTileSetPath, entry->uwChunksAcross, entry->uwChunksDown,
                   entry->uwChunkWidth, entry->uwChunkHeight, map, header);
}

void FreeLoadedMap(LoadedMap* map) {
    ViewerFree(map->pubMap);
    map->pubMap = nullptr;
    for (uint8_t*& level : map->pubTiles) {
        ViewerFree(level);
        level = nullptr;
    }
}

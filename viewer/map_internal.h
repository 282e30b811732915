// Pieces of the map view shared between its source files, the exporter's loading entry and
// the map view's tests and benchmarks.
#pragma once

#include <cstdint>

#include "viewer/types.h"

// The tile set file's header: 261 bytes of no meaning here, the 768-byte palette, the tile
// count, 4 more bytes of no meaning.
constexpr uint32_t MAP_TILESET_HEADER_SIZE = 1035;
constexpr uint32_t MAP_PALETTE_OFFSET = 261;
constexpr uint32_t MAP_TILE_COUNT_OFFSET = 1029;

// A cell is one byte, so any of 256 tile numbers can appear in a map whatever the tile set
// holds. Every tile level therefore has room for at least 256 tiles; the tiles a set lacks
// are all index 0, so a cell naming one draws a square of colour 0 and never reads past the
// level's end.
inline uint32_t MapTileSlots(uint16_t tileCount) { return tileCount < 256 ? 256u : tileCount; }

inline uint16_t MapTileCount(const uint8_t* header) {
    return static_cast<uint16_t>(header[MAP_TILE_COUNT_OFFSET] | (header[MAP_TILE_COUNT_OFFSET + 1] << 8));
}

// Loading and reduction together: the cells, the tile set header and the 16x16 tiles, then
// the four reduced levels. On success returns 1 with every array of `map` filled. On failure
// prints the message of the failed step, releases everything it obtained and returns 0.
int MapLoad(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
            uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight, LoadedMap* map,
            uint8_t* header);

// Builds pubTiles[0..3] of `map` from pubTiles[4] (holding MapTileSlots(N) tiles, the first N
// read from the set) and the palette of `header`. `map`'s cells and pubTiles[4] must be held.
// On failure prints the message and frees the cells, the levels built so far, pubTiles[4] and
// the colour sums held, then returns 0 (every pointer of `map` is then nullptr).
int MapBuildReducedTiles(LoadedMap* map, const uint8_t* header);

// What the viewing loop does after a key byte has been applied to the view.
enum MapKeyOutcome {
    MAP_KEY_DONE,    // the key acted (or was not in the table); redraw as usual
    MAP_KEY_FLASH,   // the move was impossible; the view is unchanged, flash the border
    MAP_KEY_ESCAPE,  // leave the map view
};

// The key table: applies one key byte to the current view of a map of `width` x `height`
// cells. The flash test is made on the view before the key acts.
MapKeyOutcome MapApplyKey(ViewState* view, uint16_t width, uint16_t height, uint8_t key);

// The view a map opens with: (0, 0) at zoom 4, as much of the map as fits.
ViewState MapInitialView(uint16_t width, uint16_t height);

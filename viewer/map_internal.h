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
// the four reduced levels (with the enhancements on, hand-drawn ones over them: see
// MapLoadHandTiles). On success returns 1 with every array of `map` filled. On failure prints
// the message of the failed step, releases everything it obtained and returns 0.
int MapLoad(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
            uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight, LoadedMap* map,
            uint8_t* header);

// Builds pubTiles[0..3] of `map` from pubTiles[4] (holding MapTileSlots(N) tiles, the first N
// read from the set) and the palette of `header`. `map`'s cells and pubTiles[4] must be held.
// On failure prints the message and frees the cells, the levels built so far, pubTiles[4] and
// the colour sums held, then returns 0 (every pointer of `map` is then nullptr).
int MapBuildReducedTiles(LoadedMap* map, const uint8_t* header);

// Hand-drawn reduced tiles (an enhancement, used only when g_Enhanced is on): the file beside
// the tile set with the extension .QVH (numbers little-endian):
//   0   4 bytes  "QVHT"
//   4   2 bytes  format version, 1
//   6   2 bytes  tile count N of the tile set it was made for
//   8   4 bytes  MapTileSetChecksum of that tile set
//   12  4 bytes  0, or in a file whose every record the tools' automatic rule gave, the mark
//                of that: MapChecksum of the records (the viewer does not read it)
//   16  records to the end of the file, in increasing order of level, then tile: the level
//       (1 byte, 0 to 3), the tile number (2 bytes, below N), then the tile's image at that
//       level, (1 << level) rows of (1 << level) palette indices (any of the 256 entries).
constexpr uint32_t MAP_HAND_HEADER_SIZE = 16;
constexpr uint32_t MAP_HAND_MARK_OFFSET = 12;
constexpr uint32_t MAP_HAND_RECORD_HEAD = 3;
constexpr uint16_t MAP_HAND_VERSION = 1;
constexpr char MAP_HAND_MAGIC[5] = "QVHT";

// CRC-32 (the polynomial of zlib and PNG) of the palette in `header` followed by the N x 256
// bytes of the set's 16x16 tiles: ties a hand-drawn tile file to the set it was drawn for.
uint32_t MapTileSetChecksum(const uint8_t* header, const uint8_t* tiles);
// The same CRC-32 of `size` bytes.
uint32_t MapChecksum(const uint8_t* bytes, uint32_t size);
// The largest hand-drawn tile file a set of `tileCount` tiles can have.
uint32_t MapHandTilesMaxSize(uint16_t tileCount);
// Checks a hand-drawn tile file's bytes against the tile set (`header` and its 16x16 `tiles`):
// nullptr when it is sound, otherwise why not, in words for a message.
const char* MapCheckHandTiles(const uint8_t* file, uint32_t size, const uint8_t* header, const uint8_t* tiles);
// Copies the tiles of a file that MapCheckHandTiles passed into pubTiles[0..3] of `map`.
void MapPutHandTiles(const uint8_t* file, uint32_t size, LoadedMap* map);
// The hand-drawn tile file's DOS path for a tile set's: the extension replaced by .QVH. 0 when
// it does not fit in `capacity` bytes.
int MapHandTilesPath(const char* pTileSetPath, char* out, uint32_t capacity);
// Reads the hand-drawn tile file of the tile set (if there is one) and puts its tiles over the
// computed ones of `map`. A file that cannot be read or does not fit the set is ignored, with
// a warning on standard output; nothing else changes then.
void MapLoadHandTiles(const char* pTileSetPath, LoadedMap* map, const uint8_t* header);

// The screen the map view draws on: `uwWidth` x `uwHeight` pixels of one byte, `uwWidth`
// bytes a row, both in the frame buffer and in the displayed image at `pubDisplayed`. The
// DOS program's screen is mode 13h: 320 x 200 at 0xA0000. In the enhanced mode it can be a
// VBE mode of the card instead, shown through its linear frame buffer.
struct MapScreen {
    uint16_t uwMode;          // MAP_SCREEN_VGA, or the VBE mode number
    uint16_t uwWidth;
    uint16_t uwHeight;
    uint8_t* pubDisplayed;
};
constexpr uint16_t MAP_SCREEN_VGA = 0x13;
constexpr uint16_t MAP_SCREEN_640 = 0x101;   // 640 x 480, 256 colours
constexpr uint16_t MAP_SCREEN_800 = 0x103;   // 800 x 600, 256 colours

MapScreen MapStandardScreen();

// DrawMap and DrawMapView on another screen: the same drawing with the screen's width as the
// row length and its size for the centring and the clearing.
void DrawMapOn(const MapScreen* screen, const ViewState* view, const ViewState* previous, const LoadedMap* map,
               uint8_t* frameBuffer);
void DrawMapViewOn(const MapScreen* screen, const LoadedMap* map, const ViewState* rect, uint8_t* destination);

// What the viewing loop does after a key byte has been applied to the view.
enum MapKeyOutcome {
    MAP_KEY_DONE,    // the key acted (or was not in the table); redraw as usual
    MAP_KEY_FLASH,   // the move was impossible; the view is unchanged, flash the border
    MAP_KEY_ESCAPE,  // leave the map view
};

// The key table: applies one key byte to the current view of a map of `width` x `height`
// cells. The flash test is made on the view before the key acts.
MapKeyOutcome MapApplyKey(ViewState* view, uint16_t width, uint16_t height, uint8_t key);
// The same on `screen`: a zoom key fits the view to that screen's size.
MapKeyOutcome MapApplyKeyOn(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height, uint8_t key);

// The view a map opens with: (0, 0) at zoom 4, as much of the map as fits.
ViewState MapInitialView(uint16_t width, uint16_t height);
ViewState MapInitialViewOn(const MapScreen* screen, uint16_t width, uint16_t height);

// The view's columns and rows for its zoom level on `screen` (as many as fit, or the whole
// map), its first column and row pulled back as far as needed to keep it inside the map: a
// view carried over to a screen of another size.
void MapFitViewOn(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height);

// ---------------------------------------------------------------------------------------
// The VBE screens of the enhanced mode (screen.cpp).

// The key that changes the screen in the enhanced mode: 320 x 200, 640 x 480, 800 x 600 and
// round again, leaving out what the card lacks. The map view's own table has no use for it.
constexpr uint8_t MAP_KEY_SCREEN = 'v';
constexpr uint8_t MAP_KEY_SCREEN_UPPER = 'V';

// Whether the card offers VBE mode `mode` as the map view needs it (VBE 2.0, the mode in the
// list, 8-bit packed pixels through a linear frame buffer that the DPMI host maps, rows of
// exactly the width); on success fills `screen` without changing the display.
int MapProbeScreen(uint16_t mode, MapScreen* screen);
// Sets the display to `screen`'s mode, cleared (mode 13h through the BIOS's mode set, a VBE
// mode with its linear frame buffer); 0 when the BIOS refused.
int MapSetScreenMode(const MapScreen* screen);
// The screen after `mode` in the screen key's round that the card offers (probed as by
// MapProbeScreen); 0 when there is none but `mode` itself.
int MapNextScreen(uint16_t mode, MapScreen* screen);

// Exploring a map (enhanced mode only): a tile selector with its coordinates, plain and in the
// games' sextant letters written in runes, a legend of the tile, place or sign under it, a
// prompt that jumps to a place by name, a square drawn with the selector that the view
// zooms to, and the names of the map's places written beside them. Everything is drawn over a copy of the map's picture, so the picture under the
// overlay is the map view's own and comes back unchanged when the overlay goes. It works on
// the map view's screen, whichever it is (mode 13h's, or a VBE screen of the enhanced mode).
//
// The map view calls it; it uses the map view's key table and the renderer, never the view's
// loop. Its files: explore.cpp (start, end, keys), explore_legend.cpp (the selector and its
// legend), explore_prompt.cpp (the jump prompt), explore_names.cpp (the names the prompt and
// --goto find), explore_square.cpp (the square zoom and centred views), explore_labels.cpp
// (the places' names on the map, laid out by viewer/labels.h), explore_draw.cpp (the
// overlay's drawing); explore_internal.h holds what they share.
#pragma once

#include <cstdint>

#include "viewer/keys.h"
#include "viewer/map_internal.h"
#include "viewer/places.h"
#include "viewer/tilenames.h"
#include "viewer/types.h"

// The keys of the enhancements (the map view's own table never uses them).
constexpr uint8_t EXPLORE_KEY_SELECTOR = 's';  // selector and legend on / off
constexpr uint8_t EXPLORE_KEY_JUMP = 'j';      // the prompt: jump to a place by name
constexpr uint8_t EXPLORE_KEY_SQUARE = 'z';    // mark a corner of the square; again: zoom to it
constexpr uint8_t EXPLORE_KEY_NAMES = 'n';     // the places' names written on the map on / off
constexpr uint8_t EXPLORE_KEY_ENTER = kKeyEnter;  // confirms the square or the prompt's choice

constexpr int EXPLORE_TYPED_MAX = 20;
constexpr int EXPLORE_TEXT_ROWS = 6;    // rows the lines of an inscription may take
// Coordinates, sextant, tile, the place (or the rows of a sign), square, message, hint.
constexpr int EXPLORE_LEGEND_ROWS = 6 + EXPLORE_TEXT_ROWS;
constexpr int EXPLORE_CLOSEST_MAX = 3;  // names a --goto that names no place is shown

struct Explore {
    bool active;              // the overlay can be drawn (enhanced mode, memory obtained)
    GameId game;
    bool sextant;             // a 256 x 256 world: coordinates also in the sextant letters
    uint16_t uwWidth, uwHeight;
    PlaceTable places;
    uint8_t* lookNames;       // the fifth game's tile descriptions (LOOK2.DAT); nullptr: the table's
    const MapScreen* screen;  // the map view's screen; nullptr: mode 13h's 320 x 200
    uint8_t* composed;        // the map's picture with the overlay over it (a screen of bytes)
    uint32_t ulComposedBytes; // what `composed` holds
    const uint8_t* font;      // the BIOS's 8x8 font, characters 0-127; nullptr if unavailable
    uint8_t ubBright, ubDark; // the tile set's brightest colour and its darkest but entry 0

    bool names;               // the places' names are written on the map (explore_labels.cpp)
    bool selector;
    uint16_t uwSelCol, uwSelRow;
    bool square;              // a first corner is marked at (uwSquareCol, uwSquareRow)
    uint16_t uwSquareCol, uwSquareRow;
    bool prompt;
    char typed[EXPLORE_TYPED_MAX + 1];
    uint16_t uwChoice;        // index into matches
    uint16_t uwMatchCount;
    uint16_t matches[PLACE_COUNT_MAX];
    char message[64];         // shown once in the legend (cleared by the next key)
    char hint[64];            // a second line of the message; empty when none

    bool shown;               // the picture on screen carries the overlay
    bool extended;            // the last key byte was 0: the next one is a scan code
};

// ---------------------------------------------------------------------------------------
// Pieces that tests check on their own.

// The sextant letters of a coordinate 0-255: the 16-cell band (A-P), then the cell in it.
void SextantLetters(uint16_t value, char* letters);

// The places (signs aside) whose names are closest to `name`, case aside, by the number of
// letters to change, insert, delete or swap; at most `max`, the closest first (ties in the
// file's order). Returns how many were written to `out` (indices into the table).
int ClosestPlaces(const PlaceTable* places, const char* name, uint16_t* out, int max);

// Names that match what was typed, in the prompt's order: first those that start with it,
// then those with another word that starts with it (case does not matter; a letter after an
// apostrophe starts no word), places before signs in both. Empty text matches every place
// and sign. Returns the count written to `out`.
uint16_t MatchPlaces(const PlaceTable* places, const char* typed, uint16_t* out);

// The largest zoom level whose view holds a square of `cols` x `rows` cells (0 when even the
// smallest tiles do not hold it), on mode 13h's screen or on `screen`.
uint8_t SquareZoom(uint16_t cols, uint16_t rows);
uint8_t SquareZoomOn(const MapScreen* screen, uint16_t cols, uint16_t rows);

// A view at zoom `zoom` of a `width` x `height` map whose middle is on the cells
// [col, col + cols) x [row, row + rows), pulled back inside the map; on mode 13h's screen or
// on `screen`.
ViewState CentredView(uint16_t width, uint16_t height, uint8_t zoom, uint16_t col, uint16_t row, uint16_t cols,
                      uint16_t rows);
ViewState CentredViewOn(const MapScreen* screen, uint16_t width, uint16_t height, uint8_t zoom, uint16_t col,
                        uint16_t row, uint16_t cols, uint16_t rows);

// The place or sign the start of the map view goes to (--goto): an exact name first (a
// place's before a sign's), then the first match of MatchPlaces. -1 when none.
int FindPlace(const PlaceTable* places, const char* name);

// The legend as text, one line a row as it is drawn (a rune is written as its letter in
// lower case). Returns the number of lines (at most EXPLORE_LEGEND_ROWS), each of at most
// 40 characters.
int ExploreLegendLines(const Explore* ex, const LoadedMap* map, char lines[][41]);

// ---------------------------------------------------------------------------------------
// The map view's side.

// Prepares the overlay for the map at `mapPath` (its places, the composed picture, the font
// and the colours) on `screen` (the map view's, which may change later; nullptr: mode 13h's).
// Without enhanced mode it leaves `ex` inactive and holds nothing.
void ExploreBegin(Explore* ex, const char* mapPath, const LoadedMap* map, const uint8_t* header,
                  const MapScreen* screen = nullptr);
// Before the map view's screen changes: makes the composed picture hold `bytes` (the next
// screen's). 0, with nothing changed, when the memory cannot be had.
int ExploreFitScreen(Explore* ex, uint32_t bytes);
// After the view changed without a key (another screen): the selector stays in view.
void ExploreFollowSelector(const Explore* ex, ViewState* view);
// Applies the start the host asked for (--zoom, --goto) to the first view of a map opened at
// once; a --goto name that is no place sets g_Enhanced.gotoMissed and says so in the legend.
void ExploreStart(Explore* ex, ViewState* view);
void ExploreEnd(Explore* ex);

// Applies one key byte in enhanced mode: the prompt and the square take their keys first,
// the selector takes the moving keys while it is on, and every other key goes to the map
// view's own table.
MapKeyOutcome ExploreKey(Explore* ex, ViewState* view, uint8_t key);

// True when the legend is on screen and covers pixel row `y` of the view's screen.
bool ExploreLegendHolds(const Explore* ex, const ViewState* view, const LoadedMap* map, int y);

// True when this pass must draw through the overlay: it is visible, or it was.
bool ExploreComposes(const Explore* ex);

// Draws the whole view into the frame buffer (cleared first, so the frame buffer keeps the
// plain picture of the view), lays the overlay over a copy and presents that copy.
void ExploreDraw(Explore* ex, const ViewState* view, const LoadedMap* map, uint8_t* frameBuffer);

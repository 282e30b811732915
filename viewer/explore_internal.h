// The explorer's pieces that its files share (explore_*.cpp); the map view uses explore.h.
#pragma once

#include <cstdint>

#include "viewer/explore.h"
#include "viewer/map_internal.h"
#include "viewer/places.h"
#include "viewer/types.h"

namespace explore {

constexpr int kTextCols = 40;     // 8-pixel characters in a text row
constexpr int kPromptRows = 5;    // places listed at once in the prompt
constexpr uint8_t kRune = 0x80;   // in a text row: the rune of letter (c & 0x7F)

inline uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }
inline uint16_t Max(uint16_t a, uint16_t b) { return a > b ? a : b; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The screen the overlay is drawn on.
inline MapScreen ScreenOf(const Explore* ex) { return ex->screen != nullptr ? *ex->screen : MapStandardScreen(); }

// The view's top-left pixel on a picture `width` x `height` pixels: the view is centred on
// it, as the renderer draws it.
inline int ViewLeft(const ViewState* view, int width) { return (width - (view->uwCols << view->ubZoom)) >> 1; }
inline int ViewTop(const ViewState* view, int height) { return (height - (view->uwRows << view->ubZoom)) >> 1; }

// Views (explore_square.cpp).

// The square between its first corner and the selector: its top-left cell and its size.
struct SquareCells {
    uint16_t col, row, cols, rows;
};
SquareCells SquareOf(const Explore* ex);

// The columns and rows of the view at its zoom level on `screen`: as many as fit, or the whole map.
void FitView(const MapScreen& screen, ViewState* view, uint16_t width, uint16_t height);

// The first cell of a span of `shown` cells, `wanted` pulled back inside [0, size - shown].
uint16_t InsideMap(int32_t wanted, uint16_t size, uint16_t shown);

// The first position of a span of `shown` cells whose middle is on [first, first + count),
// inside [0, size - shown].
uint16_t CentredStart(uint16_t size, uint16_t shown, uint16_t first, uint16_t count);

// The view zoomed to the largest level that holds the square, centred on it; the square ends.
void ZoomToSquare(Explore* ex, ViewState* view);

// After a zoom (the view's zoom and size already changed from `before`): the player keeps
// his place. The selector's cell stays where it was on the screen, its middle over the
// same pixels; without the selector the middle of the view stays in the middle. Both as far
// as the map allows.
void KeepPlaceAcrossZoom(const Explore* ex, const ViewState& before, ViewState* view);

// The composed picture and its text rows (explore_draw.cpp, explore_legend.cpp).

// The composed picture: a screen of bytes, `width` a row.
struct Canvas {
    uint8_t* pixels;
    int width, height;
};

// A text row being built: at most 40 cells, zero-terminated.
struct Row {
    uint8_t cells[kTextCols + 1];
    int length;
};

// Row building: emptied, one cell added, a string added, a place's name and kind added.
void Clear(Row& row);
void Put(Row& row, uint8_t c);
void Puts(Row& row, const char* text);
void PutPlace(Row& row, const Place* place);

// One row of text cells at text column 0, pixel row `y`: characters from the BIOS font, runes
// for cells marked with kRune, every cell on `bg`.
void DrawTextRow(const Explore* ex, const Canvas& picture, int y, const uint8_t* text, uint8_t fg, uint8_t bg);

// The selector and its legend (explore_legend.cpp).

// The legend's rows: the plain coordinates and the tile's name; the sextant letters on a
// world; the place or sign; what the square or a message says.
int LegendRows(const Explore* ex, const LoadedMap* map, Row* rows);

// Moves the selector by (dx, dy) along each direction still free; false when neither is.
bool MoveSelector(Explore* ex, ViewState* view, int dx, int dy);

// The selector to the middle cell of the view.
void SelectorToViewCentre(Explore* ex, const ViewState* view);

// The moving keys of the selector: (dx, dy) per key byte; false for any other byte.
bool SelectorStep(uint8_t key, int* dx, int* dy);

// The jump prompt (explore_prompt.cpp).

// The view centred on the place at its zoom, the selector on it, the square ended.
void GoToPlace(Explore* ex, ViewState* view, const Place* place);

// The prompt's list made again for what is typed, the first one chosen.
void Refilter(Explore* ex);

// A key byte while the prompt is open (`extended`: a scan code).
MapKeyOutcome PromptKey(Explore* ex, ViewState* view, uint8_t key, bool extended);

// The prompt's rows at the top of the composed picture.
void DrawPrompt(const Explore* ex, const Canvas& picture);

// The places' names on the map (explore_labels.cpp).

// The names key: the names shown or hidden; a map without places says so instead.
MapKeyOutcome ToggleNames(Explore* ex);

// The names of the places in the view, written over the picture beside them, off the rows
// [bandTop[i], bandTop[i] + bandHeight[i]) that the legend and the prompt take.
void DrawNames(const Explore* ex, const ViewState* view, const Canvas& picture, const int32_t* bandTop,
               const int32_t* bandHeight);

// The rows the prompt takes at the top of the composed picture.
constexpr int kPromptHeight = 8 * (kPromptRows + 2);

// The overlay's drawing (explore_draw.cpp).

// The BIOS's 8x8 font (characters 0-127), found as a DOS program finds it: interrupt 10h
// AX = 1130h, BH = 03h, through the DPMI host's real-mode call, which returns ES:BP.
const uint8_t* BiosFont8x8();

// The overlay's colours: the tile set's brightest entry and its darkest but entry 0.
void PickColours(Explore* ex, const uint8_t* palette);

// The first pixel row of the legend's `count` rows on a picture `height` pixels high.
int LegendTop(const Explore* ex, const ViewState* view, int height, int count);

// Anything of the overlay is to be shown.
bool OverlayVisible(const Explore* ex);

// The square's and the selector's outlines, the legend and the prompt over the picture.
void DrawOverlay(const Explore* ex, const ViewState* view, const LoadedMap* map, const Canvas& picture);

}  // namespace explore

// The explorer's views: the square zoom, views centred on cells, and the player's place kept
// across a zoom, all pulled back inside the map.
#include "viewer/explore.h"

#include "viewer/explore_internal.h"

namespace explore {

// Shifting by the zoom divides by the cell's side in pixels: 320 pixels at zoom 4 hold 20 columns
// of 16. The map's own size caps the result, which InsideMap relies on. Only the counts are set,
// so callers must place the first column and row afterwards.
void FitView(const MapScreen& screen, ViewState* view, uint16_t width, uint16_t height) {
    view->uwRows = Min(height, static_cast<uint16_t>(screen.uwHeight >> view->ubZoom));
    view->uwCols = Min(width, static_cast<uint16_t>(screen.uwWidth >> view->ubZoom));
}

// With 256 cells and 20 shown the last start is 236, so 250 becomes 236 and -3 becomes 0. shown
// must not exceed size, or the last start is negative and wraps in the cast.
uint16_t InsideMap(int32_t wanted, uint16_t size, uint16_t shown) {
    const int32_t last = static_cast<int32_t>(size) - shown;
    return static_cast<uint16_t>(wanted < 0 ? 0 : (wanted > last ? last : wanted));
}

uint16_t CentredStart(uint16_t size, uint16_t shown, uint16_t first, uint16_t count) {
    // A block wider than the view has its middle shown: 30 cells from 100 with 20 shown start at
    // 105. A smaller one gets the spare cells around it: 1 cell at 100 with 20 shown starts at 100
    // - 19 / 2 = 91.
    int32_t start = static_cast<int32_t>(first) + (static_cast<int32_t>(count) - shown) / 2;
    if (shown > count) start = static_cast<int32_t>(first) - (static_cast<int32_t>(shown) - count) / 2;
    return InsideMap(start, size, shown);
}

// The fixed corner and the selector may lie either way round. Both ends count, so columns 3 and 7
// make 5 columns from 3, and equal corners make one cell.
SquareCells SquareOf(const Explore* ex) {
    const uint16_t c0 = Min(ex->uwSquareCol, ex->uwSelCol), c1 = Max(ex->uwSquareCol, ex->uwSelCol);
    const uint16_t r0 = Min(ex->uwSquareRow, ex->uwSelRow), r1 = Max(ex->uwSquareRow, ex->uwSelRow);
    return SquareCells{c0, r0, static_cast<uint16_t>(c1 - c0 + 1), static_cast<uint16_t>(r1 - r0 + 1)};
}

void ZoomToSquare(Explore* ex, ViewState* view) {
    const SquareCells sq = SquareOf(ex);
    const MapScreen screen = ScreenOf(ex);
    *view = CentredViewOn(&screen, ex->uwWidth, ex->uwHeight, SquareZoomOn(&screen, sq.cols, sq.rows), sq.col, sq.row,
                          sq.cols, sq.rows);
    ex->square = false;
    // A square too large for the screen even at zoom 0 is centred with edges out of sight; this
    // then brings the selector's corner back into view.
    ExploreFollowSelector(ex, view);
}

// The view must already carry the new zoom and its fitted counts; only its first column and row
// are set here.
void KeepPlaceAcrossZoom(const Explore* ex, const ViewState& before, ViewState* view) {
    if (ex->selector) {
        const int32_t oldSide = 1 << before.ubZoom, newSide = 1 << view->ubZoom;
        // The middle of the selector's cell, in pixels from the view's left edge. Going from zoom
        // 3 to 4 with first column 10 and selector 15, x is 5 * 8 + 4 = 44, and 44 / 16 = 2 cells
        // go before it, so the view starts at 13 and pixel 44 is still in the selector's cell.
        const int32_t x = (ex->uwSelCol - before.uwFirstCol) * oldSide + oldSide / 2;
        const int32_t y = (ex->uwSelRow - before.uwFirstRow) * oldSide + oldSide / 2;
        view->uwFirstCol = InsideMap(ex->uwSelCol - x / newSide, ex->uwWidth, view->uwCols);
        view->uwFirstRow = InsideMap(ex->uwSelRow - y / newSide, ex->uwHeight, view->uwRows);
        return;
    }
    // Twice the middle, in cells, stays the same.
    view->uwFirstCol =
        InsideMap((2 * before.uwFirstCol + before.uwCols - view->uwCols) / 2, ex->uwWidth, view->uwCols);
    // First row 30 with 10 shown, now 20 shown: (60 + 10 - 20) / 2 = 25, and the middle is 35 both
    // times.
    view->uwFirstRow =
        InsideMap((2 * before.uwFirstRow + before.uwRows - view->uwRows) / 2, ex->uwHeight, view->uwRows);
}

}  // namespace explore

using namespace explore;

uint8_t SquareZoom(uint16_t cols, uint16_t rows) {
    const MapScreen screen = MapStandardScreen();
    return SquareZoomOn(&screen, cols, rows);
}

// Tries the largest cells first. On a 320 x 200 screen 25 x 10 cells fail at zoom 4, which holds
// 20 columns, and fit at zoom 3, which holds 40 x 25. Zoom 0 is returned even when the square does
// not fit.
uint8_t SquareZoomOn(const MapScreen* screen, uint16_t cols, uint16_t rows) {
    for (int z = 4; z > 0; --z) {
        if (cols <= (screen->uwWidth >> z) && rows <= (screen->uwHeight >> z)) return static_cast<uint8_t>(z);
    }
    return 0;
}

ViewState CentredView(uint16_t width, uint16_t height, uint8_t zoom, uint16_t col, uint16_t row, uint16_t cols,
                      uint16_t rows) {
    const MapScreen screen = MapStandardScreen();
    return CentredViewOn(&screen, width, height, zoom, col, row, cols, rows);
}

ViewState CentredViewOn(const MapScreen* screen, uint16_t width, uint16_t height, uint8_t zoom, uint16_t col,
                        uint16_t row, uint16_t cols, uint16_t rows) {
    ViewState view;
    view.ubZoom = zoom;
    // Must come before the centring, which reads the counts it sets.
    FitView(*screen, &view, width, height);
    view.uwFirstCol = CentredStart(width, view.uwCols, col, cols);
    view.uwFirstRow = CentredStart(height, view.uwRows, row, rows);
    return view;
}

// The pointer in the enhanced map view: drag, click, wheel and double-click, read from the
// mouse driver; the view changes as a key would change it, so that the map view's drawing
// (with its incremental scrolling) and the explorer's overlay show it as they show a key.
#include "COMMON/DPMI.h"
#include "COMMON/INT386.h"
#include "pc/pc.h"
#include "viewer/enhanced.h"
#include "viewer/explore_internal.h"
#include "viewer/pointer.h"

using namespace explore;

namespace {

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }
int Abs(int a) { return a < 0 ? -a : a; }

// The drag is measured afresh from where the pointer is now (at the press, after a zoom, or
// when the map's edge held the view back).
void Anchor(MapPointer* p, const MapScreen* screen, const ViewState* view, int x, int y) {
    const int s = 1 << view->ubZoom;
    p->anchorX = x;
    p->anchorY = y;
    p->uwAnchorCol = view->uwFirstCol;
    p->uwAnchorRow = view->uwFirstRow;
    p->offsetX = FloorMod(x - ViewLeft(view, screen->uwWidth), s);
    p->offsetY = FloorMod(y - ViewTop(view, screen->uwHeight), s);
}

// The selector stays in view when the pointer moves the view: it goes to the nearest cell
// shown.
void SelectorIntoView(Explore* ex, const ViewState* view) {
    if (!ex->active || !ex->selector) return;
    const uint16_t lastCol = static_cast<uint16_t>(view->uwFirstCol + view->uwCols - 1);
    const uint16_t lastRow = static_cast<uint16_t>(view->uwFirstRow + view->uwRows - 1);
    ex->uwSelCol = Max(view->uwFirstCol, Min(ex->uwSelCol, lastCol));
    ex->uwSelRow = Max(view->uwFirstRow, Min(ex->uwSelRow, lastRow));
}

bool SameView(const ViewState& a, const ViewState& b) {
    return a.uwFirstCol == b.uwFirstCol && a.uwFirstRow == b.uwFirstRow && a.uwCols == b.uwCols &&
           a.uwRows == b.uwRows && a.ubZoom == b.ubZoom;
}

// The held button moved to (x, y): past the click's slop it is a drag, and the view follows.
bool DragTo(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view, int x,
            int y) {
    if (!p->dragging) {
        if (Abs(x - p->pressX) <= POINTER_CLICK_SLOP && Abs(y - p->pressY) <= POINTER_CLICK_SLOP) return false;
        p->dragging = true;
    }
    ViewState start = *view;
    start.uwFirstCol = p->uwAnchorCol;
    start.uwFirstRow = p->uwAnchorRow;
    ViewState next;
    const int held = MapDragView(&start, map->uwWidth, map->uwHeight, p->offsetX, p->offsetY, x - p->anchorX,
                                 y - p->anchorY, &next);
    const bool changed = !SameView(next, *view);
    *view = next;
    if (held) Anchor(p, screen, view, x, y);
    if (changed) SelectorIntoView(ex, view);
    return changed;
}

// Zooms one level in (`in`) or out around the cell under (x, y).
bool ZoomStep(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view, int x,
              int y, bool in) {
    if (in ? view->ubZoom == 4 : view->ubZoom == 0) return false;
    MapZoomAround(screen, view, map->uwWidth, map->uwHeight, x, y,
                  static_cast<uint8_t>(in ? view->ubZoom + 1 : view->ubZoom - 1));
    SelectorIntoView(ex, view);
    if (p->down) Anchor(p, screen, view, x, y);
    return true;
}

// A click (a press and a release within the slop) at (x, y): the selector goes to the cell
// there, unless the pixel is the legend's or shows no cell.
bool Click(Explore* ex, const MapScreen* screen, const LoadedMap* map, const ViewState* view, int x, int y) {
    if (!ex->active) return false;
    uint16_t col = 0, row = 0;
    if (!MapCellAt(screen, view, x, y, &col, &row)) return false;
    if (ExploreLegendHolds(ex, view, map, y)) return false;
    ex->message[0] = '\0';
    ex->hint[0] = '\0';
    ex->selector = true;
    ex->uwSelCol = col;
    ex->uwSelRow = row;
    return true;
}

void Press(MapPointer* p, const MapScreen* screen, const ViewState* view, int x, int y) {
    p->down = true;
    p->dragging = false;
    p->pressX = x;
    p->pressY = y;
    p->doubleClick = p->clicked && INT_GetTicks() - p->ulClickTicks <= POINTER_DOUBLE_TICKS &&
                     Abs(x - p->clickX) <= POINTER_CLICK_SLOP && Abs(y - p->clickY) <= POINTER_CLICK_SLOP;
    Anchor(p, screen, view, x, y);
}

bool Release(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view, int x,
             int y) {
    bool changed = DragTo(p, ex, screen, map, view, x, y);
    p->down = false;
    if (p->dragging) {
        p->clicked = false;
        return changed;
    }
    if (p->doubleClick) {
        p->clicked = false;
        return ZoomStep(p, ex, screen, map, view, p->pressX, p->pressY, true);
    }
    p->clicked = true;
    p->clickX = p->pressX;
    p->clickY = p->pressY;
    p->ulClickTicks = INT_GetTicks();
    return Click(ex, screen, map, view, p->pressX, p->pressY) || changed;
}

}  // namespace

int MapCellAt(const MapScreen* screen, const ViewState* view, int x, int y, uint16_t* col, uint16_t* row) {
    const int s = 1 << view->ubZoom;
    const int dx = x - ViewLeft(view, screen->uwWidth), dy = y - ViewTop(view, screen->uwHeight);
    if (dx < 0 || dy < 0 || dx >= view->uwCols * s || dy >= view->uwRows * s) return 0;
    *col = static_cast<uint16_t>(view->uwFirstCol + dx / s);
    *row = static_cast<uint16_t>(view->uwFirstRow + dy / s);
    return 1;
}

int MapDragView(const ViewState* start, uint16_t width, uint16_t height, int offsetX, int offsetY, int dx, int dy,
                ViewState* view) {
    const int s = 1 << start->ubZoom;
    *view = *start;
    const int32_t col = start->uwFirstCol - FloorDiv(offsetX + dx, s);
    const int32_t row = start->uwFirstRow - FloorDiv(offsetY + dy, s);
    view->uwFirstCol = InsideMap(col, width, view->uwCols);
    view->uwFirstRow = InsideMap(row, height, view->uwRows);
    return view->uwFirstCol != col || view->uwFirstRow != row ? 1 : 0;
}

void MapZoomAround(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height, int x, int y,
                   uint8_t zoom) {
    // The cell under the pointer, or the nearest one shown when the pointer is beside the map.
    const int s = 1 << view->ubZoom;
    const int cx = x - ViewLeft(view, screen->uwWidth), cy = y - ViewTop(view, screen->uwHeight);
    const int col = view->uwFirstCol + (cx < 0 ? 0 : cx >= view->uwCols * s ? view->uwCols - 1 : cx / s);
    const int row = view->uwFirstRow + (cy < 0 ? 0 : cy >= view->uwRows * s ? view->uwRows - 1 : cy / s);
    view->ubZoom = zoom;
    FitView(*screen, view, width, height);
    const int t = 1 << zoom;
    view->uwFirstCol = InsideMap(col - FloorDiv(x - ViewLeft(view, screen->uwWidth), t), width, view->uwCols);
    view->uwFirstRow = InsideMap(row - FloorDiv(y - ViewTop(view, screen->uwHeight), t), height, view->uwRows);
}

void MapPointerBegin(MapPointer* p, const MapScreen* screen) {
    *p = MapPointer{};
    if (!g_Enhanced.enabled) return;
    if (INT_InitMouse() != 0xFFFF) return;
    INT_MouseWheel();
    INT_SetMouseZone(0, 0, screen->uwWidth, screen->uwHeight);
    p->active = true;
}

int MapPointerPoll(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view) {
    if (!p->active) return 0;
    // The prompt takes the keys; the pointer leaves it alone, and what it did meanwhile is
    // read and dropped.
    INT_MouseButtonData pressed{}, released{};
    INT_MouseState now{};
    if (ex->active && ex->prompt) {
        INT_GetMousePressData(0, &pressed);
        INT_GetMouseReleaseData(0, &released);
        INT_GetMouseState(&now);
        p->down = false;
        return 0;
    }
    // As few driver calls as tell what happened. With the button up, the press data alone
    // do: no press and no wheel movement leave nothing to do (a release without a press
    // before it is one the view never saw, and waits harmlessly in the driver's count). With
    // it down, the release data: no release, no new press either.
    if (p->down) {
        INT_GetMouseReleaseData(0, &released);
        if (released.count != 0) INT_GetMousePressData(0, &pressed);
    } else {
        INT_GetMousePressData(0, &pressed);
        if (pressed.count == 0 && pressed.wheel == 0) return 0;
        INT_GetMouseReleaseData(0, &released);
    }
    INT_GetMouseState(&now);
    int presses = pressed.count, releases = released.count;
    const int pressX = pressed.x, pressY = pressed.y, releaseX = released.x, releaseY = released.y;

    bool changed = false;
    // A release of a press the view never saw (made before the driver's reset) is dropped.
    const int held = (now.buttons & 1) ? 1 : 0;
    if (!p->down && releases > 0 && presses - releases < held) --releases;
    // Presses and releases alternate: a held button's release comes first. Of many clicks
    // within one poll the last two are kept (they make a double-click).
    const int surplus = (presses < releases ? presses : releases) - 2;
    if (surplus > 0) {
        presses -= surplus;
        releases -= surplus;
    }
    while (presses > 0 || releases > 0) {
        if (p->down) {
            if (releases == 0) break;
            --releases;
            changed = Release(p, ex, screen, map, view, releaseX, releaseY) || changed;
        } else {
            if (presses == 0) break;
            --presses;
            Press(p, screen, view, pressX, pressY);
        }
    }
    if (p->down) changed = DragTo(p, ex, screen, map, view, now.x, now.y) || changed;

    // The wheel: a notch towards the user zooms out, away from him in.
    int notches = now.wheel;
    if (notches > POINTER_WHEEL_STEPS_MAX) notches = POINTER_WHEEL_STEPS_MAX;
    if (notches < -POINTER_WHEEL_STEPS_MAX) notches = -POINTER_WHEEL_STEPS_MAX;
    for (; notches != 0; notches += notches > 0 ? -1 : 1) {
        changed = ZoomStep(p, ex, screen, map, view, now.x, now.y, notches < 0) || changed;
    }
    return changed ? 1 : 0;
}

int MapPointerWait(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view) {
    if (!p->active) return 0;
    for (;;) {
        if (PC_KbHit()) return 0;
        if (MapPointerPoll(p, ex, screen, map, view)) return 1;
        DPMI_ReleaseTimeSlice();
    }
}

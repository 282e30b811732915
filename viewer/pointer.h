// The pointer in the enhanced mode (never used without it): in the map view a drag pans the
// map through the incremental scrolling of the keys, a click puts the selector on the cell
// under the pointer, the wheel and a double-click zoom around that cell; in the menu a click
// chooses a map and a double-click opens it.
//
// Everything is read from the mouse driver through the shared layer's interrupt 33h calls
// (position, buttons and wheel in one snapshot, the press and release data so that a click
// quicker than a frame is not lost), the driver's coordinates set to the screen's pixels; a
// poll makes only the calls that can tell it something: with the button up the press data
// alone, with it held the release data and the snapshot. The
// time between the clicks of a double-click comes from the BIOS's time of day. While waiting,
// the map view gives up its time slice each frame (interrupt 2Fh), so an idle view costs what
// an idle key wait does.
#pragma once

#include <cstdint>

#include "viewer/explore.h"
#include "viewer/map_internal.h"
#include "viewer/types.h"

constexpr int POINTER_CLICK_SLOP = 3;           // pixels a click may move and stay a click
constexpr uint32_t POINTER_DOUBLE_TICKS = 9;    // BIOS ticks (about half a second) between clicks
constexpr int POINTER_WHEEL_STEPS_MAX = 4;      // zoom levels a poll's wheel turns can take

struct MapPointer {
    bool active;              // enhanced mode with a mouse driver
    bool down;                // the left button's press was seen and it is held
    bool dragging;            // it moved beyond a click's slop since it went down
    bool doubleClick;         // this press follows a click closely: its release zooms
    int pressX, pressY;       // where it went down
    int anchorX, anchorY;     // the pointer's pixel the drag is measured from
    uint16_t uwAnchorCol, uwAnchorRow;  // the view's first cell then
    int offsetX, offsetY;     // the pointer's pixel within its cell then (0 .. side - 1)
    bool clicked;             // a click was made, at (clickX, clickY) and ulClickTicks
    int clickX, clickY;
    uint32_t ulClickTicks;
};

// The map view (explore_pointer.cpp).

// Resets the driver and sets its limits to `screen`; called when the map view's picture is
// up (after its fade, so that what the hand did meanwhile is dropped) and after a change of
// screen. Without enhanced mode, or without a driver, leaves `p` inactive.
void MapPointerBegin(MapPointer* p, const MapScreen* screen);

// Waits until a key is waiting (returns 0) or the pointer changed the view or the selector
// (returns 1: the caller draws). Gives up the time slice each frame in which nothing came.
int MapPointerWait(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view);

// One poll of the driver: applies what the pointer did since the last. 1 when the view or
// the selector changed.
int MapPointerPoll(MapPointer* p, Explore* ex, const MapScreen* screen, const LoadedMap* map, ViewState* view);

// The map cell under pixel (x, y) of the view's screen; 0 when the pixel shows no cell.
int MapCellAt(const MapScreen* screen, const ViewState* view, int x, int y, uint16_t* col, uint16_t* row);

// A drag's view: `start` when it began, the pointer then `offsetX`, `offsetY` pixels into its
// cell, and moved by (dx, dy) pixels since. The view moves by whole cells, so that the cell
// that was under the pointer is under it again, pulled back inside the `width` x `height`
// map. Returns 1 when the map's edge held the view back on either axis.
int MapDragView(const ViewState* start, uint16_t width, uint16_t height, int offsetX, int offsetY, int dx, int dy,
                ViewState* view);

// The view at zoom level `zoom` (0-4) with the cell under pixel (x, y) still under it, as
// far as the map allows.
void MapZoomAround(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height, int x, int y,
                   uint8_t zoom);

// The menu (menu_pointer.cpp).

struct MenuPointer {
    bool active;
    bool clicked;
    uint8_t ubClickedItem;
    uint32_t ulClickTicks;
};

// Resets the driver for the menu's text screen (80 x 50 cells of 9 x 8 dots).
void MenuPointerBegin(MenuPointer* p);
// One poll: a click on an item selects it, a second click on it soon after opens it
// (`*confirmed`).
void MenuPointerPoll(MenuPointer* p, uint8_t* selected, bool* confirmed);

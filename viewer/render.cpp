// Drawing the map: the tile blitter and the frame update with incremental scrolling.
//
// The screen is mode 13h's 320 x 200 at 0xA0000 (DrawMap, DrawMapView); in the enhanced mode
// it can be a larger one of the VBE modes (DrawMapOn, DrawMapViewOn), drawn by the same steps
// with its own width and height.
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

constexpr uint16_t kScreenWidth = 320;
constexpr uint16_t kScreenHeight = 200;
constexpr uint32_t kDisplayedImage = 0xA0000;

void Present(const MapScreen* screen, const uint8_t* frameBuffer) {
    VGA_WaitVRT();
    MEM_MemCpy(screen->pubDisplayed, frameBuffer, uint32_t{screen->uwWidth} * screen->uwHeight);
}

// A rectangle of cells with the view's zoom level.
ViewState Strip(uint16_t firstCol, uint16_t firstRow, uint16_t cols, uint16_t rows, uint8_t zoom) {
    ViewState strip;
    strip.uwFirstCol = firstCol;
    strip.uwFirstRow = firstRow;
    strip.uwCols = cols;
    strip.uwRows = rows;
    strip.ubZoom = zoom;
    return strip;
}

}  // namespace

MapScreen MapStandardScreen() {
    MapScreen screen;
    screen.uwMode = MAP_SCREEN_VGA;
    screen.uwWidth = kScreenWidth;
    screen.uwHeight = kScreenHeight;
    screen.pubDisplayed = static_cast<uint8_t*>(PC_Linear(kDisplayedImage));
    return screen;
}

void DrawMapViewOn(const MapScreen* screen, const LoadedMap* map, const ViewState* rect, uint8_t* destination) {
    const uint32_t stride = screen->uwWidth;
    const uint32_t z = rect->ubZoom;
    const uint32_t s = 1u << z;
    const uint8_t* tiles = map->pubTiles[z];
    const uint8_t* cell = map->pubMap + static_cast<uint32_t>(rect->uwFirstRow) * map->uwWidth + rect->uwFirstCol;
    const uint32_t skip = static_cast<uint32_t>(map->uwWidth) - rect->uwCols;

    for (uint32_t r = 0; r < rect->uwRows; ++r) {
        uint8_t* rowStart = destination + r * stride * s;
        for (uint32_t c = 0; c < rect->uwCols; ++c) {
            const uint8_t* tile = tiles + static_cast<uint32_t>(*cell++) * s * s;
            uint8_t* pixel = rowStart + c * s;
            for (uint32_t k = 0; k < s; ++k) {
                MEM_MemCpy(pixel + k * stride, tile + k * s, s);
            }
        }
        cell += skip;
    }
}

void DrawMapView(const LoadedMap* map, const ViewState* rect, uint8_t* destination) {
    const MapScreen screen = MapStandardScreen();
    DrawMapViewOn(&screen, map, rect, destination);
}

void DrawMapOn(const MapScreen* screen, const ViewState* view, const ViewState* previous, const LoadedMap* map,
               uint8_t* frameBuffer) {
    const uint32_t width = screen->uwWidth;
    const uint32_t height = screen->uwHeight;
    const uint16_t x = view->uwFirstCol;
    const uint16_t y = view->uwFirstRow;
    const uint16_t w = view->uwCols;
    const uint16_t h = view->uwRows;
    const uint8_t z = view->ubZoom;
    const uint32_t s = 1u << z;

    // The view is centred; T is the frame offset of its top-left pixel (a 16-bit offset on
    // the 320 x 200 screen, where it always fits).
    const uint32_t T = ((height - h * s) >> 1) * width + ((width - w * s) >> 1);
    uint8_t* const frame = frameBuffer + T;

    if (z != previous->ubZoom) {
        MEM_MemSetL(frameBuffer, 0, width * height / 4);
        DrawMapViewOn(screen, map, view, frame);
        Present(screen, frameBuffer);
        return;
    }

    const int16_t dx = static_cast<int16_t>(x - previous->uwFirstCol);
    const int16_t dy = static_cast<int16_t>(y - previous->uwFirstRow);
    const uint16_t a = static_cast<uint16_t>(dx < 0 ? -dx : dx);
    const uint16_t b = static_cast<uint16_t>(dy < 0 ? -dy : dy);

    // Further than the view's own size: nothing of the old picture stays visible.
    if (a > w || b > h) {
        DrawMapViewOn(screen, map, view, frame);
        Present(screen, frameBuffer);
        return;
    }

    // Move class: 0..2 for dy > 0, = 0, < 0, plus 0, 3, 6 for dx > 0, = 0, < 0.
    const int moveClass = (dy > 0 ? 0 : dy == 0 ? 1 : 2) + (dx > 0 ? 0 : dx == 0 ? 3 : 6);
    if (moveClass == 4) return;  // not moved: nothing to draw, nothing to present

    // The strips that came into view, in drawing order: the top strip (moved up), the column
    // strip at the side the view moved to (covering only the rows the row strip leaves), and
    // the bottom strip (moved down). At most two of them exist for any class.
    const uint32_t rowPixels = width * s;
    if (dy < 0) {
        const ViewState top = Strip(x, y, w, b, z);
        DrawMapViewOn(screen, map, &top, frame);
    }
    if (dx != 0) {
        const uint16_t firstCol = dx > 0 ? static_cast<uint16_t>(x + w - a) : x;
        const uint16_t firstRow = dy < 0 ? static_cast<uint16_t>(y + b) : y;
        const ViewState side = Strip(firstCol, firstRow, a, static_cast<uint16_t>(h - b), z);
        uint8_t* at = frame + (dx > 0 ? (w - a) * s : 0) + (dy < 0 ? b * rowPixels : 0);
        DrawMapViewOn(screen, map, &side, at);
    }
    if (dy > 0) {
        const ViewState bottom = Strip(x, static_cast<uint16_t>(y + h - b), w, b, z);
        DrawMapViewOn(screen, map, &bottom, frame + (h - b) * rowPixels);
    }

    // The part still visible, read from the displayed image (the previous frame) a x s pixels
    // right of the view's edge when moving right and b x s rows below its top when moving
    // down, and written shifted the other way.
    const uint8_t* source = screen->pubDisplayed + T + (dx > 0 ? a * s : 0) + (dy > 0 ? b * rowPixels : 0);
    uint8_t* destination = frame + (dx < 0 ? a * s : 0) + (dy < 0 ? b * rowPixels : 0);
    const uint32_t rows = (static_cast<uint32_t>(h) - b) * s;
    const uint32_t bytes = (static_cast<uint32_t>(w) - a) * s;
    for (uint32_t row = 0; row < rows; ++row) {
        MEM_MemCpy(destination, source, bytes);
        source += width;
        destination += width;
    }

    Present(screen, frameBuffer);
}

void DrawMap(const ViewState* view, const ViewState* previous, const LoadedMap* map, uint8_t* frameBuffer) {
    const MapScreen screen = MapStandardScreen();
    DrawMapOn(&screen, view, previous, map, frameBuffer);
}

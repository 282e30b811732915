// The map view: loading and reduction, then the 320x200 screen with its key loop, until ESC.
#include "COMMON/COLORS.h"
#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/keys.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

constexpr uint32_t kFrameBufferBytes = 64000;

uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }

// Columns and rows shown at the view's zoom level: as many as fit, or the whole map.
void FitView(ViewState* view, uint16_t width, uint16_t height) {
    view->uwRows = Min(height, static_cast<uint16_t>(200 >> view->ubZoom));
    view->uwCols = Min(width, static_cast<uint16_t>(320 >> view->ubZoom));
}

void DiscardPendingKeys() {
    while (PC_KbHit()) PC_GetCh();
}

}  // namespace

ViewState MapInitialView(uint16_t width, uint16_t height) {
    ViewState view;
    view.uwFirstCol = 0;
    view.uwFirstRow = 0;
    view.ubZoom = 4;
    view.uwRows = Min(height, 12);
    view.uwCols = Min(width, 20);
    return view;
}

MapKeyOutcome MapApplyKey(ViewState* view, uint16_t width, uint16_t height, uint8_t key) {
    uint16_t& x = view->uwFirstCol;
    uint16_t& y = view->uwFirstRow;
    const uint16_t lastCol = static_cast<uint16_t>(width - view->uwCols);   // largest x
    const uint16_t lastRow = static_cast<uint16_t>(height - view->uwRows);  // largest y

    switch (key) {
    case kKeyEsc:
        return MAP_KEY_ESCAPE;
    case '+':
        if (view->ubZoom == 4) return MAP_KEY_FLASH;
        ++view->ubZoom;
        FitView(view, width, height);  // a smaller view stays inside the map
        return MAP_KEY_DONE;
    case '-':
        if (view->ubZoom == 0) return MAP_KEY_FLASH;
        --view->ubZoom;
        FitView(view, width, height);
        y = Min(y, static_cast<uint16_t>(height - view->uwRows));
        x = Min(x, static_cast<uint16_t>(width - view->uwCols));
        return MAP_KEY_DONE;
    case '8':
    case kKeyUp:
        if (y == 0) return MAP_KEY_FLASH;
        --y;
        return MAP_KEY_DONE;
    case '2':
    case kKeyDown:
        if (y == lastRow) return MAP_KEY_FLASH;
        ++y;
        return MAP_KEY_DONE;
    case '4':
    case kKeyLeft:
        if (x == 0) return MAP_KEY_FLASH;
        --x;
        return MAP_KEY_DONE;
    case '6':
    case kKeyRight:
        if (x == lastCol) return MAP_KEY_FLASH;
        ++x;
        return MAP_KEY_DONE;
    // The diagonals move along whichever of their two directions is still free.
    case '7':
        if (x == 0 && y == 0) return MAP_KEY_FLASH;
        if (x > 0) --x;
        if (y > 0) --y;
        return MAP_KEY_DONE;
    case '9':
        if (x == lastCol && y == 0) return MAP_KEY_FLASH;
        if (x != lastCol) ++x;
        if (y > 0) --y;
        return MAP_KEY_DONE;
    case '1':
        if (x == 0 && y == lastRow) return MAP_KEY_FLASH;
        if (x > 0) --x;
        if (y != lastRow) ++y;
        return MAP_KEY_DONE;
    case '3':
        if (x == lastCol && y == lastRow) return MAP_KEY_FLASH;
        if (x != lastCol) ++x;
        if (y != lastRow) ++y;
        return MAP_KEY_DONE;
    // The corners (Home, PgUp, End, PgDn; also the letters G, I, O, Q).
    case kKeyHome:
        if (x == 0 && y == 0) return MAP_KEY_FLASH;
        x = 0;
        y = 0;
        return MAP_KEY_DONE;
    case kKeyPgUp:
        if (x == lastCol && y == 0) return MAP_KEY_FLASH;
        x = lastCol;
        y = 0;
        return MAP_KEY_DONE;
    case kKeyEnd:
        if (x == 0 && y == lastRow) return MAP_KEY_FLASH;
        x = 0;
        y = lastRow;
        return MAP_KEY_DONE;
    case kKeyPgDn:
        if (x == lastCol && y == lastRow) return MAP_KEY_FLASH;
        x = lastCol;
        y = lastRow;
        return MAP_KEY_DONE;
    default:
        return MAP_KEY_DONE;
    }
}

void Flash(uint16_t count) {
    VGA_WaitVRT();
    VGA_SetColor(0, 63, 0, 0);
    for (uint16_t i = 0; i < count; ++i) VGA_WaitRealVRT();
    VGA_SetColor(0, 0, 0, 0);
    DiscardPendingKeys();
}

void ViewMap(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
             uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight) {
    LoadedMap map;
    uint8_t header[MAP_TILESET_HEADER_SIZE];
    if (!MapLoad(pMapPath, pTileSetPath, uwChunksAcross, uwChunksDown, uwChunkWidth, uwChunkHeight, &map, header)) {
        return;
    }

    // Enhanced mode: the selector and its legend, the jump prompt, the square zoom. The place
    // file is read (and its bad lines reported) before the display changes.
    Explore explore;
    ExploreBegin(&explore, pMapPath, &map, header);

    INT_SetVideoModeClear(0x13);

    uint8_t* frameBuffer = static_cast<uint8_t*>(ViewerAlloc(kFrameBufferBytes));
    if (frameBuffer == nullptr) {
        PC_Printf("\nERROR: Could not allocate %d bytes\n\n", static_cast<int>(kFrameBufferBytes));
        ExploreEnd(&explore);
        FreeLoadedMap(&map);
        return;
    }
    MEM_MemSetL(frameBuffer, 0, kFrameBufferBytes / 4);

    ViewState current = MapInitialView(map.uwWidth, map.uwHeight);
    // The first map view of a run that opened a map at once starts where the host asked.
    const bool firstView = g_Enhanced.openPending;
    g_Enhanced.openPending = false;
    if (firstView) ExploreStart(&explore, &current);

    ViewState previous;
    MEM_MemCpy(&previous, &current, sizeof(ViewState));
    previous.ubZoom = current.ubZoom == 0 ? 1 : 0;  // differs from the current zoom: the first drawing is a full one

    // The first picture is drawn under a black palette and appears through the fade.
    COLORS_SetBlackPalette();
    if (ExploreComposes(&explore)) {
        ExploreDraw(&explore, &current, &map, frameBuffer);
    } else {
        DrawMap(&current, &previous, &map, frameBuffer);
    }
    COLORS_FadeOUT(1, header + MAP_PALETTE_OFFSET);
    previous.ubZoom = current.ubZoom;
    DiscardPendingKeys();

    for (;;) {
        if (ExploreComposes(&explore)) {
            ExploreDraw(&explore, &current, &map, frameBuffer);
        } else {
            DrawMap(&current, &previous, &map, frameBuffer);
        }
        MEM_MemCpy(&previous, &current, sizeof(ViewState));
        const uint8_t key = static_cast<uint8_t>(PC_GetCh() & 0xFF);
        const MapKeyOutcome outcome = explore.active ? ExploreKey(&explore, &current, key)
                                                     : MapApplyKey(&current, map.uwWidth, map.uwHeight, key);
        if (outcome == MAP_KEY_ESCAPE) break;
        if (outcome == MAP_KEY_FLASH) Flash(4);
    }

    ExploreEnd(&explore);
    ViewerFree(map.pubMap);
    ViewerFree(frameBuffer);
    for (uint8_t* level : map.pubTiles) ViewerFree(level);
    COLORS_FadeIn(1);
}

// The map view: loading and reduction, then the 320x200 screen with its key loop, until ESC.
// In the enhanced mode the screen can be a larger VBE mode instead (screen.cpp), chosen by the
// host or by the screen key; the loop, the key table and the drawing are the same, sized by
// that screen.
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
#include "viewer/pointer.h"
#include "viewer/viewer.h"

namespace {

constexpr uint32_t kFrameBufferBytes = 64000;

uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }

// Columns and rows shown at the view's zoom level: as many as fit, or the whole map.
void FitView(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height) {
    view->uwRows = Min(height, static_cast<uint16_t>(screen->uwHeight >> view->ubZoom));
    view->uwCols = Min(width, static_cast<uint16_t>(screen->uwWidth >> view->ubZoom));
}

void DiscardPendingKeys() {
    while (PC_KbHit()) PC_GetCh();
}

// One pass's drawing: through the overlay while it composes, else the map view's own.
void Draw(Explore* explore, const MapScreen* screen, const ViewState* current, const ViewState* previous,
          const LoadedMap* map, uint8_t* frameBuffer) {
    if (ExploreComposes(explore)) {
        ExploreDraw(explore, current, map, frameBuffer);
    } else {
        DrawMapOn(screen, current, previous, map, frameBuffer);
    }
}

// The first picture of a screen, at the map view's start and after a change of screen: drawn
// in full (`previous` is given another zoom level) under a black palette, then faded in; keys
// typed meanwhile are dropped. `previous` ends equal to `current`.
void ShowFirstPicture(Explore* explore, const MapScreen* screen, const ViewState* current, ViewState* previous,
                      const LoadedMap* map, uint8_t* frameBuffer, const uint8_t* palette) {
    MEM_MemCpy(previous, current, sizeof(ViewState));
    previous->ubZoom = static_cast<uint8_t>(current->ubZoom ^ 1);  // a zoom change: a full drawing
    COLORS_SetBlackPalette();
    Draw(explore, screen, current, previous, map, frameBuffer);
    COLORS_FadeOUT(1, palette);
    previous->ubZoom = current->ubZoom;
    DiscardPendingKeys();
}

// The screen key (enhanced mode): the next screen the card offers, with a frame buffer (and
// an overlay picture) of its size, the view fitted to it and its first picture faded in.
// Returns 0, with the screen, the frame buffer and the view as they were, when there is no
// other screen or no memory for it.
int ChangeScreen(Explore* explore, MapScreen* screen, uint8_t** frameBuffer, ViewState* current, ViewState* previous,
                 const LoadedMap* map, const uint8_t* palette) {
    MapScreen next;
    if (!MapNextScreen(screen->uwMode, &next)) return 0;
    const uint32_t bytes = uint32_t{next.uwWidth} * next.uwHeight;
    auto* nextBuffer = static_cast<uint8_t*>(ViewerAlloc(bytes));
    if (nextBuffer == nullptr) return 0;
    if (!ExploreFitScreen(explore, bytes)) {
        ViewerFree(nextBuffer);
        return 0;
    }

    COLORS_FadeIn(1);
    if (!MapSetScreenMode(&next)) {
        // The BIOS refused after all: back to the screen as it was.
        ViewerFree(nextBuffer);
        MapSetScreenMode(screen);
        ShowFirstPicture(explore, screen, current, previous, map, *frameBuffer, palette);
        return 0;
    }
    ViewerFree(*frameBuffer);
    *frameBuffer = nextBuffer;
    *screen = next;
    MEM_MemSetL(nextBuffer, 0, bytes / 4);
    MapFitViewOn(screen, current, map->uwWidth, map->uwHeight);
    ExploreFollowSelector(explore, current);
    ShowFirstPicture(explore, screen, current, previous, map, nextBuffer, palette);
    g_Enhanced.screenMode = screen->uwMode;
    return 1;
}

// The enhanced mode's larger screen, when the host asked for one and the card has it: fills
// `screen` (the display is not touched yet).
bool EnhancedScreen(MapScreen* screen) {
    if (!g_Enhanced.enabled || g_Enhanced.screenMode == MAP_SCREEN_VGA) return false;
    return MapProbeScreen(g_Enhanced.screenMode, screen) != 0;
}

// The display set to `screen`, with a cleared frame buffer of its size; nullptr (the display
// untouched) when either cannot be had. The map view then opens on the DOS program's screen.
uint8_t* OpenScreen(const MapScreen* screen) {
    const uint32_t bytes = uint32_t{screen->uwWidth} * screen->uwHeight;
    auto* frameBuffer = static_cast<uint8_t*>(ViewerAlloc(bytes));
    if (frameBuffer == nullptr) return nullptr;
    if (!MapSetScreenMode(screen)) {
        ViewerFree(frameBuffer);
        return nullptr;
    }
    MEM_MemSetL(frameBuffer, 0, bytes / 4);
    return frameBuffer;
}

}  // namespace

ViewState MapInitialView(uint16_t width, uint16_t height) {
    const MapScreen screen = MapStandardScreen();
    return MapInitialViewOn(&screen, width, height);
}

ViewState MapInitialViewOn(const MapScreen* screen, uint16_t width, uint16_t height) {
    ViewState view;
    view.uwFirstCol = 0;
    view.uwFirstRow = 0;
    view.ubZoom = 4;
    view.uwRows = Min(height, static_cast<uint16_t>(screen->uwHeight >> 4));
    view.uwCols = Min(width, static_cast<uint16_t>(screen->uwWidth >> 4));
    return view;
}

void MapFitViewOn(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height) {
    FitView(screen, view, width, height);
    view->uwFirstRow = Min(view->uwFirstRow, static_cast<uint16_t>(height - view->uwRows));
    view->uwFirstCol = Min(view->uwFirstCol, static_cast<uint16_t>(width - view->uwCols));
}

MapKeyOutcome MapApplyKey(ViewState* view, uint16_t width, uint16_t height, uint8_t key) {
    const MapScreen screen = MapStandardScreen();
    return MapApplyKeyOn(&screen, view, width, height, key);
}

MapKeyOutcome MapApplyKeyOn(const MapScreen* screen, ViewState* view, uint16_t width, uint16_t height, uint8_t key) {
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
        FitView(screen, view, width, height);  // a smaller view stays inside the map
        return MAP_KEY_DONE;
    case '-':
        if (view->ubZoom == 0) return MAP_KEY_FLASH;
        --view->ubZoom;
        FitView(screen, view, width, height);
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
    const uint8_t* palette = header + MAP_PALETTE_OFFSET;

    // Enhanced mode: the screen the host asked for if the card has it, then the selector and
    // its legend, the jump prompt, the square zoom. The place file is read (and its bad lines
    // reported) before the display changes.
    MapScreen screen = MapStandardScreen();
    const bool larger = EnhancedScreen(&screen);
    Explore explore;
    ExploreBegin(&explore, pMapPath, &map, header, &screen);

    uint8_t* frameBuffer = larger ? OpenScreen(&screen) : nullptr;
    if (frameBuffer == nullptr) {
        screen = MapStandardScreen();
        INT_SetVideoModeClear(0x13);
        frameBuffer = static_cast<uint8_t*>(ViewerAlloc(kFrameBufferBytes));
        if (frameBuffer == nullptr) {
            PC_Printf("\nERROR: Could not allocate %d bytes\n\n", static_cast<int>(kFrameBufferBytes));
            ExploreEnd(&explore);
            FreeLoadedMap(&map);
            return;
        }
        MEM_MemSetL(frameBuffer, 0, kFrameBufferBytes / 4);
    }

    ViewState current = MapInitialViewOn(&screen, map.uwWidth, map.uwHeight);
    // The first map view of a run that opened a map at once starts where the host asked.
    const bool firstView = g_Enhanced.openPending;
    g_Enhanced.openPending = false;
    if (firstView) ExploreStart(&explore, &current);

    ViewState previous;
    ShowFirstPicture(&explore, &screen, &current, &previous, &map, frameBuffer, palette);
    // Enhanced mode: the pointer drags, clicks and zooms (see pointer.h).
    MapPointer pointer;
    MapPointerBegin(&pointer, &screen);

    for (;;) {
        Draw(&explore, &screen, &current, &previous, &map, frameBuffer);
        g_Enhanced.selectorShown = explore.active && explore.selector;
        g_Enhanced.selectorCol = explore.uwSelCol;
        g_Enhanced.selectorRow = explore.uwSelRow;
        MEM_MemCpy(&previous, &current, sizeof(ViewState));
        if (MapPointerWait(&pointer, &explore, &screen, &map, &current)) continue;
        const uint8_t key = static_cast<uint8_t>(PC_GetCh() & 0xFF);
        // The screen key, unless the prompt takes typed letters or the byte is a scan code.
        if (g_Enhanced.enabled && (key == MAP_KEY_SCREEN || key == MAP_KEY_SCREEN_UPPER) && !explore.prompt &&
            !explore.extended) {
            if (!ChangeScreen(&explore, &screen, &frameBuffer, &current, &previous, &map, palette)) Flash(4);
            MapPointerBegin(&pointer, &screen);
            continue;
        }
        const MapKeyOutcome outcome = explore.active ? ExploreKey(&explore, &current, key)
                                                     : MapApplyKeyOn(&screen, &current, map.uwWidth, map.uwHeight, key);
        if (outcome == MAP_KEY_ESCAPE) break;
        if (outcome == MAP_KEY_FLASH) Flash(4);
    }

    ExploreEnd(&explore);
    g_Enhanced.selectorShown = false;
    ViewerFree(map.pubMap);
    ViewerFree(frameBuffer);
    for (uint8_t* level : map.pubTiles) ViewerFree(level);
    COLORS_FadeIn(1);
}

// Exploring a map in enhanced mode: the overlay's start and end on a map, and the keys, which
// go to the prompt, the square, the selector or the map view's own table in that order.
#include "viewer/explore.h"

#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/explore_internal.h"

using namespace explore;

// `active` is set last, after every buffer and colour is ready, so the calls that test it see
// either a complete overlay or none.
void ExploreBegin(Explore* ex, const char* mapPath, const LoadedMap* map, const uint8_t* header,
                  const MapScreen* screen) {
    // Cleared before the enabled test, so that even with enhancements off the flags read false and
    // the pointers null.
    std::memset(ex, 0, sizeof *ex);
    if (!g_Enhanced.enabled) return;
    ex->screen = screen;
    ex->game = GameOfPath(mapPath);
    ex->uwWidth = map->uwWidth;
    ex->uwHeight = map->uwHeight;
    // Letters split a coordinate into 16 bands of 16 cells, which covers exactly 0-255.
    ex->sextant = map->uwWidth == 256 && map->uwHeight == 256 && ex->game != GAME_ULTIMA3;

    char placePath[128];
    if (PlaceFileName(mapPath, placePath, sizeof placePath)) {
        LoadPlaces(placePath, map->uwWidth, map->uwHeight, &ex->places);
    }
    if (ex->game == GAME_ULTIMA5) ex->lookNames = LoadLookFile("DATA\\ULTIMA5\\LOOK2.DAT");
    const MapScreen on = ScreenOf(ex);
    // One byte a pixel: 64000 for 320 x 200 but 480000 for 800 x 600, more than 16 bits hold.
    const uint32_t bytes = uint32_t{on.uwWidth} * on.uwHeight;
    ex->composed = static_cast<uint8_t*>(ViewerAlloc(bytes));
    // Not fatal: ExploreEnd releases the places and tile names already loaded, and the map is
    // shown without the overlay.
    if (ex->composed == nullptr) {
        PC_Printf("WARNING: Could not allocate %d bytes; the map is shown without its selector\n",
                  static_cast<int>(bytes));
        ExploreEnd(ex);
        return;
    }
    ex->ulComposedBytes = bytes;
    ex->font = BiosFont8x8();
    PickColours(ex, header + MAP_PALETTE_OFFSET);
    ex->active = true;
}

// The buffer only grows: 320 x 200 to 640 x 480 goes from 64000 to 307200 bytes, and going back
// keeps the larger one. The new block is obtained before the old one is freed, so a failure leaves
// the old picture usable. Nothing is copied across, because ExploreDraw rewrites the whole picture
// at each pass.
int ExploreFitScreen(Explore* ex, uint32_t bytes) {
    if (!ex->active || bytes <= ex->ulComposedBytes) return 1;
    auto* composed = static_cast<uint8_t*>(ViewerAlloc(bytes));
    if (composed == nullptr) return 0;
    ViewerFree(ex->composed);
    ex->composed = composed;
    ex->ulComposedBytes = bytes;
    return 1;
}

void ExploreStart(Explore* ex, ViewState* view) {
    if (!ex->active) return;
    // The zoom comes before the place, since GoToPlace centres at the view's current zoom. A
    // changed zoom also changes how many cells fit, hence FitView; -1 or any level outside 0-4
    // leaves the view alone.
    if (g_Enhanced.openZoom >= 0 && g_Enhanced.openZoom <= 4) {
        view->ubZoom = static_cast<uint8_t>(g_Enhanced.openZoom);
        FitView(ScreenOf(ex), view, ex->uwWidth, ex->uwHeight);
    }
    if (g_Enhanced.gotoName[0] != '\0') {
        const int found = FindPlace(&ex->places, g_Enhanced.gotoName);
        if (found >= 0) {
            GoToPlace(ex, view, &ex->places.pPlaces[found]);
        } else {
            g_Enhanced.gotoMissed = true;
            std::snprintf(ex->message, sizeof ex->message, "No place called %s", g_Enhanced.gotoName);
            uint16_t closest[EXPLORE_CLOSEST_MAX];
            const int count = ClosestPlaces(&ex->places, g_Enhanced.gotoName, closest, EXPLORE_CLOSEST_MAX);
            for (int i = 0; i < count; ++i) {
                // Each name is appended at the current end of the hint. snprintf always
                // terminates, so at least one byte remains, and a full hint just cuts off the
                // later names.
                const size_t used = std::strlen(ex->hint);
                std::snprintf(ex->hint + used, sizeof ex->hint - used, "%s%s", i == 0 ? "Closest: " : ", ",
                              ex->places.pPlaces[closest[i]].name);
            }
            // The host gets its own copy because the next key empties `hint`.
            std::snprintf(g_Enhanced.gotoClosest, sizeof g_Enhanced.gotoClosest, "%s", ex->hint);
        }
    }
}

void ExploreEnd(Explore* ex) {
    FreePlaces(&ex->places);
    ViewerFree(ex->lookNames);
    ex->lookNames = nullptr;
    ViewerFree(ex->composed);
    ex->composed = nullptr;
    ex->ulComposedBytes = 0;
    ex->active = false;
}

// An extended key takes two calls: a 0 byte, which only sets `extended`, then its scan code. A 0
// that arrives as the scan code itself is not taken for another prefix.
MapKeyOutcome ExploreKey(Explore* ex, ViewState* view, uint8_t key) {
    const bool extended = ex->extended;
    ex->extended = false;
    if (key == 0 && !extended) {
        ex->extended = true;  // the scan code follows
        return MAP_KEY_DONE;
    }
    // Reached only by a complete key, so the 0 prefix alone does not wipe a message.
    ex->message[0] = '\0';
    ex->hint[0] = '\0';
    // The open prompt gets every key, so letters such as 's' or 'z' can be typed into a name.
    if (ex->prompt) return PromptKey(ex, view, key, extended);

    // Scan codes must skip these letters: Ctrl-Left's is 115, the same value as 's'.
    if (!extended) {
        switch (key) {
            case EXPLORE_KEY_SELECTOR:
                ex->selector = !ex->selector;
                // The selector is the square's second corner, so switching it on or off ends the
                // square.
                ex->square = false;
                if (ex->selector) SelectorToViewCentre(ex, view);
                return MAP_KEY_DONE;
            case EXPLORE_KEY_JUMP:
                ex->typed[0] = '\0';
                // With nothing typed every place and sign matches, so a count of 0 means the table
                // is empty.
                Refilter(ex);
                if (ex->uwMatchCount == 0) {
                    std::snprintf(ex->message, sizeof ex->message, "No places on this map");
                    return MAP_KEY_DONE;
                }
                ex->prompt = true;
                return MAP_KEY_DONE;
            case EXPLORE_KEY_SQUARE:
                if (ex->square) {
                    ZoomToSquare(ex, view);
                    return MAP_KEY_DONE;
                }
                // A square needs the selector as its moving corner; both corners start on the same
                // cell.
                if (!ex->selector) {
                    ex->selector = true;
                    SelectorToViewCentre(ex, view);
                }
                ex->square = true;
                ex->uwSquareCol = ex->uwSelCol;
                ex->uwSquareRow = ex->uwSelRow;
                return MAP_KEY_DONE;
            case EXPLORE_KEY_NAMES: return ToggleNames(ex);
            case EXPLORE_KEY_ENTER:
                if (ex->square) ZoomToSquare(ex, view);
                return MAP_KEY_DONE;
            case kKeyEsc:
                if (ex->square) {
                    ex->square = false;
                    return MAP_KEY_DONE;
                }
                // Without a square, Esc goes on to the map view's own table.
                break;
            default: break;
        }
    }

    const MapScreen screen = ScreenOf(ex);
    if (ex->selector) {
        int dx = 0, dy = 0;
        if (SelectorStep(key, &dx, &dy)) return MoveSelector(ex, view, dx, dy) ? MAP_KEY_DONE : MAP_KEY_FLASH;
        // The corners take the selector along to the map's corner cell.
        if (key == 71 || key == 73 || key == 79 || key == 81) {
            // Home, PgUp, End and PgDn: on a 256 x 256 map 71 gives cell (0, 0) and 81 gives (255,
            // 255).
            const uint16_t col = (key == 73 || key == 81) ? static_cast<uint16_t>(ex->uwWidth - 1) : 0;
            const uint16_t row = (key == 79 || key == 81) ? static_cast<uint16_t>(ex->uwHeight - 1) : 0;
            const MapKeyOutcome outcome = MapApplyKeyOn(&screen, view, ex->uwWidth, ex->uwHeight, key);
            // The view may already be in the corner while the selector is not, so the key flashes
            // only when neither can move.
            if (outcome == MAP_KEY_FLASH && ex->uwSelCol == col && ex->uwSelRow == row) return MAP_KEY_FLASH;
            ex->uwSelCol = col;
            ex->uwSelRow = row;
            return MAP_KEY_DONE;
        }
    }
    // KeepPlaceAcrossZoom needs the view as it was, and the key table changes it in place.
    const ViewState before = *view;
    const MapKeyOutcome outcome = MapApplyKeyOn(&screen, view, ex->uwWidth, ex->uwHeight, key);
    if (view->ubZoom != before.ubZoom) KeepPlaceAcrossZoom(ex, before, view);
    ExploreFollowSelector(ex, view);
    return outcome;
}

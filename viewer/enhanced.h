// Enhancements beyond the DOS program. All of them are off unless the host turns them on
// (velquor --enhanced); with them off the program behaves, frame for frame, as it was written.
#pragma once

#include <cstdint>

constexpr int ENHANCED_GOTO_MAX = 40;  // characters of a --goto name

struct EnhancedSettings {
    bool enabled = false;
    // Opening a map at once (--open): the catalogue row, or -1 for the menu as usual. The
    // first map view then starts at `openZoom` (--zoom, 0-4; -1: the usual 4) and, when
    // `gotoName` is not empty (--goto), centred on the place of that name.
    int openMap = -1;
    int openZoom = -1;
    char gotoName[ENHANCED_GOTO_MAX + 1] = {};
    // Set by the outer loop when it opens the map at once, taken by that map view.
    bool openPending = false;
    // Set by the program when --goto named no place of the opened map, with the closest
    // names it has ("Closest: Britain, Minoc"; empty when the map has no places).
    bool gotoMissed = false;
    char gotoClosest[64] = {};
    // Set by the program when the map to open at once could not be opened (its message is on
    // the screen, as for a map chosen in the menu), so that the host can say so and fail.
    bool openFailed = false;
    // The screen of the map view: 0x13 (320 x 200, the DOS program's), or VBE mode 0x101
    // (640 x 480) or 0x103 (800 x 600) where the card has it. Set by the host (--vesa) and by
    // the map view's screen key, so a screen chosen there holds for the next map too.
    uint16_t screenMode = 0x13;
    // What the explorer shows, for a host that describes the picture in words (the page's
    // label for assistive tools): the selector's cell while it is on. Set by the map view
    // after each key; it changes nothing the program does.
    bool selectorShown = false;
    uint16_t selectorCol = 0, selectorRow = 0;
};

// Set by the host before the program starts; read by the program.
extern EnhancedSettings g_Enhanced;

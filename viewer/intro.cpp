// The program's outer loop: the logo is converted once, then menu passes and map views
// alternate until QUIT, and the run ends with the closing text on the ordinary text screen.
#include <cstdio>

#include "COMMON/COLORS.h"
#include "COMMON/FONT.h"
#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/viewer.h"

namespace {

const char* const kLogoPath = "DATA\\LOGO.RAW";
const char* const kFontPath = "DATA\\LOGO.FNT";
constexpr uint32_t kFontBytes = 8192;        // 256 glyph records of 32 bytes
constexpr uint32_t kTextScreenBytes = 8000;  // 80 x 50 cells

// A failure in the pass set-up happens with the palette black and the menu font half set up,
// where a message would be printed unseen. A fresh mode 3 brings back the standard font and
// palette, so the message that follows can be read.
void RestoreReadableScreen() { INT_SetVideoModeClear(3); }

// The display of a menu pass, rebuilt from nothing, since the map view leaves its own mode:
// 80 x 50 text, black, no blinking, no cursor, the menu font. The TextScreen is obtained in
// the first pass and kept. Returns false after printing why it failed.
bool SetUpPass(uint16_t** textScreen) {
    INT_SetVideoModeClear(3);
    INT_SetTextMode50();
    COLORS_SetBlackPalette();
    INT_BlinkOff();
    INT_HideCursor();

    FILE* file = PC_FOpen(kFontPath, "rb");
    if (file == nullptr) {
        RestoreReadableScreen();
        PC_Printf("\nERROR: Could not open file %s\n", kFontPath);
        return false;
    }
    uint8_t* font = static_cast<uint8_t*>(ViewerAlloc(kFontBytes));
    if (font == nullptr) {
        std::fclose(file);
        RestoreReadableScreen();
        PC_Printf("ERROR: Could not allocate %d bytes\n", static_cast<int>(kFontBytes));
        return false;
    }
    // A short font file is not an error: the glyphs it does not reach stay blank.
    MEM_MemSetB(font, 0, kFontBytes);
    const size_t fontBytesRead = std::fread(font, 1, kFontBytes, file);
    static_cast<void>(fontBytesRead);
    std::fclose(file);
    FONT_LoadTxtFont(font, 0, 0, 256, 32);
    ViewerFree(font);

    if (*textScreen == nullptr) {
        *textScreen = static_cast<uint16_t*>(ViewerAlloc(kTextScreenBytes));
        if (*textScreen == nullptr) {
            RestoreReadableScreen();
            PC_Printf("ERROR: Could not allocate %d bytes\n", static_cast<int>(kTextScreenBytes));
            return false;
        }
    }
    return true;
}

// The credits on the standard 50-row text screen, faded in from black to the palette the
// mode set left.
void Closing(uint8_t* palette) {
    INT_SetVideoModeClear(3);
    INT_SetTextMode50();
    VGA_GetPalette(0, 255, palette);
    COLORS_SetBlackPalette();
    PC_Printf("%s\n", g_ClosingText);
    COLORS_FadeOUT(1, palette);
}

}  // namespace

void Introduction() {
    TextImage logo{};
    uint8_t menuPalette[768];
    uint16_t* textScreen = nullptr;
    uint8_t selected = 0;  // kept from pass to pass: the menu comes back on the map just seen
    bool openAtOnce = g_Enhanced.enabled && g_Enhanced.openMap >= 0 && g_Enhanced.openMap < MAP_COUNT;

    if (RAWtoASCII(kLogoPath, &logo) == 0) {
        PC_Printf("ERROR: Could not turn file %s in ASCII\n", kLogoPath);
        return;
    }
    BuildMenuPalette(&logo, menuPalette);
    COLORS_FadeIn(1);

    for (;;) {
        if (!SetUpPass(&textScreen)) {
            ViewerFree(logo.puwCells);
            ViewerFree(textScreen);
            return;
        }
        // Enhanced mode can open a map at once (--open): the first pass skips the menu.
        if (openAtOnce) {
            selected = static_cast<uint8_t>(g_Enhanced.openMap);
            openAtOnce = false;
            g_Enhanced.openPending = true;
        } else {
            MenuScreen(&logo, menuPalette, textScreen, &selected);
        }
        if (selected == QUIT_ITEM) break;
        const MapEntry& map = g_MapEntries[selected];
        ViewMap(map.pMapPath, map.pTileSetPath, map.uwChunksAcross, map.uwChunksDown,
                map.uwChunkWidth, map.uwChunkHeight);
        // A map view that opened takes the pending start; one that could not open leaves it.
        if (g_Enhanced.openPending) {
            g_Enhanced.openPending = false;
            g_Enhanced.openFailed = true;
        }
    }

    ViewerFree(logo.puwCells);
    ViewerFree(textScreen);
    // The menu palette's storage is free now and holds the text mode's own palette instead.
    Closing(menuPalette);
}

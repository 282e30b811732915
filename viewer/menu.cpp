// The menu screen: the logo drifting diagonally behind the fixed text and the catalogue's
// items, composed off screen and copied to text memory once per retrace; it brightens from
// black, follows the arrow keys, and darkens to black after Enter.
#include "COMMON/COLORS.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/keys.h"
#include "viewer/pointer.h"
#include "viewer/viewer.h"

namespace {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 50;
constexpr uint32_t kTextScreenBytes = kScreenCols * kScreenRows * 2;

// A screen cell the picture does not reach (a picture narrower or lower than the screen):
// a space on the picture's colour 0, like the picture's own cells.
constexpr uint16_t kUncoveredCell = 0x0020;

// One axis of the drift. The bounce test comes before the move, so the first frame shows
// position 1 and the window rests on each edge for one frame. A picture that is not larger
// than the screen on this axis has nowhere to drift: the window stays at 0 there.
void Drift(uint16_t& position, int16_t& step, uint16_t pictureSize, int screenSize) {
    if (pictureSize <= screenSize) {
        position = 0;
        return;
    }
    if (position + screenSize == pictureSize || position == 0) step = static_cast<int16_t>(-step);
    position = static_cast<uint16_t>(position + step);
}

// The window of the picture whose top-left cell is (x, y). Where the picture is smaller than
// the screen, only its own cells are copied and the rest of the screen is blank.
void DrawPicture(const TextImage* logo, uint16_t x, uint16_t y, uint16_t* screen) {
    const int cols = logo->uwWidth < kScreenCols ? logo->uwWidth : kScreenCols;
    const int rows = logo->uwHeight < kScreenRows ? logo->uwHeight : kScreenRows;
    for (int r = 0; r < kScreenRows; ++r) {
        uint16_t* row = screen + r * kScreenCols;
        int copied = 0;
        if (r < rows) {
            const uint16_t* source =
                logo->puwCells + static_cast<uint32_t>(y + r) * logo->uwWidth + x;
            MEM_MemCpy(row, source, static_cast<uint32_t>(cols) * 2);
            copied = cols;
        }
        for (int c = copied; c < kScreenCols; ++c) row[c] = kUncoveredCell;
    }
}

// The fixed text in colour 8, over whatever background the picture put in each cell, from
// row `row` on.
void DrawText(const char* text, int row, uint16_t* screen) {
    int col = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c == '\n') {
            ++row;
            col = 0;
            continue;
        }
        uint16_t& cell = screen[row * kScreenCols + col];
        cell = static_cast<uint16_t>((cell & 0xF000) | 0x0800 | c);
        ++col;
    }
}

void DrawItems(uint8_t selected, uint16_t* screen) {
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        const MenuItem& item = g_MenuItems[i];
        uint16_t* cell = screen + item.ubRow * kScreenCols + item.ubColumn;
        for (const char* p = item.pLabel; *p != '\0'; ++p, ++cell) {
            const uint8_t c = static_cast<uint8_t>(*p);
            if (i == selected) {
                *cell = static_cast<uint16_t>(c | item.uwSelectedAttr);
            } else {
                *cell = static_cast<uint16_t>((*cell & 0xF000) | c | item.uwNormalAttr);
            }
        }
    }
}

}  // namespace

// Rows 0 to 41; each line is placed in its row by its leading spaces.
const char* const g_MenuText =
    "\n\n\n\n\n\n\n"
    "                          QUORVEL Welcomes the to the\n"
    "\n"
    "                                  \xFE Velquor \xFE\n"
    "\n\n"
    "                            Select thy map, avatar !\n"
    "\n"
    "              \xFE ULTIMA III \xFE      \xFE ULTIMA IV \xFE       \xFE ULTIMA V \xFE\n"
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
    "                            Keys when viewing a map:\n"
    "\n"
    "                   ESC ..................... Back to menu\n"
    "                   Numeric keypad .......... Move in map\n"
    "                   +, - .................... Zoom in/out\n"
    "                   PUP, PDOWN, HOME, END ... Jump to corners";

// Enhanced mode: the keys of the enhancements, below the map view's own (rows 43 to 48).
const char* const g_MenuTextEnhanced =
    "\n"
    "                   s ....................... Tile selector, legend\n"
    "                   j ....................... Jump to a place\n"
    "                   z, ENTER ................ Zoom to a square\n"
    "                   n ....................... Names of places on the map\n"
    "                   v ....................... Screen 320x200/640x480/800x600\n"
    "                   (keypad moves the selector when it is on)";

void BuildMenuPalette(const TextImage* logo, uint8_t* palette) {
    MEM_MemSetB(palette, 0, 768);
    for (int j = 0; j < 16; ++j) {
        uint8_t* entry = palette + COLORS_ubTxtColorRegs[j] * 3;
        entry[0] = logo->ubPalette[j * 3 + 0];
        entry[1] = logo->ubPalette[j * 3 + 1];
        entry[2] = logo->ubPalette[j * 3 + 2];
    }
}

void MenuScreen(const TextImage* logo, const uint8_t* menuPalette, uint16_t* textScreen,
                uint8_t* selected) {
    uint16_t x = 0;
    uint16_t y = 0;
    int16_t stepX = -1;
    int16_t stepY = -1;
    int fading = 1;
    bool confirmed = false;

    // Keys typed before the menu was up (during the map view's fade-out, say) are not meant
    // for it.
    while (PC_KbHit()) PC_GetCh();
    // Enhanced mode: the pointer chooses too (nothing at all without it).
    MenuPointer pointer;
    MenuPointerBegin(&pointer);

    for (;;) {
        // At most one key code per frame: an arrow's 0 and its scan code take two frames.
        if (PC_KbHit()) {
            const int code = PC_GetCh() & 0xFF;
            switch (code) {
                case kKeyEnter: confirmed = true; break;
                case kKeyEsc: *selected = QUIT_ITEM; break;
                case kKeyUp:
                    if (*selected > 0) --*selected;
                    break;
                case kKeyDown:
                    if (*selected < QUIT_ITEM) ++*selected;
                    break;
                default: break;
            }
        }
        if (!confirmed) MenuPointerPoll(&pointer, selected, &confirmed);

        Drift(x, stepX, logo->uwWidth, kScreenCols);
        Drift(y, stepY, logo->uwHeight, kScreenRows);
        DrawPicture(logo, x, y, textScreen);
        DrawText(g_MenuText, 0, textScreen);
        if (g_Enhanced.enabled) DrawText(g_MenuTextEnhanced, 42, textScreen);
        DrawItems(*selected, textScreen);

        VGA_WaitVRT();
        MEM_MemCpy(PC_Linear(0xB8000), textScreen, kTextScreenBytes);

        if (!confirmed) {
            if (fading == 1) fading = COLORS_FadeOUTStep(menuPalette);
        } else {
            fading = COLORS_FadeINStep();
            if (fading == 0) return;
        }
    }
}

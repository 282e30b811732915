// The explorer's drawing: the view drawn as the map view draws it, copied into the composed
// picture, the overlay (outlines, the legend, the prompt) laid over the copy in the BIOS's
// 8x8 font and the tile set's colours, and the copy presented.
#include "viewer/explore.h"

#include <cstring>

#include "COMMON/DPMI.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/explore_internal.h"
#include "viewer/labels.h"
#include "viewer/runes.h"

namespace explore {

// The result points into the BIOS's own table, so nobody frees it. With nullptr, DrawTextRow
// leaves characters blank and ToggleNames refuses to show the names.
const uint8_t* BiosFont8x8() {
    DPMI_RealModeCall call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x1130;
    call.ebx = 0x0300;
    DPMI_SimulateRealModeInterrupt(&call, 0x10);
    // Real-mode address, segment * 16 + offset: F000:FA6E becomes FFA6E. Only the low 16 bits of
    // EBP are the offset.
    const uint32_t linear = uint32_t{call.es} * 16 + (call.ebp & 0xFFFF);
    // All 128 glyphs of 8 bytes, 1024 bytes, must lie inside memory and, by the next test, must
    // not overlap the window range.
    if (linear == 0 || linear + 128 * 8 > PC_MEMORY_SIZE) return nullptr;
    if (linear < PC_WINDOW_END && linear + 128 * 8 > PC_WINDOW_START) return nullptr;
    return static_cast<const uint8_t*>(PC_Linear(linear));
}

void PickColours(Explore* ex, const uint8_t* palette) { OverlayColours(palette, &ex->ubBright, &ex->ubDark); }

// Clips to the picture, so callers may pass rectangles partly or wholly outside: x = -2, w = 20
// fills columns 0 to 17. The x1 > x0 test keeps a negative width from turning into a huge unsigned
// count.
void FillRect(const Canvas& picture, int x, int y, int w, int h, uint8_t colour) {
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > picture.width ? picture.width : x + w;
    int y1 = y + h > picture.height ? picture.height : y + h;
    for (int r = y0; r < y1; ++r) {
        if (x1 > x0) MEM_MemSetB(picture.pixels + r * picture.width + x0, colour, static_cast<uint32_t>(x1 - x0));
    }
}

// The outline of the rectangle (x, y, w, h), one pixel wide, clipped to the screen.
void Frame(const Canvas& picture, int x, int y, int w, int h, uint8_t colour) {
    FillRect(picture, x, y, w, 1, colour);
    FillRect(picture, x, y + h - 1, w, 1, colour);
    FillRect(picture, x, y, 1, h, colour);
    FillRect(picture, x + w - 1, y, 1, h, colour);
}

// A bright outline around (x, y, w, h) with a dark one around that, so that it shows on
// any tiles.
void Outline(const Canvas& picture, int x, int y, int w, int h, const Explore* ex) {
    // Both frames lie outside the rectangle, so the cell stays visible: around a 16-pixel cell the
    // bright one is 18 pixels wide and the dark one 20.
    Frame(picture, x - 2, y - 2, w + 4, h + 4, ex->ubDark);
    Frame(picture, x - 1, y - 1, w + 2, h + 2, ex->ubBright);
}

// Only the background is clipped; the glyph pixels are written directly, so `y` must leave 8 rows
// inside the picture. The 40 cells take 320 pixels, the width of the narrowest screen, while the
// background runs across the full width.
void DrawTextRow(const Explore* ex, const Canvas& picture, int y, const uint8_t* text, uint8_t fg, uint8_t bg) {
    FillRect(picture, 0, y, picture.width, 8, bg);
    for (int col = 0; col < kTextCols && text[col] != 0; ++col) {
        uint8_t glyph[8];
        const uint8_t c = text[col];
        if (c & kRune) {
            RuneGlyph(static_cast<char>(c & 0x7F), glyph);
        } else if (ex->font != nullptr && c < 128) {
            std::memcpy(glyph, ex->font + c * 8u, 8);
        } else {
            std::memset(glyph, 0, 8);
        }
        for (int r = 0; r < 8; ++r) {
            uint8_t* pixel = picture.pixels + (y + r) * picture.width + col * 8;
            for (int b = 0; b < 8; ++b) {
                // Bit 7 is the leftmost pixel. Clear bits write nothing and show the background
                // filled above.
                if (glyph[r] & (0x80 >> b)) pixel[b] = fg;
            }
        }
    }
}

int LegendTop(const Explore* ex, const ViewState* view, int height, int count) {
    // At the bottom, unless the selector is down there, in the lowest two fifths (the prompt
    // takes the top).
    const int selectorY =
        ex->selector ? ViewTop(view, height) + (static_cast<int>(ex->uwSelRow) - view->uwFirstRow) * (1 << view->ubZoom)
                     : 0;
    // On a 200-row screen the limit is 120: a selector at row 120 or below sends the legend to row
    // 0, while one at 119 leaves three lines starting at row 176.
    return selectorY >= height * 3 / 5 && !ex->prompt ? 0 : height - 8 * count;
}

bool OverlayVisible(const Explore* ex) {
    return ex->names || ex->selector || ex->prompt || ex->square || ex->message[0] != '\0';
}

// Later parts cover earlier ones: names, square, selector, legend, then the prompt. The legend's
// rows are built first because the names must know which band to avoid.
void DrawOverlay(const Explore* ex, const ViewState* view, const LoadedMap* map, const Canvas& picture) {
    const int s = 1 << view->ubZoom;
    const int left = ViewLeft(view, picture.width);
    const int top = ViewTop(view, picture.height);
    auto cellX = [&](uint16_t col) { return left + (static_cast<int>(col) - view->uwFirstCol) * s; };
    auto cellY = [&](uint16_t row) { return top + (static_cast<int>(row) - view->uwFirstRow) * s; };

    Row rows[EXPLORE_LEGEND_ROWS];
    const int count = LegendRows(ex, map, rows);
    const int legendY = LegendTop(ex, view, picture.height, count);

    if (ex->names) {
        const int32_t bandTop[LABEL_BANDS] = {legendY, 0};
        // A height of 0 stands for a band not in use, as for the prompt while it is closed.
        const int32_t bandHeight[LABEL_BANDS] = {8 * count, ex->prompt ? kPromptHeight : 0};
        DrawNames(ex, view, picture, bandTop, bandHeight);
    }
    if (ex->square) {
        const SquareCells sq = SquareOf(ex);
        Outline(picture, cellX(sq.col), cellY(sq.row), sq.cols * s, sq.rows * s, ex);
    }
    if (ex->selector) Outline(picture, cellX(ex->uwSelCol), cellY(ex->uwSelRow), s, s, ex);
    for (int i = 0; i < count; ++i) DrawTextRow(ex, picture, legendY + 8 * i, rows[i].cells, ex->ubBright, ex->ubDark);
    if (ex->prompt) DrawPrompt(ex, picture);
}

}  // namespace explore

using namespace explore;

// Builds the rows and their top just as DrawOverlay does, so the answer agrees with what is drawn.
bool ExploreLegendHolds(const Explore* ex, const ViewState* view, const LoadedMap* map, int y) {
    if (!ex->active || !OverlayVisible(ex)) return false;
    Row rows[EXPLORE_LEGEND_ROWS];
    const int count = LegendRows(ex, map, rows);
    if (count == 0) return false;
    const int top = LegendTop(ex, view, ScreenOf(ex).uwHeight, count);
    return y >= top && y < top + 8 * count;
}

// `shown` asks for one more pass after the overlay is switched off; that pass presents the plain
// picture and clears the flag.
bool ExploreComposes(const Explore* ex) { return ex->active && (ex->shown || OverlayVisible(ex)); }

// `composed` must already hold a full screen, so ExploreFitScreen has to succeed before a switch
// to a larger one.
void ExploreDraw(Explore* ex, const ViewState* view, const LoadedMap* map, uint8_t* frameBuffer) {
    const MapScreen screen = ScreenOf(ex);
    const uint32_t width = screen.uwWidth, height = screen.uwHeight;
    const uint32_t bytes = width * height;
    const uint32_t s = 1u << view->ubZoom;
    // Offset of the centred view, matching ViewLeft and ViewTop so that outlines fall on their
    // cells. For 20 x 12 cells of 16 pixels on 320 x 200, 8 rows are spare, so T = 4 * 320 = 1280.
    const uint32_t T = ((height - view->uwRows * s) >> 1) * width + ((width - view->uwCols * s) >> 1);
    // The count is in 32-bit units: 16000 for 64000 bytes. Clearing removes old pixels from the
    // margins the view does not cover.
    MEM_MemSetL(frameBuffer, 0, bytes / 4);
    DrawMapViewOn(&screen, map, view, frameBuffer + T);
    MEM_MemCpy(ex->composed, frameBuffer, bytes);
    const bool visible = OverlayVisible(ex);
    if (visible) DrawOverlay(ex, view, map, Canvas{ex->composed, static_cast<int>(width), static_cast<int>(height)});
    // All drawing is finished before the wait, so only the copy to the screen follows the retrace,
    // which limits tearing.
    VGA_WaitVRT();
    MEM_MemCpy(screen.pubDisplayed, ex->composed, bytes);
    ex->shown = visible;
}

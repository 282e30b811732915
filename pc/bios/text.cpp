// Cursor and teletype services (interrupt 10h AH = 0x01, 0x02, 0x0E).
//
// Text goes through the processor's window, as the BIOS's own stores would: at 0xB8000 plus
// the active page's offset in text modes, at 0xA0000 in mode 0x13, where each character is
// an 8x8 cell drawn from the ROM 8x8 font in the colour the caller gives, on colour 0. In a
// VBE mode the same cells go into the linear frame buffer, one row of pixels after another.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/bios/firmware.h"
#include "pc/fonts/romfonts.h"
#include "pc/vga/crtc.h"
#include "pc/vga/extension.h"

namespace pc::bios {
namespace {

constexpr uint32_t kTextWindow = 0xB8000;
constexpr uint32_t kTextWindowBytes = 0x8000;
constexpr uint32_t kGraphicsWindow = 0xA0000;
constexpr uint32_t kGraphicsLineBytes = 320;
constexpr uint32_t kGraphicsLines = 200;
constexpr uint32_t kGraphicsCell = 8;

// The screen as the data area describes it, bounded so that no access leaves the window.
struct Screen {
    bool text;
    uint32_t columns;
    uint32_t rows;
    uint32_t base;       // linear address of the active page's first cell
    uint32_t lineBytes;  // graphics: bytes of one row of pixels
};

Screen CurrentScreen() {
    Screen s{};
    s.text = IsTextMode();
    if (s.text) {
        s.columns = std::clamp<uint32_t>(BdaWord(kBdaColumns), 1, 256);
        s.rows = BdaByte(kBdaRows) + 1u;
        const uint32_t pageStart = BdaWord(kBdaPageStart) % kTextWindowBytes;
        s.base = kTextWindow + pageStart;
        const uint32_t room = (kTextWindowBytes - pageStart) / (2 * s.columns);
        s.rows = std::clamp<uint32_t>(s.rows, 1, std::max<uint32_t>(room, 1));
    } else if (const VbeModeInfo* m = FindVbeMode(CurrentVbeMode() & 0x01FF)) {
        s.lineBytes = m->width;
        s.columns = m->width / kGraphicsCell;
        s.rows = m->height / kGraphicsCell;
        s.base = vga::kApertureBase;
    } else {
        s.lineBytes = kGraphicsLineBytes;
        s.columns = kGraphicsLineBytes / kGraphicsCell;
        s.rows = kGraphicsLines / kGraphicsCell;
        s.base = kGraphicsWindow;
    }
    return s;
}

void ScrollUp(const Screen& s, uint8_t blankAttribute) {
    if (s.text) {
        const uint32_t rowBytes = s.columns * 2;
        const uint32_t kept = (s.rows - 1) * rowBytes;
        std::vector<uint8_t> cells(kept);
        PC_BusRead(s.base + rowBytes, cells.data(), kept);
        PC_BusWrite(s.base, cells.data(), kept);
        PC_BusFill(s.base + kept, static_cast<uint32_t>(blankAttribute << 8 | 0x20), 2, s.columns);
    } else {
        const uint32_t rowBytes = s.lineBytes * kGraphicsCell;
        const uint32_t kept = (s.rows - 1) * rowBytes;
        std::vector<uint8_t> pixels(kept);
        PC_BusRead(s.base + rowBytes, pixels.data(), kept);
        PC_BusWrite(s.base, pixels.data(), kept);
        PC_BusFill(s.base + kept, 0, 1, rowBytes);
    }
}

void DrawCharacter(const Screen& s, uint32_t row, uint32_t column, uint8_t ch, uint8_t colour) {
    if (s.text) {
        PC_BusWriteB(s.base + (row * s.columns + column) * 2, ch);
        return;
    }
    const uint8_t* glyph = fonts::kRom8x8 + ch * 8u;
    for (uint32_t y = 0; y < kGraphicsCell; ++y) {
        uint8_t line[kGraphicsCell];
        for (uint32_t x = 0; x < kGraphicsCell; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? colour : 0;
        const uint32_t at = s.base + (row * kGraphicsCell + y) * s.lineBytes + column * kGraphicsCell;
        PC_BusWrite(at, line, kGraphicsCell);
    }
}

}  // namespace

bool IsTextMode() { return BdaByte(kBdaMode) != 0x13 && CurrentVbeMode() == 0; }

void UpdateHardwareCursor() {
    if (!IsTextMode()) return;
    const uint8_t page = BdaByte(kBdaActivePage) & 7;
    const uint16_t position = BdaWord(kBdaCursorPos + 2u * page);
    const uint32_t location =
        BdaWord(kBdaPageStart) / 2u + (position >> 8) * uint32_t{BdaWord(kBdaColumns)} + (position & 0xFF);
    OutCrtc(vga::kCrtcCursorHigh, static_cast<uint8_t>((location >> 8) & 0xFF));
    OutCrtc(vga::kCrtcCursorLow, static_cast<uint8_t>(location & 0xFF));
}

bool SetCursorShape(uint8_t start, uint8_t end) {
    SetBdaByte(kBdaCursorStart, start);
    SetBdaByte(kBdaCursorEnd, end);
    if (!IsTextMode()) return true;
    // Bit 5 of the start line turns the cursor off. Shapes given for 8-line cells (lines
    // 0-7) are moved down in taller cells, the lines from 4 on by the extra height, so
    // that 6-7 stays the underline it is meant to be.
    const int height = BdaWord(kBdaCharHeight);
    uint8_t s = start & 0x1F;
    uint8_t e = end & 0x1F;
    if (!(start & vga::kCursorOff) && height > 8 && s <= 7 && e <= 7) {
        const int shift = height - 9;
        if (s >= 4) s = static_cast<uint8_t>(s + shift);
        if (e >= 4) e = static_cast<uint8_t>(e + shift);
    }
    OutCrtc(vga::kCrtcCursorStart, static_cast<uint8_t>((start & vga::kCursorOff) | s));
    OutCrtc(vga::kCrtcCursorEnd, e);
    return true;
}

bool SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
    if (page > 7) return false;
    SetBdaWord(kBdaCursorPos + 2u * page, static_cast<uint16_t>(row << 8 | column));
    if (page == (BdaByte(kBdaActivePage) & 7)) UpdateHardwareCursor();
    return true;
}

void Teletype(uint8_t ch, uint8_t colour) {
    const Screen s = CurrentScreen();
    const uint8_t page = BdaByte(kBdaActivePage) & 7;
    const uint16_t position = BdaWord(kBdaCursorPos + 2u * page);
    uint32_t row = std::min<uint32_t>(position >> 8, s.rows - 1);
    uint32_t column = std::min<uint32_t>(position & 0xFF, s.columns - 1);

    bool lineFeed = false;
    switch (ch) {
        case 0x07: return;  // bell: the speaker is not modelled, the cursor stays
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0A: lineFeed = true; break;
        case 0x0D: column = 0; break;
        default:
            DrawCharacter(s, row, column, ch, colour);
            if (++column >= s.columns) {
                column = 0;
                lineFeed = true;
            }
            break;
    }
    if (lineFeed) {
        if (row + 1 < s.rows) {
            ++row;
        } else {
            // The new bottom line takes the attribute of the cell the cursor is on.
            uint8_t attribute = 0x07;
            if (s.text) attribute = PC_BusReadB(s.base + (row * s.columns + column) * 2 + 1);
            ScrollUp(s, attribute);
        }
    }
    SetBdaWord(kBdaCursorPos + 2u * page, static_cast<uint16_t>(row << 8 | column));
    UpdateHardwareCursor();
}

}  // namespace pc::bios

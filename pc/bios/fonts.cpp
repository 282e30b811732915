// Character generator services (interrupt 10h AH = 0x11).
//
//   AL = 0x00 / 0x10   user font from ES:BP (real mode only): BL block, BH bytes per glyph,
//                      CX count, DX first character
//   AL = 0x01 / 0x11   ROM 8x14 font into block BL
//   AL = 0x02 / 0x12   ROM 8x8 font into block BL
//   AL = 0x03          character map select := BL
//   AL = 0x04 / 0x14   ROM 8x16 font into block BL
//   AL = 0x30          font information (real mode only): ES:BP the ROM font BH names
//                      (02h 8x14, 03h 8x8 characters 0-127, 04h 8x8 characters 128-255,
//                      06h 8x16), CX the current character height, DL the rows - 1
//
// The 0x1x forms then fit the text screen to the glyph height as a BIOS does: maximum scan
// line, cursor lines, vertical display end trimmed to whole rows, and the rows, character
// height and page size in the data area (400 lines give 50 rows of 8, 28 of 14, 25 of 16).
// Glyphs are stored in 32-byte slots; bytes of a slot beyond the glyph height are kept.
#include <cstring>

#include "pc/bios/firmware.h"
#include "pc/fonts/romfonts.h"
#include "pc/vga/crtc.h"
#include "pc/vga/sequencer.h"

namespace pc::bios {
namespace {

constexpr uint32_t kSlotBytes = 32;
constexpr uint32_t kPlaneBytes = 0x10000;

int DisplayedLines() { return vga::VerticalDisplayEnd(Vga()) + 1; }

// The vertical display end for `lines` lines, written with the CRTC's protection lifted.
void SetDisplayedLines(int lines) {
    const VgaState& v = Vga();
    const int end = lines - 1;
    const uint8_t overflow = vga::OverflowWithDisplayEnd(v.crtc[vga::kCrtcOverflow], end);
    const uint8_t retraceEnd = v.crtc[vga::kCrtcVerticalRetraceEnd];
    OutCrtc(vga::kCrtcVerticalRetraceEnd, static_cast<uint8_t>(retraceEnd & ~vga::kRetraceEndProtect));
    OutCrtc(vga::kCrtcOverflow, overflow);
    OutCrtc(vga::kCrtcVerticalDisplayEnd, static_cast<uint8_t>(end & 0xFF));
    OutCrtc(vga::kCrtcVerticalRetraceEnd, retraceEnd);
}

// The cursor a BIOS gives a cell of `height` lines: the two lines above the bottom line for
// tall cells, the bottom two for cells of 8 lines or fewer.
void CursorLinesFor(int height, uint8_t& start, uint8_t& end) {
    if (height <= 2) {
        start = 0;
        end = static_cast<uint8_t>(height - 1);
    } else if (height > 8) {
        start = static_cast<uint8_t>(height - 3);
        end = static_cast<uint8_t>(height - 2);
    } else {
        start = static_cast<uint8_t>(height - 2);
        end = static_cast<uint8_t>(height - 1);
    }
}

void FitScreenToFont(uint8_t height) {
    if (!IsTextMode()) return;
    const VgaState& v = Vga();
    const uint8_t scanLines = v.crtc[vga::kCrtcMaximumScanLine];
    OutCrtc(vga::kCrtcMaximumScanLine, static_cast<uint8_t>((scanLines & ~vga::kMaximumScanLineMask) |
                                                            ((height - 1) & vga::kMaximumScanLineMask)));
    uint8_t start = 0, end = 0;
    CursorLinesFor(height, start, end);
    OutCrtc(vga::kCrtcCursorStart, start);
    OutCrtc(vga::kCrtcCursorEnd, end);

    int rows = DisplayedLines() / height;
    if (rows < 1) rows = 1;
    if (rows > 256) rows = 256;
    SetDisplayedLines(rows * height);

    const uint32_t columns = BdaWord(kBdaColumns);
    const uint32_t pageBytes = (rows * columns * 2 + 0xFF) & ~0xFFu;
    SetBdaByte(kBdaRows, static_cast<uint8_t>(rows - 1));
    SetBdaWord(kBdaCharHeight, height);
    SetBdaWord(kBdaPageSize, static_cast<uint16_t>(pageBytes > 0xFFFF ? 0xFFFF : pageBytes));
    SetBdaByte(kBdaCursorEnd, 0x07);
    SetBdaByte(kBdaCursorStart, 0x06);
}

struct RomFont {
    const uint8_t* glyphs;
    uint8_t height;
};

bool RomFontFor(uint8_t al, RomFont& font) {
    switch (al & 0x0F) {
        case 0x01: font = {fonts::kRom8x14, 14}; return true;
        case 0x02: font = {fonts::kRom8x8, 8}; return true;
        case 0x04: font = {fonts::kRom8x16, 16}; return true;
        default: return false;
    }
}

// Where the ROM fonts lie in the adapter's ROM (segment C000h), copied there at start-up so
// that a program can read them through the pointers of service 0x1130.
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRom8x8Offset = 0x4000;    // 256 x 8 bytes
constexpr uint16_t kRom8x14Offset = 0x4800;   // 256 x 14 bytes
constexpr uint16_t kRom8x16Offset = 0x5600;   // 256 x 16 bytes

bool FontInformation(VideoCall& call) {
    if (!call.realMode) return false;  // the pointer comes back in ES:BP
    PC_Regs& r = call.r;
    uint16_t offset = 0;
    switch (PC_Hi(r.ebx)) {
        case 0x02: offset = kRom8x14Offset; break;
        case 0x03: offset = kRom8x8Offset; break;
        case 0x04: offset = kRom8x8Offset + 128 * 8; break;
        case 0x06: offset = kRom8x16Offset; break;
        default: return false;
    }
    call.es = kRomSegment;
    call.ebp = (call.ebp & 0xFFFF0000u) | offset;
    PC_SetW(r.ecx, BdaWord(kBdaCharHeight));
    PC_SetLo(r.edx, BdaByte(kBdaRows));
    return true;
}

}  // namespace

void CopyRomFonts() {
    uint8_t* rom = Memory() + uint32_t{kRomSegment} * 16;
    std::memcpy(rom + kRom8x8Offset, fonts::kRom8x8, 256 * 8);
    std::memcpy(rom + kRom8x14Offset, fonts::kRom8x14, 256 * 14);
    std::memcpy(rom + kRom8x16Offset, fonts::kRom8x16, 256 * 16);
}

void LoadGlyphs(uint8_t block, uint32_t first, uint32_t count, uint8_t height, const uint8_t* src) {
    uint8_t* plane = Vga().planes[2];
    const uint32_t base = vga::FontBlockOffset(block);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = base + (first + i) * kSlotBytes;
        if (at + height > kPlaneBytes) break;
        std::memcpy(plane + at, src + i * height, height);
    }
}

bool FontService(VideoCall& call) {
    PC_Regs& r = call.r;
    const uint8_t al = PC_Lo(r.eax);
    const uint8_t block = PC_Lo(r.ebx);
    const bool fit = (al & 0xF0) == 0x10;
    if (al == 0x03) {
        OutSeq(vga::kSeqCharacterMapSelect, static_cast<uint8_t>(block & 0x3F));
        return true;
    }
    if (al == 0x30) return FontInformation(call);
    if (al > 0x14) return false;
    if (block > 7) return false;

    if ((al & 0x0F) == 0x00) {
        // User font at ES:BP: only a real-mode caller can name it.
        if (!call.realMode) return false;
        const uint8_t height = PC_Hi(r.ebx);
        const uint32_t count = PC_W(r.ecx);
        const uint32_t first = PC_W(r.edx);
        if (height == 0 || height > kSlotBytes) return false;
        if (count > 0) {
            const uint8_t* table = TableAt(call, PC_W(call.ebp), count * height);
            if (table == nullptr) return false;
            LoadGlyphs(block, first, count, height, table);
        }
        if (fit) FitScreenToFont(height);
        return true;
    }

    RomFont font{};
    if (!RomFontFor(al, font)) return false;
    LoadGlyphs(block, 0, 256, font.height, font.glyphs);
    if (fit) FitScreenToFont(font.height);
    return true;
}

}  // namespace pc::bios

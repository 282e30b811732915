// Scanout: the picture a VGA monitor shows for the adapter's current state.
//
// The CRT controller walks display memory with its address counter. Character row r starts
// at the display start (CRTC 0x0C/0x0D) plus r x 2 x offset (CRTC 0x13); the counter steps
// once per character clock, and each step fetches one byte from each plane at
//   doubleword mode (CRTC 0x14 bit 6):   counter x 4
//   word mode (CRTC 0x17 bit 6 clear):   counter x 2, counter bit 13 (bit 15 when CRTC 0x17
//                                        bit 5 is set) into bit 0
//   byte mode:                           the counter itself
// Doubleword mode wins over the byte/word choice. Plane addresses wrap at 64 KiB. The memory
// decode stores chain-4 byte o at plane offset o & ~3, so in mode 13h window byte n is pixel n
// at every offset; doubleword addressing therefore takes the counter x 4 as it is.
//
// What the four bytes become:
//   text (graphics controller 6 bit 0 clear): plane 0 the character code, plane 1 its
//     attribute, plane 2 the glyph rows (32-byte slots in the font block that the character
//     map select names for the attribute's bit 3), 8 or 9 dots per cell (sequencer 1 bit 0);
//   256 colours (attribute mode control bit 6): four pixels, planes 0 to 3 in order, each
//     byte a DAC index;
//   16 colours: eight pixels, one bit from each plane (plane 0 the lowest), leftmost pixel in
//     bit 7.
//
// Colours of the text and 16-colour modes: the 4-bit colour, masked by the colour plane
// enable register, picks a palette register; its 6 bits, with bits 4-5 replaced by colour
// select bits 0-1 when mode control bit 7 is set and bits 6-7 taken from colour select bits
// 2-3, form the DAC index. The DAC pixel mask applies to every index; 6-bit components are
// widened to 8 bits as (v << 2) | (v >> 4), so 63 gives 255.
//
// Time-dependent parts follow the frame counter as the card's own dividers do: blinking
// characters show their foreground for 16 frames and hide it for 16; the cursor is on for 8
// frames and off for 8, starting on at frame 0.
//
// Not modelled: line compare (split screen), text-mode pixel panning, underline (monochrome
// emulation), the CGA-compatible shift modes, the border. A screen turned off (sequencer 1
// bit 5) is black; with the palette address source (attribute index bit 5) clear the whole
// picture shows the overscan colour, as the card does while its palette is being loaded.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/machine.h"
#include "pc/vga/attribute.h"
#include "pc/vga/crtc.h"
#include "pc/vga/graphics.h"
#include "pc/vga/sequencer.h"

namespace pc {
namespace {

constexpr int kCharBlinkFrames = 16;
constexpr int kCursorBlinkFrames = 8;

struct Rgb {
    uint8_t r, g, b;
};

inline uint8_t Widen(uint8_t v) {
    v &= 0x3F;
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

inline Rgb DacColour(const VgaState& v, uint8_t index) {
    const uint8_t* e = v.dac[index & v.dacMask];
    return {Widen(e[0]), Widen(e[1]), Widen(e[2])};
}

// Plane address of a CRTC address counter value.
inline uint16_t PlaneAddress(const VgaState& v, uint32_t counter) {
    if (vga::DoublewordAddressing(v)) return static_cast<uint16_t>(counter << 2);
    if (!vga::ByteAddressing(v)) {
        const uint32_t low = (counter >> vga::WordAddressWrapBit(v)) & 1;
        return static_cast<uint16_t>((counter << 1) | low);
    }
    return static_cast<uint16_t>(counter);
}

struct Geometry {
    int charClocks;       // displayed character clocks per line
    int lines;            // displayed scan lines
    int scanPerRow;       // scan lines per character row (double scan included)
    int scanDouble;       // 2 when every scan line is shown twice
    int glyphLines;       // maximum scan line + 1
    uint16_t start;       // display start, in counter units
    uint32_t rowStep;     // counter advance per character row
};

Geometry ReadGeometry(const VgaState& v) {
    Geometry g{};
    g.charClocks = vga::DisplayedCharacters(v);
    g.lines = vga::VerticalDisplayEnd(v) + 1;
    g.glyphLines = vga::MaximumScanLine(v) + 1;
    g.scanDouble = vga::ScanDoubling(v) ? 2 : 1;
    g.scanPerRow = g.glyphLines * g.scanDouble;
    g.start = vga::StartAddress(v);
    g.rowStep = vga::RowStep(v);
    return g;
}

inline uint32_t RowCounter(const Geometry& g, int row) {
    return (g.start + static_cast<uint32_t>(row) * g.rowStep) & 0xFFFF;
}

void Fill(Picture& out, Rgb c) {
    uint8_t* p = out.rgb.data();
    const size_t pixels = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    for (size_t i = 0; i < pixels; ++i, p += 3) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
}

void Resize(Picture& out, int width, int height) {
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
}

// For each 9-dot pattern (dot 0 in bit 8), 32 bytes: 0xFF in the three bytes of each dot that
// is set, 0 elsewhere and past the ninth dot.
struct DotMaskTable {
    uint64_t words[512][4];
    DotMaskTable() {
        for (unsigned pattern = 0; pattern < 512; ++pattern) {
            uint8_t bytes[32] = {};
            for (int d = 0; d < 9; ++d) {
                if ((pattern >> (8 - d)) & 1) std::memset(bytes + d * 3, 0xFF, 3);
            }
            std::memcpy(words[pattern], bytes, sizeof bytes);
        }
    }
};

const DotMaskTable& DotMasks() {
    static const DotMaskTable table;
    return table;
}

// A colour repeated over 32 bytes (r, g, b, r, ...) as four 8-byte words.
void RepeatColour(Rgb c, uint64_t* words) {
    uint8_t bytes[32];
    for (int i = 0; i < 32; i += 3) {
        bytes[i] = c.r;
        if (i + 1 < 32) bytes[i + 1] = c.g;
        if (i + 2 < 32) bytes[i + 2] = c.b;
    }
    std::memcpy(words, bytes, sizeof bytes);
}

struct TextContext {
    Rgb colours[16];
    uint64_t words[16][4];        // each colour repeated, for whole-word stores
    uint32_t fontA, fontB;        // plane-2 offsets of character maps A and B
    bool blinkEnabled, blinkShown, lineGraphics;
    bool cursorOn;
    int cursorStart, cursorEnd;
    uint32_t cursorAt;
};

// One scan line of text; Dots (8 or 9) per cell, each dot Widen pixels wide (the double-width
// modes; single width goes through the decoded cells below).
template <int Dots, int Widen>
uint8_t* TextLine(const VgaState& v, const Geometry& g, const TextContext& t, int y, uint8_t* p) {
    const int row = y / g.scanPerRow;
    const int glyphLine = (y % g.scanPerRow) / g.scanDouble;
    const uint32_t rowCounter = RowCounter(g, row);
    const bool cursorLine = t.cursorOn && glyphLine >= t.cursorStart && glyphLine <= t.cursorEnd;
    for (int col = 0; col < g.charClocks; ++col) {
        const uint32_t counter = (rowCounter + static_cast<uint32_t>(col)) & 0xFFFF;
        const uint16_t at = PlaneAddress(v, counter);
        const uint8_t ch = v.planes[0][at];
        const uint8_t attribute = v.planes[1][at];
        const uint32_t font = (attribute & 0x08) ? t.fontB : t.fontA;
        unsigned bits = v.planes[2][(font + ch * 32u + static_cast<uint32_t>(glyphLine)) & 0xFFFF];

        unsigned bg = attribute >> 4;
        if (t.blinkEnabled) {
            bg &= 0x07;
            if ((attribute & 0x80) && !t.blinkShown) bits = 0;
        }
        // Dot 9 (bit 0 once the glyph is shifted up): the eighth dot again for the
        // line-drawing characters, else background.
        bits <<= 1;
        if (Dots == 9 && t.lineGraphics && ch >= 0xC0 && ch <= 0xDF) bits |= (bits >> 1) & 1;
        if (cursorLine && counter == t.cursorAt) bits = 0x1FF;

        const Rgb pair[2] = {t.colours[bg], t.colours[attribute & 0x0F]};
        for (int d = 0; d < Dots; ++d) {
            const Rgb c = pair[(bits >> (8 - d)) & 1];
            for (int w = 0; w < Widen; ++w, p += 3) {
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
    }
    return p;
}

// A character cell as its scan lines need it, decoded once per character row.
struct Cell {
    uint32_t glyph;          // plane-2 offset of the glyph's first line
    uint8_t keep;            // 0xFF, or 0 while a blinking character's foreground is hidden
    uint8_t repeat;          // 1: dot 9 repeats dot 8 (line-drawing characters)
    bool cursor;             // the cursor's cell
    const uint64_t* fore;
    const uint64_t* back;
};

// The cells of character row `row` (`charClocks` of them).
void DecodeRow(const VgaState& v, const Geometry& g, const TextContext& t, int dots, int row, Cell* cells) {
    const uint32_t rowCounter = RowCounter(g, row);
    for (int col = 0; col < g.charClocks; ++col) {
        const uint32_t counter = (rowCounter + static_cast<uint32_t>(col)) & 0xFFFF;
        const uint16_t at = PlaneAddress(v, counter);
        const uint8_t ch = v.planes[0][at];
        const uint8_t attribute = v.planes[1][at];
        Cell& c = cells[col];
        c.glyph = ((attribute & 0x08) ? t.fontB : t.fontA) + ch * 32u;
        unsigned bg = attribute >> 4;
        c.keep = 0xFF;
        if (t.blinkEnabled) {
            bg &= 0x07;
            if ((attribute & 0x80) && !t.blinkShown) c.keep = 0;
        }
        c.repeat = (dots == 9 && t.lineGraphics && ch >= 0xC0 && ch <= 0xDF) ? 1 : 0;
        c.cursor = counter == t.cursorAt;
        c.fore = t.words[attribute & 0x0F];
        c.back = t.words[bg];
    }
}

// One scan line of single-width text from decoded cells. Each cell's line is built as whole
// 8-byte words: the background, with the foreground where the dot mask has its bytes set. A
// 9-dot cell spans 27 bytes; its fourth word runs 5 bytes into the next cell, which
// overwrites them, and the line's last cell stores only its own bytes.
template <int Dots>
uint8_t* TextLineCells(const VgaState& v, const Geometry& g, const TextContext& t, const Cell* cells,
                       int glyphLine, uint8_t* p) {
    const bool cursorLine = t.cursorOn && glyphLine >= t.cursorStart && glyphLine <= t.cursorEnd;
    const DotMaskTable& masks = DotMasks();
    const uint8_t* font = v.planes[2];
    const int count = g.charClocks;
    for (int col = 0; col < count; ++col) {
        const Cell& c = cells[col];
        unsigned bits = font[(c.glyph + static_cast<uint32_t>(glyphLine)) & 0xFFFF] & c.keep;
        bits <<= 1;
        if (Dots == 9) bits |= (bits >> 1) & c.repeat;
        if (cursorLine && c.cursor) bits = 0x1FF;
        const uint64_t* mask = masks.words[bits];
        uint64_t w[4];
        for (int j = 0; j < 4; ++j) w[j] = c.back[j] ^ ((c.back[j] ^ c.fore[j]) & mask[j]);
        if (Dots == 8 || col + 1 < count) {
            std::memcpy(p, w, Dots == 8 ? 24 : 32);
        } else {
            std::memcpy(p, w, 27);
        }
        p += Dots * 3;
    }
    return p;
}

void ScanText(const VgaState& v, const Geometry& g, Picture& out) {
    const int dots = vga::DotsPerCharacter(v);
    const int widen = vga::DotClockDivisor(v);
    Resize(out, g.charClocks * dots * widen, g.lines);

    TextContext t{};
    for (uint8_t c = 0; c < 16; ++c) {
        t.colours[c] = DacColour(v, vga::AttributeToDac(v, c));
        RepeatColour(t.colours[c], t.words[c]);
    }
    t.fontA = vga::FontBlockOffset(vga::FontBlockFor(v, false));
    t.fontB = vga::FontBlockOffset(vga::FontBlockFor(v, true));
    t.blinkEnabled = vga::BlinkEnabled(v);
    t.lineGraphics = vga::LineGraphics(v);
    const uint64_t frame = FrameCount();
    t.blinkShown = ((frame / kCharBlinkFrames) & 1) == 0;
    // A start line after the end line leaves no line inside the range: no cursor.
    t.cursorOn = !vga::CursorDisabled(v) && ((frame / kCursorBlinkFrames) & 1) == 0;
    t.cursorStart = vga::CursorStartLine(v);
    t.cursorEnd = vga::CursorEndLine(v);
    t.cursorAt = vga::CursorLocation(v);

    uint8_t* p = out.rgb.data();
    if (widen == 1) {
        std::vector<Cell> cells(static_cast<size_t>(g.charClocks));
        int decoded = -1;
        for (int y = 0; y < g.lines; ++y) {
            const int row = y / g.scanPerRow;
            if (row != decoded) {
                DecodeRow(v, g, t, dots, row, cells.data());
                decoded = row;
            }
            const int glyphLine = (y % g.scanPerRow) / g.scanDouble;
            p = dots == 9 ? TextLineCells<9>(v, g, t, cells.data(), glyphLine, p)
                          : TextLineCells<8>(v, g, t, cells.data(), glyphLine, p);
        }
        return;
    }
    for (int y = 0; y < g.lines; ++y) {
        if (dots == 9) {
            p = TextLine<9, 2>(v, g, t, y, p);
        } else {
            p = TextLine<8, 2>(v, g, t, y, p);
        }
    }
}

void Scan256(const VgaState& v, const Geometry& g, Picture& out) {
    const int width = g.charClocks * 4;
    const int height = g.lines / g.scanPerRow;
    Resize(out, width, height);

    Rgb colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = DacColour(v, static_cast<uint8_t>(i));
    // Panning counts in half pixels here: 0, 2, 4, 6 move the picture by 0 to 3 pixels.
    const uint32_t pan = vga::PixelPanning(v) >> 1;

    uint8_t* p = out.rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t rowCounter = RowCounter(g, y);
        for (int x = 0; x < width; ++x, p += 3) {
            const uint32_t n = static_cast<uint32_t>(x) + pan;
            const uint16_t at = PlaneAddress(v, (rowCounter + n / 4) & 0xFFFF);
            const Rgb c = colours[v.planes[n & 3][at]];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

void Scan16(const VgaState& v, const Geometry& g, Picture& out) {
    const int width = g.charClocks * 8;
    const int height = g.lines / g.scanPerRow;
    Resize(out, width, height);

    Rgb colours[16];
    for (uint8_t c = 0; c < 16; ++c) colours[c] = DacColour(v, vga::AttributeToDac(v, c));
    const uint32_t pan = vga::PixelPanning(v);

    uint8_t* p = out.rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint32_t rowCounter = RowCounter(g, y);
        for (int x = 0; x < width; ++x, p += 3) {
            const uint32_t n = static_cast<uint32_t>(x) + pan;
            const uint16_t at = PlaneAddress(v, (rowCounter + n / 8) & 0xFFFF);
            const unsigned bit = 7 - (n & 7);
            const unsigned c = ((v.planes[0][at] >> bit) & 1) | (((v.planes[1][at] >> bit) & 1) << 1) |
                               (((v.planes[2][at] >> bit) & 1) << 2) | (((v.planes[3][at] >> bit) & 1) << 3);
            const Rgb rgb = colours[c];
            p[0] = rgb.r;
            p[1] = rgb.g;
            p[2] = rgb.b;
        }
    }
}

}  // namespace

void Scanout(Picture& out) {
    const VgaState& v = Vga();
    const Geometry g = ReadGeometry(v);
    if (!vga::GraphicsMode(v)) {
        ScanText(v, g, out);
    } else if (vga::Colours256(v)) {
        Scan256(v, g, out);
    } else {
        Scan16(v, g, out);
    }
    if (vga::ScreenOff(v)) {
        Fill(out, {0, 0, 0});
    } else if (!vga::DisplayShowsPalette(v)) {
        Fill(out, DacColour(v, vga::Overscan(v)));
    }
}

Picture Scanout() {
    Picture p;
    Scanout(p);
    return p;
}

}  // namespace pc

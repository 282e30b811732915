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
// With the extension unit's linear display on (the VBE modes, pc/vga/extension.h) the planes
// take no part: each character clock shows eight pixels of one byte each, taken in order from
// the linear memory, row y from byte 4 x (start address + y x row step); the picture is
// (CRTC 1 + 1) x 8 pixels wide and has one row per character row, as in the other graphics
// modes. Each byte is a DAC index. Pixel panning is not applied there.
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
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/machine.h"
#include "pc/vga/attribute.h"
#include "pc/vga/crtc.h"
#include "pc/vga/extension.h"
#include "pc/vga/graphics.h"
#include "pc/vga/sequencer.h"

namespace pc {
namespace {

constexpr int kCharBlinkFrames = 16;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif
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

// How the CRTC's address counter becomes a plane address, read once per picture.
struct Addressing {
    int shift;        // 2: doubleword mode, 1: word mode, 0: byte mode
    int lowBit;       // word mode: the counter bit that becomes address bit 0 (13 or 15)
    explicit Addressing(const VgaState& v) {
        if (vga::DoublewordAddressing(v)) {
            shift = 2;
            lowBit = -1;
        } else if (!vga::ByteAddressing(v)) {
            shift = 1;
            lowBit = vga::WordAddressWrapBit(v);
        } else {
            shift = 0;
            lowBit = -1;
        }
    }
    uint16_t operator()(uint32_t counter) const {
        const uint32_t low = lowBit >= 0 ? (counter >> lowBit) & 1 : 0;
        return static_cast<uint16_t>((counter << shift) | low);
    }
};

// Plane address of a CRTC address counter value.
inline uint16_t PlaneAddress(const VgaState& v, uint32_t counter) { return Addressing(v)(counter); }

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

// For each glyph line byte, 32 bytes: 0xFF in the three bytes of each dot that is set (dot 0
// in bit 7), 0 elsewhere. In table 0 the ninth dot is background; in table 1 it repeats the
// eighth (the line-drawing characters of 9-dot cells). A glyph line becomes its 24 or 27 bytes
// by one lookup here and a select between the cell's two colours.
struct DotMaskTable {
    alignas(32) uint8_t bytes[2][256][32];
    DotMaskTable() {
        std::memset(bytes, 0, sizeof bytes);
        for (unsigned bits = 0; bits < 256; ++bits) {
            for (int d = 0; d < 8; ++d) {
                if ((bits >> (7 - d)) & 1) {
                    std::memset(bytes[0][bits] + d * 3, 0xFF, 3);
                    std::memset(bytes[1][bits] + d * 3, 0xFF, 3);
                }
            }
            if (bits & 1) std::memset(bytes[1][bits] + 24, 0xFF, 3);
        }
    }
};

const DotMaskTable& DotMasks() {
    static const DotMaskTable table;
    return table;
}

// 16 and 32 bytes handled as one value; the compiler turns the operations into vector
// instructions (two 16-byte ones for 32 bytes where the processor has no wider ones).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));

inline Bytes16 Load16(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store16(uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

// out[0, 32) = back where the mask is 0, back ^ diff (the foreground) where it is 0xFF.
inline void Select32(uint8_t* out, const Bytes32& back, const Bytes32& diff, const uint8_t* mask) {
    Bytes32 m;
    std::memcpy(&m, mask, sizeof m);
    const Bytes32 r = back ^ (diff & m);
    std::memcpy(out, &r, sizeof r);
}

// A colour repeated over 32 bytes (r, g, b, r, ...).
void RepeatColour(Rgb c, uint8_t* bytes) {
    for (int i = 0; i < 32; i += 3) {
        bytes[i] = c.r;
        if (i + 1 < 32) bytes[i + 1] = c.g;
        if (i + 2 < 32) bytes[i + 2] = c.b;
    }
}

struct TextContext {
    int dots, widen;
    Rgb colours[16];
    alignas(16) uint8_t repeated[16][32];   // each colour repeated, for whole-vector stores
    uint32_t fontA, fontB;                  // plane-2 offsets of character maps A and B
    bool blinkEnabled, blinkShown, lineGraphics;
    bool cursorOn;                          // shown in this frame
    bool cursorShown;                       // enabled, so shown every other 8 frames
    int cursorStart, cursorEnd;
    uint32_t cursorAt;
};

TextContext ReadTextContext(const VgaState& v) {
    TextContext t{};
    t.dots = vga::DotsPerCharacter(v);
    t.widen = vga::DotClockDivisor(v);
    for (uint8_t c = 0; c < 16; ++c) {
        t.colours[c] = DacColour(v, vga::AttributeToDac(v, c));
        RepeatColour(t.colours[c], t.repeated[c]);
    }
    t.fontA = vga::FontBlockOffset(vga::FontBlockFor(v, false));
    t.fontB = vga::FontBlockOffset(vga::FontBlockFor(v, true));
    t.blinkEnabled = vga::BlinkEnabled(v);
    t.lineGraphics = vga::LineGraphics(v);
    const uint64_t frame = FrameCount();
    t.blinkShown = ((frame / kCharBlinkFrames) & 1) == 0;
    // A start line after the end line leaves no line inside the range: no cursor.
    t.cursorShown = !vga::CursorDisabled(v);
    t.cursorOn = t.cursorShown && ((frame / kCursorBlinkFrames) & 1) == 0;
    t.cursorStart = vga::CursorStartLine(v);
    t.cursorEnd = vga::CursorEndLine(v);
    t.cursorAt = vga::CursorLocation(v);
    return t;
}

// One scan line of double-width text (the halved dot clock of the 40-column modes); Dots
// (8 or 9) per cell, each dot two pixels wide.
template <int Dots>
uint8_t* WideTextLine(const VgaState& v, const Geometry& g, const TextContext& t, int y, uint8_t* p) {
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
            for (int w = 0; w < 2; ++w, p += 3) {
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
    // From the attribute byte, copied as one word.
    uint8_t fore, back;      // colours 0-15
    uint8_t keep;            // 0xFF, or 0 while a blinking character's foreground is hidden
    uint8_t font;            // 0: character map A, 1: map B
    uint8_t ch;
    uint8_t repeat;          // 1: dot 9 repeats dot 8 (line-drawing characters)
    bool cursor;             // the cursor's cell, while the cursor is on
    uint8_t period;          // frames after which it may look different by itself (cursor, blinking), or 0
    bool blinks;             // a blinking character (its foreground comes and goes)
};

// What an attribute byte gives a cell in this frame: fore, back, keep and font as in Cell.
struct Attributes {
    uint8_t look[256][4];
    uint8_t period[256];
    explicit Attributes(const TextContext& t) {
        const bool blink = t.blinkEnabled, hidden = t.blinkEnabled && !t.blinkShown;
        for (unsigned a = 0; a < 256; ++a) {
            look[a][0] = static_cast<uint8_t>(a & 0x0F);
            look[a][1] = static_cast<uint8_t>(blink ? (a >> 4) & 0x07 : a >> 4);
            look[a][2] = (hidden && (a & 0x80)) ? 0 : 0xFF;
            look[a][3] = static_cast<uint8_t>((a >> 3) & 1);
            period[a] = (blink && (a & 0x80)) ? kCharBlinkFrames : 0;
        }
    }
};

// Where a row of `count` consecutive counter values starting at `counter` lies in the planes:
// true when the plane addresses are `first` + i << shift (no wrap and no change of the word
// mode's low bit inside the row).
inline bool EvenlySpaced(const Addressing& address, uint32_t counter, int count, uint16_t& first) {
    first = address(counter & 0xFFFF);
    const uint16_t last = address((counter + static_cast<uint32_t>(count) - 1) & 0xFFFF);
    return last >= first && static_cast<uint32_t>(last - first) == (static_cast<uint32_t>(count) - 1) << address.shift;
}

// How the cells of a row are decoded: the row's place in the planes and what the frame's
// context gives each cell.
struct RowDecoder {
    const uint8_t* chars;
    const uint8_t* attrs;
    const Attributes& attributes;
    unsigned lineGraphics;
    uint32_t fonts[2];
    uint32_t cursorAt, cursorPlace;
    Addressing address;
    uint32_t rowCounter;
    uint16_t first;
    bool even;

    RowDecoder(const VgaState& v, const Geometry& g, const TextContext& t, const Attributes& a, int row)
        : chars(v.planes[0]),
          attrs(v.planes[1]),
          attributes(a),
          lineGraphics(t.dots == 9 && t.lineGraphics ? 1 : 0),
          fonts{t.fontA, t.fontB},
          cursorAt(t.cursorOn ? t.cursorAt : 0x10000u),  // beyond every counter
          cursorPlace(t.cursorShown ? t.cursorAt : 0x10000u),
          address(v),
          rowCounter(RowCounter(g, row)),
          first(0),
          even(EvenlySpaced(address, rowCounter, g.charClocks, first)) {}

    // Plane offset of column `col`.
    uint16_t At(int col) const {
        return even ? static_cast<uint16_t>(first + (col << address.shift))
                    : address((rowCounter + static_cast<uint32_t>(col)) & 0xFFFF);
    }

    void Decode(int col, Cell& c) const {
        const uint32_t counter = (rowCounter + static_cast<uint32_t>(col)) & 0xFFFF;
        const uint16_t at = At(col);
        const uint8_t ch = chars[at];
        const uint8_t attribute = attrs[at];
        std::memcpy(&c.fore, attributes.look[attribute], 4);
        c.glyph = fonts[attributes.look[attribute][3]] + ch * 32u;
        c.ch = ch;
        c.repeat = static_cast<uint8_t>(lineGraphics & ((ch & 0xE0) == 0xC0 ? 1u : 0u));
        c.cursor = counter == cursorAt;
        c.blinks = attributes.period[attribute] != 0;
        c.period = counter == cursorPlace ? kCursorBlinkFrames : attributes.period[attribute];
    }
};

// Cells [first, last) of character row `row`, every scan line of the row, single width, read
// from display memory. Each cell line is one lookup of the glyph line's select mask and a
// select between the cell's two colours. With `Wide` (processors with 32-byte vectors) a cell
// line is one 32-byte store, whose bytes past the cell are drawn again by the next cell; the
// last cell of the run, and every cell without `Wide`, is stored as two 16-byte pieces that
// together cover exactly its 24 or 27 bytes.
template <int Dots, bool Wide>
__attribute__((always_inline)) inline void DrawCellsWith(const VgaState& v, const Geometry& g, const TextContext& t,
                                                         const Attributes& attributes, int row, int first, int last,
                                                         Picture& out) {
    constexpr int kCellBytes = Dots * 3;
    constexpr int kSecond = kCellBytes - 16;  // offset of the second 16-byte piece
    alignas(32) static const uint8_t kBlank[32] = {};  // a blinking glyph while hidden
    const DotMaskTable& masks = DotMasks();
    const uint8_t* const chars = v.planes[0];
    const uint8_t* const attrs = v.planes[1];
    const uint8_t* const font = v.planes[2];
    const uint32_t fonts[2] = {t.fontA, t.fontB};
    const unsigned lineGraphics = Dots == 9 && t.lineGraphics ? 1 : 0;
    const size_t stride = static_cast<size_t>(out.width) * 3;
    const int top = row * g.scanPerRow;
    const int count = std::min(g.scanPerRow, g.lines - top);
    const int lineShift = g.scanDouble == 2 ? 1 : 0;
    uint8_t* const base = out.rgb.data() + static_cast<size_t>(top) * stride;
    const uint32_t rowCounter = RowCounter(g, row);
    const Addressing address(v);
    uint16_t start = 0;
    const bool even = EvenlySpaced(address, rowCounter, g.charClocks, start);
    // The cursor's column in this row, if it is on and here.
    const uint32_t cursorCol = t.cursorOn ? (t.cursorAt - rowCounter) & 0xFFFF : 0x10000u;
    // First what each cell draws with, then the cells' lines.
    struct Ink {
        const uint8_t* glyph;
        const uint8_t (*table)[32];
        const uint8_t* fore;
        const uint8_t* back;
    };
    Ink inks[256];
    for (int col = first; col < last; ++col) {
        const uint16_t at = even ? static_cast<uint16_t>(start + (col << address.shift))
                                 : address((rowCounter + static_cast<uint32_t>(col)) & 0xFFFF);
        const unsigned ch = chars[at];
        const uint8_t* const look = attributes.look[attrs[at]];  // fore, back, keep, font
        Ink& ink = inks[col];
        ink.glyph = look[2] ? font + ((fonts[look[3]] + ch * 32u) & 0xFFFF) : kBlank;
        ink.table = masks.bytes[lineGraphics & ((ch & 0xE0) == 0xC0)];
        ink.fore = t.repeated[look[0]];
        ink.back = t.repeated[look[1]];
    }
    for (int col = first; col < last; ++col) {
        const Ink& ink = inks[col];
        const uint8_t* const glyph = ink.glyph;
        const uint8_t(*const table)[32] = ink.table;
        const uint8_t* const fore = ink.fore;
        const uint8_t* const back = ink.back;
        uint8_t* p = base + static_cast<size_t>(col) * kCellBytes;
        if (Wide && col + 1 < last) {
            Bytes32 back32, fore32;
            std::memcpy(&back32, back, sizeof back32);
            std::memcpy(&fore32, fore, sizeof fore32);
            const Bytes32 diff32 = back32 ^ fore32;
            if (kLittleEndian && lineShift == 0 && count == 8) {
                // The common 8-line cell (80x50): the glyph's lines in one load.
                uint64_t lines;
                std::memcpy(&lines, glyph, sizeof lines);
#pragma GCC unroll 8
                for (int l = 0; l < 8; ++l) {
                    Select32(p + static_cast<size_t>(l) * stride, back32, diff32, table[(lines >> (8 * l)) & 0xFF]);
                }
            } else {
                for (int l = 0; l < count; ++l, p += stride) Select32(p, back32, diff32, table[glyph[l >> lineShift]]);
            }
        } else {
            const Bytes16 back0 = Load16(back), back1 = Load16(back + kSecond);
            const Bytes16 diff0 = back0 ^ Load16(fore), diff1 = back1 ^ Load16(fore + kSecond);
            for (int l = 0; l < count; ++l, p += stride) {
                const uint8_t* mask = table[glyph[l >> lineShift]];
                Store16(p, back0 ^ (diff0 & Load16(mask)));
                Store16(p + kSecond, back1 ^ (diff1 & Load16(mask + kSecond)));
            }
        }
        if (static_cast<uint32_t>(col) == cursorCol) {
            // The cursor's lines in the foreground colour, every dot.
            uint8_t* q = base + static_cast<size_t>(col) * kCellBytes;
            for (int l = 0; l < count; ++l, q += stride) {
                const int glyphLine = l >> lineShift;
                if (glyphLine >= t.cursorStart && glyphLine <= t.cursorEnd) std::memcpy(q, fore, kCellBytes);
            }
        }
    }
}

template <int Dots>
void DrawCells(const VgaState& v, const Geometry& g, const TextContext& t, const Attributes& attributes, int row,
               int first, int last, Picture& out) {
    DrawCellsWith<Dots, false>(v, g, t, attributes, row, first, last, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define VELQUOR_WIDE_VECTORS 1
template <int Dots>
__attribute__((target("avx2"))) void DrawCellsAvx2(const VgaState& v, const Geometry& g, const TextContext& t,
                                                   const Attributes& attributes, int row, int first, int last,
                                                   Picture& out) {
    DrawCellsWith<Dots, true>(v, g, t, attributes, row, first, last, out);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

std::atomic<bool> g_wideVectors{true};

void DrawCellRun(const VgaState& v, const Geometry& g, const TextContext& t, const Attributes& attributes, int row,
                 int first, int last, Picture& out) {
#ifdef VELQUOR_WIDE_VECTORS
    if (WideVectors()) {
        if (t.dots == 9) {
            DrawCellsAvx2<9>(v, g, t, attributes, row, first, last, out);
        } else {
            DrawCellsAvx2<8>(v, g, t, attributes, row, first, last, out);
        }
        return;
    }
#endif
    if (t.dots == 9) {
        DrawCells<9>(v, g, t, attributes, row, first, last, out);
    } else {
        DrawCells<8>(v, g, t, attributes, row, first, last, out);
    }
}

inline int TextRows(const Geometry& g) { return (g.lines + g.scanPerRow - 1) / g.scanPerRow; }

void ScanText(const VgaState& v, const Geometry& g, Picture& out) {
    const TextContext t = ReadTextContext(v);
    Resize(out, g.charClocks * t.dots * t.widen, g.lines);
    if (t.widen == 1) {
        const Attributes attributes(t);
        for (int row = 0; row < TextRows(g); ++row) DrawCellRun(v, g, t, attributes, row, 0, g.charClocks, out);
        return;
    }
    uint8_t* p = out.rgb.data();
    for (int y = 0; y < g.lines; ++y) {
        p = t.dots == 9 ? WideTextLine<9>(v, g, t, y, p) : WideTextLine<8>(v, g, t, y, p);
    }
}

// The 256 colours as 0x00BBGGRR.
void PackedPalette(const VgaState& v, uint32_t* palette) {
    for (int i = 0; i < 256; ++i) {
        const Rgb c = DacColour(v, static_cast<uint8_t>(i));
        palette[i] = static_cast<uint32_t>(c.r) | (static_cast<uint32_t>(c.g) << 8) |
                     (static_cast<uint32_t>(c.b) << 16);
    }
}

// The DAC indices of pixel row `y` of a 256-colour picture `width` pixels wide. Each
// character clock fetches one byte from each plane; the panning (in half pixels here: 0, 2,
// 4 and 6 move the picture by 0 to 3 pixels) skips the first bytes of the fetched row.
void GatherRow(const VgaState& v, const Geometry& g, int y, int width, uint8_t* indices) {
    const uint32_t pan = vga::PixelPanning(v) >> 1;
    const uint32_t rowCounter = RowCounter(g, y);
    const int fetches = (width + static_cast<int>(pan) + 3) / 4;
    uint8_t fetched[4 * 256 + 4];
    const Addressing address(v);
    uint16_t start = 0;
    if (EvenlySpaced(address, rowCounter, fetches, start)) {
        // No wrap inside the row: plane offsets start + m << shift.
        const uint8_t* const p0 = v.planes[0] + start;
        const uint8_t* const p1 = v.planes[1] + start;
        const uint8_t* const p2 = v.planes[2] + start;
        const uint8_t* const p3 = v.planes[3] + start;
        const int shift = address.shift;
        int m = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (shift == 2) {
            // Doubleword addressing (mode 13h): 16 bytes of each plane hold four fetches, one in
            // the low byte of each 4-byte lane; the lanes of the four planes interleave by shifts.
            typedef uint32_t Lanes __attribute__((vector_size(16)));
            for (; m + 4 <= fetches && start + 4 * m + 16 <= 0x10000; m += 4) {
                Lanes a, b, c, d;
                std::memcpy(&a, p0 + 4 * m, 16);
                std::memcpy(&b, p1 + 4 * m, 16);
                std::memcpy(&c, p2 + 4 * m, 16);
                std::memcpy(&d, p3 + 4 * m, 16);
                const Lanes four = (a & 0xFF) | ((b & 0xFF) << 8) | ((c & 0xFF) << 16) | (d << 24);
                std::memcpy(fetched + 4 * m, &four, 16);
            }
        }
#endif
        for (; m < fetches; ++m) {
            const int at = m << shift;
            fetched[4 * m + 0] = p0[at];
            fetched[4 * m + 1] = p1[at];
            fetched[4 * m + 2] = p2[at];
            fetched[4 * m + 3] = p3[at];
        }
    } else {
        for (int m = 0; m < fetches; ++m) {
            const uint16_t at = address((rowCounter + static_cast<uint32_t>(m)) & 0xFFFF);
            fetched[4 * m + 0] = v.planes[0][at];
            fetched[4 * m + 1] = v.planes[1][at];
            fetched[4 * m + 2] = v.planes[2][at];
            fetched[4 * m + 3] = v.planes[3][at];
        }
    }
    std::memcpy(indices, fetched + pan, static_cast<size_t>(width));
}

// Pixels [first, last) of a row of DAC indices as RGB, from the palette's ready colours; eight
// pixels make three 8-byte stores.
void IndicesToRgb(const uint8_t* indices, const uint32_t* palette, int first, int last, uint8_t* rowRgb) {
    int x = first;
    uint8_t* p = rowRgb + static_cast<size_t>(x) * 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; x + 8 <= last; x += 8, p += 24) {
        uint64_t eight;
        std::memcpy(&eight, indices + x, sizeof eight);
        const uint64_t a = palette[eight & 0xFF], b = palette[(eight >> 8) & 0xFF];
        const uint64_t c = palette[(eight >> 16) & 0xFF], d = palette[(eight >> 24) & 0xFF];
        const uint64_t e = palette[(eight >> 32) & 0xFF], f = palette[(eight >> 40) & 0xFF];
        const uint64_t g = palette[(eight >> 48) & 0xFF], h = palette[eight >> 56];
        const uint64_t w0 = a | (b << 24) | (c << 48);
        const uint64_t w1 = (c >> 16) | (d << 8) | (e << 32) | (f << 56);
        const uint64_t w2 = (f >> 8) | (g << 16) | (h << 40);
        std::memcpy(p, &w0, 8);
        std::memcpy(p + 8, &w1, 8);
        std::memcpy(p + 16, &w2, 8);
    }
#endif
    for (; x < last; ++x, p += 3) {
        const uint32_t c = palette[indices[x]];
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
    }
}

inline int Width256(const Geometry& g) { return g.charClocks * 4; }
inline int Height256(const Geometry& g) { return g.lines / g.scanPerRow; }

// A whole picture of DAC-indexed rows: `gather` gives row y's indices, the DAC their colours.
template <typename Gather>
void ScanIndexed(const VgaState& v, const Geometry& g, int width, Gather gather, Picture& out) {
    const int height = Height256(g);
    Resize(out, width, height);
    uint32_t palette[256];
    PackedPalette(v, palette);
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        gather(v, g, y, width, indices.data());
        IndicesToRgb(indices.data(), palette, 0, width, out.rgb.data() + static_cast<size_t>(y) * stride);
    }
}

void Scan256(const VgaState& v, const Geometry& g, Picture& out) { ScanIndexed(v, g, Width256(g), GatherRow, out); }

// The linear display: eight one-byte pixels a character clock, rows as high as in the other
// graphics modes.
inline int WidthLinear(const Geometry& g) { return g.charClocks * 8; }

// The DAC indices of pixel row `y` of the linear display: `width` bytes of the linear memory
// from the row's start, wrapping at its end.
void GatherLinearRow(const VgaState& v, const Geometry& g, int y, int width, uint8_t* indices) {
    const uint32_t at = vga::LinearRowOffset(g.start, g.rowStep, static_cast<uint32_t>(y));
    const uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(width), vga::kLinearMemoryBytes - at);
    std::memcpy(indices, v.linear + at, first);
    std::memcpy(indices + first, v.linear, static_cast<size_t>(width) - first);
}

void ScanLinear(const VgaState& v, const Geometry& g, Picture& out) {
    ScanIndexed(v, g, WidthLinear(g), GatherLinearRow, out);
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

// What the monitor shows as a whole: the adapter's picture, or one colour over all of it.
enum class Kind { Text, Wide, Colours256, Linear, Colours16, Fill };

struct Layout {
    Kind kind;
    int width, height;
    Geometry g;
    int dots;
    Rgb fill;
};

Kind PictureKind(const VgaState& v) {
    if (!vga::GraphicsMode(v)) return vga::DotClockDivisor(v) == 2 ? Kind::Wide : Kind::Text;
    if (vga::LinearDisplay(v)) return Kind::Linear;
    return vga::Colours256(v) ? Kind::Colours256 : Kind::Colours16;
}

// The colour that covers the whole picture, if one does: black while the screen is turned
// off, the overscan colour while the palette address source is clear.
bool FillColour(const VgaState& v, Rgb& colour) {
    if (vga::ScreenOff(v)) {
        colour = {0, 0, 0};
        return true;
    }
    if (!vga::DisplayShowsPalette(v)) {
        colour = DacColour(v, vga::Overscan(v));
        return true;
    }
    return false;
}

// Collects the changed parts of a picture as rectangles: spans of a row band are joined when
// the gap between them is small, and a span continues the rectangle above it when both cover
// the same columns. Past kMaxRects the spans of each band are joined into one first, and then
// neighbouring rectangles pairwise, so a host is never handed more pieces than is worth
// telling a display server about one by one.
class ChangeCollector {
public:
    static constexpr size_t kMaxRects = 1024;

    explicit ChangeCollector(std::vector<Rect>& out) : out_(out) { out_.clear(); }

    // A changed span [x0, x1) on rows [y0, y1). Bands come in ascending order, spans within
    // a band in ascending order of x.
    void Add(int x0, int x1, int y0, int y1) {
        if (x1 <= x0 || y1 <= y0) return;
        if (!spans_.empty() && spans_.back().y0 == y0 && x0 - spans_.back().x1 <= gap_) {
            spans_.back().x1 = std::max(spans_.back().x1, x1);
        } else {
            spans_.push_back({x0, x1, y0, y1});
        }
    }

    void SetGap(int gap) { gap_ = gap; }

    void Finish() {
        Build();
        if (out_.size() <= kMaxRects) return;
        // One span per band.
        std::vector<Span> joined;
        for (const Span& s : spans_) {
            if (!joined.empty() && joined.back().y0 == s.y0) {
                joined.back().x1 = std::max(joined.back().x1, s.x1);
                joined.back().x0 = std::min(joined.back().x0, s.x0);
            } else {
                joined.push_back(s);
            }
        }
        spans_.swap(joined);
        Build();
        while (out_.size() > kMaxRects) {
            std::vector<Rect> merged;
            for (size_t i = 0; i < out_.size(); i += 2) {
                if (i + 1 == out_.size()) {
                    merged.push_back(out_[i]);
                    continue;
                }
                const Rect& a = out_[i];
                const Rect& b = out_[i + 1];
                const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
                const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
                merged.push_back({x0, y0, x1 - x0, y1 - y0});
            }
            out_.swap(merged);
        }
    }

private:
    struct Span {
        int x0, x1, y0, y1;
    };

    // The spans as rectangles, each grown down while the band below has a span of the same
    // columns right under it.
    void Build() {
        out_.clear();
        std::vector<size_t> previous, reached;
        int previousY1 = -1;
        size_t i = 0;
        while (i < spans_.size()) {
            const int y0 = spans_[i].y0;
            reached.clear();
            for (; i < spans_.size() && spans_[i].y0 == y0; ++i) {
                const Span& s = spans_[i];
                size_t at = out_.size();
                if (previousY1 == y0) {
                    for (size_t k : previous) {
                        if (out_[k].x == s.x0 && out_[k].w == s.x1 - s.x0) {
                            at = k;
                            break;
                        }
                    }
                }
                if (at == out_.size()) {
                    out_.push_back({s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0});
                } else {
                    out_[at].h = s.y1 - out_[at].y;
                }
                reached.push_back(at);
                previousY1 = s.y1;
            }
            previous.swap(reached);
        }
    }

    std::vector<Rect>& out_;
    std::vector<Span> spans_;
    int gap_ = 0;
};

// Regions of a picture known to be out of date, in the unit of its rows' items (cells, or
// pixels), so that every covered item is drawn again: which items of each row, and the span
// from the first to the last of them.
class StaleSpans {
public:
    void Build(const std::vector<Rect>& stale, int rows, int rowHeight, int itemWidth, int items) {
        lo_.assign(static_cast<size_t>(rows), items);
        hi_.assign(static_cast<size_t>(rows), 0);
        words_ = (static_cast<size_t>(items) + 63) / 64;
        bits_.assign(static_cast<size_t>(rows) * words_, 0);
        any_ = false;
        for (const Rect& r : stale) {
            if (r.w <= 0 || r.h <= 0) continue;
            const int r0 = std::max(0, r.y / rowHeight);
            const int r1 = std::min(rows, (r.y + r.h + rowHeight - 1) / rowHeight);
            const int c0 = std::max(0, r.x / itemWidth);
            const int c1 = std::min(items, (r.x + r.w + itemWidth - 1) / itemWidth);
            if (c1 <= c0) continue;
            for (int row = r0; row < r1; ++row) {
                lo_[static_cast<size_t>(row)] = std::min(lo_[static_cast<size_t>(row)], c0);
                hi_[static_cast<size_t>(row)] = std::max(hi_[static_cast<size_t>(row)], c1);
                uint64_t* bits = bits_.data() + static_cast<size_t>(row) * words_;
                for (int c = c0; c < c1; ++c) bits[static_cast<size_t>(c) / 64] |= uint64_t{1} << (c % 64);
                any_ = true;
            }
        }
    }
    bool Covers(int row) const { return any_ && lo_[static_cast<size_t>(row)] < hi_[static_cast<size_t>(row)]; }
    bool Covers(int row, int item) const {
        return any_ && ((bits_[static_cast<size_t>(row) * words_ + static_cast<size_t>(item) / 64] >> (item % 64)) & 1) != 0;
    }
    // Ors the row's stale items into `items` (bit i of word i / 64).
    void AddRow(int row, uint64_t* items) const {
        if (!any_) return;
        const uint64_t* bits = bits_.data() + static_cast<size_t>(row) * words_;
        for (size_t w = 0; w < words_; ++w) items[w] |= bits[w];
    }
    // Widens [first, last) to the row's first and last stale items.
    void Widen(int row, int& first, int& last) const {
        if (!any_ || lo_[static_cast<size_t>(row)] >= hi_[static_cast<size_t>(row)]) return;
        first = std::min(first, lo_[static_cast<size_t>(row)]);
        last = std::max(last, hi_[static_cast<size_t>(row)]);
    }

private:
    std::vector<int> lo_, hi_;
    std::vector<uint64_t> bits_;
    size_t words_ = 0;
    bool any_ = false;
};

}  // namespace

void Scanout(Picture& out) {
    const VgaState& v = Vga();
    const Geometry g = ReadGeometry(v);
    if (!vga::GraphicsMode(v)) {
        ScanText(v, g, out);
    } else if (vga::LinearDisplay(v)) {
        ScanLinear(v, g, out);
    } else if (vga::Colours256(v)) {
        Scan256(v, g, out);
    } else {
        Scan16(v, g, out);
    }
    Rgb fill;
    if (FillColour(v, fill)) Fill(out, fill);
}

Picture Scanout() {
    Picture p;
    Scanout(p);
    return p;
}

void UseWideVectors(bool allowed) { g_wideVectors.store(allowed, std::memory_order_relaxed); }

bool WideVectors() {
#ifdef VELQUOR_WIDE_VECTORS
    return HasAvx2() && g_wideVectors.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------------------
// Scanout of what changed.

namespace {

// How the CRTC walks display memory, beyond the picture's size: with the same walk, a row of
// the picture shows the same plane bytes as before.
struct Walk {
    uint32_t start = 0, rowStep = 0;
    int shift = 0, lowBit = 0;
    unsigned pan = 0;
    bool operator==(const Walk&) const = default;
};

Walk ReadWalk(const VgaState& v, const Geometry& g, bool graphics) {
    const Addressing address(v);
    Walk w;
    w.start = g.start;
    w.rowStep = g.rowStep;
    w.shift = address.shift;
    w.lowBit = address.lowBit;
    w.pan = graphics ? vga::PixelPanning(v) : 0;
    return w;
}

// The plane bytes a row reads: `count` consecutive counter values from `counter`. The tracker
// keeps a copy of the planes as its last picture read them, and compares or refreshes one
// row's bytes at a time.
template <typename Each>
void ForRowBytes(const Addressing& address, uint32_t counter, int count, Each each) {
    uint16_t first = 0;
    if (EvenlySpaced(address, counter, count, first)) {
        each(first, static_cast<size_t>((static_cast<uint32_t>(count) - 1) << address.shift) + 1);
        return;
    }
    for (int i = 0; i < count; ++i) each(address((counter + static_cast<uint32_t>(i)) & 0xFFFF), size_t{1});
}

bool RowBytesDiffer(const VgaState& v, const uint8_t (*copy)[65536], int planes, const Addressing& address,
                    uint32_t counter, int count) {
    bool differ = false;
    ForRowBytes(address, counter, count, [&](uint16_t at, size_t n) {
        for (int p = 0; p < planes && !differ; ++p) differ = std::memcmp(v.planes[p] + at, copy[p] + at, n) != 0;
    });
    return differ;
}

void CopyRowBytes(const VgaState& v, uint8_t (*copy)[65536], int planes, const Addressing& address, uint32_t counter,
                  int count) {
    ForRowBytes(address, counter, count, [&](uint16_t at, size_t n) {
        for (int p = 0; p < planes; ++p) std::memcpy(copy[p] + at, v.planes[p] + at, n);
    });
}

// Sets, in `cells` (bit c of word c / 64), the columns of a text row whose character or
// attribute byte differs from the copy (a few more may be set; none is missed).
template <typename Decoder>
void ChangedCells(const VgaState& v, const uint8_t (*copy)[65536], const Decoder& decoder, int cols, uint64_t* cells) {
#if defined(__SSE2__)
    const int shift = decoder.address.shift;
    // Evenly spaced cells in word or byte mode: 16 bytes of both planes compared at once.
    const size_t bytes = (static_cast<size_t>(cols - 1) << shift) + 1;
    const size_t chunks = (bytes + 15) / 16;
    if (decoder.even && shift <= 1 && decoder.first + chunks * 16 <= 0x10000) {
        for (size_t k = 0; k < chunks; ++k) {
            const size_t at = decoder.first + 16 * k;
            const __m128i differ = _mm_or_si128(
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.planes[0] + at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy[0] + at))),
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v.planes[1] + at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy[1] + at))));
            unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128()))) & 0xFFFF;
            for (; mask != 0; mask &= mask - 1) {
                const int col = static_cast<int>((16 * k + static_cast<size_t>(__builtin_ctz(mask))) >> shift);
                if (col < cols) cells[col / 64] |= uint64_t{1} << (col % 64);
            }
        }
        return;
    }
#endif
    for (int col = 0; col < cols; ++col) {
        const uint16_t at = decoder.At(col);
        if (v.planes[0][at] != copy[0][at] || v.planes[1][at] != copy[1][at]) cells[col / 64] |= uint64_t{1} << (col % 64);
    }
}

}  // namespace

struct ScanoutTracker::State {
    bool valid = false;
    int changePeriod = 0;
    Layout layout{};
    Walk walk{};
    // The planes as the last picture's rows read them (0 and 1 for text, all four for 256
    // colours), so that a row whose bytes are the same needs no further look.
    uint8_t planes[4][65536] = {};
    // Text: each cell's key, each glyph of both character maps, the 16 colours, the rest of
    // the text context; per row the colours its cells use, whether it has blinking cells, and
    // how soon it changes by itself.
    std::vector<uint32_t> cellKeys;
    std::vector<uint16_t> cellColours;   // the colours a cell uses, one bit each
    std::vector<uint8_t> cellPeriods;    // Cell::period
    std::vector<uint8_t> cellBlinks;     // Cell::blinks
    uint8_t glyphs[2][256 * 32] = {};
    // Whether each glyph of the two maps has ink in its first inkLines[map] lines: looked at
    // when colours change (as through a fade, every frame), again only once the map or the
    // glyphs' height changed. 0 lines: not looked at yet.
    bool glyphInk[2][256] = {};
    size_t inkLines[2] = {};
    Rgb colours[16] = {};
    TextContext text{};
    std::vector<uint16_t> rowColours;
    std::vector<uint8_t> rowBlinks;
    std::vector<uint8_t> rowPeriods;
    std::vector<uint8_t> rowDirty;       // 0: as before; 1: only its bytes may differ, or it has stale
                                         // cells; 2: look at every cell
    // 256 colours: each pixel's DAC index, the packed palette.
    std::vector<uint8_t> indices;
    uint32_t palette[256] = {};
    // Other modes: the last picture as a whole.
    Picture last;
    // Scratch.
    std::vector<uint8_t> rowIndices;
    Picture scratch;
};

ScanoutTracker::ScanoutTracker() : state_(std::make_unique<State>()) {}
ScanoutTracker::~ScanoutTracker() = default;

void ScanoutTracker::Forget() { state_->valid = false; }

int ScanoutTracker::ChangePeriod() const { return state_->changePeriod; }

namespace {

bool SameGeometry(const Geometry& a, const Geometry& b) {
    return a.charClocks == b.charClocks && a.lines == b.lines && a.scanPerRow == b.scanPerRow &&
           a.scanDouble == b.scanDouble && a.glyphLines == b.glyphLines;
}

bool SameLayout(const Layout& a, const Layout& b) {
    if (a.kind != b.kind || a.width != b.width || a.height != b.height) return false;
    if (a.kind == Kind::Fill) return a.fill.r == b.fill.r && a.fill.g == b.fill.g && a.fill.b == b.fill.b;
    if (a.kind == Kind::Text) return a.dots == b.dots && SameGeometry(a.g, b.g);
    return true;
}

// The parts of the text context that every cell depends on (the colours, compared on their
// own, and the blink and cursor phases aside).
bool SameTextSetting(const TextContext& a, const TextContext& b) {
    return a.fontA == b.fontA && a.fontB == b.fontB && a.blinkEnabled == b.blinkEnabled &&
           a.lineGraphics == b.lineGraphics && a.cursorShown == b.cursorShown && a.cursorStart == b.cursorStart &&
           a.cursorEnd == b.cursorEnd && a.cursorAt == b.cursorAt;
}

// Everything that decides a text cell's pixels, apart from its glyph's bytes and its colours.
inline uint32_t CellKey(const Cell& c, const TextContext& t) {
    uint32_t key = c.ch | (uint32_t{c.font} << 8) | (uint32_t{c.fore} << 9) | (uint32_t{c.back} << 13) |
                   (uint32_t{c.keep != 0} << 17) | (uint32_t{c.repeat} << 18);
    if (c.cursor) key |= (1u << 19) | (static_cast<uint32_t>(t.cursorStart) << 20) |
                         (static_cast<uint32_t>(t.cursorEnd) << 25);
    return key;
}

}  // namespace

void ScanoutTracker::Update(Picture& picture, const std::vector<Rect>& stale, std::vector<Rect>& changed) {
    State& s = *state_;
    const VgaState& v = Vga();
    Layout layout{};
    layout.g = ReadGeometry(v);
    TextContext t{};
    const bool text = !vga::GraphicsMode(v);
    if (text) t = ReadTextContext(v);
    if (FillColour(v, layout.fill)) {
        // The size is the one the adapter's own picture would have.
        Kind under = PictureKind(v);
        layout.kind = Kind::Fill;
        if (under == Kind::Text || under == Kind::Wide) {
            layout.width = layout.g.charClocks * t.dots * t.widen;
            layout.height = layout.g.lines;
        } else {
            layout.width = layout.g.charClocks * (under == Kind::Colours256 ? 4 : 8);  // 8: linear, 16 colours
            layout.height = layout.g.lines / layout.g.scanPerRow;
        }
    } else {
        layout.kind = PictureKind(v);
        layout.dots = t.dots;
        switch (layout.kind) {
            case Kind::Text:
            case Kind::Wide:
                layout.width = layout.g.charClocks * t.dots * t.widen;
                layout.height = layout.g.lines;
                break;
            case Kind::Colours256:
                layout.width = Width256(layout.g);
                layout.height = Height256(layout.g);
                break;
            case Kind::Linear:
                layout.width = WidthLinear(layout.g);
                layout.height = Height256(layout.g);
                break;
            default:
                layout.width = layout.g.charClocks * 8;
                layout.height = layout.g.lines / layout.g.scanPerRow;
                break;
        }
    }

    // A picture of another size is drawn whole; a layout unlike the last one is reported whole.
    const bool layoutChanged = !s.valid || !SameLayout(layout, s.layout);
    const bool full = layoutChanged || picture.width != layout.width || picture.height != layout.height ||
                      picture.rgb.size() != static_cast<size_t>(layout.width) * layout.height * 3;
    s.layout = layout;
    s.valid = true;
    s.changePeriod = 0;
    Resize(picture, layout.width, layout.height);
    ChangeCollector collect(changed);
    if (layoutChanged) collect.Add(0, layout.width, 0, layout.height);
    const bool report = !layoutChanged;

    if (layout.kind == Kind::Fill) {
        if (full || !stale.empty()) Fill(picture, layout.fill);
        collect.Finish();
        return;
    }

    if (layout.kind == Kind::Text) {
        const Geometry& g = layout.g;
        const int rows = TextRows(g);
        const int cols = g.charClocks;
        const int cellWidth = t.dots;
        const Addressing address(v);
        const Walk walk = ReadWalk(v, g, false);
        collect.SetGap(0);
        if (layoutChanged) {
            s.cellKeys.assign(static_cast<size_t>(rows) * cols, 0xFFFFFFFFu);
            s.cellColours.assign(static_cast<size_t>(rows) * cols, 0);
            s.cellPeriods.assign(static_cast<size_t>(rows) * cols, 0);
            s.cellBlinks.assign(static_cast<size_t>(rows) * cols, 0);
            s.rowColours.assign(static_cast<size_t>(rows), 0);
            s.rowBlinks.assign(static_cast<size_t>(rows), 0);
            s.rowPeriods.assign(static_cast<size_t>(rows), 0);
        }
        StaleSpans forced;
        if (!full) forced.Build(stale, rows, g.scanPerRow, cellWidth, cols);

        // Which colours and glyphs differ from the last picture's.
        unsigned colourChanged = 0;
        for (int c = 0; c < 16; ++c) {
            const Rgb& a = t.colours[c];
            const Rgb& b = s.colours[c];
            if (a.r != b.r || a.g != b.g || a.b != b.b) colourChanged |= 1u << c;
            s.colours[c] = a;
        }
        bool glyphChanged[2][256];
        bool anyGlyphChanged = false;
        const uint32_t fonts[2] = {t.fontA, t.fontB};
        const size_t glyphBytes = static_cast<size_t>(g.glyphLines);
        for (int f = 0; f < 2; ++f) {
            const uint8_t* now = v.planes[2] + fonts[f];
            uint8_t* was = s.glyphs[f];
            // The whole character map first: usually nothing in it changed.
            const bool mapChanged = std::memcmp(now, was, sizeof s.glyphs[f]) != 0;
            for (int ch = 0; ch < 256; ++ch) {
                glyphChanged[f][ch] = mapChanged && std::memcmp(now + ch * 32, was + ch * 32, glyphBytes) != 0;
                anyGlyphChanged = anyGlyphChanged || glyphChanged[f][ch];
            }
            if (mapChanged) s.inkLines[f] = 0;
            if (colourChanged != 0 && s.inkLines[f] != glyphBytes) {
                for (int ch = 0; ch < 256; ++ch) {
                    const uint8_t* a = now + ch * 32;
                    bool ink = false;
                    for (size_t l = 0; l < glyphBytes; ++l) ink = ink || a[l] != 0;
                    s.glyphInk[f][ch] = ink;
                }
                s.inkLines[f] = glyphBytes;
            }
            if (mapChanged) std::memcpy(was, now, sizeof s.glyphs[f]);
        }
        const bool (&glyphInk)[2][256] = s.glyphInk;

        // Rows to look at: all of them when what every cell depends on changed; else those
        // whose bytes changed, whose colours changed, with the cursor when its phase turned,
        // with blinking cells when theirs did, or with stale parts.
        const bool everyRow = full || !(walk == s.walk) || !SameTextSetting(t, s.text) || anyGlyphChanged;
        const bool cursorTurned = t.cursorShown && t.cursorOn != s.text.cursorOn;
        const bool blinkTurned = t.blinkEnabled && t.blinkShown != s.text.blinkShown;
        s.rowDirty.assign(static_cast<size_t>(rows), 0);
        bool anyRow = false;
        for (int row = 0; row < rows; ++row) {
            const uint32_t rowCounter = RowCounter(g, row);
            const bool colours = (s.rowColours[static_cast<size_t>(row)] & colourChanged) != 0;
            bool whole = everyRow || (blinkTurned && s.rowBlinks[static_cast<size_t>(row)] != 0);
            if (!whole && cursorTurned) whole = ((t.cursorAt - rowCounter) & 0xFFFF) < static_cast<uint32_t>(cols);
            // Stale cells are drawn again but look as before unless their bytes changed.
            const bool bytes = !whole && (forced.Covers(row) || RowBytesDiffer(v, s.planes, 2, address, rowCounter, cols));
            // 2: every cell looked at; 3: the colours alone changed (the bytes and everything
            // else being as before), so only the cells that use one of them; 1: the bytes.
            s.rowDirty[static_cast<size_t>(row)] = whole || (colours && bytes) ? 2 : colours ? 3 : bytes ? 1 : 0;
            anyRow = anyRow || s.rowDirty[static_cast<size_t>(row)] != 0;
        }
        s.walk = walk;
        s.text = t;

        if (anyRow) {
            const Attributes attributes(t);
            for (int row = 0; row < rows; ++row) {
                const uint8_t dirty = s.rowDirty[static_cast<size_t>(row)];
                if (dirty == 0) continue;
                const RowDecoder decoder(v, g, t, attributes, row);
                const size_t rowAt = static_cast<size_t>(row) * cols;
                uint32_t* keys = s.cellKeys.data() + rowAt;
                uint16_t* colours = s.cellColours.data() + rowAt;
                uint8_t* periods = s.cellPeriods.data() + rowAt;
                uint8_t* blinks = s.cellBlinks.data() + rowAt;
                const int y0 = row * g.scanPerRow;
                const int y1 = std::min(g.lines, y0 + g.scanPerRow);
                // A cell looked at: decoded, compared with what it was, reported when it differs.
                auto look = [&](int col) {
                    Cell c;
                    decoder.Decode(col, c);
                    const uint32_t key = CellKey(c, t);
                    colours[col] = static_cast<uint16_t>((1u << c.fore) | (1u << c.back));
                    periods[col] = c.period;
                    blinks[col] = c.blinks;
                    // A cell shows its foreground only where it has ink, or the cursor.
                    bool differs = key != keys[col] || glyphChanged[c.font][c.ch] || ((colourChanged >> c.back) & 1) != 0;
                    if (!differs && ((colourChanged >> c.fore) & 1) != 0) {
                        differs = c.cursor || (c.keep != 0 && glyphInk[c.font][c.ch]);
                    }
                    keys[col] = key;
                    if (differs && report) collect.Add(col * cellWidth, (col + 1) * cellWidth, y0, y1);
                    return differs;
                };
                // Cells to draw, in ascending order, drawn in runs.
                int runStart = -1, runEnd = -1;
                auto draw = [&](int col) {
                    if (col == runEnd) {
                        ++runEnd;
                        return;
                    }
                    if (runStart >= 0) DrawCellRun(v, g, t, attributes, row, runStart, runEnd, picture);
                    runStart = col;
                    runEnd = col + 1;
                };
                if (dirty >= 2) {
                    for (int col = 0; col < cols; ++col) {
                        // A cell that uses none of the changed colours is as it was: its bytes,
                        // glyph and the frame's text settings are.
                        if (dirty == 3 && (colours[col] & colourChanged) == 0) continue;
                        if (look(col) || full || forced.Covers(row, col)) draw(col);
                    }
                } else {
                    // Only the cells whose bytes changed can look different; stale cells are
                    // drawn as they are.
                    uint64_t candidates[4] = {};
                    ChangedCells(v, s.planes, decoder, cols, candidates);
                    forced.AddRow(row, candidates);
                    for (int w = 0; w < 4; ++w) {
                        for (uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
                            const int col = w * 64 + __builtin_ctzll(bits);
                            const uint16_t at = decoder.At(col);
                            const bool changed = v.planes[0][at] != s.planes[0][at] || v.planes[1][at] != s.planes[1][at];
                            if ((changed && look(col)) || forced.Covers(row, col)) draw(col);
                        }
                    }
                }
                if (runStart >= 0) DrawCellRun(v, g, t, attributes, row, runStart, runEnd, picture);
                unsigned rowColours = 0;
                uint8_t rowBlinks = 0;
                int period = 0;
                for (int col = 0; col < cols; ++col) {
                    rowColours |= colours[col];
                    rowBlinks |= blinks[col];
                    if (periods[col] != 0) period = period == 0 ? periods[col] : std::min<int>(period, periods[col]);
                }
                s.rowColours[static_cast<size_t>(row)] = static_cast<uint16_t>(rowColours);
                s.rowBlinks[static_cast<size_t>(row)] = rowBlinks;
                s.rowPeriods[static_cast<size_t>(row)] = static_cast<uint8_t>(period);
            }
            // Only now: rows may share bytes, and each was compared with the copy as it was.
            for (int row = 0; row < rows; ++row) {
                if (s.rowDirty[static_cast<size_t>(row)]) CopyRowBytes(v, s.planes, 2, address, RowCounter(g, row), cols);
            }
        }
        for (uint8_t period : s.rowPeriods) {
            if (period != 0) s.changePeriod = s.changePeriod == 0 ? period : std::min<int>(s.changePeriod, period);
        }
        collect.Finish();
        return;
    }

    if (layout.kind == Kind::Colours256 || layout.kind == Kind::Linear) {
        const Geometry& g = layout.g;
        const bool linear = layout.kind == Kind::Linear;
        const int width = layout.width, height = layout.height;
        const Addressing address(v);
        const Walk walk = ReadWalk(v, g, true);
        const int fetches = (width + static_cast<int>(walk.pan >> 1) + 3) / 4;
        collect.SetGap(16);
        if (layoutChanged) s.indices.assign(static_cast<size_t>(width) * height, 0);
        StaleSpans forced;
        if (!full) forced.Build(stale, height, 1, 1, width);
        uint32_t palette[256];
        PackedPalette(v, palette);
        bool paletteChanged = false;
        bool entryChanged[256];
        for (int i = 0; i < 256; ++i) {
            entryChanged[i] = palette[i] != s.palette[i];
            paletteChanged = paletteChanged || entryChanged[i];
        }
        std::memcpy(s.palette, palette, sizeof palette);
        const bool everyRow = full || !(walk == s.walk);
        s.walk = walk;
        s.rowIndices.resize(static_cast<size_t>(width));
        s.rowDirty.assign(static_cast<size_t>(height), 0);
        const size_t stride = static_cast<size_t>(width) * 3;
        for (int y = 0; y < height; ++y) {
            const uint32_t rowCounter = RowCounter(g, y);
            // A row whose bytes are as before shows the indices it showed.
            // (The linear display's rows are fetched and compared as they are.)
            const bool bytesChanged =
                everyRow || linear || RowBytesDiffer(v, s.planes, 4, address, rowCounter, fetches);
            if (!bytesChanged && !paletteChanged && !forced.Covers(y)) continue;
            uint8_t* was = s.indices.data() + static_cast<size_t>(y) * width;
            const uint8_t* now = was;
            // Changed pixels: another index, or an index whose colour changed.
            int first = width, last = 0;
            if (bytesChanged) {
                uint8_t* gathered = s.rowIndices.data();
                if (linear) {
                    GatherLinearRow(v, g, y, width, gathered);
                } else {
                    GatherRow(v, g, y, width, gathered);
                }
                if (std::memcmp(gathered, was, static_cast<size_t>(width)) != 0) {
                    for (int x = 0; x < width; ++x) {
                        if (gathered[x] != was[x]) {
                            first = std::min(first, x);
                            last = x + 1;
                        }
                    }
                    std::memcpy(was, gathered, static_cast<size_t>(width));
                }
                if (!linear) s.rowDirty[static_cast<size_t>(y)] = 1;
            }
            if (paletteChanged) {
                for (int x = 0; x < width; ++x) {
                    if (entryChanged[now[x]]) {
                        first = std::min(first, x);
                        last = std::max(last, x + 1);
                    }
                }
            }
            if (report && first < last) collect.Add(first, last, y, y + 1);
            if (full) {
                first = 0;
                last = width;
            } else {
                forced.Widen(y, first, last);
            }
            if (first < last) {
                IndicesToRgb(now, palette, first, last, picture.rgb.data() + static_cast<size_t>(y) * stride);
            }
        }
        // Only now: rows may share bytes (after the plane address wraps), and each was compared
        // with the copy as it was.
        for (int y = 0; y < height; ++y) {
            if (s.rowDirty[static_cast<size_t>(y)]) CopyRowBytes(v, s.planes, 4, address, RowCounter(g, y), fetches);
        }
        collect.Finish();
        return;
    }

    // Other modes: the whole picture is scanned and compared row by row with the last one.
    Scanout(s.scratch);
    const bool comparable = !layoutChanged && s.last.rgb.size() == s.scratch.rgb.size();
    const size_t stride = static_cast<size_t>(s.scratch.width) * 3;
    for (int y = 0; comparable && y < s.scratch.height; ++y) {
        const uint8_t* a = s.scratch.rgb.data() + static_cast<size_t>(y) * stride;
        const uint8_t* b = s.last.rgb.data() + static_cast<size_t>(y) * stride;
        if (std::memcmp(a, b, stride) == 0) continue;
        int first = 0, last = s.scratch.width;
        while (std::memcmp(a + first * 3, b + first * 3, 3) == 0) ++first;
        while (std::memcmp(a + (last - 1) * 3, b + (last - 1) * 3, 3) == 0) --last;
        collect.Add(first, last, y, y + 1);
    }
    collect.Finish();
    picture.rgb = s.scratch.rgb;
    std::swap(s.last, s.scratch);
}

}  // namespace pc

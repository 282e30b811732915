// Scanout of the text modes: cells from planes 0 and 1, glyphs from plane 2, 8- and 9-dot
// cells, the ninth column, blinking and bright backgrounds, the cursor, the colour path.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/machine.h"
#include "support/param_names.h"
#include "support/registers.h"
#include "scanout/picture_helpers.h"

namespace {

using namespace pctest;
using namespace vgatest;

using Glyph = std::array<uint8_t, 8>;

// A small font: the characters the tests use, 8 rows each; every other code is blank.
struct SmallFont {
    std::array<Glyph, 256> glyph{};
    SmallFont() {
        glyph[0x41] = {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00};  // A
        glyph[0x01] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};  // frame
        glyph[0xB0] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // solid, not line graphics
        glyph[0xC4] = {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};  // horizontal line
        glyph[0x2F] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};  // slash
    }
    // Into font block 0 of plane 2, 32 bytes per slot.
    void Load() const {
        for (int c = 0; c < 256; ++c) {
            for (int l = 0; l < 8; ++l) pc::Vga().planes[2][c * 32 + l] = glyph[c][l];
        }
    }
};

constexpr uint8_t kChars[] = {0x41, 0x01, 0xB0, 0xC4, 0x2F, 0x00};

// 16384 cells: the whole 32 KiB text window, so any display start shows written cells.
std::vector<uint16_t> TestCells() {
    std::vector<uint16_t> cells(16384);
    for (size_t i = 0; i < cells.size(); ++i) {
        const uint8_t ch = kChars[(i * 5 + i / 80) % 6];
        const uint8_t attr = static_cast<uint8_t>((i * 11 + 3) & 0x7F);  // no blink bit
        cells[i] = static_cast<uint16_t>((attr << 8) | ch);
    }
    return cells;
}

class TextScanout : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        LoadText80x50();
        SetReg(0x3D4, 0x0A, 0x20);  // cursor off unless a test turns it on
        LoadTestPalette();
        font.Load();
    }
    // Writes one cell through the window, as the program does.
    static void PutCell(uint32_t index, uint8_t ch, uint8_t attr) {
        const uint16_t cell = static_cast<uint16_t>((attr << 8) | ch);
        MEM_MemCpy(PC_Linear(0xB8000 + 2 * index), &cell, 2);
    }
    // Colour of text colour c under mode 3's palette registers.
    static Rgb Text(int c) { return TestColour(kMode3.attr[c & 15]); }

    SmallFont font;
};

// The whole 80x50 screen against a plain reading of the cells: 8 or 9 dots per cell, each
// dot twice as wide with the halved dot clock, with a display start in characters.
struct ScreenCase {
    bool eightDots;
    bool halfClock;
    uint16_t start;
};

std::string Name(const ScreenCase& c) {
    return std::string(c.eightDots ? "EightDots" : "NineDots") + (c.halfClock ? "Wide" : "") + "Start" +
           std::to_string(c.start);
}

class TextScreen : public TextScanout, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(TextScreen, ShowsTheCellsWithTheLoadedFont) {
    const ScreenCase c = GetParam();
    SetReg(0x3C4, 0x01, static_cast<uint8_t>((c.eightDots ? 0x01 : 0x00) | (c.halfClock ? 0x08 : 0x00)));
    SetReg(0x3D4, 0x0C, static_cast<uint8_t>(c.start >> 8));
    SetReg(0x3D4, 0x0D, static_cast<uint8_t>(c.start & 0xFF));
    const std::vector<uint16_t> cells = TestCells();
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 32768);

    const int dots = c.eightDots ? 8 : 9;
    const int wide = c.halfClock ? 2 : 1;
    const pc::Picture want = MakePicture(80 * dots * wide, 400, [&](int px, int y) {
        const int x = px / wide;
        const uint16_t cell = cells[c.start + (y / 8) * 80 + x / dots];
        const uint8_t ch = cell & 0xFF, attr = cell >> 8;
        const int d = x % dots;
        const uint8_t row = font.glyph[ch][y % 8];
        // Mode 3 has line graphics on: dot 9 repeats dot 8 for 0xC0-0xDF only.
        const bool on = d < 8 ? ((row >> (7 - d)) & 1) != 0 : (ch >= 0xC0 && ch <= 0xDF && (row & 1));
        return Text(on ? attr & 15 : (attr >> 4) & 7);
    });
    EXPECT_TRUE(SamePicture(pc::Scanout(), want));
}

INSTANTIATE_TEST_SUITE_P(CellWidthsAndStarts, TextScreen,
                         ::testing::Values(ScreenCase{false, false, 0}, ScreenCase{true, false, 0},
                                           ScreenCase{false, false, 85}, ScreenCase{true, false, 4000},
                                           ScreenCase{false, true, 0}, ScreenCase{true, true, 85}),
                         ByName());

TEST_F(TextScanout, EightyByTwentyFiveHasSixteenLineRows) {
    LoadRegisters(kMode3);
    SetReg(0x3D4, 0x0A, 0x20);
    PutCell(80, 0x41, 0x1E);  // row 1, column 0
    const pc::Picture p = pc::Scanout();
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    // Row 1 starts at scan line 16: glyph line 0 of 'A' is 0x18, line 1 is 0x24.
    EXPECT_EQ(PixelAt(p, 2, 17), Text(0x0E));
    EXPECT_EQ(PixelAt(p, 3, 17), Text(0x01));
    EXPECT_EQ(PixelAt(p, 3, 16), Text(0x0E));
    EXPECT_EQ(PixelAt(p, 3, 15), Text(0x00));
}

// Attribute bit 7: blinking on makes it blink the foreground (16 frames shown, 16 hidden)
// and leaves 8 background colours; blinking off makes it a bright background.
struct BlinkCase {
    uint8_t modeControl;
    uint64_t frame;
    int background;
    bool foregroundShown;
};

std::string Name(const BlinkCase& c) {
    return std::string(c.modeControl & 0x08 ? "Blinking" : "BrightBackgrounds") + "Frame" + std::to_string(c.frame);
}

class Blink : public TextScanout, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(Blink, AttributeBitSeven) {
    const BlinkCase c = GetParam();
    SetAttr(0x10, c.modeControl);
    PutCell(0, 0xB0, 0xC1);  // solid glyph, foreground 1, background 12 with bit 7
    PutCell(1, 0x00, 0xC1);  // blank glyph: background only
    AdvanceToFrame(c.frame);
    ASSERT_EQ(pc::FrameCount(), c.frame);
    const pc::Picture p = pc::Scanout();
    EXPECT_EQ(PixelAt(p, 4, 3), Text(c.foregroundShown ? 1 : c.background));
    EXPECT_EQ(PixelAt(p, 9 + 4, 3), Text(c.background));
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, Blink,
                         ::testing::Values(BlinkCase{0x04, 1, 12, true}, BlinkCase{0x04, 16, 12, true},
                                           BlinkCase{0x0C, 1, 4, true}, BlinkCase{0x0C, 15, 4, true},
                                           BlinkCase{0x0C, 16, 4, false}, BlinkCase{0x0C, 31, 4, false},
                                           BlinkCase{0x0C, 32, 4, true}),
                         ByName());

TEST_F(TextScanout, BlinkOffGivesAllSixteenBackgrounds) {
    SetAttr(0x10, 0x04);
    for (int bg = 0; bg < 16; ++bg) PutCell(static_cast<uint32_t>(bg), 0x00, static_cast<uint8_t>(bg << 4));
    const pc::Picture p = pc::Scanout();
    for (int bg = 0; bg < 16; ++bg) EXPECT_EQ(PixelAt(p, bg * 9 + 8, 7), Text(bg)) << "background " << bg;
}

// The ninth dot column: the eighth dot again for 0xC0-0xDF with line graphics on, else
// background.
struct NinthCase {
    uint8_t ch;
    bool lineGraphics;
    bool repeats;
};

std::string Name(const NinthCase& c) {
    return "Char" + Hex(c.ch) + (c.lineGraphics ? "LineGraphics" : "NoLineGraphics");
}

class NinthColumn : public TextScanout, public ::testing::WithParamInterface<NinthCase> {};

TEST_P(NinthColumn, RepeatsTheEighthDotOnlyForLineGraphics) {
    const NinthCase c = GetParam();
    SetAttr(0x10, c.lineGraphics ? 0x04 : 0x00);
    pc::Vga().planes[2][c.ch * 32 + 0] = 0x01;  // only dot 8 on line 0
    pc::Vga().planes[2][c.ch * 32 + 1] = 0xFE;  // dots 1-7 on line 1
    PutCell(1, c.ch, 0x2E);
    const pc::Picture p = pc::Scanout();
    EXPECT_EQ(PixelAt(p, 9 + 7, 0), Text(0x0E));
    EXPECT_EQ(PixelAt(p, 9 + 8, 0), Text(c.repeats ? 0x0E : 0x02));
    EXPECT_EQ(PixelAt(p, 9 + 6, 1), Text(0x0E));
    EXPECT_EQ(PixelAt(p, 9 + 8, 1), Text(0x02));
    EXPECT_EQ(PixelAt(p, 0, 0), Text(0x00));  // cell 0 untouched
}

INSTANTIATE_TEST_SUITE_P(Characters, NinthColumn,
                         ::testing::Values(NinthCase{0xC0, true, true}, NinthCase{0xC4, true, true},
                                           NinthCase{0xDF, true, true}, NinthCase{0xBF, true, false},
                                           NinthCase{0xE0, true, false}, NinthCase{0xC4, false, false}),
                         ByName());

// Character map select: attribute bit 3 chooses between map A (bits 0, 1, 4) and map B
// (bits 2, 3, 5); blocks 0-3 lie at 16 KiB steps of plane 2, blocks 4-7 8 KiB above them.
struct MapCase {
    uint8_t mapSelect;
    bool attrBit3;
    int block;
};

std::string Name(const MapCase& c) {
    return "Select" + Hex(c.mapSelect) + (c.attrBit3 ? "Bit3Set" : "Bit3Clear");
}

class CharacterMaps : public TextScanout, public ::testing::WithParamInterface<MapCase> {};

TEST_P(CharacterMaps, AttributeBitThreePicksTheMap) {
    const MapCase c = GetParam();
    static constexpr uint32_t kBlockOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
    // Character 0x41, line 0, in block k: dot k + 1 alone.
    for (int k = 0; k < 8; ++k) pc::Vga().planes[2][kBlockOffset[k] + 0x41 * 32] = static_cast<uint8_t>(0x80 >> k);
    SetReg(0x3C4, 0x03, c.mapSelect);
    const uint8_t fg = c.attrBit3 ? 0x0A : 0x02;
    PutCell(0, 0x41, static_cast<uint8_t>(0x10 | fg));
    const pc::Picture p = pc::Scanout();
    for (int d = 0; d < 8; ++d) EXPECT_EQ(PixelAt(p, d, 0), Text(d == c.block ? fg : 1)) << "dot " << d;
}

INSTANTIATE_TEST_SUITE_P(Selects, CharacterMaps,
                         ::testing::Values(MapCase{0x00, false, 0}, MapCase{0x00, true, 0}, MapCase{0x01, false, 1},
                                           MapCase{0x01, true, 0}, MapCase{0x04, false, 0}, MapCase{0x04, true, 1},
                                           MapCase{0x13, false, 7}, MapCase{0x2C, true, 7},
                                           MapCase{0x21, true, 4}, MapCase{0x12, false, 6}),
                         ByName());

// The cursor: cell lines start..end of the cell at the cursor location, in its foreground
// colour; off with start bit 5, with start after end, and in the off half of its blink.
struct CursorCase {
    uint8_t start, end;
    uint64_t frame;
    int firstLine, lastLine;  // -1: no cursor
};

std::string Name(const CursorCase& c) {
    return "Start" + Hex(c.start) + "End" + Hex(c.end) + "Frame" + std::to_string(c.frame);
}

class Cursor : public TextScanout, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(Cursor, DrawnOnItsLinesInTheForeground) {
    const CursorCase c = GetParam();
    PutCell(81, 0x00, 0x1E);
    PutCell(82, 0x00, 0x1E);
    SetReg(0x3D4, 0x0E, 0x00);
    SetReg(0x3D4, 0x0F, 81);
    SetReg(0x3D4, 0x0A, c.start);
    SetReg(0x3D4, 0x0B, c.end);
    AdvanceToFrame(c.frame);
    ASSERT_EQ(pc::FrameCount(), c.frame);
    const pc::Picture p = pc::Scanout();
    for (int line = 0; line < 8; ++line) {
        const bool on = c.firstLine >= 0 && line >= c.firstLine && line <= c.lastLine;
        for (int d : {0, 4, 8}) {
            EXPECT_EQ(PixelAt(p, 9 + d, 8 + line), Text(on ? 0x0E : 0x01)) << "line " << line << " dot " << d;
        }
        EXPECT_EQ(PixelAt(p, 18 + 4, 8 + line), Text(0x01)) << "next cell, line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Cursor,
                         ::testing::Values(CursorCase{6, 7, 1, 6, 7}, CursorCase{0, 7, 2, 0, 7},
                                           CursorCase{0x26, 7, 1, -1, -1}, CursorCase{7, 6, 1, -1, -1},
                                           CursorCase{6, 7, 8, -1, -1}, CursorCase{6, 7, 16, 6, 7},
                                           CursorCase{3, 3, 7, 3, 3}),
                         ByName());

// The colour path: colour plane enable masks the 4-bit colour, the palette register gives
// 6 bits, mode control bit 7 takes bits 4-5 from colour select bits 0-1, colour select
// bits 2-3 give bits 6-7, the DAC pixel mask applies last.
struct ColourCase {
    int colour;
    uint8_t modeControl, colourSelect, planeEnable, pixelMask;
    int dacIndex;
};

std::string Name(const ColourCase& c) {
    return "Colour" + std::to_string(c.colour) + "Mode" + Hex(c.modeControl) + "Select" + Hex(c.colourSelect) +
           "Planes" + Hex(c.planeEnable) + "Mask" + Hex(c.pixelMask);
}

class ColourPath : public TextScanout, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourPath, ToTheDacIndex) {
    const ColourCase c = GetParam();
    SetAttr(0x10, c.modeControl);
    SetAttr(0x14, c.colourSelect);
    SetAttr(0x12, c.planeEnable);
    PC_OutB(0x3C6, c.pixelMask);
    PutCell(0, 0x00, static_cast<uint8_t>(c.colour << 4));
    EXPECT_EQ(PixelAt(pc::Scanout(), 2, 2), TestColour(c.dacIndex));
}

INSTANTIATE_TEST_SUITE_P(Registers, ColourPath,
                         ::testing::Values(ColourCase{6, 0x04, 0x00, 0x0F, 0xFF, 0x14},
                                           ColourCase{14, 0x04, 0x00, 0x0F, 0xFF, 0x3E},
                                           ColourCase{6, 0x04, 0x00, 0x0B, 0xFF, 0x02},
                                           ColourCase{9, 0x04, 0x0C, 0x0F, 0xFF, 0xF9},
                                           ColourCase{9, 0x84, 0x02, 0x0F, 0xFF, 0x29},
                                           ColourCase{9, 0x84, 0x0F, 0x0F, 0xFF, 0xF9},
                                           ColourCase{9, 0x04, 0x00, 0x0F, 0x0F, 0x09},
                                           ColourCase{15, 0x04, 0x00, 0x00, 0xFF, 0x00}),
                         ByName());

}  // namespace

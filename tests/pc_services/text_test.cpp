// Cursor services, teletype output and the console's standard output on screen.
#include <string>

#include "fixture.h"
#include "pc/fonts/romfonts.h"

namespace svctest {
namespace {

using Text = Firmware;

// Dots of cell (column, row) of a 720x400 picture that are not black.
int LitDots(const pc::Picture& p, int column, int row, int height) {
    return CountOther(p, column * 9, row * height, 9, height, FromDac(0, 0, 0));
}

TEST_F(Text, HiddenCursorIsNotDrawn) {
    // The cursor sits on the blank cell (0, 0); at frame 0 it is in its visible phase.
    ASSERT_EQ(pc::FrameCount(), 0u);
    pc::Picture p = pc::Scanout();
    const Rgb black = FromDac(0, 0, 0);
    EXPECT_GE(CountOther(p, 0, 13, 9, 2, black), 16) << "lines 13 and 14";
    EXPECT_EQ(LitDots(p, 0, 0, 16), CountOther(p, 0, 13, 9, 2, black)) << "and no other line";
    EXPECT_EQ(Pixel(p, 0, 13), FromDac(0x2A, 0x2A, 0x2A));

    Int10(0x0100, 0, 0x2000);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().crtc[0x0A] & 0x20, 0x20);
    p = pc::Scanout();
    EXPECT_EQ(LitDots(p, 0, 0, 16), 0);

    Int10(0x0100, 0, 0x0607);
    EXPECT_GE(CountOther(pc::Scanout(), 0, 13, 9, 2, black), 16);

    // In 80x50 the same request hides it too.
    Int10(0x1112, 0);
    Int10(0x0100, 0, 0x2000);
    EXPECT_EQ(LitDots(pc::Scanout(), 0, 0, 8), 0);
}

TEST_F(Text, CursorShapesFor8LineCellsAreMovedDownInTallerCells) {
    struct Case {
        uint16_t fontService;  // 0: mode 3 as set
        uint16_t cx;
        uint8_t start, end;    // CRTC 0x0A / 0x0B
    };
    const Case kCases[] = {
        {0x0000, 0x0607, 0x0D, 0x0E}, {0x0000, 0x0007, 0x00, 0x0E}, {0x0000, 0x0102, 0x01, 0x02},
        {0x0000, 0x0C0D, 0x0C, 0x0D}, {0x0000, 0x2000, 0x20, 0x00}, {0x1112, 0x0607, 0x06, 0x07},
        {0x1111, 0x0607, 0x0B, 0x0C}, {0x1112, 0x0007, 0x00, 0x07},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.fontService) + " " + std::to_string(c.cx));
        Int10(0x0003);
        if (c.fontService) Int10(c.fontService, 0);
        Int10(0x0100, 0, c.cx);
        EXPECT_EQ(pc::Vga().crtc[0x0A], c.start);
        EXPECT_EQ(pc::Vga().crtc[0x0B], c.end);
        // The data area keeps the shape as asked; get-position reports it.
        const PC_Regs r = Int10(0x0300);
        EXPECT_EQ(PC_W(r.ecx), c.cx);
    }
}

TEST_F(Text, CursorPositionSetAndGet) {
    Int10(0x0200, 0x0000, 0, 0x0A05);  // page 0, row 10, column 5
    EXPECT_TRUE(LastHandled());
    const uint16_t location = static_cast<uint16_t>(pc::Vga().crtc[0x0E] << 8 | pc::Vga().crtc[0x0F]);
    EXPECT_EQ(location, 10 * 80 + 5);
    EXPECT_EQ(BdaWord(0x450), 0x0A05);

    // Another page's position is kept but does not move the hardware cursor.
    Int10(0x0200, 0x0300, 0, 0x0102);
    EXPECT_EQ(BdaWord(0x450 + 6), 0x0102);
    EXPECT_EQ(pc::Vga().crtc[0x0F], (10 * 80 + 5) & 0xFF);

    PC_Regs r = Int10(0x0300, 0x0000);
    EXPECT_EQ(PC_W(r.edx), 0x0A05);
    EXPECT_EQ(PC_W(r.ecx), 0x0607);
    r = Int10(0x0300, 0x0300);
    EXPECT_EQ(PC_W(r.edx), 0x0102);

    Int10(0x0200, 0x0800, 0, 0);
    EXPECT_FALSE(LastHandled()) << "there are 8 pages";
}

TEST_F(Text, TeletypeControlCharacters) {
    for (char ch : std::string("ab")) Int10(0x0E00 | static_cast<uint8_t>(ch));
    EXPECT_EQ(GetCell(0, 0), 0x0761);
    EXPECT_EQ(GetCell(1, 0), 0x0762);
    EXPECT_EQ(BdaWord(0x450), 0x0002);

    Int10(0x0E08);  // backspace: back one column, nothing erased
    EXPECT_EQ(BdaWord(0x450), 0x0001);
    EXPECT_EQ(GetCell(1, 0), 0x0762);
    Int10(0x0E0A);  // line feed keeps the column
    EXPECT_EQ(BdaWord(0x450), 0x0101);
    Int10(0x0E0D);  // carriage return
    EXPECT_EQ(BdaWord(0x450), 0x0100);
    Int10(0x0E07);  // bell: no character, no move
    EXPECT_EQ(BdaWord(0x450), 0x0100);
    EXPECT_EQ(GetCell(0, 1), 0x0720);
    Int10(0x0200, 0, 0, 0x0000);
    Int10(0x0E08);  // backspace at the left edge stays
    EXPECT_EQ(BdaWord(0x450), 0x0000);

    // The last column wraps to the next line.
    Int10(0x0200, 0, 0, 0x034F);
    Int10(0x0E00 | 'z');
    EXPECT_EQ(GetCell(79, 3), 0x077A);
    EXPECT_EQ(BdaWord(0x450), 0x0400);
    const uint16_t location = static_cast<uint16_t>(pc::Vga().crtc[0x0E] << 8 | pc::Vga().crtc[0x0F]);
    EXPECT_EQ(location, 4 * 80);
}

TEST_F(Text, TeletypeScrollsAtTheBottomWithTheCursorCellsAttribute) {
    for (int row = 0; row < 25; ++row) PutCell(0, row, static_cast<uint8_t>('A' + row), 0x07);
    PutCell(3, 24, ' ', 0x1E);
    Int10(0x0200, 0, 0, 0x1803);  // row 24, column 3
    Int10(0x0E0A);
    EXPECT_EQ(BdaWord(0x450), 0x1803) << "the cursor stays on the bottom line";
    for (int row = 0; row < 24; ++row) EXPECT_EQ(GetCell(0, row) & 0xFF, 'B' + row) << row;
    for (int column : {0, 3, 79}) EXPECT_EQ(GetCell(column, 24), 0x1E20);

    // In 80x50 the bottom is row 49.
    Int10(0x1112, 0);
    PutCell(0, 49, 'Q', 0x07);
    Int10(0x0200, 0, 0, 0x3100);
    Int10(0x0E0A);
    EXPECT_EQ(GetCell(0, 48) & 0xFF, 'Q');
    EXPECT_EQ(BdaWord(0x450), 0x3100);
}

TEST_F(Text, ConsoleTurnsLineFeedsIntoNewLines) {
    PC_Printf("ab\ncd\t|%d", 7);
    EXPECT_EQ(pc::StdoutText(), "ab\ncd\t|7");
    EXPECT_EQ(GetCell(0, 0) & 0xFF, 'a');
    EXPECT_EQ(GetCell(1, 0) & 0xFF, 'b');
    EXPECT_EQ(GetCell(0, 1) & 0xFF, 'c');
    EXPECT_EQ(GetCell(1, 1) & 0xFF, 'd');
    EXPECT_EQ(GetCell(8, 1) & 0xFF, '|') << "a tab goes to the next multiple of 8";
    EXPECT_EQ(GetCell(9, 1) & 0xFF, '7');
    EXPECT_EQ(BdaWord(0x450), 0x010A);

    // Lines beyond the bottom scroll the screen.
    for (int i = 0; i < 30; ++i) PC_Printf("line %d\n", i);
    EXPECT_EQ(GetCell(0, 23) & 0xFF, 'l');
    EXPECT_EQ(GetCell(5, 23) & 0xFF, '2');
    EXPECT_EQ(GetCell(6, 23) & 0xFF, '9');
    EXPECT_EQ(GetCell(0, 24), 0x0720);
    EXPECT_EQ(BdaWord(0x450), 0x1800);
}

TEST_F(Text, ConsoleInMode13DrawsThe8x8FontInColour15) {
    Int10(0x0013);
    PC_Printf("\nA");  // row 1, column 0
    const pc::Picture p = pc::Scanout();
    const Rgb white = FromDac(0x3F, 0x3F, 0x3F), black = FromDac(0, 0, 0);
    int lit = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool on = pc::fonts::kRom8x8['A' * 8 + y] & (0x80 >> x);
            EXPECT_EQ(Pixel(p, x, 8 + y), on ? white : black) << x << "," << y;
            lit += on;
        }
    }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(BdaWord(0x450), 0x0101);

    // 25 more lines scroll the character off the top.
    for (int i = 0; i < 25; ++i) PC_Printf("\n");
    EXPECT_EQ(CountOther(pc::Scanout(), 0, 0, 320, 200, black), 0);
}

}  // namespace
}  // namespace svctest

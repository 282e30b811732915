// Character generator services and the ROM fonts themselves.
#include <vector>

#include "fixture.h"
#include "COMMON/DPMI.h"
#include "pc/fonts/romfonts.h"

namespace svctest {
namespace {

using Fonts = Firmware;

int DisplayEnd() {
    const pc::VgaState& v = pc::Vga();
    return v.crtc[0x12] | ((v.crtc[0x07] & 0x02) << 7) | ((v.crtc[0x07] & 0x40) << 3);
}

// The dots of one 9-dot text cell, row by row: bit 7 the leftmost of the first 8 dots.
std::vector<uint8_t> CellDots(const pc::Picture& p, int column, int row, int height, Rgb on) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x)
            if (Pixel(p, column * 9 + x, row * height + y) == on) bits |= static_cast<uint8_t>(0x80 >> x);
        rows.push_back(bits);
    }
    return rows;
}

TEST_F(Fonts, Mode3Then1112Shows50RowsOf8LineCharacters) {
    Int10(0x0003);
    Int10(0x1112, 0x00);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().crtc[0x09] & 0x1F, 7);
    EXPECT_EQ(Bda(0x484), 49);
    EXPECT_EQ(BdaWord(0x485), 8);
    EXPECT_EQ(BdaWord(0x44C), 0x2000);

    // White on black characters in the first and the 50th row (away from the cursor, which
    // sits on cell 0, 0).
    PutCell(1, 0, 'A', 0x0F);
    PutCell(79, 49, 'g', 0x0F);
    PutCell(40, 49, 0xDB, 0x0F);
    const pc::Picture p = pc::Scanout();
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    const Rgb white = FromDac(0x3F, 0x3F, 0x3F);
    const std::vector<uint8_t> a(pc::fonts::kRom8x8 + 'A' * 8, pc::fonts::kRom8x8 + 'A' * 8 + 8);
    const std::vector<uint8_t> g(pc::fonts::kRom8x8 + 'g' * 8, pc::fonts::kRom8x8 + 'g' * 8 + 8);
    EXPECT_EQ(CellDots(p, 1, 0, 8, white), a);
    EXPECT_EQ(CellDots(p, 79, 49, 8, white), g);
    // The full block fills its 8x8 cell to the last line of the picture, and the 9th dot
    // repeats the 8th for line-drawing codes.
    EXPECT_EQ(CountOther(p, 40 * 9, 392, 9, 8, white), 0);
}

TEST_F(Fonts, RecalculatingLoadsFitRowsToTheGlyphHeight) {
    struct Case {
        uint16_t ax;
        int height;
        int rows;
        int displayedLines;
        uint8_t cursorStart, cursorEnd;
    };
    const Case kCases[] = {
        {0x1111, 14, 28, 392, 11, 12},
        {0x1112, 8, 50, 400, 6, 7},
        {0x1114, 16, 25, 400, 13, 14},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ax);
        Int10(0x0003);
        Int10(c.ax, 0x00);
        EXPECT_TRUE(LastHandled());
        EXPECT_EQ((pc::Vga().crtc[0x09] & 0x1F) + 1, c.height);
        EXPECT_EQ(pc::Vga().crtc[0x09] & 0xE0, 0x40) << "line compare bit 9 kept";
        EXPECT_EQ(DisplayEnd() + 1, c.displayedLines);
        EXPECT_EQ(pc::Vga().crtc[0x0A], c.cursorStart);
        EXPECT_EQ(pc::Vga().crtc[0x0B], c.cursorEnd);
        EXPECT_EQ(Bda(0x484) + 1, c.rows);
        EXPECT_EQ(BdaWord(0x485), c.height);
        EXPECT_EQ(pc::Scanout().height, c.displayedLines);
    }
}

TEST_F(Fonts, PlainLoadsKeepTheHeightAndTheRestOfEachSlot) {
    // 0x1102 puts 8-line glyphs into the 32-byte slots of block 0: bytes 8-31 stay as the
    // 8x16 font and the filler left them, and the screen keeps 25 rows of 16 lines.
    std::vector<uint8_t> before(pc::Vga().planes[2], pc::Vga().planes[2] + 8192);
    Int10(0x1102, 0x00);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().crtc[0x09], 0x4F);
    EXPECT_EQ(Bda(0x484), 24);
    for (int ch = 0; ch < 256; ++ch) {
        for (int b = 0; b < 32; ++b) {
            const uint8_t want = b < 8 ? pc::fonts::kRom8x8[ch * 8 + b] : before[ch * 32 + b];
            ASSERT_EQ(pc::Vga().planes[2][ch * 32 + b], want) << ch << " " << b;
        }
    }
}

TEST_F(Fonts, EachBlockHasItsPlaceInPlane2) {
    struct Case {
        uint8_t block;
        uint32_t offset;
    };
    const Case kCases[] = {{0, 0x0000}, {1, 0x4000}, {2, 0x8000}, {3, 0xC000},
                           {4, 0x2000}, {5, 0x6000}, {6, 0xA000}, {7, 0xE000}};
    for (const Case& c : kCases) {
        std::memset(pc::Vga().planes[2], 0xEE, 0x10000);
        Int10(0x1104, c.block);
        EXPECT_TRUE(LastHandled());
        const uint8_t* plane = pc::Vga().planes[2];
        for (int ch : {0x00, 0x41, 0xFF}) {
            EXPECT_EQ(0, std::memcmp(plane + c.offset + ch * 32, pc::fonts::kRom8x16 + ch * 16, 16)) << int(c.block);
            EXPECT_EQ(plane[c.offset + ch * 32 + 16], 0xEE);
        }
        if (c.offset > 0) {
            EXPECT_EQ(plane[c.offset - 1], 0xEE) << "nothing below the block";
        }
        if (c.offset + 0x2000 < 0x10000) {
            EXPECT_EQ(plane[c.offset + 0x2000], 0xEE) << "nothing above the block";
        }
    }
}

TEST_F(Fonts, CharacterMapSelectAndRefusals) {
    Int10(0x1103, 0x11);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().seq[3], 0x11);

    // Block numbers beyond 7, services not known, and the user-font loaders from protected
    // mode (which cannot pass ES:BP) leave plane 2 and the registers alone.
    const std::vector<uint8_t> plane(pc::Vga().planes[2], pc::Vga().planes[2] + 0x10000);
    const uint8_t crtc9 = pc::Vga().crtc[0x09];
    const struct {
        uint32_t ax, bx;
    } kRefused[] = {{0x1102, 0x08}, {0x1114, 0xFF}, {0x1105, 0x00}, {0x1113, 0x00},
                    {0x1120, 0x00}, {0x1100, 0x0800}, {0x1110, 0x0800}};
    for (const auto& c : kRefused) {
        Int10(c.ax, c.bx, 1, 0x41);
        EXPECT_FALSE(LastHandled()) << std::hex << c.ax << " " << c.bx;
    }
    EXPECT_EQ(0, std::memcmp(pc::Vga().planes[2], plane.data(), plane.size()));
    EXPECT_EQ(pc::Vga().crtc[0x09], crtc9);
}

// Font information (1130h) as a program asks for it, through the DPMI host's real-mode call:
// ES:BP points at the ROM font in the adapter's ROM area; protected mode cannot take ES:BP.
TEST_F(Fonts, FontInformationPointsAtTheRomFonts) {
    struct Case {
        uint8_t bh;
        const uint8_t* glyphs;
        uint32_t bytes;
    };
    const Case cases[] = {{0x03, pc::fonts::kRom8x8, 128 * 8},
                          {0x04, pc::fonts::kRom8x8 + 128 * 8, 128 * 8},
                          {0x02, pc::fonts::kRom8x14, 256 * 14},
                          {0x06, pc::fonts::kRom8x16, 256 * 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bh));
        DPMI_RealModeCall call;
        std::memset(&call, 0, sizeof call);
        call.eax = 0x1130;
        call.ebx = static_cast<uint32_t>(c.bh) << 8;
        call.ebp = 0xABCD0000u;
        DPMI_SimulateRealModeInterrupt(&call, 0x10);
        EXPECT_EQ(call.es, 0xC000);
        EXPECT_EQ(call.ebp >> 16, 0xABCDu) << "only BP is set";
        EXPECT_EQ(call.ecx & 0xFFFF, 16u) << "mode 3: 16-line characters";
        EXPECT_EQ(call.edx & 0xFF, 24u) << "25 rows";
        const uint32_t linear = uint32_t{call.es} * 16 + (call.ebp & 0xFFFF);
        EXPECT_EQ(0, std::memcmp(PC_Linear(linear), c.glyphs, c.bytes));
    }
    DPMI_RealModeCall bad;
    std::memset(&bad, 0, sizeof bad);
    bad.eax = 0x1130;
    bad.ebx = 0x0700;
    DPMI_SimulateRealModeInterrupt(&bad, 0x10);
    EXPECT_EQ(bad.es, 0) << "an unknown font leaves the registers alone";
    Int10(0x1130, 0x0300);
    EXPECT_FALSE(LastHandled()) << "from protected mode there is no BP to return";
}

TEST_F(Fonts, RomFontsCoverCodePage437) {
    struct Font {
        const uint8_t* glyphs;
        int height;
    };
    for (const Font f : {Font{pc::fonts::kRom8x8, 8}, Font{pc::fonts::kRom8x14, 14}, Font{pc::fonts::kRom8x16, 16}}) {
        SCOPED_TRACE(f.height);
        auto row = [&](int ch, int y) { return f.glyphs[ch * f.height + y]; };
        auto inked = [&](int ch) {
            int n = 0;
            for (int y = 0; y < f.height; ++y) n += __builtin_popcount(row(ch, y));
            return n;
        };
        for (int ch : {0x00, 0x20, 0xFF}) EXPECT_EQ(inked(ch), 0) << "blank " << ch;
        for (int ch = 0x01; ch < 0x100; ++ch) {
            if (ch == 0x20 || ch == 0xFF) continue;
            EXPECT_GT(inked(ch), 0) << "glyph " << ch;
        }
        for (int y = 0; y < f.height; ++y) EXPECT_EQ(row(0xDB, y), 0xFF) << "full block";
        // Line-drawing characters meet their neighbours: a vertical line on every row, a
        // horizontal line from the first dot to the last.
        for (int y = 0; y < f.height; ++y) EXPECT_NE(row(0xB3, y), 0) << "vertical line row " << y;
        bool across = false;
        for (int y = 0; y < f.height; ++y) across = across || row(0xC4, y) == 0xFF;
        EXPECT_TRUE(across);
        // Distinct shapes where code page 437 has distinct characters.
        EXPECT_NE(0, std::memcmp(f.glyphs + 'O' * f.height, f.glyphs + '0' * f.height, f.height));
        EXPECT_NE(0, std::memcmp(f.glyphs + 0x01 * f.height, f.glyphs + 0x02 * f.height, f.height));
    }
}

}  // namespace
}  // namespace svctest

// Palette services: blink/intensity, palette registers, DAC entries and blocks, and tables
// that cannot be reached.
#include <vector>

#include "fixture.h"

namespace svctest {
namespace {

using Palette = Firmware;

TEST_F(Palette, BlinkOffShowsBrightBackgrounds) {
    // A blank cell with background colour 12 (bit 7 of the attribute set) next to one with
    // background 4, on the line below the cursor's.
    PutCell(0, 1, ' ', 0xC0);
    PutCell(1, 1, ' ', 0x40);
    const Rgb red = FromDac(0x2A, 0x00, 0x00), brightRed = FromDac(0x3F, 0x15, 0x15);

    pc::Picture p = pc::Scanout();
    EXPECT_EQ(Pixel(p, 4, 16 + 8), red) << "blinking on: bit 7 blinks, the background is dark";
    EXPECT_EQ(Pixel(p, 9 + 4, 16 + 8), red);

    Int10(0x1003, 0x00);
    EXPECT_TRUE(LastHandled());
    p = pc::Scanout();
    EXPECT_EQ(CountOther(p, 0, 16, 9, 16, brightRed), 0);
    EXPECT_EQ(Pixel(p, 9 + 4, 16 + 8), red);
    EXPECT_EQ(Bda(0x465) & 0x20, 0);

    Int10(0x1003, 0x01);
    EXPECT_EQ(Pixel(pc::Scanout(), 4, 16 + 8), red);
    EXPECT_EQ(Bda(0x465) & 0x20, 0x20);

    Int10(0x1003, 0x02);
    EXPECT_FALSE(LastHandled());
}

TEST_F(Palette, PaletteRegisterChoosesTheDacEntryOfAColour) {
    PutCell(0, 1, ' ', 0x10);  // background colour 1
    Int10(0x1000, 0x3F01);     // colour 1 -> DAC entry 0x3F (white)
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().attr[1], 0x3F);
    EXPECT_TRUE(pc::Vga().attrIndex & 0x20) << "display left on";
    EXPECT_EQ(Pixel(pc::Scanout(), 4, 16 + 8), FromDac(0x3F, 0x3F, 0x3F));

    Int10(0x1000, 0x0511);  // the overscan register is a palette register too
    EXPECT_EQ(pc::Vga().attr[0x11], 0x05);
    Int10(0x1000, 0x0010);  // mode control is not
    EXPECT_FALSE(LastHandled());
    EXPECT_EQ(pc::Vga().attr[0x10], 0x0C);
}

TEST_F(Palette, SingleDacEntriesSetAndRead) {
    // BX = entry (BH ignored, the index register is 8 bits), DH red, CH green, CL blue.
    Int10(0x1010, 0x0105, 0x2A3F, 0x1500);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().dac[5][0], 0x15);
    EXPECT_EQ(pc::Vga().dac[5][1], 0x2A);
    EXPECT_EQ(pc::Vga().dac[5][2], 0x3F);
    Int10(0x1010, 0x06, 0xFFFF, 0xFF00);  // components are 6 bits
    EXPECT_EQ(pc::Vga().dac[6][0], 0x3F);

    const PC_Regs r = Int10(0x1015, 0x05, 0xFFFF, 0xFFFF);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(PC_Hi(r.edx), 0x15);
    EXPECT_EQ(PC_Hi(r.ecx), 0x2A);
    EXPECT_EQ(PC_Lo(r.ecx), 0x3F);
    EXPECT_EQ(PC_Lo(r.edx), 0xFF) << "DL untouched";
}

TEST_F(Palette, DacBlocksFromProgramBuffersAndConventionalMemory) {
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7) & 0x3F);
    Int10(0x1012, 0, 256, PC_Flat(palette.data()));
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(0, std::memcmp(pc::Vga().dac, palette.data(), 768));

    std::vector<uint8_t> back(768, 0xEE);
    Int10(0x1017, 0, 256, PC_Flat(back.data()));
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(back, palette);

    // A block that runs past entry 255 continues at entry 0; a table in conventional memory
    // is reached by its linear address.
    uint8_t* low = pc::Memory() + 0x20000;
    for (int i = 0; i < 30; ++i) low[i] = static_cast<uint8_t>(i + 1);
    Int10(0x1012, 250, 10, 0x20000);
    EXPECT_EQ(pc::Vga().dac[250][0], 1);
    EXPECT_EQ(pc::Vga().dac[255][2], 18);
    EXPECT_EQ(pc::Vga().dac[0][0], 19);
    EXPECT_EQ(pc::Vga().dac[3][2], 30);
    EXPECT_EQ(pc::Vga().dac[4][0], palette[12]);

    // Count 0 touches nothing, whatever the address.
    Int10(0x1017, 0, 0, 0);
    EXPECT_TRUE(LastHandled());
}

TEST_F(Palette, TablesThatCannotBeReachedAreRefused) {
    std::vector<uint8_t> host(16);
    struct Case {
        const char* what;
        uint32_t address;
        uint16_t count;
    };
    const Case kCases[] = {
        {"null", 0x00000000, 1},
        {"the adapter's window", 0x000A0000, 1},
        {"text memory", 0x000B8000, 4},
        {"conventional memory running into the window", 0x0009FFF0, 6},
        {"the ROM area", 0x000F0000, 1},
        {"an address no buffer was given", 0x7FF00000, 1},
        {"past the end of a buffer's slot", PC_Flat(host.data()) + 0x000FFFF0, 6},
    };
    uint8_t* memory = pc::Memory();
    for (const Case& c : kCases) {
        for (uint16_t ax : {0x1012, 0x1017}) {
            SCOPED_TRACE(std::string(c.what) + (ax == 0x1012 ? " set" : " get"));
            const pc::VgaState before = pc::Vga();
            const std::vector<uint8_t> low(memory, memory + 0xA0000);
            Int10(ax, 0, c.count, c.address);
            EXPECT_FALSE(LastHandled());
            EXPECT_EQ(0, std::memcmp(pc::Vga().dac, before.dac, sizeof before.dac));
            EXPECT_EQ(0, std::memcmp(memory, low.data(), low.size()));
        }
    }
    // The last 15 bytes of conventional memory are still a table.
    std::memset(memory + 0x9FFF1, 0x21, 15);
    Int10(0x1012, 0, 5, 0x9FFF1);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().dac[4][2], 0x21);
}

}  // namespace
}  // namespace svctest

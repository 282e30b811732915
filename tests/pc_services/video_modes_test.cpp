// Video mode set: registers, DAC, memory, data area, and modes the BIOS refuses.
#include <vector>

#include "fixture.h"
#include "pc/fonts/romfonts.h"

namespace svctest {
namespace {

using ModeSet = Firmware;

// The standard VGA register values of the two modes, written out here from the published
// tables rather than taken from the BIOS's own, so that a slip in either one shows.
constexpr pc::ModeRegisters kMode3 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};
// Sequencer register 4 (0x0E) chains the planes, so consecutive addresses are consecutive pixels.
// CRTC register 9 (0x41) shows each row on two scan lines, turning 400 lines into 200 rows. The
// first 16 attribute entries map each colour to itself.
constexpr pc::ModeRegisters kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// Compares the live adapter state one register at a time, so a failure names the group and index.
// Using sizeof as the element count holds only while these arrays have one-byte elements.
void ExpectRegisters(const pc::ModeRegisters& want) {
    const pc::VgaState& v = pc::Vga();
    EXPECT_EQ(v.misc, want.misc);
    for (size_t i = 0; i < sizeof want.seq; ++i) EXPECT_EQ(v.seq[i], want.seq[i]) << "sequencer " << i;
    for (size_t i = 0; i < sizeof want.crtc; ++i) EXPECT_EQ(v.crtc[i], want.crtc[i]) << "CRTC " << i;
    for (size_t i = 0; i < sizeof want.gc; ++i) EXPECT_EQ(v.gc[i], want.gc[i]) << "graphics " << i;
    for (size_t i = 0; i < sizeof want.attr; ++i) EXPECT_EQ(v.attr[i], want.attr[i]) << "attribute " << i;
    // The register set carries neither the attribute index nor the DAC mask, so both are checked
    // against fixed values. With index bit 5 clear the screen would show only the overscan colour.
    EXPECT_TRUE(v.attrIndex & 0x20) << "the display is left on";
    EXPECT_EQ(v.dacMask, 0xFF);
}

// One expected BIOS data area value; the address is linear (0x449), not an offset from segment
// 0x40.
struct Field {
    uint32_t at;
    // Selects a 16-bit read; when false a single byte is read, so the expected value must fit in 8
    // bits.
    bool word;
    uint16_t value;
};

void ExpectDataArea(const std::vector<Field>& fields) {
    for (const Field& f : fields) {
        EXPECT_EQ(f.word ? BdaWord(f.at) : Bda(f.at), f.value) << "data area 0x" << std::hex << f.at;
    }
}

// No mode is set here: the checks apply to the state the fixture hands over.
TEST_F(ModeSet, PowerOnLeavesTextMode3WithItsFontAndAClearScreen) {
    ExpectRegisters(kMode3);
    // The page size 0x1000 is the 80 x 25 x 2 = 4000 bytes of a screen rounded up to 4 KiB, and
    // 0x484 holds the row count minus one.
    ExpectDataArea({{0x449, false, 0x03}, {0x44A, true, 80}, {0x44C, true, 0x1000}, {0x44E, true, 0},
                    {0x450, true, 0}, {0x460, true, 0x0607}, {0x462, false, 0}, {0x463, true, 0x3D4},
                    {0x465, false, 0x29}, {0x484, false, 24}, {0x485, true, 16}, {0x413, true, 640}});
    // Text colour 6 is brown through palette register 6 = DAC entry 0x14; colour 15 white.
    EXPECT_EQ(DacEntry(0x14), FromDac(0x2A, 0x15, 0x00));
    EXPECT_EQ(DacEntry(0x3F), FromDac(0x3F, 0x3F, 0x3F));
    // The 8x16 font in block 0, 32-byte slots.
    for (int ch : {0x01, 0x41, 0xB3, 0xFE}) {
        // The ROM font packs 16 bytes per character while plane 2 has 32-byte slots: 0x41 starts
        // at 0x410 in the ROM and at 0x820 in the plane.
        for (int row = 0; row < 16; ++row) {
            EXPECT_EQ(pc::Vga().planes[2][ch * 32 + row], pc::fonts::kRom8x16[ch * 16 + row]) << ch << " " << row;
        }
    }
    // A blank cell is a space (0x20) with attribute 7. Both ends of the last row are read, so a
    // clear that stops short shows.
    for (int column : {0, 79}) EXPECT_EQ(GetCell(column, 24), 0x0720);
    // 80 cells of 9 dots give 720, and 25 rows of 16 lines give 400.
    const pc::Picture p = pc::Scanout();
    EXPECT_EQ(p.width, 720);
    EXPECT_EQ(p.height, 400);
}

TEST_F(ModeSet, Mode13ProgramsTheStandardRegistersAndDataArea) {
    Int10(0x0013);
    EXPECT_TRUE(LastHandled());
    ExpectRegisters(kMode13);
    // The page size 0xFA00 is 320 x 200 = 64000 bytes; 25 rows of 8-line characters fill the 200
    // lines.
    ExpectDataArea({{0x449, false, 0x13}, {0x44A, true, 40}, {0x44C, true, 0xFA00}, {0x484, false, 24},
                    {0x485, true, 8}, {0x487, false, 0x60}});
    // And back: the text mode is whole again, font included.
    Int10(0x0003);
    ExpectRegisters(kMode3);
    // Mode 13h clears plane 2, where the font lives, so returning to text has to load the glyphs
    // again.
    EXPECT_EQ(pc::Vga().planes[2][0x41 * 32 + 5], pc::fonts::kRom8x16[0x41 * 16 + 5]);
}

// The BIOS's register sets as tests load them: only the registers change.
TEST_F(ModeSet, LoadingARegisterSetLeavesTheDacMemoryAndDataArea) {
    Int10(0x0013);
    // A nonzero pixel and a changed DAC entry give the later comparisons something to lose if the
    // load cleared memory or reset the palette.
    PC_BusWriteB(0xA0000 + 321, 0x5A);
    Int10(0x1010, 0x0007, 0x0102, 0x0300);  // DAC entry 7 := 3, 1, 2
    // This must be a copy: a reference would follow the live state and compare it with itself.
    const pc::VgaState before = pc::Vga();
    std::vector<uint8_t> dataArea(pc::Memory() + 0x400, pc::Memory() + 0x500);
    // Fatal on null, because the next statement dereferences the result.
    ASSERT_NE(pc::StandardModeRegisters(0x03), nullptr);
    pc::LoadModeRegisters(*pc::StandardModeRegisters(0x03));
    ExpectRegisters(kMode3);
    EXPECT_EQ(0, std::memcmp(pc::Vga().dac, before.dac, sizeof before.dac));
    EXPECT_EQ(0, std::memcmp(pc::Vga().planes, before.planes, sizeof before.planes));
    EXPECT_EQ(0, std::memcmp(pc::Memory() + 0x400, dataArea.data(), dataArea.size()));
    // Shows that the DAC write took effect; otherwise the comparison above would pass with nothing
    // to preserve.
    EXPECT_EQ(pc::Vga().dac[7][0], 3);
    // 0x83 and 0x93 are the two supported modes with the keep-memory bit added; the lookup takes
    // the bare number, so they give null too.
    for (uint8_t mode : {0x00, 0x07, 0x12, 0x83, 0x93}) EXPECT_EQ(pc::StandardModeRegisters(mode), nullptr) << int(mode);
}

TEST_F(ModeSet, Mode13ShowsTheDefaultPalette) {
    Int10(0x0013);
    // Pixel x of the top row gets colour x, so entry n of the palette is read back at (n, 0).
    for (int i = 0; i < 256; ++i) PC_BusWriteB(0xA0000 + static_cast<uint32_t>(i), static_cast<uint8_t>(i));
    const pc::Picture p = pc::Scanout();
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    // EGA colours, greys, the first hue run (blue, magenta, red, yellow, green, cyan), the
    // first run of the dimmest intensity, and the closing blacks.
    const Entry kEntries[] = {
        {0, 0x00, 0x00, 0x00},   {1, 0x00, 0x00, 0x2A},   {6, 0x2A, 0x15, 0x00},   {7, 0x2A, 0x2A, 0x2A},
        {8, 0x15, 0x15, 0x15},   {14, 0x3F, 0x3F, 0x15},  {15, 0x3F, 0x3F, 0x3F},  {16, 0x00, 0x00, 0x00},
        {17, 0x05, 0x05, 0x05},  {23, 0x18, 0x18, 0x18},  {31, 0x3F, 0x3F, 0x3F},  {32, 0x00, 0x00, 0x3F},
        {33, 0x10, 0x00, 0x3F},  {36, 0x3F, 0x00, 0x3F},  {40, 0x3F, 0x00, 0x00},  {44, 0x3F, 0x3F, 0x00},
        {48, 0x00, 0x3F, 0x00},  {52, 0x00, 0x3F, 0x3F},  {55, 0x00, 0x10, 0x3F},  {56, 0x1F, 0x1F, 0x3F},
        {80, 0x2D, 0x2D, 0x3F},  {104, 0x00, 0x00, 0x1C}, {128, 0x0E, 0x0E, 0x1C}, {176, 0x00, 0x00, 0x10},
        {224, 0x0B, 0x0B, 0x10}, {247, 0x0B, 0x0C, 0x10}, {248, 0x00, 0x00, 0x00}, {255, 0x00, 0x00, 0x00}};
    for (const Entry& e : kEntries) {
        EXPECT_EQ(Pixel(p, e.index, 0), FromDac(e.r, e.g, e.b)) << "entry " << e.index;
    }
    // Everything below the first line was cleared to colour 0.
    EXPECT_EQ(CountOther(p, 0, 1, 320, 199, FromDac(0, 0, 0)), 0);
}

TEST_F(ModeSet, Bit7OfAlKeepsDisplayMemory) {
    struct Case {
        uint8_t mode;
        uint32_t marker;  // a linear address written before the mode set
    };
    // Both markers lie off the first row: the text one is the character byte of row 1, column 1,
    // the other is pixel (1, 1).
    for (const Case c : {Case{0x03, 0xB8000 + 2 * 81}, Case{0x13, 0xA0000 + 321}}) {
        for (bool keep : {false, true}) {
            // Each run starts from a reset, so no marker or mode number carries over from the
            // previous one.
            pc::Reset();
            Int10(c.mode);  // the mode in which the marker is written
            // The marker goes in after the first mode set, since the mode decides which address
            // window reaches display memory.
            PC_BusWriteB(c.marker, 0x5A);
            const uint8_t al = static_cast<uint8_t>(keep ? c.mode | 0x80 : c.mode);
            Int10(al);
            // Text memory is cleared to spaces and the marker sits on a character byte, hence 0x20
            // rather than zero.
            const uint8_t cleared = c.mode == 0x03 ? 0x20 : 0x00;
            EXPECT_EQ(PC_BusReadB(c.marker), keep ? 0x5A : cleared) << "mode " << int(c.mode) << " keep " << keep;
            // Get-mode reports bit 7 of the last mode set.
            const PC_Regs r = Int10(0x0F00);
            EXPECT_EQ(PC_Lo(r.eax), al);
            EXPECT_EQ(PC_Hi(r.eax), c.mode == 0x03 ? 80 : 40);
            EXPECT_EQ(PC_Hi(r.ebx), 0);
        }
    }
}

TEST_F(ModeSet, ClearingMode13ClearsEveryPlaneWhole) {
    // Unchained programs use all 256 KiB; the mode set leaves none of it behind.
    for (auto& plane : pc::Vga().planes) std::memset(plane, 0x77, sizeof plane);
    Int10(0x0013);
    for (int p = 0; p < 4; ++p) {
        // 0x3E7F is the last byte of a plane that a 320x200 screen shows (64000 / 4 - 1), and
        // 0xFFFF is the end of the plane, well past the picture.
        for (uint32_t at : {0u, 1u, 3u, 0x3E7Fu, 0xFFFFu}) EXPECT_EQ(pc::Vga().planes[p][at], 0) << p << " " << at;
    }
}

TEST_F(ModeSet, OtherModesAreRefusedAndChangeNothing) {
    // Starting from mode 13h rather than the power-on mode exposes a refusal that falls back to
    // text.
    Int10(0x0013);
    PC_BusWriteB(0xA0000 + 10, 9);
    const pc::VgaState before = pc::Vga();
    std::vector<uint8_t> dataArea(pc::Memory() + 0x400, pc::Memory() + 0x500);
    // 0x92 is mode 0x12 with the keep-memory bit, which must not make it acceptable.
    for (uint8_t mode : {0x00, 0x01, 0x02, 0x07, 0x0D, 0x12, 0x14, 0x6A, 0x7F, 0x92}) {
        PC_Regs in{mode, 0x1234, 0x5678, 0x9ABC, 1, 2, 0, 0};
        // The output starts equal to the input, so a refused call that writes a result into EAX or
        // EBX is caught.
        PC_Regs out = in;
        PC_Int386(0x10, &in, &out);
        EXPECT_FALSE(LastHandled()) << "mode " << int(mode);
        EXPECT_EQ(out.eax, in.eax);
        EXPECT_EQ(out.ebx, in.ebx);
        const pc::VgaState& v = pc::Vga();
        EXPECT_EQ(v.misc, before.misc);
        EXPECT_EQ(0, std::memcmp(v.seq, before.seq, sizeof v.seq));
        EXPECT_EQ(0, std::memcmp(v.crtc, before.crtc, sizeof v.crtc));
        EXPECT_EQ(0, std::memcmp(v.gc, before.gc, sizeof v.gc));
        EXPECT_EQ(0, std::memcmp(v.attr, before.attr, sizeof v.attr));
        EXPECT_EQ(0, std::memcmp(v.dac, before.dac, sizeof v.dac));
        EXPECT_EQ(0, std::memcmp(v.planes, before.planes, sizeof v.planes));
        EXPECT_EQ(0, std::memcmp(pc::Memory() + 0x400, dataArea.data(), dataArea.size()));
    }
}

TEST_F(ModeSet, UnknownVideoServicesAreNotHandled) {
    const pc::VgaState before = pc::Vga();
    // The high byte is the service and the low byte its subfunction: 0x1011 is refused although
    // its neighbour 0x1010 sets a DAC entry.
    for (uint32_t ax : {0x0500u, 0x0600u, 0x1300u, 0x1130u, 0x1105u, 0x1001u, 0x1002u, 0x1011u, 0x4F05u, 0xFF00u}) {
        Int10(ax, 0x0001, 0x0101, 0x0101);
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
    }
    // Page, scroll, palette and font calls would alter the CRTC, planes, attribute registers or
    // DAC, so those four are compared once after the whole list.
    EXPECT_EQ(0, std::memcmp(pc::Vga().crtc, before.crtc, sizeof before.crtc));
    EXPECT_EQ(0, std::memcmp(pc::Vga().attr, before.attr, sizeof before.attr));
    EXPECT_EQ(0, std::memcmp(pc::Vga().dac, before.dac, sizeof before.dac));
    EXPECT_EQ(0, std::memcmp(pc::Vga().planes, before.planes, sizeof before.planes));
}

}  // namespace
}  // namespace svctest

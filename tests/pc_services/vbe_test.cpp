// The VBE extension of the video BIOS: controller and mode information, mode sets with the
// linear frame buffer, the current mode, and the calls it refuses. The blocks are read here
// by their byte offsets, as the VBE standard gives them.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace svctest {
namespace {

class Vbe : public Firmware {
protected:
    void TearDown() override {
        pc::SetVbeExtension(true);
        Firmware::TearDown();
    }
};

uint16_t Word(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
uint32_t Dword(const uint8_t* p, size_t at) { return Word(p, at) | static_cast<uint32_t>(Word(p, at + 2)) << 16; }

// What a real-mode far pointer points at, read from conventional memory.
const uint8_t* Far(uint32_t pointer) { return pc::Memory() + (pointer >> 16) * 16 + (pointer & 0xFFFF); }
std::string FarString(uint32_t pointer) { return reinterpret_cast<const char*>(Far(pointer)); }

// Int 10h with ES:EDI naming `block` (protected mode: a flat address).
PC_Regs Int10Block(uint32_t ax, uint32_t bx, uint32_t cx, void* block) {
    return Int(0x10, ax, bx, cx, 0, 0, block ? PC_Flat(block) : 0);
}

TEST_F(Vbe, ControllerInformationWithAndWithoutTheVersion2Request) {
    struct Case {
        const char* name;
        bool request2;
        size_t written;   // bytes the BIOS may write: the rest keeps the caller's filler
    };
    for (const Case c : {Case{"VBE 1.x caller", false, 256}, Case{"VBE2 request", true, 512}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(600, 0xEE);
        if (c.request2) std::memcpy(block.data(), "VBE2", 4);
        const PC_Regs r = Int10Block(0x4F00, 0, 0, block.data());
        EXPECT_EQ(PC_W(r.eax), 0x004F);
        EXPECT_TRUE(LastHandled());
        EXPECT_EQ(std::memcmp(block.data(), "VESA", 4), 0);
        EXPECT_EQ(Word(block.data(), 0x04), 0x0200) << "VBE 2.0";
        EXPECT_EQ(FarString(Dword(block.data(), 0x06)), "Velquor VGA");
        EXPECT_EQ(Dword(block.data(), 0x0A), 0u) << "6-bit DAC, VGA controller, plain RAMDAC";
        const uint8_t* list = Far(Dword(block.data(), 0x0E));
        EXPECT_EQ(Word(list, 0), 0x101);
        EXPECT_EQ(Word(list, 2), 0x103);
        EXPECT_EQ(Word(list, 4), 0xFFFF);
        EXPECT_EQ(Word(block.data(), 0x12), 8) << "512 KiB in 64 KiB blocks";
        EXPECT_EQ(Word(block.data(), 0x14), 0x0100);
        EXPECT_EQ(FarString(Dword(block.data(), 0x16)), "Velquor");
        EXPECT_EQ(FarString(Dword(block.data(), 0x1A)), "Velquor VBE 2.0 linear");
        EXPECT_EQ(FarString(Dword(block.data(), 0x1E)), "1.0");
        // The far pointers lie in the adapter's ROM segment, outside any caller's block.
        for (size_t at : {0x06u, 0x0Eu, 0x16u, 0x1Au, 0x1Eu}) EXPECT_EQ(Dword(block.data(), at) >> 16, 0xC000u);
        for (size_t i = 0x22; i < c.written; ++i) ASSERT_EQ(block[i], 0) << "reserved byte " << i;
        for (size_t i = c.written; i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << "byte " << i << " is not the BIOS's";
    }
}

TEST_F(Vbe, ModeInformationOfEachMode) {
    struct Case {
        uint16_t mode, width, height;
    };
    // The bits of a mode set (linear, keep memory) may come with the number.
    for (const Case c : {Case{0x101, 640, 480}, Case{0x103, 800, 600}, Case{0xC103, 800, 600}}) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> block(256, 0xEE);
        const PC_Regs r = Int10Block(0x4F01, 0, c.mode, block.data());
        ASSERT_EQ(PC_W(r.eax), 0x004F);
        const uint8_t* b = block.data();
        EXPECT_EQ(Word(b, 0x00), 0x00FF) << "supported, information, BIOS output, colour, graphics, not VGA, "
                                           "no banked window, linear frame buffer";
        EXPECT_EQ(b[0x02], 0);  // window A: none
        EXPECT_EQ(b[0x03], 0);
        EXPECT_EQ(Word(b, 0x04), 0);
        EXPECT_EQ(Word(b, 0x06), 0);
        EXPECT_EQ(Word(b, 0x08), 0);
        EXPECT_EQ(Dword(b, 0x0C), 0u);
        EXPECT_EQ(Word(b, 0x10), c.width) << "bytes per scan line";
        EXPECT_EQ(Word(b, 0x12), c.width);
        EXPECT_EQ(Word(b, 0x14), c.height);
        EXPECT_EQ(b[0x16], 8);
        EXPECT_EQ(b[0x17], 8);
        EXPECT_EQ(b[0x18], 1) << "planes";
        EXPECT_EQ(b[0x19], 8) << "bits per pixel";
        EXPECT_EQ(b[0x1A], 1) << "banks";
        EXPECT_EQ(b[0x1B], 4) << "packed pixels";
        EXPECT_EQ(b[0x1D], 0) << "one page fits in 512 KiB";
        EXPECT_EQ(b[0x1E], 0) << "reserved: 0 in VBE 2.0";
        EXPECT_EQ(Dword(b, 0x28), 0xE0000000u);
        for (size_t i = 0x1F; i < 0x28; ++i) EXPECT_EQ(b[i], 0) << i;
        for (size_t i = 0x2C; i < 256; ++i) ASSERT_EQ(b[i], 0) << i;
    }
}

// What a mode set leaves: the picture, the refresh, the data area, the current mode.
TEST_F(Vbe, ModeSetsWithTheLinearFrameBuffer) {
    Int10(0x0013);
    std::vector<uint8_t> mode13Dac(&pc::Vga().dac[0][0], &pc::Vga().dac[0][0] + 768);
    struct Case {
        uint16_t bx;
        int width, height;
        double hz;
        uint16_t current;     // 4F03h's BX afterwards
        bool cleared;
        uint8_t columns, rows;
    };
    const Case cases[] = {
        {0x4101, 640, 480, 59.94, 0x4101, true, 80, 60},
        {0x4103, 800, 600, 60.32, 0x4103, true, 100, 75},
        {0xC101, 640, 480, 59.94, 0xC101, false, 80, 60},
        {0xC103, 800, 600, 60.32, 0xC103, false, 100, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bx);
        std::memset(pc::Vga().linear, 0x5A, sizeof pc::Vga().linear);
        const PC_Regs r = Int10(0x4F02, c.bx);
        ASSERT_EQ(PC_W(r.eax), 0x004F);
        const pc::Picture p = pc::Scanout();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_NEAR(pc::CurrentTiming().refreshHz, c.hz, 0.01);
        EXPECT_EQ(std::memcmp(&pc::Vga().dac[0][0], mode13Dac.data(), 768), 0) << "the DAC as in mode 13h";
        EXPECT_EQ(pc::Vga().linear[12345], c.cleared ? 0x00 : 0x5A);
        EXPECT_EQ(PC_W(Int10(0x4F03).ebx), c.current);
        EXPECT_EQ(Bda(0x449), 0xFF) << "no VGA mode";
        EXPECT_EQ(PC_Lo(Int10(0x0F00).eax), 0xFF);
        EXPECT_EQ(BdaWord(0x44A), c.columns);
        EXPECT_EQ(Bda(0x484), c.rows - 1);
        EXPECT_EQ(Bda(0x487) & 0x80, c.cleared ? 0 : 0x80);
    }
}

// VBE mode numbers below 100h are the VGA's own modes; the way back to text mode turns the
// linear display off, and a VGA mode set that finds it off never touches the extension.
TEST_F(Vbe, VgaModesThroughTheVbeAndBack) {
    pc::SetPortLogging(true);
    Int10(0x0013);
    Int10(0x0003);
    for (const pc::PortRecord& p : pc::PortLog()) ASSERT_NE(p.port & 0xFFFE, 0x1CE) << "a plain mode set used the extension";

    EXPECT_EQ(PC_W(Int10(0x4F02, 0x0013).eax), 0x004F);
    EXPECT_EQ(pc::Scanout().width, 320);
    EXPECT_EQ(PC_W(Int10(0x4F03).ebx), 0x0013);

    Int10(0x4F02, 0x4103);
    Int10(0x0003);
    EXPECT_EQ(pc::Vga().ext[0], 0);
    EXPECT_EQ(pc::Vga().ext[1], 0);
    EXPECT_EQ(pc::Scanout().width, 720);
    EXPECT_NEAR(pc::CurrentTiming().refreshHz, 70.09, 0.01);
    EXPECT_EQ(PC_W(Int10(0x4F03).ebx), 0x0003);
    pc::SetPortLogging(false);
}

// Refused calls answer 014Fh and change nothing else: not the adapter, not the data area,
// not the caller's block.
TEST_F(Vbe, RefusedCallsAnswerTheFailureStatus) {
    Int10(0x0013);
    PC_BusWriteB(0xA0000, 7);
    std::vector<uint8_t> block(512, 0xEE);
    std::vector<uint8_t> dosBlock(pc::Memory() + 0x9FF00, pc::Memory() + 0xA0000);
    struct Case {
        const char* name;
        uint32_t ax, bx, cx;
        uint32_t edi;      // 1: the test's own block
    };
    const uint32_t own = 1;
    const Case cases[] = {
        {"mode information of a mode the card lacks", 0x4F01, 0, 0x0100, own},
        {"mode information of 800x600x16", 0x4F01, 0, 0x0102, own},
        {"mode information of 1024x768", 0x4F01, 0, 0x0105, own},
        {"mode information of a VGA mode", 0x4F01, 0, 0x0013, own},
        {"mode information into no block", 0x4F01, 0, 0x0101, 0},
        {"mode information into the video window", 0x4F01, 0, 0x0101, 0xA0000},
        {"mode information running past conventional memory", 0x4F01, 0, 0x0101, 0x9FF01},
        {"mode information into the frame buffer", 0x4F01, 0, 0x0101, 0xE0000000},
        {"controller information into no block", 0x4F00, 0, 0, 0},
        {"controller information into the ROM", 0x4F00, 0, 0, 0xC0000},
        {"controller information into the frame buffer", 0x4F00, 0, 0, 0xE0000000},
        {"a VBE mode without the linear frame buffer", 0x4F02, 0x0101, 0, 0},
        {"a VBE mode without the linear frame buffer, memory kept", 0x4F02, 0x8103, 0, 0},
        {"a mode the card lacks", 0x4F02, 0x4100, 0, 0},
        {"1024x768", 0x4F02, 0x4105, 0, 0},
        {"a VGA mode with the linear frame buffer", 0x4F02, 0x4013, 0, 0},
        {"a VGA mode the BIOS lacks", 0x4F02, 0x0012, 0, 0},
    };
    const pc::VgaState before = pc::Vga();
    const std::vector<uint8_t> dataArea(pc::Memory() + 0x400, pc::Memory() + 0x500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PC_Regs r = Int(0x10, c.ax, c.bx, c.cx, 0, 0, c.edi == own ? PC_Flat(block.data()) : c.edi);
        EXPECT_EQ(PC_W(r.eax), 0x014F);
        EXPECT_TRUE(LastHandled()) << "the function is there; the call failed";
        EXPECT_EQ(r.ebx, c.bx);
        EXPECT_EQ(r.ecx, c.cx);
        const pc::VgaState& v = pc::Vga();
        EXPECT_EQ(v.misc, before.misc);
        EXPECT_EQ(std::memcmp(v.seq, before.seq, sizeof v.seq), 0);
        EXPECT_EQ(std::memcmp(v.crtc, before.crtc, sizeof v.crtc), 0);
        EXPECT_EQ(std::memcmp(v.gc, before.gc, sizeof v.gc), 0);
        EXPECT_EQ(std::memcmp(v.attr, before.attr, sizeof v.attr), 0);
        EXPECT_EQ(std::memcmp(v.ext, before.ext, sizeof v.ext), 0);
        EXPECT_EQ(std::memcmp(v.dac, before.dac, sizeof v.dac), 0);
        EXPECT_EQ(v.planes[0][0], 7);
        EXPECT_EQ(std::memcmp(pc::Memory() + 0x400, dataArea.data(), dataArea.size()), 0);
        EXPECT_EQ(std::memcmp(pc::Memory() + 0x9FF00, dosBlock.data(), dosBlock.size()), 0);
        for (uint8_t b : block) ASSERT_EQ(b, 0xEE);
    }
    EXPECT_EQ(PC_W(Int10(0x4F03).ebx), 0x0013);
}

// A VBE2 request needs room for all 512 bytes.
TEST_F(Vbe, AVersion2RequestWithoutRoomForItIsRefused) {
    uint8_t* last = pc::Memory() + 0xA0000 - 256;
    std::memcpy(last, "VBE2", 4);
    const PC_Regs r = Int(0x10, 0x4F00, 0, 0, 0, 0, 0xA0000 - 256);
    EXPECT_EQ(PC_W(r.eax), 0x014F);
    EXPECT_EQ(std::memcmp(last, "VBE2", 4), 0);
}

// Functions the BIOS lacks leave AL as it was (not 4Fh); without the extension none is there.
TEST_F(Vbe, MissingFunctionsAndAPlainVga) {
    for (uint32_t ax : {0x4F04u, 0x4F05u, 0x4F06u, 0x4F07u, 0x4F08u, 0x4F09u, 0x4F0Au, 0x4F10u, 0x4FFFu}) {
        const PC_Regs r = Int10(ax, 0x0101, 0x0101);
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
        EXPECT_EQ(r.eax, ax);
    }
    pc::SetVbeExtension(false);
    pc::Reset();
    std::vector<uint8_t> block(512, 0xEE);
    for (uint32_t ax : {0x4F00u, 0x4F01u, 0x4F02u, 0x4F03u}) {
        const PC_Regs r = Int10Block(ax, 0x4101, 0x0101, block.data());
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
        EXPECT_EQ(r.eax, ax);
    }
    for (uint8_t b : block) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(pc::Scanout().width, 720);
}

// From real mode (DPMI 0300h) the block is ES:DI in conventional memory.
TEST_F(Vbe, RealModeCallsTakeTheBlockAtEsDi) {
#pragma pack(push, 1)
    struct RealModeCall {
        uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
        uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
    };
#pragma pack(pop)
    const PC_Regs alloc = Int(0x31, 0x0100, 0x20);  // 512 bytes of DOS memory
    ASSERT_EQ(alloc.cflag, 0u);
    const uint16_t segment = PC_W(alloc.eax);
    uint8_t* dos = pc::Memory() + uint32_t{segment} * 16;
    std::memcpy(dos, "VBE2", 4);

    RealModeCall rm{};
    rm.eax = 0x4F00;
    rm.es = segment;
    rm.edi = 0;
    Int(0x31, 0x0300, 0x10, 0, 0, 0, PC_Flat(&rm));
    EXPECT_EQ(rm.eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(std::memcmp(dos, "VESA", 4), 0);
    EXPECT_EQ(FarString(Dword(dos, 0x1A)), "Velquor VBE 2.0 linear");

    rm = {};
    rm.eax = 0x4F01;
    rm.ecx = 0x103;
    rm.es = segment;
    rm.edi = 0x100;
    Int(0x31, 0x0300, 0x10, 0, 0, 0, PC_Flat(&rm));
    EXPECT_EQ(rm.eax & 0xFFFF, 0x004Fu);
    EXPECT_EQ(Word(dos + 0x100, 0x12), 800);
}

// The teletype draws its 8x8 cells into the frame buffer of a VBE mode and scrolls it.
TEST_F(Vbe, TeletypeWritesIntoTheFrameBuffer) {
    Int10(0x4F02, 0x4101);
    Int10(0x0200, 0, 0, 0x0002);          // row 0, column 2
    Int10(0x0E00 | 'A', 0x0C);           // colour 12
    const uint8_t* fb = pc::Vga().linear;
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 16; x < 24; ++x) {
            const uint8_t v = fb[y * 640 + x];
            ASSERT_TRUE(v == 0 || v == 12);
            lit += v == 12;
        }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(BdaWord(0x450), 0x0003) << "the cursor moved on";

    // A line feed on the last of 60 rows scrolls the frame buffer up by one cell row.
    Int10(0x0200, 0, 0, 59 << 8);
    Int10(0x0E00 | 'A', 0x0C);
    std::vector<uint8_t> row59(fb + 59 * 8 * 640, fb + 60 * 8 * 640);
    Int10(0x0E0A, 0x0C);
    EXPECT_TRUE(std::equal(row59.begin(), row59.end(), fb + 58 * 8 * 640));
    for (int i = 59 * 8 * 640; i < 480 * 640; ++i) ASSERT_EQ(fb[i], 0);
}

}  // namespace
}  // namespace svctest

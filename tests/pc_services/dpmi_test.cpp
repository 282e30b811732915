// The DPMI host: DOS memory accounting, protected-mode vectors, and real-mode interrupts
// reaching the BIOS with the caller's real-mode registers.
#include <cstddef>
#include <vector>

#include "fixture.h"
#include "pc/fonts/romfonts.h"

namespace svctest {
namespace {

using Dpmi = Firmware;

// The 50-byte register structure of service 0x0300, in its standard layout.
#pragma pack(push, 1)
struct RealModeCall {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeCall) == 50);

PC_Regs Int31(uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0, uint32_t edi = 0) {
    return Int(0x31, ax, bx, cx, dx, 0, edi);
}

struct DosBlock {
    bool ok;
    uint16_t segment;   // AX on success, the error code on failure
    uint16_t selector;  // DX on success
    uint16_t largest;   // BX on failure
};
DosBlock Allocate(uint16_t paragraphs) {
    const PC_Regs r = Int31(0x0100, paragraphs);
    return {r.cflag == 0, PC_W(r.eax), PC_W(r.edx), PC_W(r.ebx)};
}

PC_Regs SimulateInt(uint8_t intno, RealModeCall& rm) {
    return Int31(0x0300, intno, 0, 0, PC_Flat(&rm));
}

TEST_F(Dpmi, DosBlocksAreCarvedFirstFitFromConventionalMemory) {
    const DosBlock a = Allocate(0x100);
    const DosBlock b = Allocate(0x200);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.segment, 0x1000);
    EXPECT_EQ(b.segment, 0x1100);
    EXPECT_NE(a.selector, b.selector);
    EXPECT_NE(a.selector, 0);
    EXPECT_NE(a.selector, PC_DataSelector());

    EXPECT_EQ(Int31(0x0101, 0, 0, a.selector).cflag, 0u);
    // A smaller block fits the hole; a larger one goes past the second block.
    const DosBlock c = Allocate(0x80);
    const DosBlock d = Allocate(0x100);
    EXPECT_EQ(c.segment, 0x1000);
    EXPECT_EQ(d.segment, 0x1300);
    const DosBlock e = Allocate(0x80);
    EXPECT_EQ(e.segment, 0x1080) << "the rest of the hole";

    // An empty block takes no room.
    const DosBlock empty = Allocate(0);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(Allocate(1).segment, 0x1400);
    EXPECT_EQ(Int31(0x0101, 0, 0, empty.selector).cflag, 0u);
}

TEST_F(Dpmi, FailedAllocationReportsTheLargestFreeBlock) {
    // 0x1000 .. 0x9FFF: 0x9000 paragraphs.
    DosBlock f = Allocate(0xFFFF);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.segment, 0x0008) << "AX: insufficient memory";
    EXPECT_EQ(f.largest, 0x9000);
    EXPECT_TRUE(LastHandled());

    const DosBlock low = Allocate(0x1000);
    const DosBlock mid = Allocate(0x3000);
    ASSERT_TRUE(low.ok && mid.ok);
    Int31(0x0101, 0, 0, low.selector);
    f = Allocate(0x7000);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.largest, 0x5000) << "above the middle block, larger than the hole below it";

    const DosBlock rest = Allocate(0x5000);
    ASSERT_TRUE(rest.ok);
    EXPECT_EQ(rest.segment, 0x5000);
    f = Allocate(0x1001);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.largest, 0x1000);
    EXPECT_TRUE(Allocate(0x1000).ok);
    f = Allocate(1);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.largest, 0);
}

TEST_F(Dpmi, FreeingAnUnknownSelectorFails) {
    const DosBlock a = Allocate(0x10);
    ASSERT_TRUE(a.ok);
    for (uint16_t selector : {uint16_t(0), PC_DataSelector(), uint16_t(a.selector + 8), uint16_t(0xFFFF)}) {
        const PC_Regs r = Int31(0x0101, 0, 0, selector);
        EXPECT_EQ(r.cflag, 1u) << selector;
        EXPECT_EQ(PC_W(r.eax), 0x0009);
    }
    EXPECT_EQ(Int31(0x0101, 0, 0, a.selector).cflag, 0u);
    const PC_Regs twice = Int31(0x0101, 0, 0, a.selector);
    EXPECT_EQ(twice.cflag, 1u);
    EXPECT_EQ(PC_W(twice.eax), 0x0009);
    EXPECT_EQ(Allocate(0x10).segment, 0x1000) << "the freed block is free again";
}

TEST_F(Dpmi, ProtectedModeVectorsAreKept) {
    const PC_Regs before = Int31(0x0204, 0x09);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(before.cflag, 0u);
    Int31(0x0205, 0x09, 0x0160, 0x12345678);
    EXPECT_TRUE(LastHandled());
    const PC_Regs after = Int31(0x0204, 0x09);
    EXPECT_EQ(PC_W(after.ecx), 0x0160);
    EXPECT_EQ(after.edx, 0x12345678u);
    const PC_Regs other = Int31(0x0204, 0x08);
    EXPECT_EQ(PC_W(other.ecx), PC_W(before.ecx));
    EXPECT_NE(other.edx, 0x12345678u);
}

TEST_F(Dpmi, RealModeFontLoadReachesPlane2ThroughEsBp) {
    const DosBlock block = Allocate(2);
    ASSERT_TRUE(block.ok);
    // Two 8-line glyphs for 'A' and 'B' at 16 x segment + 3.
    const uint32_t table = block.segment * 16u + 3;
    for (int i = 0; i < 16; ++i) pc::Memory()[table + i] = static_cast<uint8_t>(0xA0 + i);
    std::memset(pc::Vga().planes[2] + 0x4000, 0xEE, 0x4000);

    RealModeCall rm{};
    rm.eax = 0x1100;
    rm.ebx = 0x0801;  // 8 bytes per glyph, block 1
    rm.ecx = 2;
    rm.edx = 'A';
    rm.es = block.segment;
    rm.ebp = 3;
    rm.flags = 0x0001;  // the real-mode flags going in; the video BIOS leaves the carry alone
    const PC_Regs r = SimulateInt(0x10, rm);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(r.cflag, 0u);
    const uint8_t* plane = pc::Vga().planes[2];
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(plane[0x4000 + 'A' * 32 + i], 0xA0 + i);
        EXPECT_EQ(plane[0x4000 + 'B' * 32 + i], 0xA8 + i);
    }
    EXPECT_EQ(plane[0x4000 + 'A' * 32 + 8], 0xEE);
    EXPECT_EQ(plane[0x4000 + 'C' * 32], 0xEE);
    EXPECT_EQ(rm.eax, 0x1100u) << "the structure holds the registers after the call";
    EXPECT_EQ(rm.flags, 0x0001);
    EXPECT_EQ(pc::Vga().crtc[0x09], 0x4F) << "0x1100 does not recalculate";
}

TEST_F(Dpmi, RealModeRecalculatingLoadAndDacBlock) {
    const DosBlock block = Allocate(0x100);
    ASSERT_TRUE(block.ok);
    const uint32_t table = block.segment * 16u;
    std::memcpy(pc::Memory() + table, pc::fonts::kRom8x8, 256 * 8);
    RealModeCall rm{};
    rm.eax = 0x1110;
    rm.ebx = 0x0800;
    rm.ecx = 256;
    rm.edx = 0;
    rm.es = block.segment;
    SimulateInt(0x10, rm);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(Bda(0x484), 49);
    EXPECT_EQ(pc::Vga().crtc[0x09] & 0x1F, 7);

    // ES:DX names the DAC table in real mode.
    for (int i = 0; i < 6; ++i) pc::Memory()[table + 0x20 + i] = static_cast<uint8_t>(10 + i);
    RealModeCall dac{};
    dac.eax = 0x1012;
    dac.ebx = 100;
    dac.ecx = 2;
    dac.edx = 0x20;
    dac.es = block.segment;
    SimulateInt(0x10, dac);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(pc::Vga().dac[100][0], 10);
    EXPECT_EQ(pc::Vga().dac[101][2], 15);

    // Other real-mode services come back in the structure.
    pc::PushKey(0x1C0D);
    RealModeCall key{};
    key.eax = 0x0000;
    SimulateInt(0x16, key);
    EXPECT_EQ(key.eax & 0xFFFF, 0x1C0Du);
    RealModeCall mouse{};
    SimulateInt(0x33, mouse);
    EXPECT_EQ(mouse.eax & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(mouse.ebx & 0xFFFF, 2u);
}

TEST_F(Dpmi, BadRealModeCallsAreRefused) {
    // A structure that cannot be reached: carry and "invalid value".
    for (uint32_t edi : {0u, 0xA0000u, 0x9FFF0u, 0x7FF00000u}) {
        const PC_Regs r = Int31(0x0300, 0x10, 0, 0, edi);
        EXPECT_EQ(r.cflag, 1u) << std::hex << edi;
        EXPECT_EQ(PC_W(r.eax), 0x8021);
    }

    // Interrupts and services the model does not know, and font tables outside
    // conventional memory: not handled, the structure and plane 2 untouched.
    const std::vector<uint8_t> plane(pc::Vga().planes[2], pc::Vga().planes[2] + 0x10000);
    struct Case {
        const char* what;
        uint8_t intno;
        uint32_t eax;
        uint16_t es;
        uint32_t ebp;
    };
    const Case kCases[] = {
        {"DOS", 0x21, 0x4C00, 0, 0},
        {"an unknown video service", 0x10, 0x1300, 0, 0},
        {"a table in the adapter's window", 0x10, 0x1100, 0xA000, 0},
        {"a table running into the window", 0x10, 0x1100, 0x9FFF, 0x0008},
        {"a null table", 0x10, 0x1100, 0, 0},
    };
    for (const Case& c : kCases) {
        RealModeCall rm{};
        rm.eax = c.eax;
        rm.ebx = 0x1000;  // 16 bytes per glyph, block 0
        rm.ecx = 1;
        rm.es = c.es;
        rm.ebp = c.ebp;
        const RealModeCall before = rm;
        SimulateInt(c.intno, rm);
        EXPECT_FALSE(LastHandled()) << c.what;
        EXPECT_EQ(0, std::memcmp(&rm, &before, sizeof rm)) << c.what;
    }
    EXPECT_EQ(0, std::memcmp(pc::Vga().planes[2], plane.data(), plane.size()));

    for (uint32_t ax : {0x0000u, 0x0102u, 0x0400u, 0x0500u}) {
        Int31(ax);
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
    }
}

// Physical address mapping: the frame buffer aperture is mapped one to one; nothing else is
// device memory, and the first megabyte is never mapped this way.
TEST_F(Dpmi, PhysicalAddressMappingCoversTheFrameBufferOnly) {
    struct Case {
        uint32_t physical, size;
        bool ok;
    };
    const Case cases[] = {
        {0xE0000000, 640 * 480, true},
        {0xE0000000, 0x80000, true},       // all 512 KiB
        {0xE007FFFF, 1, true},             // the last byte
        {0xE0040000, 0x40000, true},
        {0xE0000000, 0x80001, false},      // one byte past the end
        {0xE0080000, 1, false},
        {0xDFFFFFFF, 2, false},            // one byte before it
        {0xE0000000, 0, false},            // nothing to map
        {0x000A0000, 64000, false},        // the first megabyte
        {0x00100000, 0x1000, false},       // memory, not a device
        {0xFFFFFFFF, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.physical << " + " << c.size);
        const PC_Regs r = Int(0x31, 0x0800, c.physical >> 16, c.physical & 0xFFFF, 0x1234, c.size >> 16, c.size & 0xFFFF);
        EXPECT_TRUE(LastHandled());
        EXPECT_EQ(r.cflag, c.ok ? 0u : 1u);
        if (c.ok) {
            EXPECT_EQ(PC_W(r.ebx) << 16 | PC_W(r.ecx), c.physical);
        } else {
            EXPECT_EQ(PC_W(r.eax), 0x8021);
        }
        EXPECT_EQ(r.edx, 0x1234u);
    }
}

}  // namespace
}  // namespace svctest

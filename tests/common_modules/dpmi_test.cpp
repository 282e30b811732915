// DPMI wrappers and the user font loaders that go through the real-mode interrupt service.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COMMON/DPMI.h"
#include "COMMON/INT386.h"
#include "pc/machine.h"

namespace {

class DpmiTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        pc::ClearIntLog();
    }

    // The records of interrupt `intno` issued since SetUp.
    static std::vector<pc::IntRecord> Issued(uint8_t intno) {
        std::vector<pc::IntRecord> out;
        for (const pc::IntRecord& r : pc::IntLog())
            if (r.intno == intno) out.push_back(r);
        return out;
    }
};

TEST_F(DpmiTest, AllocationAsksForWholeParagraphs) {
    const struct {
        uint32_t size;
        uint16_t paragraphs;
    } cases[] = {{0, 0}, {1, 1}, {15, 1}, {16, 1}, {17, 2}, {0x9000, 0x900}, {0xFFFF0, 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        pc::Reset();
        pc::ClearIntLog();
        uint16_t selector = 0;
        DPMI_AllocateDOSMemoryBlock(c.size, &selector);
        const auto log = Issued(0x31);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(PC_W(log[0].in.eax), 0x0100);
        EXPECT_EQ(PC_W(log[0].in.ebx), c.paragraphs);
    }
}

TEST_F(DpmiTest, AllocatedBlockIsUsableConventionalMemory) {
    uint16_t first = 0, second = 0;
    const uint32_t a = DPMI_AllocateDOSMemoryBlock(1000, &first);
    const uint32_t b = DPMI_AllocateDOSMemoryBlock(17, &second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    for (uint32_t address : {a, b}) {
        EXPECT_EQ(address % 16, 0u);
        EXPECT_LT(address + 1000, PC_WINDOW_START);
    }
    // The two blocks do not overlap: 1000 bytes are 63 paragraphs, 17 bytes are 2.
    EXPECT_TRUE(b >= a + 63 * 16 || a >= b + 2 * 16);
    std::memset(PC_Linear(a), 0x5A, 1000);
    EXPECT_EQ(static_cast<uint8_t*>(PC_Linear(a))[999], 0x5A);

    DPMI_FreeDOSMemoryBlock(first);
    const auto log = Issued(0x31);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(PC_W(log[2].in.eax), 0x0101);
    EXPECT_EQ(PC_W(log[2].in.edx), first);
}

TEST_F(DpmiTest, RefusedAllocationReturnsZeroAndSelectorZero) {
    // More paragraphs than conventional memory holds.
    uint16_t selector = 0x1234;
    EXPECT_EQ(DPMI_AllocateDOSMemoryBlock(0xFFFF0, &selector), 0u);
    EXPECT_EQ(selector, 0);
}

TEST_F(DpmiTest, SimulateRealModeInterruptPassesTheStructureInEsEdi) {
    // The mouse position service in real mode: its results come back in the structure.
    pc::MouseSetPosition(100, 60);
    DPMI_RealModeCall call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x0003;
    DPMI_SimulateRealModeInterrupt(&call, 0x33);
    EXPECT_EQ(call.ecx & 0xFFFF, 100u);
    EXPECT_EQ(call.edx & 0xFFFF, 60u);

    const auto log = Issued(0x31);
    ASSERT_EQ(log.size(), 1u);
    const pc::IntRecord& r = log[0];
    EXPECT_EQ(PC_W(r.in.eax), 0x0300);
    EXPECT_EQ(PC_Lo(r.in.ebx), 0x33);
    EXPECT_EQ(PC_Hi(r.in.ebx), 0x00);  // no interrupt controller reset
    EXPECT_EQ(PC_W(r.in.ecx), 0);      // no protected-mode stack words
    EXPECT_TRUE(r.explicitSregs);
    EXPECT_EQ(r.sregs.es, PC_DataSelector());
    EXPECT_EQ(r.in.edi, PC_Flat(&call));
    EXPECT_EQ(PC_HostPointer(r.in.edi, sizeof call), static_cast<void*>(&call));
}

TEST_F(DpmiTest, ProtectedModeVectorRoundTrip) {
    DPMI_SetProtectedModeInterruptVector(0x1C, 0x00A7, 0x00123456);
    uint16_t selector = 0;
    uint32_t offset = 0;
    DPMI_GetProtectedModeInterruptVector(0x1C, &selector, &offset);
    EXPECT_EQ(selector, 0x00A7);
    EXPECT_EQ(offset, 0x00123456u);

    const auto log = Issued(0x31);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(PC_W(log[0].in.eax), 0x0205);
    EXPECT_EQ(PC_Lo(log[0].in.ebx), 0x1C);
    EXPECT_EQ(PC_W(log[0].in.ecx), 0x00A7);
    EXPECT_EQ(log[0].in.edx, 0x00123456u);
    EXPECT_EQ(PC_W(log[1].in.eax), 0x0204);
    EXPECT_EQ(PC_Lo(log[1].in.ebx), 0x1C);
}

// ---------------------------------------------------------------------------------------
// User font tables through the real-mode BIOS service. The BIOS reads the table at
// ES x 16 + BP, height bytes per character, and puts character c of block 0 at plane-2
// offset c x 32; what lands in plane 2 shows the registers the host was given.

std::vector<uint8_t> Glyphs(uint32_t count, uint8_t height, uint8_t seed) {
    std::vector<uint8_t> table(count * height);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 3));
    return table;
}

TEST_F(DpmiTest, UserFontTableIsReadFromItsSegmentAndOffset) {
    const struct {
        uint32_t address;
        uint8_t height;
        uint16_t first, count;
    } cases[] = {
        {0x50000, 8, 65, 2},     // a multiple of 16: ES = address / 16, BP = 0
        {0x50007, 8, 0, 1},      // 16 x s + o: ES = s, BP = o
        {0x6123F, 14, 250, 6},   // the last offset below 16
        {0x8FFF1, 16, 128, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        pc::Reset();
        INT_SetVideoModeClear(3);
        pc::ClearIntLog();

        // Different bytes on either side of the table: a wrong split reads them instead.
        uint8_t* memory = pc::Memory();
        std::memset(memory + c.address - 16, 0xC3, 16);
        const std::vector<uint8_t> table = Glyphs(c.count, c.height, static_cast<uint8_t>(c.address));
        std::memcpy(memory + c.address, table.data(), table.size());
        std::memset(memory + c.address + table.size(), 0x3C, 16);

        std::vector<uint8_t> plane2Before(pc::Vga().planes[2], pc::Vga().planes[2] + 8192);
        INT_LoadTxtFont(c.address, 0, c.first, c.count, c.height);

        const auto log = Issued(0x31);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(PC_W(log[0].in.eax), 0x0300);
        EXPECT_EQ(PC_Lo(log[0].in.ebx), 0x10);

        const uint8_t* plane2 = pc::Vga().planes[2];
        for (uint32_t g = 0; g < c.count; ++g) {
            const uint32_t slot = (c.first + g) * 32;
            ASSERT_LT(slot, 8192u);
            EXPECT_EQ(std::vector<uint8_t>(plane2 + slot, plane2 + slot + c.height),
                      std::vector<uint8_t>(table.begin() + g * c.height, table.begin() + (g + 1) * c.height))
                << "character " << c.first + g;
        }
        // The slots on either side are untouched.
        for (int32_t neighbour : {static_cast<int32_t>(c.first) - 1, static_cast<int32_t>(c.first + c.count)}) {
            if (neighbour < 0 || neighbour > 255) continue;
            EXPECT_EQ(std::memcmp(plane2 + neighbour * 32, plane2Before.data() + neighbour * 32, 32), 0)
                << "character " << neighbour;
        }
    }
}

TEST_F(DpmiTest, UserFontInAllocatedBlockWithHeightEightAndBlockZero) {
    INT_SetVideoModeClear(3);
    uint16_t selector = 0;
    const uint32_t address = DPMI_AllocateDOSMemoryBlock(256 * 8, &selector);
    ASSERT_NE(address, 0u);
    const std::vector<uint8_t> table = Glyphs(256, 8, 0x41);
    std::memcpy(PC_Linear(address), table.data(), table.size());
    // Every glyph at its place in area 0 shows that block 0 (BL = 0) was loaded with 8 bytes
    // per character (BH = 8): any other height would read the table at another stride.
    std::memset(pc::Vga().planes[2], 0xA5, 8192);
    pc::ClearIntLog();

    INT_LoadTxtFontV(address, 0, 0, 256, 8);

    ASSERT_EQ(Issued(0x31).size(), 1u);
    const uint8_t* plane2 = pc::Vga().planes[2];
    for (uint32_t g = 0; g < 256; ++g) {
        SCOPED_TRACE(g);
        ASSERT_EQ(std::memcmp(plane2 + g * 32, table.data() + g * 8, 8), 0);
    }
    // Recalculation: 8-line character cells.
    EXPECT_EQ(pc::Vga().crtc[9] & 0x1F, 7);
    DPMI_FreeDOSMemoryBlock(selector);
}

}  // namespace

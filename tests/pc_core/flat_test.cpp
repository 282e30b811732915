// Flat addresses for pointers passed in registers, and the way back.
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {
class Flat : public PcCore {};
}  // namespace

TEST_F(Flat, ConventionalMemoryKeepsItsLinearAddress) {
    EXPECT_EQ(PC_Flat(PC_Linear(0x12345)), 0x12345u);
    EXPECT_EQ(PC_Flat(PC_Linear(0xA0000)), 0xA0000u);
    EXPECT_EQ(PC_HostPointer(0x12345, 16), PC_Linear(0x12345));
    EXPECT_EQ(PC_HostPointer(0xFFFF0, 16), PC_Linear(0xFFFF0));
    EXPECT_EQ(PC_HostPointer(0xFFFF0, 17), nullptr);  // runs past 1 MiB
    EXPECT_EQ(PC_Flat(nullptr), 0u);
}

TEST_F(Flat, HostBuffersGetStableAddressesAboveOneMebibyte) {
    std::vector<uint8_t> a(768), b(100);
    const uint32_t fa = PC_Flat(a.data());
    const uint32_t fb = PC_Flat(b.data());
    EXPECT_GE(fa, PC_MEMORY_SIZE);
    EXPECT_GE(fb, PC_MEMORY_SIZE);
    EXPECT_NE(fa, fb);
    EXPECT_EQ(PC_Flat(a.data()), fa);          // the same pointer, the same address
    EXPECT_EQ(PC_HostPointer(fa, 768), a.data());
    EXPECT_EQ(PC_HostPointer(fa + 300, 10), a.data() + 300);  // offsets from the address
    EXPECT_EQ(PC_HostPointer(fb, 100), b.data());
}

TEST_F(Flat, AddressesThatNameNothingGiveNull) {
    std::vector<uint8_t> a(16);
    const uint32_t fa = PC_Flat(a.data());
    // Far past any buffer a program would pass, or beyond the slots handed out.
    EXPECT_EQ(PC_HostPointer(fa, 0x200000), nullptr);
    EXPECT_EQ(PC_HostPointer(fa + 0x0FFFFF, 2), nullptr);
    EXPECT_EQ(PC_HostPointer(0xFFF00000u, 1), nullptr);
    EXPECT_EQ(PC_HostPointer(0xFFFFFFFFu, 1), nullptr);
    // Reset forgets every address.
    pc::Reset();
    EXPECT_EQ(PC_HostPointer(fa, 1), nullptr);
}

TEST_F(Flat, FullRegistryReusesTheOldestSlot) {
    static uint8_t buffers[5000];
    std::vector<uint32_t> flat;
    for (int i = 0; i < 5000; ++i) flat.push_back(PC_Flat(&buffers[i]));
    // Every address is a 32-bit value above 1 MiB outside the frame buffer aperture's MiB,
    // and the newest ones still work.
    for (uint32_t f : flat) {
        EXPECT_GE(f, PC_MEMORY_SIZE);
        EXPECT_NE(f >> 20, 0xE00u) << std::hex << f;
    }
    EXPECT_EQ(PC_HostPointer(flat[4999], 1), &buffers[4999]);
    EXPECT_EQ(PC_HostPointer(flat[1000], 1), &buffers[1000]);
    // The first pointers gave their slots to the last ones: there are 4094 slots.
    EXPECT_NE(PC_HostPointer(flat[0], 1), PC_HostPointer(flat[4093], 1));
    EXPECT_EQ(PC_HostPointer(flat[0], 1), PC_HostPointer(flat[4094], 1));
    EXPECT_EQ(PC_Flat(&buffers[4999]), flat[4999]);
}

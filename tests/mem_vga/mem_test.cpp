// MEM: the fills and the copy on plain memory and through the video window, every count and
// destination alignment of the head/body/tail split, and where window bytes land.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "COMMON/MEM.h"
#include "pc/machine.h"
#include "support/param_names.h"
#include "support/registers.h"

namespace {

using namespace pctest;

constexpr uint8_t kUntouched = 0xEE;

// Where a destination lies and how to read back what was stored there.
struct Target {
    std::string name;
    std::function<void()> setUp;                 // the video mode, if any
    std::function<uint8_t*(uint32_t)> pointer;   // destination byte k of a 64-byte area
    std::function<uint8_t(uint32_t)> stored;     // what byte k of that area holds
    std::function<void()> fill;                  // makes the whole area kUntouched
};

alignas(16) uint8_t g_plain[64];

// Window offset 0x100 upward: chain-4 puts offset o in plane o & 3 at o & ~3, odd/even in
// plane o & 1 at o & ~1.
constexpr uint32_t kAreaOffset = 0x100;

Target Plain() {
    return {"plain", [] {}, [](uint32_t k) { return g_plain + k; }, [](uint32_t k) { return g_plain[k]; },
            [] { std::memset(g_plain, kUntouched, sizeof g_plain); }};
}

void FillPlanes() {
    for (auto& plane : pc::Vga().planes) std::memset(plane + kAreaOffset, kUntouched, 64);
}

Target Chain4() {
    return {"chain-4 window", [] { LoadRegisters(kMode13); },
            [](uint32_t k) { return static_cast<uint8_t*>(PC_Linear(0xA0000 + kAreaOffset + k)); },
            [](uint32_t k) {
                const uint32_t o = kAreaOffset + k;
                return pc::Vga().planes[o & 3][o & ~3u];
            },
            FillPlanes};
}

Target OddEven() {
    return {"odd/even window", [] { LoadRegisters(kMode3); },
            [](uint32_t k) { return static_cast<uint8_t*>(PC_Linear(0xB8000 + kAreaOffset + k)); },
            [](uint32_t k) {
                const uint32_t o = kAreaOffset + k;
                return pc::Vga().planes[o & 1][o & ~1u];
            },
            FillPlanes};
}

// The frame buffer aperture of the VBE modes, opened through the extension unit.
Target Aperture() {
    return {"frame buffer aperture",
            [] {
                PC_OutB(0x1CE, 0x00);
                PC_OutB(0x1CF, 0x02);
            },
            [](uint32_t k) { return static_cast<uint8_t*>(PC_Linear(0xE0000000 + kAreaOffset + k)); },
            [](uint32_t k) { return pc::Vga().linear[kAreaOffset + k]; },
            [] { std::memset(pc::Vga().linear + kAreaOffset, kUntouched, 64); }};
}

// One operation: run it for a count at a destination, and the bytes it must leave.
struct Operation {
    std::string name;
    uint32_t width;                                   // bytes per counted element
    std::function<void(uint8_t*, uint32_t)> run;
    std::function<uint8_t(uint32_t)> byte;            // byte i of the result
};

const uint8_t kSource[48] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB,
                             0xDC, 0xED, 0xFE, 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87};

std::vector<Operation> Operations() {
    return {
        {"MemCpy", 1, [](uint8_t* d, uint32_t n) { MEM_MemCpy(d, kSource, n); }, [](uint32_t i) { return kSource[i]; }},
        // Only the low 8 bits of the value count.
        {"MemSetB 0x1FF", 1, [](uint8_t* d, uint32_t n) { MEM_MemSetB(d, 0x1FF, n); }, [](uint32_t) { return uint8_t{0xFF}; }},
        {"MemSetB 0x00", 1, [](uint8_t* d, uint32_t n) { MEM_MemSetB(d, 0, n); }, [](uint32_t) { return uint8_t{0x00}; }},
        // Only the low 16 bits, low byte first.
        {"MemSetW", 2, [](uint8_t* d, uint32_t n) { MEM_MemSetW(d, 0xABCD5678, n); },
         [](uint32_t i) { return uint8_t(i % 2 ? 0x56 : 0x78); }},
        {"MemSetL", 4, [](uint8_t* d, uint32_t n) { MEM_MemSetL(d, 0x11223344, n); },
         [](uint32_t i) { return uint8_t(0x44 - 0x11 * (i % 4)); }},
    };
}

class MemTable : public ::testing::TestWithParam<Target (*)()> {
protected:
    void SetUp() override { pc::Reset(); }
};

// Counts 0-9 at destinations 0-3 bytes past a 4-byte boundary: with a destination 1 past
// the boundary the copy's head is 3 bytes, so counts 1 and 2 stop inside the head and count
// 5 is head 3, no word, tail 2.
TEST_P(MemTable, EveryCountAndAlignmentStoresExactlyItsBytes) {
    const Target t = GetParam()();
    t.setUp();
    for (const Operation& op : Operations()) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            for (uint32_t count = 0; count <= 9; ++count) {
                SCOPED_TRACE(t.name + " " + op.name + " offset " + std::to_string(offset) + " count " +
                             std::to_string(count));
                t.fill();
                const uint32_t at = 8 + offset;
                op.run(t.pointer(at), count);
                const uint32_t bytes = count * op.width;
                for (uint32_t k = 0; k < 64; ++k) {
                    const bool inside = k >= at && k < at + bytes;
                    ASSERT_EQ(t.stored(k), inside ? op.byte(k - at) : kUntouched) << "byte " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, MemTable, ::testing::Values(&Plain, &Chain4, &OddEven, &Aperture),
                         [](const ::testing::TestParamInfo<Target (*)()>& info) { return CamelCase(info.param().name); });

class MemWindow : public ::testing::Test {
protected:
    void SetUp() override { pc::Reset(); }
};

// Reading the window goes through the same decode: chain-4 from plane o & 3, odd/even
// (read map select 0) from plane o & 1.
TEST_F(MemWindow, CopiesOutOfTheWindowReadThePlanes) {
    struct Case {
        const pc::ModeRegisters* mode;
        uint32_t base;
        uint32_t offset;
        uint32_t count;
    };
    for (const Case& c : {Case{&kMode13, 0xA0000, 0, 16}, Case{&kMode13, 0xA0000, 63997, 3},
                          Case{&kMode13, 0xA0000, 5, 7}, Case{&kMode3, 0xB8000, 0, 16},
                          Case{&kMode3, 0xB8000, 3, 9}, Case{&kMode3, 0xB8000, 7999, 1}}) {
        SCOPED_TRACE(::testing::Message() << "window " << std::hex << c.base << " offset " << std::dec << c.offset
                                          << " count " << c.count);
        pc::Reset();
        LoadRegisters(*c.mode);
        for (int p = 0; p < 4; ++p) {
            for (uint32_t i = 0; i < 65536; ++i) pc::Vga().planes[p][i] = static_cast<uint8_t>(i * 3 + p * 0x40);
        }
        const bool chain4 = c.mode == &kMode13;
        uint8_t buffer[24];
        std::memset(buffer, kUntouched, sizeof buffer);
        MEM_MemCpy(buffer + 1, PC_Linear(c.base + c.offset), c.count);
        EXPECT_EQ(buffer[0], kUntouched);
        EXPECT_EQ(buffer[1 + c.count], kUntouched);
        for (uint32_t k = 0; k < c.count; ++k) {
            const uint32_t o = c.offset + k;
            const uint8_t want = chain4 ? pc::Vga().planes[o & 3][o & ~3u] : pc::Vga().planes[o & 1][o & ~1u];
            EXPECT_EQ(buffer[1 + k], want) << "byte " << k;
        }
    }
}

TEST_F(MemWindow, WindowToWindowCopyDownwardIsFaithful) {
    LoadRegisters(kMode13);
    uint8_t original[64];
    for (uint32_t i = 0; i < 64; ++i) original[i] = static_cast<uint8_t>(0x80 + i);
    MEM_MemCpy(PC_Linear(0xA0000), original, 64);
    // Destination 3 bytes below an overlapping source: head 1 byte, then words, then a tail.
    MEM_MemCpy(PC_Linear(0xA0000 + 1), PC_Linear(0xA0000 + 4), 42);
    uint8_t after[64];
    MEM_MemCpy(after, PC_Linear(0xA0000), 64);
    for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t want = (i >= 1 && i < 43) ? original[i + 3] : original[i];
        EXPECT_EQ(after[i], want) << "byte " << i;
    }
}

TEST_F(MemWindow, RangeAcrossTheWindowStartSplitsBetweenRamAndPlanes) {
    LoadRegisters(kMode13);
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    pc::Memory()[0x9FFFD] = kUntouched;
    MEM_MemCpy(PC_Linear(0x9FFFE), src, 6);
    EXPECT_EQ(pc::Memory()[0x9FFFD], kUntouched);
    EXPECT_EQ(pc::Memory()[0x9FFFE], 1);
    EXPECT_EQ(pc::Memory()[0x9FFFF], 2);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(pc::Vga().planes[p][0], 3 + p) << "plane " << p;

    MEM_MemSetW(PC_Linear(0x9FFFE), 0x0907, 2);
    EXPECT_EQ(pc::Memory()[0x9FFFE], 7);
    EXPECT_EQ(pc::Memory()[0x9FFFF], 9);
    EXPECT_EQ(pc::Vga().planes[0][0], 7);
    EXPECT_EQ(pc::Vga().planes[1][0], 9);
    EXPECT_EQ(pc::Vga().planes[2][0], 5);
}

TEST_F(MemWindow, WholeScreenCopiesLandInTheirPlanes) {
    // 64000 bytes to 0xA0000 in mode 13h: byte i in plane i & 3 at offset i & ~3.
    LoadRegisters(kMode13);
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i ^ (i >> 8));
    MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
    for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(pc::Vga().planes[i & 3][i & ~3u], frame[i]) << "byte " << i;

    // 8000 bytes of cells to 0xB8000 in text mode: characters in plane 0, attributes in
    // plane 1, both at the cell's even offset.
    LoadRegisters(kMode3);
    std::vector<uint16_t> cells(4000);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint16_t>(0x1F00 + (i & 0xFF) + ((i % 7) << 12));
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 8000);
    for (uint32_t i = 0; i < 4000; ++i) {
        ASSERT_EQ(pc::Vga().planes[0][2 * i], cells[i] & 0xFF) << "cell " << i;
        ASSERT_EQ(pc::Vga().planes[1][2 * i], cells[i] >> 8) << "cell " << i;
    }
}

// A whole 640x480 frame into the aperture, a shifted copy inside it (the renderer's scroll),
// and a copy from it into the VGA window.
TEST_F(MemWindow, CopiesIntoWithinAndOutOfTheAperture) {
    PC_OutB(0x1CE, 0x00);
    PC_OutB(0x1CF, 0x02);
    auto* lfb = static_cast<uint8_t*>(PC_Linear(0xE0000000));
    std::vector<uint8_t> frame(640 * 480);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    MEM_MemCpy(lfb, frame.data(), 640 * 480);
    EXPECT_EQ(std::memcmp(pc::Vga().linear, frame.data(), frame.size()), 0);

    MEM_MemCpy(lfb + 10, lfb + 650, 1000);  // to a lower address, as the copy loop runs
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(pc::Vga().linear[10 + i], frame[650 + i]) << i;

    LoadRegisters(kMode13);
    MEM_MemCpy(PC_Linear(0xA0000), lfb + 640 * 100, 64000);
    for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(pc::Vga().planes[i & 3][i & ~3u], frame[640 * 100 + i]) << i;
    std::vector<uint8_t> back(64000);
    MEM_MemCpy(back.data(), lfb + 640 * 100, 64000);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), frame.begin() + 640 * 100));
}

TEST(MemPlain, OverlappingCopyToALowerAddressIsFaithful) {
    uint8_t buffer[64];
    for (int i = 0; i < 64; ++i) buffer[i] = static_cast<uint8_t>(i);
    MEM_MemCpy(buffer + 1, buffer + 6, 40);
    for (int i = 0; i < 64; ++i) {
        const int want = (i >= 1 && i < 41) ? i + 5 : i;
        EXPECT_EQ(buffer[i], want) << "byte " << i;
    }
}

TEST(MemPlain, FillsOfTheCallersSizes) {
    // The sizes the program uses: a 768-byte black palette, three 64-word tables, a 64000-byte
    // frame buffer.
    std::vector<uint8_t> palette(770, kUntouched);
    MEM_MemSetB(palette.data() + 1, 0, 768);
    EXPECT_EQ(palette[0], kUntouched);
    EXPECT_EQ(palette[769], kUntouched);
    for (int i = 1; i <= 768; ++i) ASSERT_EQ(palette[i], 0);

    std::vector<uint16_t> table(66, 0xEEEE);
    MEM_MemSetW(table.data() + 1, 0, 64);
    EXPECT_EQ(table[0], 0xEEEE);
    EXPECT_EQ(table[65], 0xEEEE);
    for (int i = 1; i <= 64; ++i) ASSERT_EQ(table[i], 0);

    std::vector<uint32_t> frame(16002, 0xEEEEEEEE);
    MEM_MemSetL(frame.data() + 1, 0x01020304, 16000);
    EXPECT_EQ(frame[0], 0xEEEEEEEEu);
    EXPECT_EQ(frame[16001], 0xEEEEEEEEu);
    for (int i = 1; i <= 16000; ++i) ASSERT_EQ(frame[i], 0x01020304u);
}

}  // namespace

// The card's extension unit and its linear memory as the processor reaches it: the unit's
// registers, the frame buffer aperture on the bus, its time, the pointer helpers and flat
// addresses, and the 40 MHz clock of the 800x600 mode.
#include <cstring>
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {

constexpr uint32_t kBase = 0xE0000000;
constexpr uint32_t kSize = 0x80000;

class Aperture : public PcCore {
protected:
    uint8_t* Linear() { return pc::Vga().linear; }
};

void Ext(uint8_t index, uint8_t value) {
    PC_OutB(0x1CE, index);
    PC_OutB(0x1CF, value);
}
uint8_t ReadExt(uint8_t index) {
    PC_OutB(0x1CE, index);
    return PC_InB(0x1CF);
}
void OpenAperture() { Ext(0x00, 0x02); }

}  // namespace

TEST_F(Aperture, ExtensionRegistersStoreTheirValuesAndNothingPastThem) {
    EXPECT_EQ(ReadExt(0), 0);
    EXPECT_EQ(ReadExt(1), 0);
    Ext(0, 0x03);
    Ext(1, 0x01);
    EXPECT_EQ(ReadExt(0), 0x03);
    EXPECT_EQ(ReadExt(1), 0x01);
    EXPECT_EQ(PC_InB(0x1CE), 1) << "the index reads back";
    for (uint8_t i : {2, 3, 0x10, 0xFF}) {
        Ext(i, 0x5A);
        EXPECT_EQ(ReadExt(i), 0xFF) << int(i);
    }
    EXPECT_EQ(pc::Vga().ext[0], 0x03);
    EXPECT_EQ(pc::Vga().ext[1], 0x01);
    pc::Reset();
    EXPECT_EQ(pc::Vga().ext[0], 0);
    EXPECT_EQ(pc::Vga().ext[1], 0);
}

TEST_F(Aperture, BusBytesReachTheLinearMemoryWhileTheApertureAnswers) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> back(1000, 0);

    // Closed: writes reach nothing, reads give an empty bus.
    PC_BusWrite(kBase + 100, data.data(), 1000);
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(Linear()[i], 0) << i;
    PC_BusRead(kBase + 100, back.data(), 1000);
    for (uint8_t b : back) ASSERT_EQ(b, 0xFF);

    OpenAperture();
    PC_BusWrite(kBase + 100, data.data(), 1000);
    EXPECT_EQ(std::memcmp(Linear() + 100, data.data(), 1000), 0);
    EXPECT_EQ(Linear()[99], 0);
    EXPECT_EQ(Linear()[1100], 0);
    PC_BusRead(kBase + 100, back.data(), 1000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(PC_BusReadB(kBase + 101), data[1]);
    PC_BusWriteB(kBase + kSize - 1, 0x99);
    EXPECT_EQ(Linear()[kSize - 1], 0x99);
}

TEST_F(Aperture, RangesAreClippedToTheAperture) {
    OpenAperture();
    std::vector<uint8_t> data(64, 0x42);
    // Across the end: the bytes inside land, the ones past it reach nothing.
    PC_BusWrite(kBase + kSize - 16, data.data(), 64);
    for (uint32_t i = kSize - 16; i < kSize; ++i) EXPECT_EQ(Linear()[i], 0x42);
    EXPECT_EQ(Linear()[0], 0) << "no wrap to the start";
    // Across the start, from the unmapped addresses below it.
    PC_BusWrite(kBase - 16, data.data(), 64);
    for (uint32_t i = 0; i < 48; ++i) EXPECT_EQ(Linear()[i], 0x42);
    EXPECT_EQ(Linear()[48], 0);
    std::vector<uint8_t> back(64, 0x11);
    PC_BusRead(kBase - 16, back.data(), 64);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], 0x11) << "bytes below the aperture are not read";
    for (int i = 16; i < 64; ++i) EXPECT_EQ(back[i], 0x42);

    // Fills: whole elements from the first one inside the aperture.
    std::memset(Linear(), 0, kSize);
    PC_BusFill(kBase - 6, 0xAABBCCDD, 4, 4);      // elements at -6, -2, +2, +6
    const uint8_t want[10] = {0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 0xDD, 0xCC, 0xBB, 0xAA};
    EXPECT_EQ(std::memcmp(Linear(), want, 10), 0);
    PC_BusFill(kBase + kSize - 2, 0x0102, 2, 1000);
    EXPECT_EQ(Linear()[kSize - 2], 0x02);
    EXPECT_EQ(Linear()[kSize - 1], 0x01);
    PC_BusFill(kBase, 0x33, 1, kSize);
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(Linear()[i], 0x33) << i;
    // Nothing else above the first megabyte answers.
    PC_BusFill(0x00100000, 0x77, 1, 4096);
    PC_BusFill(kBase + kSize, 0x77, 1, 4096);
    for (uint32_t i = 0; i < kSize; ++i) ASSERT_EQ(Linear()[i], 0x33) << i;
}

TEST_F(Aperture, ApertureBytesCost25Nanoseconds) {
    OpenAperture();
    std::vector<uint8_t> buf(4000);
    const uint64_t t0 = pc::NowNs();
    PC_BusWrite(kBase, buf.data(), 4000);
    EXPECT_EQ(pc::NowNs() - t0, 100000u);
    PC_BusRead(kBase + kSize - 1000, buf.data(), 2000);  // 1000 inside
    EXPECT_EQ(pc::NowNs() - t0, 125000u);
    PC_BusWrite(0x00200000, buf.data(), 1000);           // nothing there: no time
    EXPECT_EQ(pc::NowNs() - t0, 125000u);
}

TEST_F(Aperture, PointerHelpersAndFlatAddressesKnowTheAperture) {
    auto* host = static_cast<uint8_t*>(PC_Linear(kBase));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(PC_Linear(kBase + 1234), host + 1234);
    EXPECT_EQ(PC_Linear(kBase + kSize - 1), host + kSize - 1);
    EXPECT_EQ(PC_Linear(kBase + kSize), nullptr);
    EXPECT_EQ(PC_Linear(kBase - 1), nullptr);
    EXPECT_EQ(PC_Linear(0x00100000), nullptr);
    EXPECT_EQ(PC_LinearOf(host + 77), kBase + 77);
    EXPECT_TRUE(PC_TouchesWindow(host, 1));
    EXPECT_TRUE(PC_TouchesWindow(host + kSize - 1, 1));
    EXPECT_TRUE(PC_TouchesWindow(host - 10, 11));
    EXPECT_FALSE(PC_TouchesWindow(host - 10, 10));
    EXPECT_FALSE(PC_TouchesWindow(host + kSize, 10));
    // Its flat address is its own and names no table.
    EXPECT_EQ(PC_Flat(host + 5), kBase + 5);
    EXPECT_EQ(PC_HostPointer(kBase, 1), nullptr);
    EXPECT_EQ(PC_HostPointer(kBase + 0xFFFFF, 1), nullptr);
}

TEST_F(Aperture, TheExtensionClockDrivesTheExternalClockInputs) {
    TextMode3();
    const double base = pc::CurrentTiming().frameNs;  // 28.322 MHz
    PC_OutB(0x3C2, 0x6B);                             // clock select 2
    EXPECT_NEAR(pc::CurrentTiming().frameNs / base, 28.322 / 25.175, 1e-6);
    Ext(1, 0x01);
    EXPECT_NEAR(pc::CurrentTiming().frameNs / base, 28.322 / 40.0, 1e-6);
    PC_OutB(0x3C2, 0x6F);                             // clock select 3
    EXPECT_NEAR(pc::CurrentTiming().frameNs / base, 28.322 / 40.0, 1e-6);
    PC_OutB(0x3C2, 0x63);                             // the VGA's own 25 MHz clock is not affected
    EXPECT_NEAR(pc::CurrentTiming().frameNs / base, 28.322 / 25.175, 1e-6);
}

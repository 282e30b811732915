// VGA: retrace waits on modelled time, DAC runs, the screen clear, the unchained modes and
// hardware panning, as port sequences and as the adapter state they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/machine.h"
#include "support/param_names.h"
#include "support/registers.h"

namespace {

using namespace pctest;

// Shared fixture. The scroll position is a program variable, not adapter state, so SetUp zeroes it
// next to the machine reset. Without that, a panning test would start wherever the one before it
// stopped.
class VgaTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        VGA_uwScrollPos = 0;
    }
    // Logging is a global switch, so it goes off here even after a test that stopped early at a
    // failed ASSERT.
    void TearDown() override { pc::SetPortLogging(false); }

    // Tests call this after their own register setup, so that record counts and positions start
    // with the call being tested.
    static void StartLog() {
        pc::ClearPortLog();
        pc::SetPortLogging(true);
    }
    // Returns a copy in port order with the reads left out. Status polling therefore does not
    // shift the positions the tests index, and later port traffic cannot change the result.
    static std::vector<pc::PortRecord> Writes() {
        std::vector<pc::PortRecord> w;
        for (const pc::PortRecord& r : pc::PortLog()) {
            if (r.write) w.push_back(r);
        }
        return w;
    }
    // The word flag matters because one 16-bit write to an index port carries the index in its low
    // byte and the data in its high byte: 0x0604 to 0x3C4 puts 0x06 in sequencer register 4.
    static void ExpectRecord(const pc::PortRecord& r, uint16_t port, uint16_t value, bool word) {
        EXPECT_TRUE(r.write);
        EXPECT_EQ(r.port, port);
        EXPECT_EQ(r.value, value);
        EXPECT_EQ(r.word, word);
    }
    // CRTC 0x0C holds the high byte and 0x0D the low one, so 0x12 and 0x34 read as 0x1234.
    static uint16_t StartAddress() { return static_cast<uint16_t>((pc::Vga().crtc[0x0C] << 8) | pc::Vga().crtc[0x0D]); }
    static void EnterModeX() {
        LoadRegisters(kMode13);
        VGA_SetModeX();
    }
};

// --- Retrace waits -----------------------------------------------------------------------

TEST_F(VgaTest, WaitVRTInsideARetraceReturnsAtOnceTwice) {
    // Starting at the very beginning of a retrace leaves its whole length for the two calls;
    // starting late could let it end between them.
    pc::AdvanceToNextRetraceStart();
    ASSERT_TRUE(pc::InVerticalRetrace());
    const uint64_t frame = pc::FrameCount();
    const uint64_t t0 = pc::NowNs();
    VGA_WaitVRT();
    VGA_WaitVRT();
    EXPECT_EQ(pc::FrameCount(), frame);
    EXPECT_TRUE(pc::InVerticalRetrace());
    // Two status reads, far less than the retrace itself.
    EXPECT_LT(pc::NowNs() - t0, 10'000u);
    EXPECT_LT(pc::NowNs() - t0, pc::CurrentTiming().retraceNs);
}

// The assertion guards the premise: if the reset clock ever stood inside a retrace, the wait would
// return at once and the frame count would not move.
TEST_F(VgaTest, WaitVRTOutsideARetraceReturnsAtTheNextOne) {
    ASSERT_FALSE(pc::InVerticalRetrace());
    const uint64_t frame = pc::FrameCount();
    VGA_WaitVRT();
    EXPECT_EQ(pc::FrameCount(), frame + 1);
    EXPECT_TRUE(pc::InVerticalRetrace());
}

// Unlike VGA_WaitVRT, this wait does not accept a retrace already in progress. It goes on to the
// start of the next one, so n calls advance the frame count by n from either starting point.
TEST_F(VgaTest, WaitRealVRTTakesOneFramePerCall) {
    for (bool insideRetrace : {false, true}) {
        for (int n : {1, 2, 5}) {
            SCOPED_TRACE(::testing::Message() << "inside " << insideRetrace << " calls " << n);
            // SetUp runs once for the whole test, so each combination needs its own reset to start
            // from the same clock.
            pc::Reset();
            if (insideRetrace) pc::AdvanceToNextRetraceStart();
            const uint64_t frame = pc::FrameCount();
            const uint64_t t0 = pc::NowNs();
            for (int i = 0; i < n; ++i) VGA_WaitRealVRT();
            EXPECT_EQ(pc::FrameCount(), frame + n);
            EXPECT_TRUE(pc::InVerticalRetrace());
            // Only this start has a known duration. From outside a retrace the first wait covers
            // just the rest of a frame.
            if (insideRetrace) {
                // Started at a retrace start: n whole frames, give or take a few port reads.
                EXPECT_NEAR(double(pc::NowNs() - t0), n * pc::CurrentTiming().frameNs, 50'000.0);
            }
        }
    }
}

// VGA_WaitVRT returns at once inside a retrace, so a loop that finished its work too soon would
// pass twice in one frame. The copy prevents this: at 100 ns per window byte, 8000 bytes take 800
// microseconds, longer than the retrace but well short of a frame.
TEST_F(VgaTest, FrameLoopWithAScreenCopyMakesOnePassPerRetrace) {
    std::vector<uint8_t> screen(8000, 0x41);
    std::vector<uint64_t> frames;
    for (int pass = 0; pass < 8; ++pass) {
        VGA_WaitVRT();
        ASSERT_TRUE(pc::InVerticalRetrace());
        frames.push_back(pc::FrameCount());
        MEM_MemCpy(PC_Linear(0xB8000), screen.data(), 8000);
    }
    // A repeated number would mean two passes in one retrace, a gap would mean a missed one.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[0] + i) << "pass " << i;
}

// --- DAC ---------------------------------------------------------------------------------

struct DacRange {
    // Both ends are inclusive, and 16 bits wide so that a last entry beyond 255 can be passed.
    uint16_t first, last;
    // Expected data bytes, three per entry: 250 to 255 is six entries, hence 18.
    uint32_t bytes;
};

// Googletest allows only letters, digits and underscores in a parameter name, so the numbers are
// joined with words.
std::string Name(const DacRange& r) { return "First" + std::to_string(r.first) + "Last" + std::to_string(r.last); }

class DacRun : public VgaTest, public ::testing::WithParamInterface<DacRange> {
protected:
    // Writes the modelled DAC directly, leaving no port records. The mask keeps values within the
    // 6 bits a component can hold; entry 0 becomes 5, 22, 39.
    static void FillDac() {
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) pc::Vga().dac[i][c] = static_cast<uint8_t>((i * 3 + c * 17 + 5) & 63);
        }
    }
};

TEST_P(DacRun, SetPaletteWritesTheIndexOnceThenTheRun) {
    const DacRange run = GetParam();
    FillDac();
    uint8_t before[256][3];
    std::memcpy(before, pc::Vga().dac, sizeof before);
    std::vector<uint8_t> data(800);
    // Many of these bytes exceed 63 on purpose. The first is 0xC1, which must appear unchanged at
    // the port but as 1 in the DAC.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 0xC1);
    StartLog();
    VGA_SetPalette(run.first, run.last, data.data());

    const std::vector<pc::PortRecord> w = Writes();
    // One index write serves the whole run because the DAC advances by itself after every third
    // byte. An empty run still writes the index.
    ASSERT_EQ(w.size(), 1 + run.bytes);
    ExpectRecord(w[0], 0x3C8, run.first & 0xFF, false);
    for (uint32_t i = 0; i < run.bytes; ++i) ExpectRecord(w[1 + i], 0x3C9, data[i], false);
    for (int e = 0; e < 256; ++e) {
        // Below the first entry this subtraction wraps to a huge number, which is why the next
        // line also tests e >= run.first. For a run from 250, entry 252 gives k = 2 and takes data
        // bytes 6 to 8.
        const uint32_t k = static_cast<uint32_t>(e - run.first);
        const bool written = e >= run.first && k < run.bytes / 3;
        for (int c = 0; c < 3; ++c) {
            const uint8_t want = written ? (data[3 * k + c] & 63) : before[e][c];
            ASSERT_EQ(pc::Vga().dac[e][c], want) << "entry " << e << " component " << c;
        }
    }
}

TEST_P(DacRun, GetPaletteReadsTheRunIntoTheBuffer) {
    const DacRange run = GetParam();
    FillDac();
    // The filler 0xEE cannot come from a 6-bit DAC component, so a byte stored past the run shows
    // up below.
    std::vector<uint8_t> buffer(800, 0xEE);
    StartLog();
    VGA_GetPalette(run.first, run.last, buffer.data());

    // The full log is used here, since the data accesses are reads. Reading starts through index
    // port 0x3C7, where writing uses 0x3C8.
    const std::vector<pc::PortRecord>& log = pc::PortLog();
    ASSERT_EQ(log.size(), 1 + run.bytes);
    ExpectRecord(log[0], 0x3C7, run.first & 0xFF, false);
    for (uint32_t i = 0; i < run.bytes; ++i) {
        EXPECT_FALSE(log[1 + i].write);
        EXPECT_EQ(log[1 + i].port, 0x3C9);
        // For a run from 16, byte 4 is entry 17, component 1.
        ASSERT_EQ(buffer[i], pc::Vga().dac[run.first + i / 3][i % 3]) << "byte " << i;
    }
    for (size_t i = run.bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
}

// The two odd runs follow from counting last - first + 1 in 16 bits: 7 to 6 gives 0, and 0 to
// 0xFFFF gives 65536, which wraps to 0. Neither may transfer any data.
INSTANTIATE_TEST_SUITE_P(Runs, DacRun,
                         ::testing::Values(DacRange{5, 5, 3}, DacRange{0, 255, 768}, DacRange{7, 6, 0}, DacRange{0, 0xFFFF, 0},
                                           DacRange{0, 0, 3}, DacRange{255, 255, 3}, DacRange{250, 255, 18}, DacRange{16, 31, 48}),
                         ByName());

TEST_F(VgaTest, SetColorWritesIndexThenRedGreenBlue) {
    StartLog();
    VGA_SetColor(200, 63, 1, 0x7F);
    const std::vector<pc::PortRecord> w = Writes();
    ASSERT_EQ(w.size(), 4u);
    ExpectRecord(w[0], 0x3C8, 200, false);
    ExpectRecord(w[1], 0x3C9, 63, false);
    ExpectRecord(w[2], 0x3C9, 1, false);
    ExpectRecord(w[3], 0x3C9, 0x7F, false);
    EXPECT_EQ(pc::Vga().dac[200][0], 63);
    EXPECT_EQ(pc::Vga().dac[200][1], 1);
    EXPECT_EQ(pc::Vga().dac[200][2], 63);  // the DAC keeps 6 bits
}

// --- Screen clear ------------------------------------------------------------------------

TEST_F(VgaTest, ClrScrClearsTheScreenInMode13h) {
    LoadRegisters(kMode13);
    for (auto& plane : pc::Vga().planes) std::memset(plane, 0x5A, sizeof plane);
    StartLog();
    VGA_ClrScr();
    // The clear goes through the window with whatever mapping is set and touches no register.
    EXPECT_TRUE(pc::PortLog().empty());
    // Window offsets 0-63999 are every fourth byte of each plane.
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < 65536; ++i) {
            // In chain-4 the low two address bits pick the plane and are dropped from the offset:
            // window offset 5 is plane 1, offset 4. The last cleared offset is 63996.
            const uint8_t want = (i % 4 == 0 && i < 64000) ? 0 : 0x5A;
            ASSERT_EQ(pc::Vga().planes[p][i], want) << "plane " << p << " offset " << i;
        }
    }
}

TEST_F(VgaTest, ClrScrUnchainedClearsOnlyTheMaskedPlanes) {
    EnterModeX();
    for (auto& plane : pc::Vga().planes) std::memset(plane, 0x5A, sizeof plane);
    // Map mask 5 selects planes 0 and 2. VGA_ClrScr does not set the mask itself, so a caller in
    // an unchained mode chooses the planes beforehand.
    PC_OutW(0x3C4, 0x0502);
    VGA_ClrScr();
    for (int p = 0; p < 4; ++p) {
        for (uint32_t i = 0; i < 65536; ++i) {
            // Without chain-4 a window offset is the plane offset itself, so the same 64000 writes
            // clear a solid run rather than every fourth byte.
            const uint8_t want = (p % 2 == 0 && i < 64000) ? 0 : 0x5A;
            ASSERT_EQ(pc::Vga().planes[p][i], want) << "plane " << p << " offset " << i;
        }
    }
}

// --- Unchained modes ---------------------------------------------------------------------

TEST_F(VgaTest, SetModeXSetsMode13hThenUnchainsAndClearsAllPlanes) {
    LoadRegisters(kMode13);
    for (auto& plane : pc::Vga().planes) std::memset(plane, 0x5A, sizeof plane);
    // An arbitrary nonzero value, to show at the end that setting the mode leaves the software
    // scroll position alone.
    VGA_uwScrollPos = 77;
    pc::ClearIntLog();
    StartLog();
    VGA_SetModeX();

    ASSERT_FALSE(pc::IntLog().empty());
    const pc::IntRecord& call = pc::IntLog().front();
    EXPECT_EQ(call.intno, 0x10);
    EXPECT_EQ(PC_W(call.in.eax), 0x0013);

    // The BIOS mode set may make port accesses of its own; ours are the last five writes.
    const std::vector<pc::PortRecord> w = Writes();
    ASSERT_GE(w.size(), 5u);
    // The clear adds no port writes, so the map mask pair stays last. It has to come before the
    // clear, which reaches just the enabled planes.
    const pc::PortRecord* tail = &w[w.size() - 5];
    ExpectRecord(tail[0], 0x3C4, 0x0604, true);
    // This and the next write switch the display from doubleword to byte addressing, so that it
    // scans consecutive plane offsets now that chain-4 is off.
    ExpectRecord(tail[1], 0x3D4, 0xE317, true);
    ExpectRecord(tail[2], 0x3D4, 0x0014, true);
    ExpectRecord(tail[3], 0x3C4, 0x02, false);
    ExpectRecord(tail[4], 0x3C5, 0x0F, false);

    EXPECT_EQ(pc::Vga().seq[4], 0x06);
    EXPECT_EQ(pc::Vga().seq[2], 0x0F);
    EXPECT_EQ(pc::Vga().crtc[0x17], 0xE3);
    EXPECT_EQ(pc::Vga().crtc[0x14], 0x00);
    // Kept from mode 13h. In byte addressing one unit is two bytes per plane, so 40 gives rows of
    // 80 bytes, or 320 pixels.
    EXPECT_EQ(pc::Vga().crtc[0x13], 40);
    for (int p = 0; p < 4; ++p) {
        // A 320x200 picture needs 16000 bytes per plane; the clear covers 64000, so memory beyond
        // the first screen is blank too.
        for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(pc::Vga().planes[p][i], 0) << "plane " << p << " offset " << i;
    }
    EXPECT_EQ(VGA_uwScrollPos, 77);
}

TEST_F(VgaTest, SetModeX240ReprogramsTheVerticalTimingAndProtectsAgain) {
    LoadRegisters(kMode13);
    StartLog();
    VGA_SetModeX240();
    const std::vector<pc::PortRecord> w = Writes();
    ASSERT_GE(w.size(), 9u);
    const pc::PortRecord* tail = &w[w.size() - 9];
    ExpectRecord(tail[0], 0x3C2, 0xE3, false);
    // Index in the low byte, value in the high byte. The order matters: 0x2C11 clears the protect
    // bit in register 0x11, without which the writes to 0x06 and 0x07 would be ignored, and 0xAC11
    // sets it again once they are done.
    const uint16_t crtc[8] = {0x2C11, 0x0D06, 0x3E07, 0xEA10, 0xAC11, 0xDF12, 0xE715, 0x0616};
    for (int i = 0; i < 8; ++i) ExpectRecord(tail[1 + i], 0x3D4, crtc[i], true);

    // A reference, so the checks after the extra port writes below see the state those writes
    // left.
    const pc::VgaState& v = pc::Vga();
    EXPECT_EQ(v.misc, 0xE3);
    EXPECT_EQ(v.crtc[0x06], 0x0D);
    EXPECT_EQ(v.crtc[0x07], 0x3E);
    // With bit 8 taken from the overflow register 0x07, the display end is 0x1DF = 479. That is
    // 480 scan lines, two for each of the 240 rows.
    EXPECT_EQ(v.crtc[0x12], 0xDF);
    EXPECT_EQ(v.crtc[0x11] & 0x80, 0x80);
    // Registers 0-7 are protected again: a write to the vertical total does nothing.
    PC_OutW(0x3D4, 0x5506);
    PC_OutW(0x3D4, 0x1101);
    EXPECT_EQ(v.crtc[0x06], 0x0D);
    EXPECT_EQ(v.crtc[0x01], kMode13.crtc[1]);
    // Registers above 7 are not.
    PC_OutW(0x3D4, 0x3313);
    EXPECT_EQ(v.crtc[0x13], 0x33);
}

TEST_F(VgaTest, DisplayPutsImageByteIInPlaneIMod4AtOffsetIDiv4) {
    EnterModeX();
    VGA_SetStartAddress(1234);  // the copy ignores the display start
    std::vector<uint8_t> image(64000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    StartLog();
    VGA_Display(image.data());

    const std::vector<pc::PortRecord>& log = pc::PortLog();
    // One map mask write per pixel and no other port access.
    ASSERT_EQ(log.size(), 64000u);
    // The high byte is the mask 1 << plane, the low byte is sequencer index 2.
    static constexpr uint16_t kMasks[4] = {0x0102, 0x0202, 0x0402, 0x0802};
    for (size_t i = 0; i < log.size(); ++i) {
        if (!(log[i].port == 0x3C4 && log[i].value == kMasks[i % 4] && log[i].word && log[i].write)) {
            FAIL() << "port record " << i << ": port " << log[i].port << " value " << log[i].value;
        }
    }
    // The last pixel, 63999, belongs to plane 3, and the mask stays there. Code that draws
    // afterwards must select its own planes.
    EXPECT_EQ(pc::Vga().seq[2], 0x08);
    for (uint32_t k = 0; k < 16000; ++k) {
        for (int p = 0; p < 4; ++p) ASSERT_EQ(pc::Vga().planes[p][k], image[4 * k + p]) << "plane " << p << " k " << k;
    }
    // Plane 0 holds 0, 4, 8, ...; plane 3 holds 3, 7, 11, ...
    EXPECT_EQ(pc::Vga().planes[0][1], 4);
    EXPECT_EQ(pc::Vga().planes[3][2], 11);
    // The first offset past the picture still holds the zero from the mode set's clear.
    EXPECT_EQ(pc::Vga().planes[0][16000], 0);
}

struct WidthCase {
    uint8_t offset;        // CRTC 0x13 before the call
    // Widths in pixels. current / offset gives the pixels per unit, and wanted is divided by that,
    // dropping the remainder: 320 / 40 = 8, so 330 gives 41 and 7 gives 0. The largest value the
    // register holds, 255, corresponds to 2040.
    uint16_t current, wanted;
    uint8_t result;        // CRTC 0x13 after
    bool written;          // whether the data port was written
};

std::string Name(const WidthCase& c) {
    return "Offset" + std::to_string(c.offset) + "From" + std::to_string(c.current) + "To" + std::to_string(c.wanted);
}

class LineWidth : public VgaTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LineWidth, SetsTheOffsetRegisterForTheNewWidth) {
    const WidthCase c = GetParam();
    EnterModeX();
    PC_OutW(0x3D4, static_cast<uint16_t>((c.offset << 8) | 0x13));
    StartLog();
    VGA_SetLineWidth(c.current, c.wanted);
    EXPECT_EQ(pc::Vga().crtc[0x13], c.result);
    const std::vector<pc::PortRecord>& log = pc::PortLog();
    // An index write and a read of the old offset happen in every case; the third record is the
    // new value and is absent when the division is impossible.
    ASSERT_EQ(log.size(), c.written ? 3u : 2u);
    ExpectRecord(log[0], 0x3D4, 0x13, false);
    EXPECT_FALSE(log[1].write);
    EXPECT_EQ(log[1].port, 0x3D5);
    if (c.written) ExpectRecord(log[2], 0x3D5, c.result, false);
}

// After VGA_SetModeX the offset is 40: 8 pixels per unit. A zero offset or a current width
// below it would divide by zero; the register is then left alone.
INSTANTIATE_TEST_SUITE_P(Widths, LineWidth,
                         ::testing::Values(WidthCase{40, 320, 640, 80, true}, WidthCase{40, 320, 330, 41, true},
                                           WidthCase{40, 320, 320, 40, true}, WidthCase{40, 320, 2040, 255, true},
                                           WidthCase{40, 320, 7, 0, true}, WidthCase{80, 640, 1280, 160, true},
                                           WidthCase{0, 320, 640, 0, false}, WidthCase{40, 39, 640, 40, false}),
                         ByName());

TEST_F(VgaTest, SetStartAddressWritesHighThenLow) {
    StartLog();
    VGA_SetStartAddress(0x1234);
    const std::vector<pc::PortRecord> w = Writes();
    ASSERT_EQ(w.size(), 2u);
    ExpectRecord(w[0], 0x3D4, 0x120C, true);
    ExpectRecord(w[1], 0x3D4, 0x340D, true);
    EXPECT_EQ(StartAddress(), 0x1234);
}

TEST_F(VgaTest, FourLeftStepsFromZero) {
    EnterModeX();
    // Panning is twice the position modulo 4, and the start address is the position divided by 4.
    // Position 3 gives 6 and 0; position 4 gives 0 and 1, the step onto the next plane offset.
    const uint8_t panning[4] = {2, 4, 6, 0};
    const uint16_t start[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        VGA_WaitVRT();
        StartLog();
        VGA_Left();
        EXPECT_EQ(VGA_uwScrollPos, i + 1);
        EXPECT_EQ(pc::Vga().attr[0x13], panning[i]) << "step " << i;
        EXPECT_EQ(StartAddress(), start[i]) << "step " << i;
        // Panning before the start address; the index keeps the display on.
        const std::vector<pc::PortRecord> w = Writes();
        ASSERT_EQ(w.size(), 4u);
        // 0x33 is attribute register 0x13 with bit 0x20 set. The attribute controller takes index
        // and value through the same port in turn, so this order is essential.
        ExpectRecord(w[0], 0x3C0, 0x33, false);
        ExpectRecord(w[1], 0x3C0, panning[i], false);
        ExpectRecord(w[2], 0x3D4, static_cast<uint16_t>(((start[i] >> 8) << 8) | 0x0C), true);
        ExpectRecord(w[3], 0x3D4, static_cast<uint16_t>(((start[i] & 0xFF) << 8) | 0x0D), true);
        EXPECT_NE(pc::Vga().attrIndex & 0x20, 0);
    }
}

TEST_F(VgaTest, RightFromZeroWrapsToTheLastPixel) {
    EnterModeX();
    VGA_WaitVRT();
    VGA_Right();
    // The position is 16 bits wide, so stepping below 0 gives 0xFFFF. Divided by 4 that is start
    // address 0x3FFF, with remainder 3 and therefore panning 6.
    EXPECT_EQ(VGA_uwScrollPos, 0xFFFF);
    EXPECT_EQ(pc::Vga().crtc[0x0C], 0x3F);
    EXPECT_EQ(pc::Vga().crtc[0x0D], 0xFF);
    EXPECT_EQ(pc::Vga().attr[0x13], 6);
    VGA_WaitVRT();
    VGA_Left();
    EXPECT_EQ(VGA_uwScrollPos, 0);
    EXPECT_EQ(StartAddress(), 0);
    EXPECT_EQ(pc::Vga().attr[0x13], 0);
}

TEST_F(VgaTest, ScrollPansWithFourAndSixUntilEscape) {
    EnterModeX();
    // '6' twice, a letter, an extended key (Up), '6', '4', '6', then ESC; keys after ESC stay.
    for (uint16_t key : {0x0736, 0x0736, 0x2D78, 0x4800, 0x0736, 0x0534, 0x0736, 0x011B, 0x0736}) pc::PushKey(key);
    pc::ClearIntLog();
    VGA_Scroll();
    // '6' steps up four times and '4' steps down once; the letter and the extended key change
    // nothing.
    EXPECT_EQ(VGA_uwScrollPos, 3);
    EXPECT_EQ(pc::Vga().attr[0x13], 6);
    EXPECT_EQ(StartAddress(), 0);
    EXPECT_EQ(pc::KeysBuffered(), 1u);
    size_t reads = 0;
    for (const pc::IntRecord& r : pc::IntLog()) {
        EXPECT_EQ(r.intno, 0x16);
        // AH = 0 is the BIOS read that removes a key from the buffer. Ignored keys need it as
        // well, so the eight keys up to and including ESC make eight reads.
        EXPECT_EQ(PC_Hi(r.in.eax), 0x00);
        ++reads;
    }
    EXPECT_EQ(reads, 8u);
}

TEST_F(VgaTest, ScrollReturnsOnEscapeWithoutPanning) {
    EnterModeX();
    pc::PushKey(0x011B);
    StartLog();
    VGA_Scroll();
    EXPECT_EQ(VGA_uwScrollPos, 0);
    // Reads count here too: without a pan step the attribute port is not accessed at all.
    for (const pc::PortRecord& r : pc::PortLog()) EXPECT_NE(r.port, 0x3C0);
    EXPECT_EQ(pc::Vga().attr[0x13], 0);
}

TEST_F(VgaTest, PutTestPixelSetsColourThreeAndPlantsPixel100_100) {
    EnterModeX();
    pc::ClearIntLog();
    StartLog();
    VGA_PutTestPixel();

    ASSERT_EQ(pc::IntLog().size(), 1u);
    const pc::IntRecord& call = pc::IntLog()[0];
    EXPECT_EQ(call.intno, 0x10);
    // BIOS function 0x1010 sets one DAC entry: BX is its number, DH red, CH green and CL blue.
    // Entry 3 becomes full green.
    EXPECT_EQ(PC_W(call.in.eax), 0x1010);
    EXPECT_EQ(PC_W(call.in.ebx), 3);
    EXPECT_EQ(PC_Hi(call.in.edx), 0x00);
    EXPECT_EQ(PC_Hi(call.in.ecx), 0x3F);
    EXPECT_EQ(PC_Lo(call.in.ecx), 0x00);
    // The DAC contents are checked only when the modelled BIOS carried out the call; the registers
    // passed to it are checked either way.
    if (call.handled) {
        EXPECT_EQ(pc::Vga().dac[3][0], 0);
        EXPECT_EQ(pc::Vga().dac[3][1], 63);
        EXPECT_EQ(pc::Vga().dac[3][2], 0);
    }

    const std::vector<pc::PortRecord> w = Writes();
    ASSERT_GE(w.size(), 2u);
    // Column 100 is divisible by 4, so the pixel lies in plane 0 and the mask must be 1 before the
    // byte is stored. A wider mask would also light its neighbours, which the loop below rules
    // out.
    ExpectRecord(w[w.size() - 2], 0x3C4, 0x02, false);
    ExpectRecord(w[w.size() - 1], 0x3C5, 0x01, false);
    EXPECT_EQ(pc::Vga().planes[0][8025], 3);
    for (int p = 1; p < 4; ++p) EXPECT_EQ(pc::Vga().planes[p][8025], 0) << "plane " << p;
    // Row 100 of 80 bytes, byte 25 of plane 0: pixel (100, 100).
    EXPECT_EQ(100 * 80 + 100 / 4, 8025);
}

}  // namespace

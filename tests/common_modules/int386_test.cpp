// Register contracts of the video BIOS and mouse driver wrappers, read from the record of
// interrupts issued, and the effects that their callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "COMMON/COLORS.h"
#include "COMMON/DPMI.h"
#include "COMMON/INT386.h"
#include "COMMON/VGA.h"
#include "pc/machine.h"

namespace {

// Each test calls a wrapper, then checks the simulated machine from two sides: the log of
// interrupts issued, with the registers as they stood on entry, and the state left in the palette,
// the attribute registers or the mouse driver. The log and the machine are global state, so SetUp
// resets both before each test, and tests that loop over cases clear the log again for each one.
class Int386Test : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        // Clearing after the reset means the log starts empty whatever the reset itself does.
        pc::ClearIntLog();
    }

    // The interrupts issued since SetUp (or the last Clear).
    static std::vector<pc::IntRecord> Issued() { return pc::IntLog(); }

    // Checks that exactly one interrupt was logged and returns a copy of it, which a later clear
    // of the log cannot change. EXPECT is used because the ASSERT macros need a function returning
    // void. An empty log therefore yields a zeroed record, so the caller's comparisons still run
    // without reading the back of an empty vector.
    static pc::IntRecord Only() {
        const auto& log = pc::IntLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? pc::IntRecord{} : log.back();
    }
};

// ---------------------------------------------------------------------------------------
// Video services.

// A 16-bit register expectation: the bits under `mask` must equal `value`; a mask of 0 means
// the service does not read the register.
struct Reg {
    // No bit may be set here outside the mask, since the masked register could then never equal
    // it. W, Lo and Hi keep to this.
    uint16_t value;
    uint16_t mask;
};
constexpr Reg kAny{0, 0};
constexpr Reg W(uint16_t v) { return {v, 0xFFFF}; }
constexpr Reg Lo(uint8_t v) { return {v, 0x00FF}; }
// The shift works in int, so the cast is needed to brace-initialise a 16-bit field without
// narrowing. Hi(0x3F) gives value 0x3F00 under mask 0xFF00, leaving the low byte unchecked.
constexpr Reg Hi(uint8_t v) { return {static_cast<uint16_t>(v << 8), 0xFF00}; }

// A failure here does not stop the test, so one wrong case can report all of its registers, each
// labelled by name.
void ExpectReg(const char* name, uint32_t actual, Reg expected) {
    EXPECT_EQ(PC_W(actual) & expected.mask, expected.value) << name;
}

struct VideoCase {
    const char* name;
    std::function<void()> call;
    Reg ax, bx, cx, dx;
};

TEST_F(Int386Test, VideoServicesIssueTheirRegisters) {
    // The values pin down how arguments are packed. SetVideoMode sets bit 7 of the mode to keep
    // memory, so 0x13 becomes 0x93. SetTextColorCLUTIndex(6, 20) puts the register in BL and the
    // colour in BH: 20 is 0x14, hence 0x1406. SetColor sends red in DH, green in CH and blue in
    // CL, so 0x3F, 0x15, 0x2A become DH 0x3F and CX 0x152A.
    const VideoCase cases[] = {
        {"SetVideoMode 0x13 keeps memory", [] { INT_SetVideoMode(0x13); }, W(0x0093), kAny, kAny, kAny},
        {"SetVideoMode 3", [] { INT_SetVideoMode(0x03); }, W(0x0083), kAny, kAny, kAny},
        {"SetVideoModeClear 0x13", [] { INT_SetVideoModeClear(0x13); }, W(0x0013), kAny, kAny, kAny},
        {"SetVideoModeClear passes bit 7 on", [] { INT_SetVideoModeClear(0x83); }, W(0x0083), kAny, kAny, kAny},
        {"SetTextMode50", [] { INT_SetTextMode50(); }, W(0x1112), Lo(0x00), kAny, kAny},
        {"BlinkOff", [] { INT_BlinkOff(); }, W(0x1003), Lo(0x00), kAny, kAny},
        {"BlinkOn", [] { INT_BlinkOn(); }, W(0x1003), Lo(0x01), kAny, kAny},
        {"HideCursor", [] { INT_HideCursor(); }, Hi(0x01), kAny, W(0x2000), kAny},
        {"ShowCursor", [] { INT_ShowCursor(); }, Hi(0x01), kAny, W(0x0607), kAny},
        {"SetTextColorCLUTIndex", [] { INT_SetTextColorCLUTIndex(6, 20); }, W(0x1000), W(0x1406), kAny, kAny},
        {"SetColor", [] { INT_SetColor(200, 0x3F, 0x15, 0x2A); }, W(0x1010), W(200), W(0x152A), Hi(0x3F)},
        {"Load8x8TxtFont", [] { INT_Load8x8TxtFont(2); }, W(0x1102), Lo(0x02), kAny, kAny},
        {"Load8x8TxtFontV", [] { INT_Load8x8TxtFontV(3); }, W(0x1112), Lo(0x03), kAny, kAny},
        {"Load8x14TxtFont", [] { INT_Load8x14TxtFont(4); }, W(0x1101), Lo(0x04), kAny, kAny},
        {"Load8x14TxtFontV", [] { INT_Load8x14TxtFontV(5); }, W(0x1111), Lo(0x05), kAny, kAny},
        {"Load8x16TxtFont", [] { INT_Load8x16TxtFont(6); }, W(0x1104), Lo(0x06), kAny, kAny},
        {"Load8x16TxtFontV", [] { INT_Load8x16TxtFontV(7); }, W(0x1114), Lo(0x07), kAny, kAny},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::ClearIntLog();
        c.call();
        const pc::IntRecord r = Only();
        EXPECT_EQ(r.intno, 0x10);
        ExpectReg("AX", r.in.eax, c.ax);
        ExpectReg("BX", r.in.ebx, c.bx);
        ExpectReg("CX", r.in.ecx, c.cx);
        ExpectReg("DX", r.in.edx, c.dx);
    }
}

TEST_F(Int386Test, SetTxtFontMovesBlockBitTwoToBitFour) {
    // Bits 0 and 1 stay in place and bit 2 moves up two places: block 6 (binary 110) becomes 0x02
    // | 0x10 = 0x12. The BIOS takes bits 0, 1 and 4 of BL as the font for characters with
    // attribute bit 3 clear; bits 2, 3 and 5, for the other font, stay 0.
    const uint8_t expected[8] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13};
    for (uint8_t block = 0; block < 8; ++block) {
        SCOPED_TRACE(block);
        pc::ClearIntLog();
        INT_SetTxtFont(block);
        const pc::IntRecord r = Only();
        EXPECT_EQ(r.intno, 0x10);
        EXPECT_EQ(PC_W(r.in.eax), 0x1103);
        EXPECT_EQ(PC_Lo(r.in.ebx), expected[block]);
    }
}

TEST_F(Int386Test, PaletteBlockServicesPassBufferInEsEdx) {
    // Room for the larger of the two transfers: 40 entries of 3 bytes. The second call covers one
    // entry at index 255, the end of the palette.
    uint8_t buffer[3 * 40] = {};
    INT_SetPalette(10, 40, buffer);
    INT_GetPalette(255, 1, buffer);
    const auto log = Issued();
    ASSERT_EQ(log.size(), 2u);
    const struct {
        uint16_t ax, bx, cx;
    } expected[2] = {{0x1012, 10, 40}, {0x1017, 255, 1}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const pc::IntRecord& r = log[i];
        EXPECT_EQ(r.intno, 0x10);
        EXPECT_EQ(PC_W(r.in.eax), expected[i].ax);
        EXPECT_EQ(PC_W(r.in.ebx), expected[i].bx);
        EXPECT_EQ(PC_W(r.in.ecx), expected[i].cx);
        EXPECT_EQ(r.in.edx, PC_Flat(buffer));
        EXPECT_EQ(r.sregs.es, PC_DataSelector());
        // The address in EDX must also translate back to this very buffer, over its whole length,
        // for the service to reach it.
        EXPECT_EQ(PC_HostPointer(r.in.edx, sizeof buffer), static_cast<void*>(buffer));
    }
}

TEST_F(Int386Test, GetColorWritesOneByteThroughEachAddressRedFirst) {
    pc::Vga().dac[77][0] = 0x11;
    pc::Vga().dac[77][1] = 0x22;
    pc::Vga().dac[77][2] = 0x33;

    // Guard bytes around each output stay as they were.
    uint8_t bytes[7];
    // 0xEE differs from all three colour components, so a store wider than one byte would show in
    // the byte after its target.
    std::memset(bytes, 0xEE, sizeof bytes);
    INT_GetColor(77, &bytes[1], &bytes[3], &bytes[5]);
    const uint8_t expected[7] = {0xEE, 0x11, 0xEE, 0x22, 0xEE, 0x33, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), std::vector<uint8_t>(expected, expected + 7));

    const pc::IntRecord r = pc::IntLog().back();
    EXPECT_EQ(PC_W(r.in.eax), 0x1015);
    EXPECT_EQ(PC_W(r.in.ebx), 77);

    // One address for all three: the last store wins, so red went first and blue last.
    uint8_t shared = 0;
    INT_GetColor(77, &shared, &shared, &shared);
    EXPECT_EQ(shared, 0x33);
    uint8_t redGreen = 0, blue = 0;
    // The call above only shows that blue comes last. Sharing one address between red and green
    // alone gives 0x22 only if green is stored after red, which settles the full order.
    INT_GetColor(77, &redGreen, &redGreen, &blue);
    EXPECT_EQ(redGreen, 0x22);
}

TEST_F(Int386Test, BiosPaletteBlockAndPortPaletteTransferTheSameBytes) {
    std::vector<uint8_t> palette(768);
    // The remainder keeps each byte within the 6 bits a DAC component holds, so it can be read
    // back unchanged. Steps of 7 make neighbouring bytes differ (3, 10, 17 and so on), which
    // exposes a transfer shifted by one byte.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7 + 3) % 64);

    INT_SetPalette(0, 256, palette.data());
    std::vector<uint8_t> viaBios(&pc::Vga().dac[0][0], &pc::Vga().dac[0][0] + 768);
    // Blanking the palette in between keeps the BIOS result from satisfying the check on the port
    // version.
    COLORS_SetBlackPalette();
    // This function takes the first and last index, 0 and 255, whereas the BIOS wrapper takes a
    // first index and a count, 0 and 256.
    VGA_SetPalette(0, 255, palette.data());
    std::vector<uint8_t> viaPorts(&pc::Vga().dac[0][0], &pc::Vga().dac[0][0] + 768);
    EXPECT_EQ(viaBios, palette);
    EXPECT_EQ(viaPorts, palette);

    // The fill value 0xEE is above 63 and so cannot occur in the palette; an entry that was not
    // read back would show.
    std::vector<uint8_t> readBack(768, 0xEE);
    INT_GetPalette(0, 256, readBack.data());
    EXPECT_EQ(readBack, palette);
}

TEST_F(Int386Test, TextColourTableMatchesTheDefaultAttributePalette) {
    // The mode set loads the default attribute palette, so it must come before the comparison.
    INT_SetVideoModeClear(3);
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pc::Vga().attr[n] & 0x3F, COLORS_ubTxtColorRegs[n]);
    }
}

// ---------------------------------------------------------------------------------------
// Mouse services.

TEST_F(Int386Test, MouseZoneMakesTwoCallsWithInclusiveLimits) {
    // Each maximum is start + size - 1, so 0 and 320 give 319. In the last case 0xFFF0 + 0x20 - 1
    // is 0x1000F, which wraps to 0x000F, and a height of 0 gives 5 + 0 - 1 = 4, a maximum below
    // the minimum.
    const struct {
        uint16_t x, y, width, height;
        uint16_t xMax, yMax;
    } cases[] = {
        {0, 0, 320, 200, 319, 199},
        {10, 20, 1, 1, 10, 20},            // width 1: minimum and maximum equal
        {0xFFF0, 5, 0x20, 0, 0x000F, 4},   // maxima computed in 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        pc::ClearIntLog();
        INT_SetMouseZone(c.x, c.y, c.width, c.height);
        const auto log = Issued();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].intno, 0x33);
        EXPECT_EQ(PC_W(log[0].in.eax), 0x0007);
        EXPECT_EQ(PC_W(log[0].in.ecx), c.x);
        EXPECT_EQ(PC_W(log[0].in.edx), c.xMax);
        EXPECT_EQ(log[1].intno, 0x33);
        EXPECT_EQ(PC_W(log[1].in.eax), 0x0008);
        EXPECT_EQ(PC_W(log[1].in.ecx), c.y);
        EXPECT_EQ(PC_W(log[1].in.edx), c.yMax);
    }
}

TEST_F(Int386Test, MousePutAndPointerRegisters) {
    INT_PutMouse(123, 45);
    uint16_t shape[32] = {};
    // 0x1234 must arrive as 0x34 and 0x107 as 0x07. The shape is 32 words, 16 for the screen mask
    // and 16 for the cursor mask.
    INT_SetPointer(0x1234, 0x107, shape);  // only the low 8 bits of each hot-spot value
    const auto log = Issued();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(PC_W(log[0].in.eax), 0x0004);
    EXPECT_EQ(PC_W(log[0].in.ecx), 123);
    EXPECT_EQ(PC_W(log[0].in.edx), 45);
    EXPECT_EQ(PC_W(log[1].in.eax), 0x0009);
    EXPECT_EQ(PC_W(log[1].in.ebx), 0x34);
    EXPECT_EQ(PC_W(log[1].in.ecx), 0x07);
    EXPECT_EQ(log[1].in.edx, PC_Flat(shape));
    EXPECT_EQ(log[1].sregs.es, PC_DataSelector());
}

// Position and button getters each issue function 3 afresh, so reading X and then Y takes two
// samples, between which the mouse may move. INT_GetMouseState fetches everything with a single
// call.
TEST_F(Int386Test, EveryMouseReadMakesItsOwnCall) {
    const struct {
        const char* name;
        std::function<void()> call;
        uint16_t ax;
    } cases[] = {
        {"InitMouse", [] { INT_InitMouse(); }, 0x0000},
        {"ShowMouse", [] { INT_ShowMouse(); }, 0x0001},
        {"HideMouse", [] { INT_HideMouse(); }, 0x0002},
        {"GetMouseX", [] { INT_GetMouseX(); }, 0x0003},
        {"GetMouseY", [] { INT_GetMouseY(); }, 0x0003},
        {"LeftClick", [] { INT_LeftClick(); }, 0x0003},
        {"RightClick", [] { INT_RightClick(); }, 0x0003},
        {"GetMouseCounterX", [] { INT_GetMouseCounterX(); }, 0x000B},
        {"GetMouseCounterY", [] { INT_GetMouseCounterY(); }, 0x000B},
        {"MouseWheel", [] { INT_MouseWheel(); }, 0x0011},
        {"GetMouseState", [] { INT_MouseState m; INT_GetMouseState(&m); }, 0x0003},
        {"GetMousePresses", [] { uint16_t x, y; INT_GetMousePresses(1, &x, &y); }, 0x0005},
        {"GetMouseReleases", [] { uint16_t x, y; INT_GetMouseReleases(1, &x, &y); }, 0x0006},
        {"GetMousePressData", [] { INT_MouseButtonData d; INT_GetMousePressData(1, &d); }, 0x0005},
        {"GetMouseReleaseData", [] { INT_MouseButtonData d; INT_GetMouseReleaseData(1, &d); }, 0x0006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::ClearIntLog();
        c.call();
        const pc::IntRecord r = Only();
        EXPECT_EQ(r.intno, 0x33);
        EXPECT_EQ(PC_W(r.in.eax), c.ax);
    }
}

TEST_F(Int386Test, MouseResultsComeFromTheDriver) {
    // 0xFFFF is the driver's answer to a reset when it is installed.
    EXPECT_EQ(INT_InitMouse(), 0xFFFF);
    pc::MouseSetPosition(200, 150);
    EXPECT_EQ(INT_GetMouseX(), 200);
    EXPECT_EQ(INT_GetMouseY(), 150);
    INT_PutMouse(17, 33);
    EXPECT_EQ(INT_GetMouseX(), 17);
    EXPECT_EQ(INT_GetMouseY(), 33);

    // Bit 0 of the state is the left button and bit 1 the right. Each result is 0 or 1, so the
    // right button alone, state 2, must give 1 and not 2.
    const struct {
        uint16_t buttons, left, right;
    } buttons[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.buttons);
        pc::MouseSetButtons(b.buttons);
        EXPECT_EQ(INT_LeftClick(), b.left);
        EXPECT_EQ(INT_RightClick(), b.right);
    }
}

TEST_F(Int386Test, WheelStateAndButtonDataComeFromOneCallEach) {
    INT_InitMouse();
    EXPECT_EQ(INT_MouseWheel(), 1);
    pc::MouseSetPosition(40, 50);
    pc::MouseSetButtons(1);
    pc::MouseWheel(-2);  // away from the user
    INT_MouseState m{};
    INT_GetMouseState(&m);
    EXPECT_EQ(m.x, 40);
    EXPECT_EQ(m.y, 50);
    // The driver returns the wheel in the byte above the buttons: -2 is 0xFE there, so unmasked
    // the value would be 0xFE01 instead of 1. The wheel byte must also be sign-extended, or it
    // would read as 254.
    EXPECT_EQ(m.buttons, 1) << "the wheel's byte is not a button";
    EXPECT_EQ(m.wheel, -2);

    pc::MouseSetPosition(60, 70);
    pc::MouseSetButtons(0);
    uint16_t x = 0, y = 0;
    // The driver keeps the position of the last press, so this gives 40, 50 although the pointer
    // has since moved to 60, 70, where the release took place.
    EXPECT_EQ(INT_GetMousePresses(0, &x, &y), 1);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(INT_GetMouseReleases(0, &x, &y), 1);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 70);
    // Reading the count resets it, so a second read with no new release gives 0.
    EXPECT_EQ(INT_GetMouseReleases(0, &x, &y), 0);
}

// The press and release data with AL (the buttons held) and AH (the wheel not yet reported,
// which these calls leave for function 3).
TEST_F(Int386Test, ButtonDataCarryTheButtonsAndTheWheelAsTheyAre) {
    INT_InitMouse();
    INT_MouseWheel();
    pc::MouseSetPosition(40, 50);
    // Both buttons go down at 40, 50. The later change from 3 to 2 releases only the left one, at
    // 45, 55, so button 0 has one press and one release at different places while the right button
    // is still held.
    pc::MouseSetButtons(3);
    pc::MouseSetPosition(45, 55);
    pc::MouseSetButtons(2);
    pc::MouseWheel(3);
    INT_MouseButtonData d{};
    INT_GetMousePressData(0, &d);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.x, 40);
    EXPECT_EQ(d.y, 50);
    EXPECT_EQ(d.buttons, 2);
    EXPECT_EQ(d.wheel, 3);
    INT_GetMouseReleaseData(0, &d);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.x, 45);
    EXPECT_EQ(d.y, 55);
    EXPECT_EQ(d.buttons, 2);
    EXPECT_EQ(d.wheel, 3) << "left for function 3";
    INT_MouseState m{};
    INT_GetMouseState(&m);
    EXPECT_EQ(m.wheel, 3);
    // The state read above took the wheel count, and the earlier release query took the release
    // count, so both are now 0.
    INT_GetMouseReleaseData(0, &d);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.wheel, 0);
}

TEST_F(Int386Test, TicksAndTheTimeSlice) {
    pc::ClearIntLog();
    const uint32_t t0 = INT_GetTicks();
    pc::AdvanceNs(10'000'000'000);
    // The BIOS clock runs at about 18.2065 ticks a second, so ten seconds make 182.07, or 182
    // whole ticks.
    EXPECT_EQ(INT_GetTicks() - t0, 182u);
    const auto log = Issued();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].intno, 0x1A);
    EXPECT_EQ(PC_Hi(log[0].in.eax), 0x00);

    pc::ClearIntLog();
    const uint64_t frame = pc::FrameCount();
    EXPECT_EQ(DPMI_ReleaseTimeSlice(), 1);
    // Giving up the time slice lets exactly one frame pass on the simulated machine.
    EXPECT_EQ(pc::FrameCount(), frame + 1);
    const pc::IntRecord r = Only();
    EXPECT_EQ(r.intno, 0x2F);
    EXPECT_EQ(PC_W(r.in.eax), 0x1680);
}

TEST_F(Int386Test, CounterPairReadsVerticalMotionSinceTheHorizontalRead) {
    INT_InitMouse();
    pc::MouseMove(30, -12);
    EXPECT_EQ(INT_GetMouseCounterX(), 30);
    // The horizontal read reset both counters: the vertical motion is gone.
    EXPECT_EQ(INT_GetMouseCounterY(), 0);

    pc::MouseMove(-7, 0);
    pc::MouseMove(0, 5);
    // Either getter clears both counters, so this read discards the -7 and the horizontal read
    // after it finds 0.
    EXPECT_EQ(INT_GetMouseCounterY(), 5);
    EXPECT_EQ(INT_GetMouseCounterX(), 0);

    pc::MouseMove(-40, 9);
    const int16_t x = INT_GetMouseCounterX();
    pc::MouseMove(3, -2);
    const int16_t y = INT_GetMouseCounterY();
    EXPECT_EQ(x, -40);
    // The 9 was cleared by the horizontal read, leaving only the -2 that came after it; without
    // that reset the result would be 7. A caller needing both axes of one movement cannot get them
    // from this pair.
    EXPECT_EQ(y, -2);
}

}  // namespace

// Scanout of the linear display of the VBE modes: the picture at the mode's resolution from
// the linear memory through the DAC, where the CRTC's start address and offset put the rows,
// and the screen-off and palette-loading states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COMMON/VGA.h"
#include "pc/machine.h"
#include "scanout/picture_helpers.h"

namespace {

using namespace vgatest;

class LinearScanout : public ::testing::Test {
protected:
    void SetUp() override {
        pc::SetStdoutEcho(false);
        pc::Reset();
    }
    void TearDown() override { pc::SetStdoutEcho(true); }

    static void SetVbeMode(uint16_t bx) {
        PC_Regs r{0x4F02, bx, 0, 0, 0, 0, 0, 0};
        PC_Int386(0x10, &r, &r);
        ASSERT_EQ(r.eax & 0xFFFF, 0x004Fu);
    }
    static void Crtc(uint8_t index, uint8_t value) { PC_OutW(0x3D4, static_cast<uint16_t>(value << 8 | index)); }
};

uint8_t Pattern(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 10) * 3); }

TEST_F(LinearScanout, EachModeShowsTheLinearMemoryAtItsResolution) {
    struct Case {
        uint16_t mode;
        int width, height;
    };
    for (const Case c : {Case{0x4101, 640, 480}, Case{0x4103, 800, 600}}) {
        SCOPED_TRACE(c.mode);
        SetVbeMode(c.mode);
        LoadTestPalette();
        uint8_t* memory = pc::Vga().linear;
        for (uint32_t i = 0; i < sizeof pc::Vga().linear; ++i) memory[i] = Pattern(i);
        const pc::Picture want =
            MakePicture(c.width, c.height, [&](int x, int y) { return TestColour(Pattern(uint32_t(y) * c.width + x)); });
        EXPECT_TRUE(SamePicture(pc::Scanout(), want));
    }
}

// The start address counts in 4 bytes; the offset sets the row length (8 bytes a step).
TEST_F(LinearScanout, StartAddressAndOffsetPlaceTheRows) {
    SetVbeMode(0x4101);
    LoadTestPalette();
    uint8_t* memory = pc::Vga().linear;
    for (uint32_t i = 0; i < sizeof pc::Vga().linear; ++i) memory[i] = Pattern(i);
    struct Case {
        uint16_t start;
        uint8_t offset;
        uint32_t first, row;   // byte of pixel (0, 0), bytes per row
    };
    for (const Case c : {Case{160, 80, 640, 640}, Case{3, 80, 12, 640}, Case{0, 100, 0, 800}, Case{0xFFFF, 80, 0x3FFFC, 640}}) {
        SCOPED_TRACE(c.start);
        Crtc(0x0C, static_cast<uint8_t>(c.start >> 8));
        Crtc(0x0D, static_cast<uint8_t>(c.start & 0xFF));
        Crtc(0x13, c.offset);
        const pc::Picture want = MakePicture(640, 480, [&](int x, int y) {
            return TestColour(Pattern((c.first + uint32_t(y) * c.row + x) % 0x80000));
        });
        EXPECT_TRUE(SamePicture(pc::Scanout(), want));
    }
}

TEST_F(LinearScanout, ThePixelMaskScreenOffAndPaletteLoadingApply) {
    SetVbeMode(0x4101);
    std::memset(pc::Vga().linear, 0x0F, sizeof pc::Vga().linear);
    VGA_SetColor(0x0F, 63, 63, 63);
    VGA_SetColor(0x07, 10, 20, 30);
    EXPECT_EQ(PixelAt(pc::Scanout(), 5, 5), (Rgb{255, 255, 255}));
    PC_OutB(0x3C6, 0x07);
    EXPECT_EQ(PixelAt(pc::Scanout(), 5, 5), (Rgb{Eight(10), Eight(20), Eight(30)}));
    PC_OutB(0x3C6, 0xFF);
    PC_OutW(0x3C4, 0x2101);  // screen off
    const pc::Picture off = pc::Scanout();
    EXPECT_EQ(off.width, 640);
    EXPECT_EQ(PixelAt(off, 5, 5), (Rgb{0, 0, 0}));
    PC_OutW(0x3C4, 0x0101);
    PC_InB(0x3DA);
    PC_OutB(0x3C0, 0x11);    // palette address source clear: the overscan colour, entry 0
    EXPECT_EQ(PixelAt(pc::Scanout(), 5, 5), (Rgb{0, 0, 0}));
}

// The extension off, the same registers are an ordinary 256-colour VGA picture again.
TEST_F(LinearScanout, WithoutTheLinearDisplayThePlanesAreShown) {
    SetVbeMode(0x4101);
    PC_OutB(0x1CE, 0x00);
    PC_OutB(0x1CF, 0x02);    // the aperture only
    EXPECT_EQ(pc::Scanout().width, 320) << "80 character clocks of four 256-colour pixels";
}

}  // namespace

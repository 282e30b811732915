// Scanout of the graphics modes: chained and unchained 256 colours, 16-colour planar, and
// adapter states no mode set would produce.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/machine.h"
#include "support/param_names.h"
#include "support/registers.h"
#include "scanout/picture_helpers.h"

namespace {

using namespace pctest;
using namespace vgatest;

// 640x480 with 16 colours, planar, 480 lines: a standard mode the machine's BIOS does not set.
constexpr pc::ModeRegisters kMode12 = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

class GraphicsScanout : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        VGA_uwScrollPos = 0;
    }
};

std::vector<uint8_t> TestImage() {
    std::vector<uint8_t> image(64000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i / 320) * 13);
    return image;
}

TEST_F(GraphicsScanout, Mode13hShowsTheCopiedFrameThroughTheDac) {
    LoadRegisters(kMode13);
    LoadTestPalette();
    const std::vector<uint8_t> frame = TestImage();
    MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);

    const pc::Picture want = MakePicture(320, 200, [&](int x, int y) { return TestColour(frame[y * 320 + x]); });
    EXPECT_TRUE(SamePicture(pc::Scanout(), want));
}

TEST_F(GraphicsScanout, DacComponentsAreWidenedToEightBits) {
    LoadRegisters(kMode13);
    VGA_SetColor(1, 63, 0, 32);
    VGA_SetColor(2, 1, 62, 16);
    MEM_MemSetB(PC_Linear(0xA0000), 1, 1);
    MEM_MemSetB(PC_Linear(0xA0001), 2, 1);
    const pc::Picture p = pc::Scanout();
    EXPECT_EQ(PixelAt(p, 0, 0), (Rgb{255, 0, 130}));
    EXPECT_EQ(PixelAt(p, 1, 0), (Rgb{4, 251, 65}));
}

// Unchained 320x200: the display start picks a byte in every plane, the pixel panning
// (0, 2, 4, 6) moves the picture by 0 to 3 more pixels.
struct StartCase {
    uint16_t start;
    uint8_t panning;
};

std::string Name(const StartCase& c) {
    return "Start" + std::to_string(c.start) + "Pan" + std::to_string(c.panning);
}

class ModeXScanout : public GraphicsScanout, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ModeXScanout, ShowsTheVirtualScreenFromStartAndPanning) {
    const StartCase c = GetParam();
    LoadRegisters(kMode13);
    VGA_SetModeX();
    LoadTestPalette();
    const std::vector<uint8_t> image = TestImage();
    VGA_Display(image.data());
    VGA_SetStartAddress(c.start);
    SetAttr(0x13, c.panning);

    // Pixel (x, y) shows virtual pixel 4 x start + panning / 2 + 320 y + x; past the image the
    // planes hold the zeros of the mode set.
    const pc::Picture want = MakePicture(320, 200, [&](int x, int y) {
        const size_t n = size_t{c.start} * 4 + c.panning / 2 + size_t(y) * 320 + size_t(x);
        return TestColour(n < image.size() ? image[n] : 0);
    });
    EXPECT_TRUE(SamePicture(pc::Scanout(), want));
}

INSTANTIATE_TEST_SUITE_P(StartsAndPannings, ModeXScanout,
                         ::testing::Values(StartCase{0, 0}, StartCase{0, 2}, StartCase{1, 6}, StartCase{803, 4},
                                           StartCase{15999, 2}),
                         ByName());

TEST_F(GraphicsScanout, ModeX240ShowsTwoHundredFortyRows) {
    LoadRegisters(kMode13);
    VGA_SetModeX240();
    LoadTestPalette();
    const std::vector<uint8_t> image = TestImage();
    VGA_Display(image.data());
    // Rows 220-239 colour 0x55 in all planes (the map mask is opened to all four first).
    PC_OutW(0x3C4, 0x0F02);
    MEM_MemSetB(PC_Linear(0xA0000 + 220 * 80), 0x55, 20 * 80);

    const pc::Picture want = MakePicture(320, 240, [&](int x, int y) {
        if (y < 200) return TestColour(image[y * 320 + x]);
        return TestColour(y < 220 ? 0 : 0x55);
    });
    EXPECT_TRUE(SamePicture(pc::Scanout(), want));
}

TEST_F(GraphicsScanout, PlanarSixteenColoursTakeOneBitFromEachPlane) {
    LoadRegisters(kMode12);
    LoadTestPalette();
    std::vector<uint8_t> plane[4];
    for (int p = 0; p < 4; ++p) {
        plane[p].resize(480 * 80);
        for (size_t i = 0; i < plane[p].size(); ++i) plane[p][i] = static_cast<uint8_t>(i * (p + 3) + p * 0x35 + i / 80);
        PC_OutW(0x3C4, static_cast<uint16_t>(((1u << p) << 8) | 0x02));
        MEM_MemCpy(PC_Linear(0xA0000), plane[p].data(), static_cast<uint32_t>(plane[p].size()));
    }
    const pc::Picture want = MakePicture(640, 480, [&](int x, int y) {
        int c = 0;
        for (int p = 0; p < 4; ++p) c |= ((plane[p][y * 80 + x / 8] >> (7 - x % 8)) & 1) << p;
        return TestColour(kMode12.attr[c]);
    });
    EXPECT_TRUE(SamePicture(pc::Scanout(), want));
}

TEST_F(GraphicsScanout, BlankedScreens) {
    LoadRegisters(kMode13);
    LoadTestPalette();
    MEM_MemSetB(PC_Linear(0xA0000), 9, 64000);
    ASSERT_EQ(PixelAt(pc::Scanout(), 10, 10), TestColour(9));

    // Palette address source clear (an index written without bit 5): the overscan colour.
    PC_InB(0x3DA);
    PC_OutB(0x3C0, 0x11);
    PC_OutB(0x3C0, 0x21);
    const pc::Picture loading = pc::Scanout();
    EXPECT_TRUE(SamePicture(loading, MakePicture(320, 200, [](int, int) { return TestColour(0x21); })));
    PC_OutB(0x3C0, 0x20);
    EXPECT_EQ(PixelAt(pc::Scanout(), 10, 10), TestColour(9));

    // Screen off (sequencer clocking mode bit 5): black.
    PC_OutW(0x3C4, 0x2101);
    EXPECT_TRUE(SamePicture(pc::Scanout(), MakePicture(320, 200, [](int, int) { return Rgb{0, 0, 0}; })));
}

// Register contents no mode set writes: the picture stays consistent and nothing is read
// outside the planes (the sanitizer build checks the latter).
TEST_F(GraphicsScanout, AnyRegisterContentsGiveAConsistentPicture) {
    for (uint8_t fill : {0x00, 0xFF, 0x55, 0xAA, 0x7F}) {
        for (bool graphics : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "fill " << int(fill) << " graphics " << graphics);
            pc::VgaState& v = pc::Vga();
            std::memset(v.seq, fill, sizeof v.seq);
            std::memset(v.crtc, fill, sizeof v.crtc);
            std::memset(v.gc, fill, sizeof v.gc);
            std::memset(v.attr, fill, sizeof v.attr);
            v.gc[6] = static_cast<uint8_t>((v.gc[6] & ~1) | (graphics ? 1 : 0));
            v.attrIndex = 0x20;
            v.dacMask = fill;
            const pc::Picture p = pc::Scanout();
            EXPECT_GE(p.width, 0);
            EXPECT_GE(p.height, 0);
            EXPECT_LE(p.width, 256 * 9 * 2);
            EXPECT_LE(p.height, 1024);
            EXPECT_EQ(p.rgb.size(), size_t(p.width) * size_t(p.height) * 3);
        }
    }
}

}  // namespace

// Text scanout over arbitrary memory: every plane filled with noise (any character, any
// attribute including the blink bit, any glyph bytes) and the picture compared, pixel by
// pixel, with a direct reading of the cells under each register setting, drawn with and
// without 32-byte vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "support/registers.h"
#include "scanout/picture_helpers.h"

namespace {

using namespace pctest;
using namespace vgatest;

struct AnyMemoryCase {
    const char* name;
    uint8_t seq1;       // clocking mode: bit 0 8-dot cells, bit 3 halved dot clock
    uint8_t modeCtrl;   // attribute 0x10: bit 2 line graphics, bit 3 blink
    uint8_t offset;     // CRTC 0x13
    uint8_t crtcMode;   // CRTC 0x17: bit 6 byte mode, bit 5 address wrap bit
    uint16_t start;     // CRTC 0x0C/0x0D
    uint16_t cursor;    // CRTC 0x0E/0x0F
    uint8_t mapSelect;  // sequencer 3
    int frames;         // retraces before the scanout (blink phases)
};

// The picture the rules give, computed one pixel at a time.
pc::Picture Expected(const AnyMemoryCase& c) {
    const pc::VgaState& v = pc::Vga();
    const int dots = (c.seq1 & 1) ? 8 : 9;
    const int wide = (c.seq1 & 8) ? 2 : 1;
    const int cols = v.crtc[1] + 1;
    const int lines = (v.crtc[0x12] | ((v.crtc[7] & 0x02) << 7) | ((v.crtc[7] & 0x40) << 3)) + 1;
    const int glyphLines = (v.crtc[9] & 0x1F) + 1;
    const int dbl = (v.crtc[9] & 0x80) ? 2 : 1;
    auto block = [](unsigned b) { return (b & 3) * 0x4000u + ((b >> 2) & 1) * 0x2000u; };
    const uint32_t fontA = block((c.mapSelect & 3) | ((c.mapSelect >> 2) & 4));
    const uint32_t fontB = block(((c.mapSelect >> 2) & 3) | ((c.mapSelect >> 3) & 4));
    const bool blinkShown = ((c.frames / 16) & 1) == 0;
    const bool cursorShown = ((c.frames / 8) & 1) == 0;
    const int cursorFirst = v.crtc[0x0A] & 0x1F, cursorLast = v.crtc[0x0B] & 0x1F;
    auto dacOf = [&](int colour) {
        int index = v.attr[colour & v.attr[0x12] & 15] & 0x3F;
        if (v.attr[0x10] & 0x80) index = (index & 0x0F) | ((v.attr[0x14] & 3) << 4);
        index |= (v.attr[0x14] & 0x0C) << 4;
        const uint8_t* e = v.dac[index & v.dacMask];
        return Rgb{Eight(e[0]), Eight(e[1]), Eight(e[2])};
    };
    return MakePicture(cols * dots * wide, lines, [&](int x, int y) {
        const int row = y / (glyphLines * dbl), line = (y % (glyphLines * dbl)) / dbl;
        const int col = x / (dots * wide), dot = (x % (dots * wide)) / wide;
        const uint32_t counter = (c.start + static_cast<uint32_t>(row) * 2u * c.offset + col) & 0xFFFF;
        uint16_t at = static_cast<uint16_t>(counter);
        if (!(c.crtcMode & 0x40)) {
            const uint32_t low = (c.crtcMode & 0x20) ? (counter >> 15) & 1 : (counter >> 13) & 1;
            at = static_cast<uint16_t>((counter << 1) | low);
        }
        const uint8_t ch = v.planes[0][at], attr = v.planes[1][at];
        const uint8_t glyph = v.planes[2][(((attr & 8) ? fontB : fontA) + ch * 32u + line) & 0xFFFF];
        bool on = dot < 8 ? ((glyph >> (7 - dot)) & 1) != 0
                          : ((c.modeCtrl & 4) && ch >= 0xC0 && ch <= 0xDF && (glyph & 1));
        int bg = attr >> 4;
        if (c.modeCtrl & 8) {
            bg &= 7;
            if ((attr & 0x80) && !blinkShown) on = false;
        }
        if (cursorShown && line >= cursorFirst && line <= cursorLast && counter == c.cursor) on = true;
        return dacOf(on ? attr & 15 : bg);
    });
}

class TextAnyMemory : public ::testing::TestWithParam<AnyMemoryCase> {};

TEST_P(TextAnyMemory, MatchesADirectReadingOfTheCells) {
    const AnyMemoryCase& c = GetParam();
    pc::Reset();
    LoadText80x50();
    LoadTestPalette();
    uint32_t seed = 12345;
    for (auto& plane : pc::Vga().planes) {
        for (auto& b : plane) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    }
    SetReg(0x3C4, 0x01, c.seq1);
    SetReg(0x3C4, 0x03, c.mapSelect);
    SetAttr(0x10, c.modeCtrl);
    SetReg(0x3D4, 0x13, c.offset);
    SetReg(0x3D4, 0x17, c.crtcMode);
    SetReg(0x3D4, 0x0C, static_cast<uint8_t>(c.start >> 8));
    SetReg(0x3D4, 0x0D, static_cast<uint8_t>(c.start));
    SetReg(0x3D4, 0x0E, static_cast<uint8_t>(c.cursor >> 8));
    SetReg(0x3D4, 0x0F, static_cast<uint8_t>(c.cursor));
    for (int i = 0; i < c.frames; ++i) pc::AdvanceToNextRetraceStart();
    ASSERT_EQ(pc::FrameCount(), static_cast<uint64_t>(c.frames));
    const pc::Picture expected = Expected(c);
    EXPECT_TRUE(SamePicture(pc::Scanout(), expected));
    // The same with 16-byte vectors only (what a processor without 32-byte ones draws).
    pc::UseWideVectors(false);
    const pc::Picture narrow = pc::Scanout();
    pc::UseWideVectors(true);
    EXPECT_TRUE(SamePicture(narrow, expected)) << "16-byte vectors";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TextAnyMemory,
    ::testing::Values(
        AnyMemoryCase{"NineDots", 0x00, 0x0C, 40, 0xA3, 0, 85, 0x00, 0},
        AnyMemoryCase{"EightDots", 0x01, 0x0C, 40, 0xA3, 0, 3999, 0x00, 0},
        AnyMemoryCase{"NineDotsWide", 0x08, 0x0C, 40, 0xA3, 2, 40, 0x00, 0},
        AnyMemoryCase{"EightDotsWide", 0x09, 0x04, 40, 0xA3, 0, 1, 0x00, 0},
        AnyMemoryCase{"BlinkHidden", 0x00, 0x0C, 40, 0xA3, 0, 85, 0x00, 20},
        AnyMemoryCase{"BlinkHiddenEightDots", 0x01, 0x08, 40, 0xA3, 0, 0, 0x00, 16},
        AnyMemoryCase{"CursorOff", 0x00, 0x04, 40, 0xA3, 0, 85, 0x00, 9},
        AnyMemoryCase{"NoLineGraphicsNoBlink", 0x00, 0x00, 40, 0xA3, 0, 85, 0x00, 0},
        AnyMemoryCase{"TwoMaps", 0x00, 0x0C, 40, 0xA3, 0, 85, 0x2D, 0},
        AnyMemoryCase{"WrapAtTheTop", 0x00, 0x0C, 41, 0xA3, 0xFF9C, 0xFFF0, 0x00, 0},
        AnyMemoryCase{"ByteModeOddOffset", 0x00, 0x0C, 37, 0xE3, 0x1FFE, 0x2000, 0x12, 0},
        AnyMemoryCase{"WordModeBit13", 0x01, 0x0C, 50, 0x83, 0x1FC0, 0x1FF0, 0x00, 0}),
    [](const ::testing::TestParamInfo<AnyMemoryCase>& info) { return std::string(info.param.name); });

}  // namespace

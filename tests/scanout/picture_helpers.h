// Helpers for comparing scanout pictures with expected ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "COMMON/VGA.h"
#include "pc/machine.h"

namespace vgatest {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The test palette: every entry different, red = index & 63, blue = 63 - index / 4.
inline uint8_t TestComponent(int index, int component) {
    switch (component) {
        case 0: return static_cast<uint8_t>(index & 63);
        case 1: return static_cast<uint8_t>((index * 3 + 7) & 63);
        default: return static_cast<uint8_t>(63 - index / 4);
    }
}

inline void LoadTestPalette() {
    uint8_t pal[768];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) pal[3 * i + c] = TestComponent(i, c);
    }
    VGA_SetPalette(0, 255, pal);
}

// A 6-bit DAC component as 8 bits on the screen: 0 -> 0, 63 -> 255, linear in between.
inline uint8_t Eight(uint8_t six) { return static_cast<uint8_t>((six << 2) | (six >> 4)); }

inline Rgb TestColour(int dacIndex) {
    return {Eight(TestComponent(dacIndex, 0)), Eight(TestComponent(dacIndex, 1)), Eight(TestComponent(dacIndex, 2))};
}

inline Rgb PixelAt(const pc::Picture& p, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
    return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}

inline pc::Picture MakePicture(int width, int height, const std::function<Rgb(int, int)>& colour) {
    pc::Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            const size_t at = (static_cast<size_t>(y) * width + x) * 3;
            p.rgb[at] = c.r;
            p.rgb[at + 1] = c.g;
            p.rgb[at + 2] = c.b;
        }
    }
    return p;
}

// Same size and every pixel equal; otherwise names the first pixel that differs.
inline ::testing::AssertionResult SamePicture(const pc::Picture& got, const pc::Picture& want) {
    if (got.width != want.width || got.height != want.height) {
        return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << ", want "
                                             << want.width << "x" << want.height;
    }
    if (got.rgb.size() != want.rgb.size()) return ::testing::AssertionFailure() << "rgb size " << got.rgb.size();
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            const Rgb a = PixelAt(got, x, y), b = PixelAt(want, x, y);
            if (!(a == b)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(a.r) << "," << int(a.g) << "," << int(a.b)
                       << ", want " << int(b.r) << "," << int(b.g) << "," << int(b.b);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs modelled time to the retrace start that makes FrameCount() equal `frame`.
inline void AdvanceToFrame(uint64_t frame) {
    while (pc::FrameCount() < frame) pc::AdvanceToNextRetraceStart();
}

}  // namespace vgatest

// The CPU sharp scaler of the window host.
#if __has_include(<SDL.h>)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hosts/sdl/sharp_scale.h"
#include "pc/machine.h"

namespace {

// A picture of distinct, saturated colours per pixel.
std::vector<uint8_t> Checker(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>((x * 40 + 10) & 0xFF);
            p[1] = static_cast<uint8_t>((y * 60 + 20) & 0xFF);
            p[2] = ((x + y) & 1) ? 255 : 0;
        }
    }
    return rgb;
}

uint32_t Packed(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

TEST(SharpScale, IntegerFactorsRepeatPixelsExactly) {
    const int sw = 5, sh = 3;
    const std::vector<uint8_t> rgb = Checker(sw, sh);
    struct Case {
        int kx, ky;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 5}}) {
        const int dw = sw * c.kx, dh = sh * c.ky, pitch = dw + 3;  // a pitch wider than the row
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * dh, 0x12345678u);
        sdlhost::SharpScaler scaler;
        scaler.Scale(rgb.data(), sw, sh, out.data(), dw, dh, pitch, 16, 8, 0, 0xFF000000u);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                ASSERT_EQ(out[static_cast<size_t>(y) * pitch + x], Packed(rgb, sw, x / c.kx, y / c.ky))
                    << c.kx << "x" << c.ky << " at " << x << "," << y;
            }
            for (int x = dw; x < pitch; ++x) EXPECT_EQ(out[static_cast<size_t>(y) * pitch + x], 0x12345678u);
        }
    }
}

TEST(SharpScale, OtherSizesBlendOnlyNeighboursAtEdges) {
    // 720x400 text dots into 640x480 and 1000x750: every target pixel is its source pixel or
    // a mix of two neighbours per axis, and most are a source pixel unmixed.
    const int sw = 72, sh = 40;
    const std::vector<uint8_t> rgb = Checker(sw, sh);
    for (auto [dw, dh] : {std::pair{64, 48}, std::pair{100, 75}, std::pair{290, 130}, std::pair{216, 160}}) {
        std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
        sdlhost::SharpScaler scaler;
        scaler.Scale(rgb.data(), sw, sh, out.data(), dw, dh, dw, 0, 8, 16, 0);
        int exact = 0;
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                const uint32_t v = out[static_cast<size_t>(y) * dw + x];
                // Red follows the column only, green the row only: each lies between the
                // values of two neighbouring source columns (rows) around the centre.
                const int sx = static_cast<int>((x + 0.5) * sw / dw);
                const int sy = static_cast<int>((y + 0.5) * sh / dh);
                const int red = static_cast<int>(v & 0xFF), green = static_cast<int>((v >> 8) & 0xFF);
                auto between = [](int value, int a, int b) {
                    return value >= std::min(a, b) - 1 && value <= std::max(a, b) + 1;
                };
                auto r = [&](int cx) { return (std::clamp(cx, 0, sw - 1) * 40 + 10) & 0xFF; };
                auto g = [&](int cy) { return (std::clamp(cy, 0, sh - 1) * 60 + 20) & 0xFF; };
                EXPECT_TRUE(between(red, r(sx - 1), r(sx)) || between(red, r(sx), r(sx + 1)))
                    << dw << "x" << dh << " at " << x << "," << y << " red " << red;
                EXPECT_TRUE(between(green, g(sy - 1), g(sy)) || between(green, g(sy), g(sy + 1)))
                    << dw << "x" << dh << " at " << x << "," << y << " green " << green;
                EXPECT_EQ(v >> 24, 0u);
                if (red == r(sx) && green == g(sy)) ++exact;
            }
        }
        // Scaled up by two or more along both axes, most pixels are unmixed source pixels (a
        // plain bilinear scaling would mix nearly all of them).
        if (dw >= 2 * sw && dh >= 2 * sh) {
            EXPECT_GT(exact, dw * dh / 2) << dw << "x" << dh;
        }
    }
}

// Arbitrary pixels against a plain two-pass computation of the same rule: columns first, then
// rows, each channel (first x (256 - w) + second x w) >> 8 with the prescaled bilinear weight
// rounded to 1/256. Widths that are not a multiple of four, narrow and wide targets, both
// channel orders and a padded pitch.
class SharpScaleVectors : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { pc::UseWideVectors(GetParam()); }
    void TearDown() override { pc::UseWideVectors(true); }
};

TEST_P(SharpScaleVectors, EqualsTheTwoPassDefinitionOnNoise) {
    struct Case {
        int sw, sh, dw, dh, red, green, blue;
    };
    auto taps = [](int src, int dst) {
        struct T {
            int a, b, w;
        };
        std::vector<T> out;
        const int k = std::max(1, (dst + src - 1) / src), scaled = k * src;
        for (int d = 0; d < dst; ++d) {
            const double pos = std::max(0.0, (d + 0.5) * scaled / dst - 0.5);
            const int i0 = std::min(static_cast<int>(pos), scaled - 1), i1 = std::min(i0 + 1, scaled - 1);
            int w = static_cast<int>(std::lround((pos - static_cast<int>(pos)) * 256));
            if (i0 / k == i1 / k) w = 0;
            out.push_back(w == 256 ? T{i1 / k, i1 / k, 0} : T{i0 / k, i1 / k, w});
        }
        return out;
    };
    for (const Case c : {Case{720, 400, 640, 480, 16, 8, 0}, Case{720, 400, 1283, 962, 0, 8, 16},
                         Case{320, 200, 643, 481, 16, 8, 0}, Case{13, 7, 5, 3, 0, 8, 16}, Case{1, 1, 6, 1, 16, 8, 0},
                         Case{3, 2, 1, 1, 16, 8, 0}}) {
        std::vector<uint8_t> rgb(static_cast<size_t>(c.sw) * c.sh * 3);
        uint32_t seed = 99;
        for (auto& b : rgb) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        const int pitch = c.dw + 2;
        std::vector<uint32_t> out(static_cast<size_t>(pitch) * c.dh, 0xDEADBEEFu);
        sdlhost::SharpScaler scaler;
        scaler.Scale(rgb.data(), c.sw, c.sh, out.data(), c.dw, c.dh, pitch, c.red, c.green, c.blue, 0xFF000000u);
        const auto cols = taps(c.sw, c.dw), rows = taps(c.sh, c.dh);
        int wrong = 0;
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                uint32_t want = 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch) {
                    auto at = [&](int sx, int sy) { return rgb[(static_cast<size_t>(sy) * c.sw + sx) * 3 + ch]; };
                    auto across = [&](int sy) {
                        const auto& t = cols[x];
                        return (at(t.a, sy) * (256 - t.w) + at(t.b, sy) * t.w) >> 8;
                    };
                    const auto& t = rows[y];
                    const uint32_t v = static_cast<uint32_t>((across(t.a) * (256 - t.w) + across(t.b) * t.w) >> 8);
                    want |= v << (ch == 0 ? c.red : ch == 1 ? c.green : c.blue);
                }
                if (out[static_cast<size_t>(y) * pitch + x] != want && ++wrong <= 3) {
                    ADD_FAILURE() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << x << "," << y;
                }
            }
            for (int x = c.dw; x < pitch; ++x) EXPECT_EQ(out[static_cast<size_t>(y) * pitch + x], 0xDEADBEEFu);
        }
        EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SharpScaleVectors, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Narrow"; });

// Scaling a part of the source gives, inside the target area it reports, the pixels of a whole
// scaling, and leaves every other target pixel alone; that area holds every target pixel the
// part takes part in.
TEST(SharpScale, APartGivesTheWholeScalingsPixelsInItsArea) {
    struct Case {
        int sw, sh, dw, dh;
        sdlhost::SharpScaler::Area part;
    };
    const Case cases[] = {
        {72, 40, 64, 48, {10, 5, 9, 8}},     // text dots shrunk across, grown down (scale 1)
        {72, 40, 128, 96, {0, 0, 1, 1}},     // the corner pixel
        {72, 40, 192, 144, {63, 32, 9, 8}},  // the far corner cell (scale 3)
        {32, 20, 128, 96, {5, 3, 7, 11}},    // integer across, blends down (mode 13h, scale 2)
        {32, 20, 128, 100, {0, 19, 32, 1}},  // integer both ways, the last row
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb = Checker(c.sw, c.sh);
        std::vector<uint8_t> changed = rgb;
        for (int y = c.part.y; y < c.part.y + c.part.h; ++y) {
            for (int x = c.part.x; x < c.part.x + c.part.w; ++x) {
                uint8_t* p = &changed[(static_cast<size_t>(y) * c.sw + x) * 3];
                p[0] ^= 0x5A;
                p[1] ^= 0xA5;
                p[2] ^= 0x3C;
            }
        }
        const int pitch = c.dw + 5;
        std::vector<uint32_t> whole(static_cast<size_t>(pitch) * c.dh, 0x11111111u);
        std::vector<uint32_t> part(static_cast<size_t>(pitch) * c.dh, 0x11111111u);
        sdlhost::SharpScaler a, b;
        a.Scale(changed.data(), c.sw, c.sh, whole.data(), c.dw, c.dh, pitch, 16, 8, 0, 0xFF000000u);
        b.Scale(rgb.data(), c.sw, c.sh, part.data(), c.dw, c.dh, pitch, 16, 8, 0, 0xFF000000u);
        const std::vector<uint32_t> before = part;
        const sdlhost::SharpScaler::Area area =
            b.ScalePart(changed.data(), c.sw, c.sh, c.part, part.data(), c.dw, c.dh, pitch, 16, 8, 0, 0xFF000000u);
        ASSERT_GT(area.w, 0);
        ASSERT_GT(area.h, 0);
        int wrong = 0;
        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const size_t at = static_cast<size_t>(y) * pitch + x;
                const bool inside = x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
                // Inside: the whole scaling's pixel; outside: untouched, and unchanged by the part.
                const uint32_t want = inside ? whole[at] : before[at];
                if (part[at] != want && ++wrong <= 3) {
                    ADD_FAILURE() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << x << "," << y
                                  << (inside ? " inside" : " outside");
                }
                if (!inside && x < c.dw && whole[at] != before[at] && ++wrong <= 3) {
                    ADD_FAILURE() << "the part reaches " << x << "," << y << " outside the area it reported";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Many parts at once, as a busy screen changes (scattered text cells, runs of cells, parts of
// other sizes, overlapping ones): inside the target areas reported, the whole scaling's pixels;
// everywhere else the pixels as they were.
TEST(SharpScale, ManyPartsAtOnceGiveTheWholeScalingsPixelsInTheirAreas) {
    struct Case {
        int sw, sh, dw, dh, red, blue;
    };
    for (const Case c : {Case{720, 400, 1280, 960, 16, 0}, Case{720, 400, 640, 480, 0, 16},
                         Case{320, 200, 643, 481, 16, 0}, Case{72, 40, 29, 17, 16, 0}}) {
        const std::vector<uint8_t> rgb = Checker(c.sw, c.sh);
        std::vector<uint8_t> changed = rgb;
        std::vector<sdlhost::SharpScaler::Area> parts;
        uint32_t seed = 7;
        auto next = [&](int n) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        for (int i = 0; i < 60; ++i) {
            sdlhost::SharpScaler::Area a;
            if (i % 3 != 2) {  // a cell or a run of cells
                a = {next(c.sw / 9) * 9, next(c.sh / 8) * 8, 9 * (1 + next(4)), 8};
            } else {  // anything, reaching past the edges too
                a = {next(c.sw + 10) - 5, next(c.sh + 10) - 5, 1 + next(40), 1 + next(30)};
            }
            parts.push_back(a);
            for (int y = std::max(0, a.y); y < std::min(c.sh, a.y + a.h); ++y) {
                for (int x = std::max(0, a.x); x < std::min(c.sw, a.x + a.w); ++x) {
                    uint8_t* p = &changed[(static_cast<size_t>(y) * c.sw + x) * 3];
                    p[0] = static_cast<uint8_t>(p[0] * 7 + 1);
                    p[1] ^= 0xA5;
                    p[2] = static_cast<uint8_t>(255 - p[2]);
                }
            }
        }
        const int pitch = c.dw + 3;
        std::vector<uint32_t> whole(static_cast<size_t>(pitch) * c.dh, 0x22222222u);
        std::vector<uint32_t> parted(static_cast<size_t>(pitch) * c.dh, 0x22222222u);
        sdlhost::SharpScaler a, b;
        a.Scale(changed.data(), c.sw, c.sh, whole.data(), c.dw, c.dh, pitch, c.red, 8, c.blue, 0xFF000000u);
        b.Scale(rgb.data(), c.sw, c.sh, parted.data(), c.dw, c.dh, pitch, c.red, 8, c.blue, 0xFF000000u);
        const std::vector<uint32_t> before = parted;
        std::vector<sdlhost::SharpScaler::Area> areas;
        b.ScaleParts(changed.data(), c.sw, c.sh, parts.data(), parts.size(), parted.data(), c.dw, c.dh, pitch, c.red,
                     8, c.blue, 0xFF000000u, areas);
        std::vector<uint8_t> inside(static_cast<size_t>(pitch) * c.dh, 0);
        for (const auto& r : areas) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                for (int x = r.x; x < r.x + r.w; ++x) inside[static_cast<size_t>(y) * pitch + x] = 1;
            }
        }
        int wrong = 0;
        for (size_t at = 0; at < parted.size(); ++at) {
            const uint32_t want = inside[at] ? whole[at] : before[at];
            if (parted[at] != want && ++wrong <= 3) {
                ADD_FAILURE() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << at % pitch << ","
                              << at / pitch << (inside[at] ? " inside" : " outside");
            }
            if (!inside[at] && whole[at] != before[at] && ++wrong <= 3) {
                ADD_FAILURE() << "a part reaches " << at % pitch << "," << at / pitch << " outside the areas reported";
            }
        }
        EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

// A black picture scales to black at every size, with the alpha bits set: the window fills a
// whole black picture with that value instead of scaling it.
TEST(SharpScale, ABlackPictureScalesToAlphaAlone) {
    struct Case {
        int sw, sh, dw, dh;
        uint32_t alpha;
    };
    const Case cases[] = {
        {720, 400, 640, 480, 0},           // the text screen in the --scale 1 window
        {720, 400, 1280, 960, 0xFF000000u},
        {320, 200, 1917, 1441, 0},         // a size no factor divides
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgb(static_cast<size_t>(c.sw) * c.sh * 3, 0);
        std::vector<uint32_t> out(static_cast<size_t>(c.dw) * c.dh, 0x12345678u);
        sdlhost::SharpScaler scaler;
        scaler.Scale(rgb.data(), c.sw, c.sh, out.data(), c.dw, c.dh, c.dw, 16, 8, 0, c.alpha);
        const auto other = std::find_if(out.begin(), out.end(), [&](uint32_t p) { return p != c.alpha; });
        EXPECT_TRUE(other == out.end()) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << ": pixel "
                                        << (other - out.begin());
    }
}

}  // namespace
#endif


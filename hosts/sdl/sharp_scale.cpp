#include "hosts/sdl/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdlhost {

namespace {

inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return rb | g;
}

}  // namespace

template <int R, int G, int B>
void SharpScaler::ScaleRow(const uint8_t* in, const Tap* columns, uint32_t* out, size_t w) {
    auto pixel = [in](int i) {
        const uint8_t* p = in + static_cast<size_t>(i) * 3;
        return (static_cast<uint32_t>(p[0]) << R) | (static_cast<uint32_t>(p[1]) << G) |
               (static_cast<uint32_t>(p[2]) << B);
    };
    for (size_t x = 0; x < w; ++x) {
        const Tap& t = columns[x];
        out[x] = t.w == 0 ? pixel(t.first) : Blend(pixel(t.first), pixel(t.second), t.w);
    }
}

// For each target index: where its centre falls in the picture scaled up by the smallest
// integer factor that reaches the target size, and the two prescaled pixels a bilinear sample
// there mixes, expressed as source pixels.
void SharpScaler::BuildTaps(std::vector<Tap>& taps, int srcSize, int dstSize) {
    taps.resize(static_cast<size_t>(dstSize));
    const int k = std::max(1, (dstSize + srcSize - 1) / srcSize);
    const int scaled = k * srcSize;
    for (int d = 0; d < dstSize; ++d) {
        double pos = (d + 0.5) * scaled / dstSize - 0.5;
        int i0 = static_cast<int>(std::floor(pos));
        double f = pos - i0;
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        int i1 = std::min(i0 + 1, scaled - 1);
        i0 = std::min(i0, scaled - 1);
        Tap t{i0 / k, i1 / k, 0};
        if (t.first != t.second) {
            t.w = static_cast<uint32_t>(std::lround(f * 256));
            if (t.w == 0) t.second = t.first;
            if (t.w == 256) {
                t.first = t.second;
                t.w = 0;
            }
        }
        if (t.w == 0) t.second = t.first;
        taps[static_cast<size_t>(d)] = t;
    }
}

void SharpScaler::Scale(const uint8_t* rgb, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth,
                        int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift,
                        uint32_t alpha) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    if (colSrc_ != srcWidth || colDst_ != dstWidth) {
        BuildTaps(columns_, srcWidth, dstWidth);
        colSrc_ = srcWidth;
        colDst_ = dstWidth;
    }
    if (rowSrc_ != srcHeight || rowDst_ != dstHeight) {
        BuildTaps(rows_, srcHeight, dstHeight);
        rowSrc_ = srcHeight;
        rowDst_ = dstHeight;
    }
    const size_t w = static_cast<size_t>(dstWidth);
    rowCache_.resize(2 * w);
    cachedRow_.assign(2, -1);
    const Tap* columns = columns_.data();

    // The horizontally scaled source row `y`, from one of two cache slots (target rows use
    // source rows in ascending order, so two slots suffice).
    auto scaledRow = [&](int y) -> const uint32_t* {
        for (int slot = 0; slot < 2; ++slot) {
            if (cachedRow_[static_cast<size_t>(slot)] == y) return &rowCache_[static_cast<size_t>(slot) * w];
        }
        int slot = (cachedRow_[0] < cachedRow_[1]) ? 0 : 1;
        uint32_t* out = &rowCache_[static_cast<size_t>(slot) * w];
        const uint8_t* in = rgb + static_cast<size_t>(y) * static_cast<size_t>(srcWidth) * 3;
        // The usual layouts with their shifts known to the compiler; any other through the
        // shifts given.
        if (redShift == 16 && greenShift == 8 && blueShift == 0) {
            ScaleRow<16, 8, 0>(in, columns, out, w);
        } else if (redShift == 0 && greenShift == 8 && blueShift == 16) {
            ScaleRow<0, 8, 16>(in, columns, out, w);
        } else {
            for (size_t x = 0; x < w; ++x) {
                const Tap& t = columns[x];
                auto pixel = [&](int i) {
                    const uint8_t* p = in + static_cast<size_t>(i) * 3;
                    return (static_cast<uint32_t>(p[0]) << redShift) |
                           (static_cast<uint32_t>(p[1]) << greenShift) | (static_cast<uint32_t>(p[2]) << blueShift);
                };
                out[x] = t.w == 0 ? pixel(t.first) : Blend(pixel(t.first), pixel(t.second), t.w);
            }
        }
        cachedRow_[static_cast<size_t>(slot)] = y;
        return out;
    };

    for (int y = 0; y < dstHeight; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        uint32_t* __restrict out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitchPixels);
        const uint32_t* __restrict a = scaledRow(t.first);
        if (t.w == 0) {
            for (size_t x = 0; x < w; ++x) out[x] = a[x] | alpha;
        } else {
            const uint32_t* __restrict b = scaledRow(t.second);
            const uint32_t wb = t.w;
            for (size_t x = 0; x < w; ++x) out[x] = Blend(a[x], b[x], wb) | alpha;
        }
    }
}

}  // namespace sdlhost

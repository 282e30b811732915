#include "hosts/sdl/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELQUOR_SHARP_SSE2 1
#endif

namespace sdlhost {

namespace {

// Each channel (a x (256 - w) + b x w) >> 8; the channels' products stay below 2^16, so
// they never reach the next channel.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return rb | g;
}

// Pixels are handled in groups of this many; rows in the cache are padded to a whole group.
constexpr size_t kGroup = 4;

inline size_t Padded(size_t n) { return (n + kGroup - 1) / kGroup * kGroup; }

template <int R, int G, int B>
void Pack(const uint8_t* in, uint32_t* out, size_t n) {
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
    // One 4-byte load a pixel (the last pixel, whose fourth byte lies past the row, byte by
    // byte below): red in the low byte, blue in the third, the next pixel's red on top.
    if constexpr ((R == 16 && G == 8 && B == 0) || (R == 0 && G == 8 && B == 16)) {
        for (; i + 1 < n; ++i, in += 3) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            out[i] = R == 0 ? (v & 0xFFFFFFu) : (__builtin_bswap32(v) >> 8);
        }
    }
#endif
    for (; i < n; ++i, in += 3) {
        out[i] = (static_cast<uint32_t>(in[0]) << R) | (static_cast<uint32_t>(in[1]) << G) |
                 (static_cast<uint32_t>(in[2]) << B);
    }
}

#ifdef VELQUOR_SHARP_SSE2
// Four pixels of `a` and `b` blended with per-byte weights: `wlo` for the first two pixels,
// `whi` for the last two (the weight of `b`, 0..256, in every 16-bit lane of its pixel).
inline __m128i Blend4(__m128i a, __m128i b, __m128i wlo, __m128i whi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wlo)),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wlo)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, whi)),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), whi)),
                                      8);
    return _mm_packus_epi16(lo, hi);
}
#endif

}  // namespace

void SharpScaler::ScaleRow(const uint8_t* in, uint32_t* out, size_t x0, size_t x1, int redShift, int greenShift,
                           int blueShift) {
    const int32_t* first = colFirst_.data();
    const int32_t* second = colSecond_.data();
    x0 = x0 / kGroup * kGroup;
    x1 = std::min(Padded(x1), Padded(static_cast<size_t>(colDst_)));
    if (x0 >= x1) return;
    // The source pixels these columns use, packed as 32-bit pixels at their own index.
    const size_t lo = static_cast<size_t>(std::min(first[x0], second[x0]));
    size_t hi = 0;
    for (size_t x = x1 - kGroup; x < x1; ++x) hi = std::max(hi, static_cast<size_t>(std::max(first[x], second[x])));
    hi = std::min(hi + 1, static_cast<size_t>(colSrc_));
    uint32_t* packed = packed_.data();
    const uint8_t* from = in + lo * 3;
    // The usual layouts with their shifts known to the compiler; any other through the shifts
    // given.
    if (redShift == 16 && greenShift == 8 && blueShift == 0) {
        Pack<16, 8, 0>(from, packed + lo, hi - lo);
    } else if (redShift == 0 && greenShift == 8 && blueShift == 16) {
        Pack<0, 8, 16>(from, packed + lo, hi - lo);
    } else {
        for (size_t i = lo; i < hi; ++i, from += 3) {
            packed[i] = (static_cast<uint32_t>(from[0]) << redShift) | (static_cast<uint32_t>(from[1]) << greenShift) |
                        (static_cast<uint32_t>(from[2]) << blueShift);
        }
    }
    const uint16_t* weights = colWeight_.data();
    const uint8_t* copies = groupCopies_.data();
    for (size_t x = x0; x < x1; x += kGroup) {
        if (copies[x / kGroup]) {
            // Integer factors and the inside of every source pixel: copies, no blend.
            out[x] = packed[first[x]];
            out[x + 1] = packed[first[x + 1]];
            out[x + 2] = packed[first[x + 2]];
            out[x + 3] = packed[first[x + 3]];
            continue;
        }
#ifdef VELQUOR_SHARP_SSE2
        const __m128i a = _mm_setr_epi32(static_cast<int>(packed[first[x]]), static_cast<int>(packed[first[x + 1]]),
                                         static_cast<int>(packed[first[x + 2]]), static_cast<int>(packed[first[x + 3]]));
        const __m128i b =
            _mm_setr_epi32(static_cast<int>(packed[second[x]]), static_cast<int>(packed[second[x + 1]]),
                           static_cast<int>(packed[second[x + 2]]), static_cast<int>(packed[second[x + 3]]));
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4 + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(a, b, wlo, whi));
#else
        for (size_t i = x; i < x + kGroup; ++i) out[i] = Blend(packed[first[i]], packed[second[i]], weights[i * 4]);
#endif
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

void SharpScaler::Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    const size_t w = static_cast<size_t>(dstWidth);
    const size_t padded = Padded(w);
    if (colSrc_ != srcWidth || colDst_ != dstWidth) {
        BuildTaps(columns_, srcWidth, dstWidth);
        colSrc_ = srcWidth;
        colDst_ = dstWidth;
        // The padding columns repeat the last column's source pixel unmixed; they never reach
        // the target.
        const int lastPixel = columns_.back().first;
        colFirst_.assign(padded, lastPixel);
        colSecond_.assign(padded, lastPixel);
        colWeight_.assign(padded * 4, 0);
        groupCopies_.assign(padded / kGroup, 1);
        for (size_t x = 0; x < w; ++x) {
            colFirst_[x] = columns_[x].first;
            colSecond_[x] = columns_[x].second;
            for (size_t c = 0; c < 4; ++c) colWeight_[x * 4 + c] = static_cast<uint16_t>(columns_[x].w);
            if (columns_[x].w != 0) groupCopies_[x / kGroup] = 0;
        }
        rowCache_.assign(2 * padded, 0);
    }
    if (rowSrc_ != srcHeight || rowDst_ != dstHeight) {
        BuildTaps(rows_, srcHeight, dstHeight);
        rowSrc_ = srcHeight;
        rowDst_ = dstHeight;
    }
    packed_.resize(static_cast<size_t>(srcWidth));
}

void SharpScaler::Reach(const std::vector<Tap>& taps, int lo, int hi, int& first, int& last) {
    // Both fields of the taps never decrease along the target.
    auto below = std::partition_point(taps.begin(), taps.end(), [&](const Tap& t) { return t.second < lo; });
    auto beyond = std::partition_point(below, taps.end(), [&](const Tap& t) { return t.first < hi; });
    first = static_cast<int>(below - taps.begin());
    last = static_cast<int>(beyond - taps.begin());
}

SharpScaler::Area SharpScaler::TargetOf(Area part) const {
    Area out;
    if (part.w <= 0 || part.h <= 0 || columns_.empty() || rows_.empty()) return out;
    int x0, x1, y0, y1;
    Reach(columns_, part.x, part.x + part.w, x0, x1);
    Reach(rows_, part.y, part.y + part.h, y0, y1);
    if (x1 <= x0 || y1 <= y0) return out;
    return {x0, y0, x1 - x0, y1 - y0};
}

void SharpScaler::Scale(const uint8_t* rgb, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth,
                        int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift,
                        uint32_t alpha) {
    ScalePart(rgb, srcWidth, srcHeight, {0, 0, srcWidth, srcHeight}, dst, dstWidth, dstHeight, dstPitchPixels,
              redShift, greenShift, blueShift, alpha);
}

SharpScaler::Area SharpScaler::ScalePart(const uint8_t* rgb, int srcWidth, int srcHeight, Area part, uint32_t* dst,
                                         int dstWidth, int dstHeight, int dstPitchPixels, int redShift,
                                         int greenShift, int blueShift, uint32_t alpha) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return {};
    const int px0 = std::max(0, part.x), py0 = std::max(0, part.y);
    const int px1 = std::min(srcWidth, part.x + part.w), py1 = std::min(srcHeight, part.y + part.h);
    if (px1 <= px0 || py1 <= py0) return {};
    Prepare(srcWidth, srcHeight, dstWidth, dstHeight);
    const Area target = TargetOf({px0, py0, px1 - px0, py1 - py0});
    if (target.w <= 0 || target.h <= 0) return target;
    const size_t padded = Padded(static_cast<size_t>(dstWidth));
    const size_t x0 = static_cast<size_t>(target.x), x1 = x0 + static_cast<size_t>(target.w);
    cachedRow_[0] = cachedRow_[1] = -1;

    // The horizontally scaled source row `y`, from one of two cache slots (target rows use
    // source rows in ascending order, so two slots suffice).
    auto scaledRow = [&](int y) -> const uint32_t* {
        for (int slot = 0; slot < 2; ++slot) {
            if (cachedRow_[slot] == y) return &rowCache_[static_cast<size_t>(slot) * padded];
        }
        const int slot = (cachedRow_[0] < cachedRow_[1]) ? 0 : 1;
        uint32_t* out = &rowCache_[static_cast<size_t>(slot) * padded];
        ScaleRow(rgb + static_cast<size_t>(y) * static_cast<size_t>(srcWidth) * 3, out, x0, x1, redShift,
                 greenShift, blueShift);
        cachedRow_[slot] = y;
        return out;
    };

    for (int y = target.y; y < target.y + target.h; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        uint32_t* __restrict out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitchPixels);
        const uint32_t* __restrict a = scaledRow(t.first);
        if (t.w == 0) {
            for (size_t x = x0; x < x1; ++x) out[x] = a[x] | alpha;
            continue;
        }
        const uint32_t* __restrict b = scaledRow(t.second);
        const uint32_t wb = t.w;
        size_t x = x0;
#ifdef VELQUOR_SHARP_SSE2
        const __m128i weight = _mm_set1_epi16(static_cast<short>(wb));
        const __m128i alphas = _mm_set1_epi32(static_cast<int>(alpha));
        for (; x + kGroup <= x1; x += kGroup) {
            const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_or_si128(Blend4(pa, pb, weight, weight), alphas));
        }
#endif
        for (; x < x1; ++x) out[x] = Blend(a[x], b[x], wb) | alpha;
    }
    return target;
}

}  // namespace sdlhost

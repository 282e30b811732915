#include "hosts/sdl/sharp_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/machine.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELQUOR_SHARP_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#include <immintrin.h>
#define VELQUOR_SHARP_SSSE3 1
#define VELQUOR_SHARP_AVX2 1
#endif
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
void Pack(const uint8_t* in, uint32_t* out, size_t n, uint32_t alpha) {
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && defined(__GNUC__)
    // One 4-byte load a pixel (the last pixel, whose fourth byte lies past the row, byte by
    // byte below): red in the low byte, blue in the third, the next pixel's red on top.
    if constexpr ((R == 16 && G == 8 && B == 0) || (R == 0 && G == 8 && B == 16)) {
        for (; i + 1 < n; ++i, in += 3) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            out[i] = (R == 0 ? (v & 0xFFFFFFu) : (__builtin_bswap32(v) >> 8)) | alpha;
        }
    }
#endif
    for (; i < n; ++i, in += 3) {
        out[i] = (static_cast<uint32_t>(in[0]) << R) | (static_cast<uint32_t>(in[1]) << G) |
                 (static_cast<uint32_t>(in[2]) << B) | alpha;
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

#ifdef VELQUOR_SHARP_SSSE3
// The groups of target columns [x0, x1) when each group's source pixels lie within five
// pixels from its base: one 16-byte load of the source row there and a byte shuffle give the
// group's first and second pixels in the target's layout.
__attribute__((target("ssse3"))) void ShuffleGroups(const uint8_t* row, uint32_t* out, size_t x0, size_t x1,
                                                    const int32_t* base, const uint8_t* controls,
                                                    const uint8_t* copies, const uint16_t* weights, uint32_t alpha) {
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(alpha));
    for (size_t x = x0; x < x1; x += kGroup) {
        const size_t g = x / kGroup;
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * static_cast<size_t>(base[g])));
        const __m128i a = _mm_or_si128(
            _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls + 32 * g))), alphas);
        if (copies[g]) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), a);
            continue;
        }
        const __m128i b = _mm_or_si128(
            _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(controls + 32 * g + 16))),
            alphas);
        const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4));
        const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4 + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(a, b, wlo, whi));
    }
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

#ifdef VELQUOR_SHARP_AVX2

// Blend4 on eight pixels: `wlo` holds the weights of pixels 0-1 and 4-5, `whi` those of 2-3
// and 6-7 (the 128-bit halves are handled apart). The same sums as Blend4, so the same pixels.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i a, __m256i b, __m256i wlo, __m256i whi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i lo = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, wlo)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), wlo)),
        8);
    const __m256i hi = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, whi)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), whi)),
        8);
    return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) inline __m256i Load2x16(const void* lo, const void* hi) {
    return _mm256_loadu2_m128i(static_cast<const __m128i*>(hi), static_cast<const __m128i*>(lo));
}

// ShuffleGroups two groups at a time (a group that copies is blended with weight 0, which
// gives the same pixels); an odd last group goes through ShuffleGroups.
__attribute__((target("avx2"))) void ShuffleGroupsAvx2(const uint8_t* row, uint32_t* out, size_t x0, size_t x1,
                                                       const int32_t* base, const uint8_t* controls,
                                                       const uint8_t* copies, const uint16_t* weights,
                                                       uint32_t alpha) {
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(alpha));
    size_t x = x0;
    for (; x + 2 * kGroup <= x1; x += 2 * kGroup) {
        const size_t g = x / kGroup;
        const __m256i window =
            Load2x16(row + 3 * static_cast<size_t>(base[g]), row + 3 * static_cast<size_t>(base[g + 1]));
        const __m256i a =
            _mm256_or_si256(_mm256_shuffle_epi8(window, Load2x16(controls + 32 * g, controls + 32 * g + 32)), alphas);
        if (copies[g] && copies[g + 1]) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
            continue;
        }
        const __m256i b = _mm256_or_si256(
            _mm256_shuffle_epi8(window, Load2x16(controls + 32 * g + 16, controls + 32 * g + 48)), alphas);
        const __m256i wlo = Load2x16(weights + x * 4, weights + x * 4 + 16);
        const __m256i whi = Load2x16(weights + x * 4 + 8, weights + x * 4 + 24);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Blend8(a, b, wlo, whi));
    }
    if (x < x1) ShuffleGroups(row, out, x, x1, base, controls, copies, weights, alpha);
}

// Target pixels [x0, x1) (a whole number of groups) blended from two scaled rows with one
// weight: eight at a time, an odd group of four with SSE2.
__attribute__((target("avx2"))) void BlendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t* out, size_t x0,
                                                   size_t x1, uint32_t w) {
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    size_t x = x0;
    for (; x + 8 <= x1; x += 8) {
        const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Blend8(pa, pb, weight, weight));
    }
    if (x < x1) {
        const __m128i w4 = _mm_set1_epi16(static_cast<short>(w));
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(pa, pb, w4, w4));
    }
}
#endif

}  // namespace

void SharpScaler::ScaleRow(const uint8_t* in, bool last, uint32_t* out, const Span* spans, size_t count, int redShift,
                           int greenShift, int blueShift, uint32_t alpha) {
    const int32_t* first = colFirst_.data();
    const int32_t* second = colSecond_.data();
    const uint16_t* weights = colWeight_.data();
    const uint8_t* copies = groupCopies_.data();
    uint32_t* packed = packed_.data();
#ifdef VELQUOR_SHARP_SSE2
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(alpha));
#endif
#ifdef VELQUOR_SHARP_SSSE3
    if (shuffles_) {
        const uint8_t* row = in;
        if (last) {
            std::memcpy(lastRow_.data(), in, static_cast<size_t>(colSrc_) * 3);
            row = lastRow_.data();
        }
#ifdef VELQUOR_SHARP_AVX2
        const bool wide = pc::WideVectors();
#endif
        for (size_t k = 0; k < count; ++k) {
            if (spans[k].x0 >= spans[k].x1) continue;
#ifdef VELQUOR_SHARP_AVX2
            if (wide) {
                ShuffleGroupsAvx2(row, out, spans[k].x0, spans[k].x1, groupBase_.data(), groupControls_.data(),
                                  copies, weights, alpha);
                continue;
            }
#endif
            ShuffleGroups(row, out, spans[k].x0, spans[k].x1, groupBase_.data(), groupControls_.data(), copies,
                          weights, alpha);
        }
        return;
    }
#else
    (void)last;
#endif
    for (size_t k = 0; k < count; ++k) {
        const size_t x0 = spans[k].x0, x1 = spans[k].x1;
        if (x0 >= x1) continue;
        // The source pixels these columns use, packed as 32-bit pixels at their own index.
        const size_t lo = static_cast<size_t>(std::min(first[x0], second[x0]));
        size_t hi = 0;
        for (size_t x = x1 - kGroup; x < x1; ++x) hi = std::max(hi, static_cast<size_t>(std::max(first[x], second[x])));
        hi = std::min(hi + 1, static_cast<size_t>(colSrc_));
        const uint8_t* from = in + lo * 3;
        // The usual layouts with their shifts known to the compiler; any other through the
        // shifts given.
        if (redShift == 16 && greenShift == 8 && blueShift == 0) {
            Pack<16, 8, 0>(from, packed + lo, hi - lo, alpha);
        } else if (redShift == 0 && greenShift == 8 && blueShift == 16) {
            Pack<0, 8, 16>(from, packed + lo, hi - lo, alpha);
        } else {
            for (size_t i = lo; i < hi; ++i, from += 3) {
                packed[i] = (static_cast<uint32_t>(from[0]) << redShift) |
                            (static_cast<uint32_t>(from[1]) << greenShift) |
                            (static_cast<uint32_t>(from[2]) << blueShift) | alpha;
            }
        }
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
                                             static_cast<int>(packed[first[x + 2]]),
                                             static_cast<int>(packed[first[x + 3]]));
            const __m128i b =
                _mm_setr_epi32(static_cast<int>(packed[second[x]]), static_cast<int>(packed[second[x + 1]]),
                               static_cast<int>(packed[second[x + 2]]), static_cast<int>(packed[second[x + 3]]));
            const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4));
            const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + x * 4 + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(Blend4(a, b, wlo, whi), alphas));
#else
            for (size_t i = x; i < x + kGroup; ++i) {
                out[i] = Blend(packed[first[i]], packed[second[i]], weights[i * 4]) | alpha;
            }
#endif
        }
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

void SharpScaler::BuildReach(const std::vector<Tap>& taps, int srcSize, std::vector<int>& first,
                             std::vector<int>& last) {
    // Both fields of the taps never decrease along the target: one sweep each.
    const int n = static_cast<int>(taps.size());
    first.assign(static_cast<size_t>(srcSize), n);
    last.assign(static_cast<size_t>(srcSize), n);
    int d = 0;
    for (int s = 0; s < srcSize; ++s) {
        while (d < n && taps[static_cast<size_t>(d)].second < s) ++d;
        first[static_cast<size_t>(s)] = d;
    }
    d = 0;
    for (int s = 0; s < srcSize; ++s) {
        while (d < n && taps[static_cast<size_t>(d)].first <= s) ++d;
        last[static_cast<size_t>(s)] = d;
    }
}

void SharpScaler::BuildShuffles(int redShift, int greenShift, int blueShift) {
    const int shifts = redShift | (greenShift << 8) | (blueShift << 16);
    if (controlShifts_ == shifts) return;
    controlShifts_ = shifts;
    const size_t groups = colFirst_.size() / kGroup;
    groupBase_.assign(groups, 0);
    groupControls_.assign(groups * 32, 0);
    shuffles_ = false;
#ifdef VELQUOR_SHARP_SSSE3
    // Where every group of four target columns takes its pixels from at most five neighbouring
    // source pixels (15 bytes), a group is one load and shuffles; shrinking (scale 1) needs more.
    shuffles_ = HasSsse3();
    const int where[3] = {redShift / 8, greenShift / 8, blueShift / 8};
    for (size_t g = 0; g < groups && shuffles_; ++g) {
        const int32_t base = colFirst_[g * kGroup];
        groupBase_[g] = base;
        for (size_t i = 0; i < kGroup; ++i) {
            const int32_t taps[2] = {colFirst_[g * kGroup + i] - base, colSecond_[g * kGroup + i] - base};
            for (int k = 0; k < 2; ++k) {
                if (taps[k] < 0 || taps[k] > 4) shuffles_ = false;
                uint8_t* control = &groupControls_[g * 32 + static_cast<size_t>(k) * 16 + i * 4];
                control[0] = control[1] = control[2] = control[3] = 0x80;  // zero
                for (int c = 0; c < 3; ++c) control[where[c]] = static_cast<uint8_t>(taps[k] * 3 + c);
            }
        }
    }
#endif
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
        BuildReach(columns_, srcWidth, colReachFirst_, colReachLast_);
        controlShifts_ = -1;
    }
    if (rowSrc_ != srcHeight || rowDst_ != dstHeight) {
        BuildTaps(rows_, srcHeight, dstHeight);
        rowSrc_ = srcHeight;
        rowDst_ = dstHeight;
        BuildReach(rows_, srcHeight, rowReachFirst_, rowReachLast_);
    }
    packed_.resize(static_cast<size_t>(srcWidth));
    lastRow_.resize(static_cast<size_t>(srcWidth) * 3 + 16);
}

SharpScaler::Area SharpScaler::TargetOf(Area part) const {
    Area out;
    if (columns_.empty() || rows_.empty()) return out;
    const int px0 = std::max(0, part.x), py0 = std::max(0, part.y);
    const int px1 = std::min(colSrc_, part.x + part.w), py1 = std::min(rowSrc_, part.y + part.h);
    if (px1 <= px0 || py1 <= py0) return out;
    const int x0 = colReachFirst_[static_cast<size_t>(px0)], x1 = colReachLast_[static_cast<size_t>(px1 - 1)];
    const int y0 = rowReachFirst_[static_cast<size_t>(py0)], y1 = rowReachLast_[static_cast<size_t>(py1 - 1)];
    if (x1 <= x0 || y1 <= y0) return out;
    return {x0, y0, x1 - x0, y1 - y0};
}

void SharpScaler::Scale(const uint8_t* rgb, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth,
                        int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift,
                        uint32_t alpha) {
    const Area whole{0, 0, srcWidth, srcHeight};
    std::vector<Area> areas;
    ScaleParts(rgb, srcWidth, srcHeight, &whole, 1, dst, dstWidth, dstHeight, dstPitchPixels, redShift, greenShift,
               blueShift, alpha, areas);
}

SharpScaler::Area SharpScaler::ScalePart(const uint8_t* rgb, int srcWidth, int srcHeight, Area part, uint32_t* dst,
                                         int dstWidth, int dstHeight, int dstPitchPixels, int redShift,
                                         int greenShift, int blueShift, uint32_t alpha) {
    std::vector<Area> areas;
    ScaleParts(rgb, srcWidth, srcHeight, &part, 1, dst, dstWidth, dstHeight, dstPitchPixels, redShift, greenShift,
               blueShift, alpha, areas);
    return areas.empty() ? Area{} : areas.front();
}

void SharpScaler::ScaleParts(const uint8_t* rgb, int srcWidth, int srcHeight, const Area* parts, size_t count,
                             uint32_t* dst, int dstWidth, int dstHeight, int dstPitchPixels, int redShift,
                             int greenShift, int blueShift, uint32_t alpha, std::vector<Area>& areas) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return;
    Prepare(srcWidth, srcHeight, dstWidth, dstHeight);
    BuildShuffles(redShift, greenShift, blueShift);
    work_.clear();
    for (size_t i = 0; i < count; ++i) {
        const Area target = TargetOf(parts[i]);
        if (target.w <= 0 || target.h <= 0) continue;
        areas.push_back(target);
        work_.push_back(target);
    }
    // Parts that reach the same target rows (the cells of a text row, say) are one band. The
    // tracker's changes come in this order already, mostly.
    const auto byBand = [](const Area& a, const Area& b) {
        if (a.y != b.y) return a.y < b.y;
        if (a.h != b.h) return a.h < b.h;
        return a.x < b.x;
    };
    if (!std::is_sorted(work_.begin(), work_.end(), byBand)) std::sort(work_.begin(), work_.end(), byBand);
    const size_t padded = Padded(static_cast<size_t>(dstWidth));
    // Columns between two parts' areas closer than this are computed too: one longer run
    // costs less than two.
    constexpr size_t kJoin = 8;
    size_t i = 0;
    while (i < work_.size()) {
        const int y0 = work_[i].y, h = work_[i].h;
        spans_.clear();
        for (; i < work_.size() && work_[i].y == y0 && work_[i].h == h; ++i) {
            const Area& t = work_[i];
            const size_t x0 = static_cast<size_t>(t.x) / kGroup * kGroup;
            const size_t x1 = std::min(Padded(static_cast<size_t>(t.x + t.w)), padded);
            if (!spans_.empty() && x0 <= spans_.back().x1 + kJoin) {
                spans_.back().x1 = std::max(spans_.back().x1, x1);
            } else {
                spans_.push_back({x0, x1});
            }
        }
        ScaleBand(rgb, y0, y0 + h, spans_, dst, dstPitchPixels, redShift, greenShift, blueShift, alpha);
    }
}

void SharpScaler::ScaleBand(const uint8_t* rgb, int y0, int y1, const std::vector<Span>& spans, uint32_t* dst,
                            int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha) {
    const size_t padded = Padded(static_cast<size_t>(colDst_));
    const size_t width = static_cast<size_t>(colDst_);
    const size_t srcStride = static_cast<size_t>(colSrc_) * 3;
    // The cache holds rows scaled over this band's columns only.
    cachedRow_[0] = cachedRow_[1] = -1;
    // The horizontally scaled source row `y`, from one of two cache slots (target rows use
    // source rows in ascending order, so two slots suffice).
    auto scaledRow = [&](int y) -> const uint32_t* {
        for (int slot = 0; slot < 2; ++slot) {
            if (cachedRow_[slot] == y) return &rowCache_[static_cast<size_t>(slot) * padded];
        }
        const int slot = (cachedRow_[0] < cachedRow_[1]) ? 0 : 1;
        uint32_t* out = &rowCache_[static_cast<size_t>(slot) * padded];
        // A 16-byte load from the row's last pixels reaches up to 13 bytes into the rows
        // below: the rows that have fewer below them are read from a padded copy.
        const bool nearEnd = static_cast<size_t>(rowSrc_ - 1 - y) * srcStride < 16;
        ScaleRow(rgb + static_cast<size_t>(y) * srcStride, nearEnd, out, spans.data(), spans.size(), redShift,
                 greenShift, blueShift, alpha);
        cachedRow_[slot] = y;
        return out;
    };
    constexpr int kAhead = 2;
#ifdef VELQUOR_SHARP_AVX2
    const bool wide = pc::WideVectors();
#endif
    for (int y = y0; y < y1; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        uint32_t* __restrict out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitchPixels);
        // The target (a window surface, mostly not in the caches) a row ahead: its lines are
        // fetched while this row is computed.
        if (y + kAhead < y1) {
            const uint32_t* ahead = out + kAhead * static_cast<size_t>(dstPitchPixels);
            for (const Span& s : spans) {
                const size_t x1 = std::min(s.x1, width);
                for (size_t x = s.x0; x < x1; x += 16) __builtin_prefetch(ahead + x, 1);
                if (x1 > s.x0) __builtin_prefetch(ahead + x1 - 1, 1);
            }
        }
        const uint32_t* __restrict a = scaledRow(t.first);
        if (t.w == 0) {
            // A target row that is one source row: a copy of the scaled row.
            for (const Span& s : spans) {
                const size_t x1 = std::min(s.x1, width);
                size_t x = s.x0;
#ifdef VELQUOR_SHARP_SSE2
                for (; x + kGroup <= x1; x += kGroup) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)));
                }
#endif
                for (; x < x1; ++x) out[x] = a[x];
            }
            continue;
        }
        const uint32_t* __restrict b = scaledRow(t.second);
        const uint32_t wb = t.w;
        for (const Span& s : spans) {
            const size_t x1 = std::min(s.x1, width);
            size_t x = s.x0;
#ifdef VELQUOR_SHARP_AVX2
            if (wide) {
                // Whole groups here, the rest one by one below.
                const size_t whole = s.x0 + (x1 - s.x0) / kGroup * kGroup;
                BlendRowsAvx2(a, b, out, s.x0, whole, wb);
                x = whole;
            }
#endif
#ifdef VELQUOR_SHARP_SSE2
            const __m128i weight = _mm_set1_epi16(static_cast<short>(wb));
            for (; x + kGroup <= x1; x += kGroup) {
                const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
                const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Blend4(pa, pb, weight, weight));
            }
#endif
            for (; x < x1; ++x) out[x] = Blend(a[x], b[x], wb) | alpha;
        }
    }
}

}  // namespace sdlhost

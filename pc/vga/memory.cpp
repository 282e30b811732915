// Memory decode: how a processor access to the window reaches the four 64 KiB planes.
//
// Window placement: the graphics controller's memory map (graphics.h); RAM enable clear
// (general.h) turns the processor's access off altogether.
//
// Addressing of an offset o inside the window (the memory mode bits in sequencer.h):
//   chain-4:                 plane o & 3, plane offset o & ~3
//   odd/even writes:         plane o & 1 (0/2 even, 1/3 odd), offset o & ~1
//   planar:                  the planes of the map mask, offset o
// Reads use chain-4 the same way; odd/even reads take plane (read map select & 2) | (o & 1);
// otherwise the read map select names the plane. Plane offsets wrap at 64 KiB (only the
// 128 KiB map reaches past it).
//
// Every read loads the four latches. Write modes 0-3 with set/reset, data rotate, the
// logical function and the bit mask are modelled; read mode 1 is colour compare.
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pc/vga/general.h"
#include "pc/vga/graphics.h"
#include "pc/vga/memory.h"
#include "pc/vga/sequencer.h"

namespace pc::vga {
namespace {

constexpr uint32_t kPlaneMask = 0xFFFF;

struct Decode {
    uint8_t planes;   // planes the byte goes to (writes)
    uint8_t plane;    // plane the byte comes from (reads)
    uint32_t offset;
};

inline Decode DecodeWrite(const VgaState& v, uint32_t o) {
    const uint8_t mask = MapMask(v);
    if (Chain4(v)) {
        return {static_cast<uint8_t>(mask & (1u << (o & 3))), 0, (o & ~3u) & kPlaneMask};
    }
    if (OddEvenWrites(v)) {
        return {static_cast<uint8_t>(mask & ((o & 1) ? 0x0A : 0x05)), 0, (o & ~1u) & kPlaneMask};
    }
    return {mask, 0, o & kPlaneMask};
}

inline Decode DecodeRead(const VgaState& v, uint32_t o) {
    if (Chain4(v)) return {0, static_cast<uint8_t>(o & 3), (o & ~3u) & kPlaneMask};
    if (OddEvenReads(v)) {
        return {0, static_cast<uint8_t>((ReadMapSelect(v) & 2) | (o & 1)), (o & ~1u) & kPlaneMask};
    }
    return {0, static_cast<uint8_t>(ReadMapSelect(v)), o & kPlaneMask};
}

inline uint8_t Rotate(uint8_t value, unsigned count) {
    return count ? static_cast<uint8_t>((value >> count) | (value << (8 - count))) : value;
}

inline uint8_t Logic(uint8_t data, uint8_t latch, unsigned function) {
    switch (function) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

// Write mode 0 with no set/reset, no rotation, "replace" and a full bit mask: the byte is
// stored unchanged in every selected plane. The fast paths below apply then.
inline bool PlainWrites(const VgaState& v) {
    return WriteMode(v) == 0 && EnableSetReset(v) == 0 && RotateCount(v) == 0 && LogicalFunction(v) == 0 &&
           BitMask(v) == 0xFF;
}

void WriteByteGeneral(VgaState& v, uint32_t o, uint8_t value) {
    const Decode d = DecodeWrite(v, o);
    if (d.planes == 0) return;
    const unsigned mode = WriteMode(v);
    const unsigned function = LogicalFunction(v);
    const uint8_t rotated = Rotate(value, RotateCount(v));
    for (unsigned i = 0; i < 4; ++i) {
        if (!(d.planes & (1u << i))) continue;
        const uint8_t latch = v.latch[i];
        const uint8_t setReset = (SetReset(v) >> i) & 1 ? 0xFF : 0x00;
        uint8_t data = rotated;
        uint8_t bitMask = BitMask(v);
        switch (mode) {
            case 0:
                if ((EnableSetReset(v) >> i) & 1) data = setReset;
                break;
            case 1:
                v.planes[i][d.offset] = latch;
                continue;
            case 2:
                data = (value >> i) & 1 ? 0xFF : 0x00;
                break;
            default:  // 3
                bitMask &= rotated;
                data = setReset;
                break;
        }
        data = Logic(data, latch, function);
        v.planes[i][d.offset] = static_cast<uint8_t>((data & bitMask) | (latch & ~bitMask));
    }
}

uint8_t ReadByteGeneral(VgaState& v, uint32_t o) {
    const Decode d = DecodeRead(v, o);
    for (unsigned i = 0; i < 4; ++i) v.latch[i] = v.planes[i][d.offset];
    if (!ColourCompareReads(v)) return v.latch[d.plane];
    // Colour compare: a result bit is 1 where every plane not ignored matches its colour bit.
    uint8_t result = 0xFF;
    for (unsigned i = 0; i < 4; ++i) {
        if (!((ColourDontCare(v) >> i) & 1)) continue;
        const uint8_t colour = (ColourCompare(v) >> i) & 1 ? 0xFF : 0x00;
        result &= static_cast<uint8_t>(~(v.latch[i] ^ colour));
    }
    return result;
}

// Chain-4 with all four planes written: the bytes of groups of four, from plane offset `at`
// (a multiple of 4) on, each to its plane at the group's offset; the other three bytes of
// each plane's group are left as they are. Returns how many source bytes it stored (a
// multiple of 16 that ends before the plane offsets wrap).
uint32_t Chain4WriteBlocks(VgaState& v, uint32_t at, const uint8_t* src, uint32_t n) {
    uint32_t k = 0;
#ifdef __SSE2__
    const uint32_t room = 0x10000 - at;
    const uint32_t limit = std::min(n, room) & ~15u;
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    for (; k < limit; k += 16) {
        const __m128i groups = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i bytes[4] = {_mm_and_si128(groups, low), _mm_and_si128(_mm_srli_epi32(groups, 8), low),
                                  _mm_and_si128(_mm_srli_epi32(groups, 16), low), _mm_srli_epi32(groups, 24)};
        for (unsigned p = 0; p < 4; ++p) {
            auto* to = reinterpret_cast<__m128i*>(&v.planes[p][at + k]);
            _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(to), keep), bytes[p]));
        }
    }
#else
    (void)v;
    (void)at;
    (void)src;
    (void)n;
#endif
    return k;
}

// Chain-4 reads of groups of four from plane offset `at` (a multiple of 4) on: each byte from
// its plane at the group's offset. Returns how many bytes it read (a multiple of 16 that ends
// before the plane offsets wrap).
uint32_t Chain4ReadBlocks(const VgaState& v, uint32_t at, uint8_t* dst, uint32_t n) {
    uint32_t k = 0;
#ifdef __SSE2__
    const uint32_t room = 0x10000 - at;
    const uint32_t limit = std::min(n, room) & ~15u;
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; k < limit; k += 16) {
        __m128i b[4];
        for (unsigned p = 0; p < 4; ++p) {
            b[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&v.planes[p][at + k]));
        }
        const __m128i groups =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(b[0], low), _mm_slli_epi32(_mm_and_si128(b[1], low), 8)),
                         _mm_or_si128(_mm_slli_epi32(_mm_and_si128(b[2], low), 16), _mm_slli_epi32(b[3], 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), groups);
    }
#else
    (void)v;
    (void)at;
    (void)dst;
    (void)n;
#endif
    return k;
}

}  // namespace

WindowMap CurrentWindow() {
    const VgaState& v = Vga();
    if (!RamEnabled(v)) return {0xA0000, 0};
    switch (MemoryMap(v)) {
        case 0: return {0xA0000, 0x20000};
        case 1: return {0xA0000, 0x10000};
        case 2: return {0xB0000, 0x8000};
        default: return {0xB8000, 0x8000};
    }
}

void WindowWrite(uint32_t offset, const uint8_t* src, uint32_t n) {
    VgaState& v = Vga();
    if (!PlainWrites(v)) {
        for (uint32_t k = 0; k < n; ++k) WriteByteGeneral(v, offset + k, src[k]);
        return;
    }
    const uint8_t mask = MapMask(v);
    if (mask == 0) return;
    if (Chain4(v)) {
        uint32_t k = 0;
        auto one = [&](uint32_t at) {
            const uint32_t o = offset + at;
            const unsigned p = o & 3;
            if (mask & (1u << p)) v.planes[p][(o & ~3u) & kPlaneMask] = src[at];
        };
        for (; k < n && ((offset + k) & 3); ++k) one(k);
        if (mask == 0x0F) {
            // Whole groups of four: one byte for each plane at the same offset.
            while (k + 16 <= n) {
                const uint32_t done = Chain4WriteBlocks(v, (offset + k) & kPlaneMask, src + k, n - k);
                k += done;
                if (done == 0) break;
            }
            for (; k + 4 <= n; k += 4) {
                const uint32_t at = (offset + k) & kPlaneMask;
                v.planes[0][at] = src[k];
                v.planes[1][at] = src[k + 1];
                v.planes[2][at] = src[k + 2];
                v.planes[3][at] = src[k + 3];
            }
        }
        for (; k < n; ++k) one(k);
    } else if (OddEvenWrites(v)) {
        uint32_t k = 0;
        auto one = [&](uint32_t at) {
            const uint32_t o = offset + at;
            const uint32_t to = (o & ~1u) & kPlaneMask;
            const uint8_t planes = mask & ((o & 1) ? 0x0A : 0x05);
            for (unsigned i = 0; i < 4; ++i) {
                if (planes & (1u << i)) v.planes[i][to] = src[at];
            }
        };
        if ((offset & 1) && n > 0) one(k++);
        // Pairs: the even byte to planes 0/2, the odd byte to planes 1/3, same offset.
        for (; k + 2 <= n; k += 2) {
            const uint32_t at = (offset + k) & kPlaneMask;
            if (mask & 1) v.planes[0][at] = src[k];
            if (mask & 4) v.planes[2][at] = src[k];
            if (mask & 2) v.planes[1][at] = src[k + 1];
            if (mask & 8) v.planes[3][at] = src[k + 1];
        }
        if (k < n) one(k);
    } else {
        // Planar: one run per selected plane, split where the plane offset wraps.
        uint32_t done = 0;
        while (done < n) {
            const uint32_t at = (offset + done) & kPlaneMask;
            const uint32_t run = std::min<uint32_t>(n - done, 0x10000 - at);
            for (unsigned i = 0; i < 4; ++i) {
                if (mask & (1u << i)) std::memcpy(&v.planes[i][at], src + done, run);
            }
            done += run;
        }
    }
}

void WindowRead(uint32_t offset, uint8_t* dst, uint32_t n) {
    VgaState& v = Vga();
    if (n == 0) return;
    if (ColourCompareReads(v)) {
        for (uint32_t k = 0; k < n; ++k) dst[k] = ReadByteGeneral(v, offset + k);
        return;
    }
    // Read mode 0: the selected plane's byte; the latches end up holding the last byte's planes.
    if (Chain4(v)) {
        uint32_t k = 0;
        for (; k + 1 < n && ((offset + k) & 3); ++k) {
            const uint32_t o = offset + k;
            dst[k] = v.planes[o & 3][(o & ~3u) & kPlaneMask];
        }
        // Whole groups of four, but never the last byte: its read loads the latches below.
        while (k + 17 <= n) {
            const uint32_t done = Chain4ReadBlocks(v, (offset + k) & kPlaneMask, dst + k, n - 1 - k);
            k += done;
            if (done == 0) break;
        }
        for (; k + 1 < n; ++k) {
            const uint32_t o = offset + k;
            dst[k] = v.planes[o & 3][(o & ~3u) & kPlaneMask];
        }
    } else {
        for (uint32_t k = 0; k + 1 < n; ++k) {
            const Decode d = DecodeRead(v, offset + k);
            dst[k] = v.planes[d.plane][d.offset];
        }
    }
    dst[n - 1] = ReadByteGeneral(v, offset + n - 1);
}

}  // namespace pc::vga

// The processor's address space: the first megabyte (RAM below 0xA0000 and from 0xC0000 up,
// the adapter's window in between) and, far above it, the frame buffer aperture of the
// card's linear memory (pc/vga/extension.h). Window and aperture bytes cost modelled time; a
// transfer that reaches a retrace start is split there, so the host sees the frame as far as
// the transfer got. Nothing else answers above 1 MiB: a range there is clipped to the
// aperture.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga/adapter.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

alignas(64) uint8_t g_memory[PC_MEMORY_SIZE];
// Host addresses that stand for the aperture (PC_Linear), as g_memory's window part stands
// for the window: not storage, the bytes live in the adapter's linear memory.
alignas(64) uint8_t g_aperture[vga::kLinearMemoryBytes];

constexpr uint64_t kWindowBytePs = core::kWindowByteNs * 1000;
constexpr uint64_t kApertureBytePs = core::kApertureByteNs * 1000;
constexpr uint64_t kApertureEnd = uint64_t{vga::kApertureBase} + vga::kLinearMemoryBytes;

// Bytes of `bytePs` each that fit before the next retrace start (at least 1).
uint32_t BytesBeforeRetrace(uint32_t wanted, uint64_t bytePs) {
    const uint64_t ps = core::PsToNextRetraceStart();
    const uint64_t bytes = std::max<uint64_t>(1, (ps + bytePs - 1) / bytePs);
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, bytes));
}

// Runs `op(linear, index, count)` over the adapter's part [linear, linear + n) (inside the
// window or inside the aperture), chunked at retrace starts, charging `bytePs` per byte.
template <typename Op>
void OverAdapter(uint32_t linear, uint32_t n, uint64_t bytePs, Op op) {
    core::NoteActivity();
    uint32_t done = 0;
    while (done < n) {
        const uint32_t chunk = BytesBeforeRetrace(n - done, bytePs);
        op(linear + done, done, chunk);
        done += chunk;
        core::AdvancePs(uint64_t{chunk} * bytePs);
    }
}

template <typename Op>
void OverWindow(uint32_t linear, uint32_t n, Op op) {
    OverAdapter(linear, n, kWindowBytePs, op);
}

// The part of [linear, linear + n) inside the aperture: false when there is none.
bool ApertureRange(uint32_t linear, uint32_t n, uint32_t& start, uint32_t& count) {
    const uint64_t a = std::max<uint64_t>(linear, vga::kApertureBase);
    const uint64_t b = std::min<uint64_t>(uint64_t{linear} + n, kApertureEnd);
    if (a >= b) return false;
    start = static_cast<uint32_t>(a);
    count = static_cast<uint32_t>(b - a);
    return true;
}

// The aperture's bytes [linear, linear + n): the linear memory while the aperture answers;
// otherwise writes reach nothing and reads give 0xFF, as from an empty bus.
void ApertureWrite(uint32_t linear, const uint8_t* src, uint32_t n) {
    VgaState& v = Vga();
    if (!vga::ApertureEnabled(v)) return;
    std::memcpy(v.linear + (linear - vga::kApertureBase), src, n);
}

void ApertureRead(uint32_t linear, uint8_t* dst, uint32_t n) {
    const VgaState& v = Vga();
    if (!vga::ApertureEnabled(v)) {
        std::memset(dst, 0xFF, n);
        return;
    }
    std::memcpy(dst, v.linear + (linear - vga::kApertureBase), n);
}

// Splits [linear, linear + n) clipped at 1 MiB into RAM below, window, RAM above.
struct Split {
    uint32_t lowStart, lowCount;
    uint32_t winStart, winCount;
    uint32_t highStart, highCount;
};

Split SplitRange(uint32_t linear, uint32_t n) {
    Split s{};
    const uint64_t begin = linear;
    const uint64_t end = std::min<uint64_t>(begin + n, PC_MEMORY_SIZE);
    if (begin >= end) return s;
    auto part = [&](uint64_t lo, uint64_t hi, uint32_t& start, uint32_t& count) {
        const uint64_t a = std::max(begin, lo), b = std::min(end, hi);
        if (a < b) {
            start = static_cast<uint32_t>(a);
            count = static_cast<uint32_t>(b - a);
        }
    };
    part(0, PC_WINDOW_START, s.lowStart, s.lowCount);
    part(PC_WINDOW_START, PC_WINDOW_END, s.winStart, s.winCount);
    part(PC_WINDOW_END, PC_MEMORY_SIZE, s.highStart, s.highCount);
    return s;
}

void WindowWriteLinear(uint32_t linear, const uint8_t* src, uint32_t n) {
    const vga::WindowMap map = vga::CurrentWindow();
    const uint64_t a = std::max<uint64_t>(linear, map.base);
    const uint64_t b = std::min<uint64_t>(uint64_t{linear} + n, uint64_t{map.base} + map.size);
    if (a >= b) return;
    vga::WindowWrite(static_cast<uint32_t>(a - map.base), src + (a - linear), static_cast<uint32_t>(b - a));
}

void WindowReadLinear(uint32_t linear, uint8_t* dst, uint32_t n) {
    const vga::WindowMap map = vga::CurrentWindow();
    std::memset(dst, 0xFF, n);
    const uint64_t a = std::max<uint64_t>(linear, map.base);
    const uint64_t b = std::min<uint64_t>(uint64_t{linear} + n, uint64_t{map.base} + map.size);
    if (a >= b) return;
    vga::WindowRead(static_cast<uint32_t>(a - map.base), dst + (a - linear), static_cast<uint32_t>(b - a));
}

}  // namespace

uint8_t* Memory() { return g_memory; }

namespace core {
void ResetMemory() { std::memset(g_memory, 0, sizeof g_memory); }
const uint8_t* ApertureHost() { return g_aperture; }
}  // namespace core

}  // namespace pc

void* PC_Linear(uint32_t linear) {
    if (linear < PC_MEMORY_SIZE) return pc::g_memory + linear;
    if (linear >= pc::vga::kApertureBase && linear < pc::kApertureEnd) {
        return pc::g_aperture + (linear - pc::vga::kApertureBase);
    }
    return nullptr;
}

bool PC_TouchesWindow(const void* p, size_t n) {
    if (p == nullptr || n == 0) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aperture = reinterpret_cast<uintptr_t>(pc::g_aperture);
    if (at < aperture + sizeof pc::g_aperture && at + n > aperture) return true;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pc::g_memory);
    if (at < base || at - base >= PC_MEMORY_SIZE) return false;
    const uint64_t begin = at - base;
    const uint64_t end = begin + n;
    return begin < PC_WINDOW_END && end > PC_WINDOW_START;
}

uint32_t PC_LinearOf(const void* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aperture = reinterpret_cast<uintptr_t>(pc::g_aperture);
    if (at >= aperture && at - aperture < sizeof pc::g_aperture) {
        return static_cast<uint32_t>(pc::vga::kApertureBase + (at - aperture));
    }
    return static_cast<uint32_t>(at - reinterpret_cast<uintptr_t>(pc::g_memory));
}

void PC_BusWrite(uint32_t linear, const void* src, uint32_t n) {
    if (src == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(src);
    uint32_t start = 0, count = 0;
    if (pc::ApertureRange(linear, n, start, count)) {
        const uint8_t* from = bytes + (start - linear);
        pc::OverAdapter(start, count, pc::kApertureBytePs, [&](uint32_t at, uint32_t index, uint32_t chunk) {
            pc::ApertureWrite(at, from + index, chunk);
        });
        return;
    }
    const pc::Split s = pc::SplitRange(linear, n);
    if (s.lowCount) std::memmove(pc::g_memory + s.lowStart, bytes + (s.lowStart - linear), s.lowCount);
    if (s.winCount) {
        const uint8_t* from = bytes + (s.winStart - linear);
        pc::OverWindow(s.winStart, s.winCount, [&](uint32_t at, uint32_t index, uint32_t count) {
            pc::WindowWriteLinear(at, from + index, count);
        });
    }
    if (s.highCount) std::memmove(pc::g_memory + s.highStart, bytes + (s.highStart - linear), s.highCount);
}

void PC_BusRead(uint32_t linear, void* dst, uint32_t n) {
    if (dst == nullptr) return;
    auto* bytes = static_cast<uint8_t*>(dst);
    uint32_t start = 0, count = 0;
    if (pc::ApertureRange(linear, n, start, count)) {
        uint8_t* to = bytes + (start - linear);
        pc::OverAdapter(start, count, pc::kApertureBytePs, [&](uint32_t at, uint32_t index, uint32_t chunk) {
            pc::ApertureRead(at, to + index, chunk);
        });
        return;
    }
    const pc::Split s = pc::SplitRange(linear, n);
    if (s.lowCount) std::memmove(bytes + (s.lowStart - linear), pc::g_memory + s.lowStart, s.lowCount);
    if (s.winCount) {
        uint8_t* to = bytes + (s.winStart - linear);
        pc::OverWindow(s.winStart, s.winCount, [&](uint32_t at, uint32_t index, uint32_t count) {
            pc::WindowReadLinear(at, to + index, count);
        });
    }
    if (s.highCount) std::memmove(bytes + (s.highStart - linear), pc::g_memory + s.highStart, s.highCount);
}

void PC_BusFill(uint32_t linear, uint32_t value, uint32_t width, uint32_t count) {
    if (width == 0 || width > 4) return;
    // Chunks of whole elements, each the pattern repeated.
    constexpr uint32_t kChunk = 4096;  // a multiple of 1, 2 and 4
    uint8_t pattern[kChunk];
    for (uint32_t i = 0; i < kChunk; ++i) pattern[i] = static_cast<uint8_t>(value >> (8 * (i % width)));
    uint64_t remaining = uint64_t{width} * count;
    uint64_t at = linear;
    if (at >= PC_MEMORY_SIZE) {
        // Above the first megabyte only the aperture answers: start at its first whole element.
        if (at < pc::vga::kApertureBase) {
            const uint64_t skip = (pc::vga::kApertureBase - at + width - 1) / width * width;
            if (skip >= remaining) return;
            at += skip;
            remaining -= skip;
        }
        if (at >= pc::kApertureEnd) return;
    }
    while (remaining > 0 && (at < PC_MEMORY_SIZE || (at >= pc::vga::kApertureBase && at < pc::kApertureEnd))) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kChunk - (kChunk % width)));
        PC_BusWrite(static_cast<uint32_t>(at), pattern, n);
        at += n;
        remaining -= n;
    }
}

void PC_BusWriteB(uint32_t linear, uint8_t value) { PC_BusWrite(linear, &value, 1); }

uint8_t PC_BusReadB(uint32_t linear) {
    uint8_t value = 0xFF;
    PC_BusRead(linear, &value, 1);
    return value;
}

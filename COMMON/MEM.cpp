// Bulk fill and copy.
//
// The fills store 32-bit patterns or whole elements upward from the destination; the copy
// moves single bytes up to the destination's next 4-byte boundary, then 32-bit words, then
// the last bytes. Every store lands in ascending address order.
//
// Plain memory takes the host's own primitives, which give the same bytes as those loops.
// A range that touches the video window is not storage: it goes to the bus, which hands
// each byte to the adapter's memory decode in ascending order (a 32-bit store in write
// mode 0 is its four bytes in address order). A copy whose source touches the window reads
// through the bus as well.
//
// Overlapping copies: a destination below its source gives a faithful copy, as the upward
// loop does. A destination above an overlapping source is outside what callers may ask; in
// plain memory it gets a faithful copy too (memmove), through the bus it gets what the
// upward element loop leaves.
#include "COMMON/MEM.h"
#include "COMMON/MEM_test.h"

#include <cstddef>
#include <cstring>

#include "pc/pc.h"

namespace {

// Test counters only (MEM_test.h): nothing in the module depends on them.
uint64_t gPlainBytesCopied = 0;
uint64_t gBusBytesCopied = 0;

void StoreLE(uint8_t* at, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills count elements of width bytes, each `value` least significant byte first.
void FillPlain(uint8_t* d, uint32_t value, uint32_t width, uint32_t count) {
    if (count == 0) return;
    uint8_t pattern[4];
    StoreLE(pattern, value, width);
    const size_t bytes = static_cast<size_t>(width) * count;
    std::memcpy(d, pattern, width);
    // Doubling: the filled part is always whole elements, so copying it forward repeats them.
    size_t done = width;
    while (done < bytes) {
        const size_t n = done < bytes - done ? done : bytes - done;
        std::memcpy(d + done, d, n);
        done += n;
    }
}

bool Overlap(const uint8_t* a, const uint8_t* b, size_t n) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return x < y + n && y < x + n;
}

// The copy loop itself, over the bus: head bytes, 32-bit words, tail bytes, each element
// read from the source before it is stored. Both ranges lie in conventional memory.
void CopyThroughBus(uint32_t dst, uint32_t src, uint32_t count) {
    uint8_t element[4];
    const uint32_t head = (4 - (dst & 3)) & 3;
    if (head > 0) {
        const uint32_t n = head < count ? head : count;
        for (uint32_t i = 0; i < n; ++i) PC_BusWriteB(dst++, PC_BusReadB(src++));
        count -= n;
        if (count == 0) return;
    }
    for (uint32_t words = count / 4; words > 0; --words) {
        PC_BusRead(src, element, 4);
        PC_BusWrite(dst, element, 4);
        src += 4;
        dst += 4;
    }
    for (uint32_t i = 0; i < count % 4; ++i) PC_BusWriteB(dst++, PC_BusReadB(src++));
}

}  // namespace

void MEM_MemSetB(void* destination, uint32_t value, uint32_t count) {
    if (count == 0) return;
    const uint8_t byte = static_cast<uint8_t>(value);
    if (PC_TouchesWindow(destination, count)) {
        const uint32_t at = PC_LinearOf(destination);
        const uint32_t words = count / 4;
        PC_BusFill(at, byte * 0x01010101u, 4, words);
        PC_BusFill(at + 4 * words, byte, 1, count % 4);
        return;
    }
    std::memset(destination, byte, count);
}

void MEM_MemSetW(void* destination, uint32_t value, uint32_t count) {
    if (count == 0) return;
    const uint32_t word = value & 0xFFFF;
    if (PC_TouchesWindow(destination, size_t{count} * 2)) {
        PC_BusFill(PC_LinearOf(destination), word, 2, count);
        return;
    }
    FillPlain(static_cast<uint8_t*>(destination), word, 2, count);
}

void MEM_MemSetL(void* destination, uint32_t value, uint32_t count) {
    if (count == 0) return;
    if (PC_TouchesWindow(destination, size_t{count} * 4)) {
        PC_BusFill(PC_LinearOf(destination), value, 4, count);
        return;
    }
    FillPlain(static_cast<uint8_t*>(destination), value, 4, count);
}

void MEM_MemCpy(void* destination, const void* source, uint32_t count) {
    if (count == 0) return;
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    const bool dstWindow = PC_TouchesWindow(d, count);
    const bool srcWindow = PC_TouchesWindow(s, count);
    if (!dstWindow && !srcWindow) {
        gPlainBytesCopied += count;
        std::memmove(d, s, count);
        return;
    }
    gBusBytesCopied += count;
    if ((dstWindow && srcWindow) || Overlap(d, s, count)) {
        CopyThroughBus(PC_LinearOf(d), PC_LinearOf(s), count);
    } else if (dstWindow) {
        PC_BusWrite(PC_LinearOf(d), s, count);
    } else {
        PC_BusRead(PC_LinearOf(s), d, count);
    }
}

uint64_t MEM_TestPlainBytesCopied() { return gPlainBytesCopied; }
uint64_t MEM_TestBusBytesCopied() { return gBusBytesCopied; }
void MEM_TestResetCopyCounts() {
    gPlainBytesCopied = 0;
    gBusBytesCopied = 0;
}

// Set-up of the firmware tests: the shared fresh-machine fixture (the BIOS has set mode 3),
// and helpers that issue interrupts and look at the screen.
#pragma once

#include <cstdint>
#include <cstring>

#include "support/machine_fixture.h"

namespace svctest {

using Firmware = pctest::FreshMachine;

// Issues interrupt `intno` from protected mode with the given registers and returns the
// registers it came back with.
inline PC_Regs Int(uint8_t intno, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0,
                   uint32_t esi = 0, uint32_t edi = 0) {
    PC_Regs r{eax, ebx, ecx, edx, esi, edi, 0, 0};
    PC_Int386(intno, &r, &r);
    return r;
}
inline PC_Regs Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    return Int(0x10, eax, ebx, ecx, edx);
}

// Whether the last interrupt issued was known to the model.
inline bool LastHandled() { return !pc::IntLog().empty() && pc::IntLog().back().handled; }

inline uint8_t Bda(uint32_t at) { return pc::Memory()[at]; }
inline uint16_t BdaWord(uint32_t at) { return static_cast<uint16_t>(pc::Memory()[at] | pc::Memory()[at + 1] << 8); }

// Text cell (column, row) of page 0: character and attribute through the window.
inline void PutCell(int column, int row, uint8_t ch, uint8_t attribute, int columns = 80) {
    const uint32_t at = 0xB8000 + static_cast<uint32_t>((row * columns + column) * 2);
    PC_BusWriteB(at, ch);
    PC_BusWriteB(at + 1, attribute);
}
inline uint16_t GetCell(int column, int row, int columns = 80) {
    const uint32_t at = 0xB8000 + static_cast<uint32_t>((row * columns + column) * 2);
    return static_cast<uint16_t>(PC_BusReadB(at) | PC_BusReadB(at + 1) << 8);
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline Rgb Pixel(const pc::Picture& p, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
    return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
}
// The 8-bit colour the scanout makes of a 6-bit DAC entry.
inline Rgb FromDac(uint8_t r, uint8_t g, uint8_t b) {
    auto widen = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    return {widen(r), widen(g), widen(b)};
}
inline Rgb DacEntry(int index) {
    const auto& e = pc::Vga().dac[index];
    return FromDac(e[0], e[1], e[2]);
}

// Dots of a rectangle that are not `colour`.
inline int CountOther(const pc::Picture& p, int x0, int y0, int w, int h, Rgb colour) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (!(Pixel(p, x, y) == colour)) ++n;
    return n;
}

}  // namespace svctest

// The card's extension unit: what it adds to the VGA for the VBE modes. Index 0x1CE, data
// 0x1CF (answering with colour and monochrome addressing alike). Registers:
//   0x00 linear mode   bit 0 linear display: the picture comes from the linear memory, one
//                      byte a pixel at the full dot clock (the palette registers take no part,
//                      the DAC does); bit 1 aperture: the linear memory answers the processor
//                      at the frame buffer aperture
//   0x01 clock         the frequency of the external clock inputs (miscellaneous output
//                      clock select 2 and 3): 0 25.175 MHz, as a plain VGA takes them; 1 the
//                      40.000 MHz of the 800x600 modes
// Both are 0 at power-on; the VGA registers alone then decide everything, as on a plain VGA.
//
// Linear memory: 512 KiB of its own, apart from the four planes of the VGA modes. With the
// linear display on, the CRTC's address counter counts 4 bytes a step: display row y starts
// at byte 4 x (start address + y x row step) and pixel x of it is the x-th byte from there,
// wrapping at the memory's end. The aperture is the processor's view of the same bytes at
// a flat address above 1 MiB (the bus reaches it like the VGA window, pc/bus.cpp).
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr uint16_t kExtIndexPort = 0x1CE;
constexpr uint16_t kExtDataPort = 0x1CF;
constexpr uint8_t kExtRegs = 2;   // data accesses at or above this index are ignored (reads 0xFF)

constexpr uint8_t kExtLinearMode = 0x00;
constexpr uint8_t kExtClock = 0x01;

constexpr uint8_t kLinearDisplay = 0x01;
constexpr uint8_t kLinearAperture = 0x02;
constexpr uint8_t kClockExternal25 = 0x00;
constexpr uint8_t kClockExternal40 = 0x01;

constexpr uint32_t kLinearMemoryBytes = sizeof(VgaState::linear);
// Where the aperture lies in the processor's address space (the VBE mode information's
// physical base pointer; the DPMI host maps it one to one).
constexpr uint32_t kApertureBase = 0xE0000000u;

inline bool LinearDisplay(const VgaState& v) { return (v.ext[kExtLinearMode] & kLinearDisplay) != 0; }
inline bool ApertureEnabled(const VgaState& v) { return (v.ext[kExtLinearMode] & kLinearAperture) != 0; }
// True when any extension register differs from its power-on value.
inline bool ExtensionActive(const VgaState& v) { return v.ext[kExtLinearMode] != 0 || v.ext[kExtClock] != 0; }
// The frequency of the external clock inputs, in Hz.
inline uint64_t ExternalClockHz(const VgaState& v) {
    return v.ext[kExtClock] == kClockExternal40 ? 40000000u : 25175000u;
}
// The linear memory's byte offset of display row `row` (start address and row step in the
// CRTC's counter units of 4 bytes).
inline uint32_t LinearRowOffset(uint32_t start, uint32_t rowStep, uint32_t row) {
    return ((start + row * rowStep) * 4u) % kLinearMemoryBytes;
}

void ExtWriteIndex(uint8_t value);
void ExtWriteData(uint8_t value);
uint8_t ExtReadIndex();
uint8_t ExtReadData();

}  // namespace pc::vga

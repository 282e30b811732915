// Miscellaneous output (write 0x3C2, read 0x3CC), input status 0 (0x3C2 read) and input
// status 1 (0x3DA, or 0x3BA with monochrome addressing).
//
// Miscellaneous output:
//   bit 0     I/O address select: set, the CRTC and input status 1 answer at 0x3Dx (colour);
//             clear, at 0x3Bx (monochrome)
//   bit 1     RAM enable: clear turns the processor's access to video memory off
//   bits 2-3  clock select: 0 the 25.175 MHz dot clock, 1 the 28.322 MHz one, 2 and 3 the
//             external clock inputs, whose frequency the extension unit's clock register
//             gives (25.175 MHz at power-on, extension.h)
//   bit 5     odd/even page select; bits 6-7 sync polarities (the monitor's line count)
// Input status 1: bit 3 vertical retrace, bit 0 display disabled (retrace or blanking).
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "pc/vga/extension.h"

namespace pc::vga {

constexpr uint8_t kMiscColourAddressing = 0x01;
constexpr uint8_t kMiscRamEnable = 0x02;

constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

inline bool ColorAddressing(const VgaState& v) { return (v.misc & kMiscColourAddressing) != 0; }
inline bool RamEnabled(const VgaState& v) { return (v.misc & kMiscRamEnable) != 0; }
// The dot clock in Hz.
inline uint64_t DotClockHz(const VgaState& v) {
    switch ((v.misc >> 2) & 3) {
        case 0: return 25175000u;
        case 1: return 28322000u;
        default: return ExternalClockHz(v);
    }
}

void MiscWrite(uint8_t value);
uint8_t MiscRead();
uint8_t InputStatus0();
uint8_t InputStatus1();           // also resets the attribute flip-flop

}  // namespace pc::vga

// Memory decode of the processor's window 0xA0000-0xBFFFF onto the four 64 KiB planes; the
// registers it follows are those of the sequencer (map mask, memory mode), the graphics
// controller (all of them) and the miscellaneous output (RAM enable). memory.cpp says how an
// address reaches the planes.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

struct WindowMap {
    uint32_t base;                // first linear address the adapter answers
    uint32_t size;                // 0 when the processor's access to video memory is off
};
WindowMap CurrentWindow();
// Offsets are relative to the mapped base and lie inside the mapped size.
void WindowWrite(uint32_t offset, const uint8_t* src, uint32_t n);
void WindowRead(uint32_t offset, uint8_t* dst, uint32_t n);

}  // namespace pc::vga

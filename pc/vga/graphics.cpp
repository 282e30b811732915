// Graphics controller registers (graphics.h); the memory decode (memory.cpp) applies them.
#include "pc/vga/graphics.h"

namespace pc::vga {

void GcWriteIndex(uint8_t value) { Vga().gcIndex = value; }
uint8_t GcReadIndex() { return Vga().gcIndex; }

void GcWriteData(uint8_t value) {
    VgaState& v = Vga();
    if (v.gcIndex < kGcRegs) v.gc[v.gcIndex] = value;
}

uint8_t GcReadData() {
    const VgaState& v = Vga();
    return v.gcIndex < kGcRegs ? v.gc[v.gcIndex] : 0xFF;
}

}  // namespace pc::vga

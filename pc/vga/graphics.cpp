// Graphics controller registers (graphics.h); the memory decode (memory.cpp) applies them.
#include "pc/vga/graphics.h"

namespace pc::vga {

void ResetGraphics(VgaState& v) {
    static constexpr uint8_t kMode3[kGcRegs] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
    v.gcIndex = 0;
    for (uint8_t i = 0; i < 16; ++i) v.gc[i] = i < kGcRegs ? kMode3[i] : 0;
}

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

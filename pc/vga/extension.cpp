// The extension unit's registers (extension.h).
#include "pc/vga/extension.h"

namespace pc::vga {

// Keeps any index, even one naming no register; the range check is left to the data accessors.
void ExtWriteIndex(uint8_t value) { Vga().extIndex = value; }
uint8_t ExtReadIndex() { return Vga().extIndex; }

void ExtWriteData(uint8_t value) {
    VgaState& v = Vga();
    // The index does not advance, so repeated writes hit the same register.
    if (v.extIndex < kExtRegs) v.ext[v.extIndex] = value;
}

uint8_t ExtReadData() {
    const VgaState& v = Vga();
    return v.extIndex < kExtRegs ? v.ext[v.extIndex] : 0xFF;
}

}  // namespace pc::vga

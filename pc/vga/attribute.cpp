// Attribute controller: the index/data flip-flop of port 0x3C0 (registers in attribute.h).
#include "pc/vga/attribute.h"

namespace pc::vga {

void AttrWrite(uint8_t value) {
    VgaState& v = Vga();
    if (!v.attrFlipFlopData) {
        v.attrIndex = value & 0x3F;
    } else {
        const uint8_t i = v.attrIndex & 0x1F;
        if (i < kAttrRegs) v.attr[i] = value;
    }
    v.attrFlipFlopData = !v.attrFlipFlopData;
}

uint8_t AttrReadIndex() { return Vga().attrIndex; }

uint8_t AttrReadData() {
    const VgaState& v = Vga();
    const uint8_t i = v.attrIndex & 0x1F;
    return i < kAttrRegs ? v.attr[i] : 0xFF;
}

void AttrResetFlipFlop() { Vga().attrFlipFlopData = false; }

}  // namespace pc::vga

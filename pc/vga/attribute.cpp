// Attribute controller: the index/data flip-flop of port 0x3C0 (registers in attribute.h).
#include "pc/vga/attribute.h"

namespace pc::vga {

void ResetAttribute(VgaState& v) {
    static constexpr uint8_t kMode3[kAttrRegs] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
        0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
    v.attrIndex = kAttrIndexPaletteSource;  // the display shows the palette
    v.attrFlipFlopData = false;
    for (uint8_t i = 0; i < 32; ++i) v.attr[i] = i < kAttrRegs ? kMode3[i] : 0;
}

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

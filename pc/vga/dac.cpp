// The DAC's index and data ports (dac.h). Writes collect red, green and blue for the entry
// at the write index and store them on the third byte, then the index advances; reads give
// the components of the entry at the read index and advance after the third.
#include "pc/vga/dac.h"

namespace pc::vga {

void ResetDac(VgaState& v) {
    v.dacWriteIndex = 0;
    v.dacReadIndex = 0;
    v.dacWritePhase = 0;
    v.dacReadPhase = 0;
    v.dacPending[0] = v.dacPending[1] = v.dacPending[2] = 0;
    v.dacState = 0;
    v.dacMask = 0xFF;
    // The 64 colours a text mode starts with (two bits per component, EGA order), the rest black.
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3] = {0, 0, 0};
        if (i < 64) {
            rgb[0] = static_cast<uint8_t>(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
            rgb[1] = static_cast<uint8_t>(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
            rgb[2] = static_cast<uint8_t>((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
        }
        for (int c = 0; c < 3; ++c) v.dac[i][c] = rgb[c];
    }
}

void DacWriteMask(uint8_t value) { Vga().dacMask = value; }
uint8_t DacReadMask() { return Vga().dacMask; }

void DacWriteReadIndex(uint8_t value) {
    VgaState& v = Vga();
    v.dacReadIndex = value;
    v.dacReadPhase = 0;
    v.dacState = 3;
}

uint8_t DacReadState() { return Vga().dacState; }

void DacWriteWriteIndex(uint8_t value) {
    VgaState& v = Vga();
    v.dacWriteIndex = value;
    v.dacWritePhase = 0;
    v.dacState = 0;
}

uint8_t DacReadWriteIndex() { return Vga().dacWriteIndex; }

void DacWriteData(uint8_t value) {
    VgaState& v = Vga();
    if (v.dacWritePhase > 2) v.dacWritePhase = 0;
    v.dacPending[v.dacWritePhase++] = value & 0x3F;
    if (v.dacWritePhase == 3) {
        for (int c = 0; c < 3; ++c) v.dac[v.dacWriteIndex][c] = v.dacPending[c];
        ++v.dacWriteIndex;
        v.dacWritePhase = 0;
    }
}

uint8_t DacReadData() {
    VgaState& v = Vga();
    if (v.dacReadPhase > 2) v.dacReadPhase = 0;
    const uint8_t value = v.dac[v.dacReadIndex][v.dacReadPhase++];
    if (v.dacReadPhase == 3) {
        ++v.dacReadIndex;
        v.dacReadPhase = 0;
    }
    return value;
}

}  // namespace pc::vga

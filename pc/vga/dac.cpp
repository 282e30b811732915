// The DAC's index and data ports (dac.h). Writes collect red, green and blue for the entry
// at the write index and store them on the third byte, then the index advances; reads give
// the components of the entry at the read index and advance after the third.
#include "pc/vga/dac.h"

namespace pc::vga {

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

// Sequencer registers (sequencer.h). The clocking mode feeds the retrace timing, the map
// mask and memory mode the memory decode; the clock notices changes by itself.
#include "pc/vga/sequencer.h"

namespace pc::vga {

void ResetSequencer(VgaState& v) {
    static constexpr uint8_t kMode3[kSeqRegs] = {0x03, 0x00, 0x03, 0x00, 0x02};
    v.seqIndex = 0;
    for (uint8_t i = 0; i < 8; ++i) v.seq[i] = i < kSeqRegs ? kMode3[i] : 0;
}

void SeqWriteIndex(uint8_t value) { Vga().seqIndex = value; }
uint8_t SeqReadIndex() { return Vga().seqIndex; }

void SeqWriteData(uint8_t value) {
    VgaState& v = Vga();
    if (v.seqIndex < kSeqRegs) v.seq[v.seqIndex] = value;
}

uint8_t SeqReadData() {
    const VgaState& v = Vga();
    return v.seqIndex < kSeqRegs ? v.seq[v.seqIndex] : 0xFF;
}

}  // namespace pc::vga

// Sequencer registers (sequencer.h). The clocking mode feeds the retrace timing, the map
// mask and memory mode the memory decode; the clock notices changes by itself.
#include "pc/vga/sequencer.h"

namespace pc::vga {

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

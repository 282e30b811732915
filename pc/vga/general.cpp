// Miscellaneous output and the input status registers (general.h).
#include "pc/vga/attribute.h"
#include "pc/vga/core.h"
#include "pc/vga/general.h"

namespace pc::vga {

void MiscWrite(uint8_t value) { Vga().misc = value; }
uint8_t MiscRead() { return Vga().misc; }

// Input status 0: no switch sense, no retrace interrupt pending.
uint8_t InputStatus0() { return 0x00; }

uint8_t InputStatus1() {
    AttrResetFlipFlop();
    return core::RetraceStatusBits();
}

}  // namespace pc::vga

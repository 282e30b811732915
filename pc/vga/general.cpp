// Miscellaneous output and the input status registers. Misc bit 0 chooses colour (0x3Dx)
// or monochrome (0x3Bx) addresses for the CRTC and input status 1, bit 1 enables the
// processor's access to video memory, bits 2-3 select the dot clock.
#include "pc/vga/adapter.h"
#include "pc/vga/core.h"

namespace pc::vga {

void ResetGeneral(VgaState& v) { v.misc = 0x67; }

void MiscWrite(uint8_t value) { Vga().misc = value; }
uint8_t MiscRead() { return Vga().misc; }
bool ColorAddressing() { return (Vga().misc & 0x01) != 0; }

// Input status 0: no switch sense, no retrace interrupt pending.
uint8_t InputStatus0() { return 0x00; }

uint8_t InputStatus1() {
    AttrResetFlipFlop();
    return core::RetraceStatusBits();
}

}  // namespace pc::vga

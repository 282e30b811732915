// CRT controller (registers in crtc.h). Bit 7 of the vertical retrace end register
// write-protects registers 0-7, except the line compare bit 8 in the overflow register,
// which stays writable as on the VGA.
#include "pc/vga/crtc.h"

namespace pc::vga {

void CrtcWriteIndex(uint8_t value) { Vga().crtcIndex = value; }
uint8_t CrtcReadIndex() { return Vga().crtcIndex; }

void CrtcWriteData(uint8_t value) {
    VgaState& v = Vga();
    const uint8_t i = v.crtcIndex;
    if (i >= kCrtcRegs) return;
    if (WriteProtected(v) && i <= kCrtcOverflow) {
        if (i == kCrtcOverflow) {
            v.crtc[i] = static_cast<uint8_t>((v.crtc[i] & ~kOverflowLineCompare8) | (value & kOverflowLineCompare8));
        }
        return;
    }
    v.crtc[i] = value;
}

uint8_t CrtcReadData() {
    const VgaState& v = Vga();
    return v.crtcIndex < kCrtcRegs ? v.crtc[v.crtcIndex] : 0xFF;
}

}  // namespace pc::vga

// Palette services (interrupt 10h AH = 0x10).
//
//   AL = 0x00  attribute palette register BL (0x00-0x0F, or 0x11 the overscan) := BH
//   AL = 0x03  BL = 0: attribute bit 7 selects bright backgrounds; BL = 1: it blinks
//   AL = 0x10  DAC entry BX := DH red, CH green, CL blue
//   AL = 0x12  DAC entries BX .. BX + CX - 1 := 3 x CX bytes at ES:DX (ES:EDX)
//   AL = 0x15  DAC entry BX -> DH red, CH green, CL blue
//   AL = 0x17  DAC entries BX .. BX + CX - 1 -> 3 x CX bytes at ES:DX (ES:EDX)
//
// The DAC index register is 8 bits wide: BH of an entry number is ignored and a block that
// runs past entry 255 continues at entry 0, as the hardware does. A block whose table
// cannot be reached is refused.
#include "pc/bios/firmware.h"
#include "pc/vga/attribute.h"

namespace pc::bios {

void OutAttr(uint8_t index, uint8_t value) {
    PC_InB(0x3DA);
    if (index < 0x10) {
        PC_OutB(0x3C0, index);
        PC_OutB(0x3C0, value);
        PC_OutB(0x3C0, vga::kAttrIndexPaletteSource);
    } else {
        PC_OutB(0x3C0, static_cast<uint8_t>(index | vga::kAttrIndexPaletteSource));
        PC_OutB(0x3C0, value);
    }
}

namespace {

bool SetBlink(uint8_t bl) {
    if (bl > 1) return false;
    const uint8_t control = Vga().attr[vga::kAttrModeControl];
    OutAttr(vga::kAttrModeControl,
            static_cast<uint8_t>(bl ? (control | vga::kModeControlBlink) : (control & ~vga::kModeControlBlink)));
    const uint8_t cga = BdaByte(kBdaModeControl);
    SetBdaByte(kBdaModeControl, static_cast<uint8_t>(bl ? (cga | 0x20) : (cga & ~0x20)));
    return true;
}

}  // namespace

bool PaletteService(VideoCall& call) {
    PC_Regs& r = call.r;
    const uint8_t first = PC_Lo(r.ebx);
    switch (PC_Lo(r.eax)) {
        case 0x00: {
            if (first > 0x0F && first != 0x11) return false;
            OutAttr(first, PC_Hi(r.ebx));
            return true;
        }
        case 0x03: return SetBlink(first);
        case 0x10:
            PC_OutB(0x3C8, first);
            PC_OutB(0x3C9, PC_Hi(r.edx));
            PC_OutB(0x3C9, PC_Hi(r.ecx));
            PC_OutB(0x3C9, PC_Lo(r.ecx));
            return true;
        case 0x15:
            PC_OutB(0x3C7, first);
            PC_SetHi(r.edx, PC_InB(0x3C9));
            PC_SetHi(r.ecx, PC_InB(0x3C9));
            PC_SetLo(r.ecx, PC_InB(0x3C9));
            return true;
        case 0x12:
        case 0x17: {
            const uint32_t bytes = PC_W(r.ecx) * 3u;
            if (bytes == 0) return true;
            const uint32_t offset = call.realMode ? PC_W(r.edx) : r.edx;
            uint8_t* table = TableAt(call, offset, bytes);
            if (table == nullptr) return false;
            if (PC_Lo(r.eax) == 0x12) {
                PC_OutB(0x3C8, first);
                PC_OutsB(0x3C9, table, bytes);
            } else {
                PC_OutB(0x3C7, first);
                PC_InsB(0x3C9, table, bytes);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace pc::bios

// DOS Protected Mode Interface wrappers (int 31h): one host call each.
#include "COMMON/DPMI.h"

#include "pc/pc.h"

namespace {
constexpr uint8_t kDpmi = 0x31;
}  // namespace

void DPMI_SimulateRealModeInterrupt(DPMI_RealModeCall* structure, uint8_t interrupt) {
    // ES:EDI names the call structure; no words are copied from the protected-mode stack
    // (CX = 0) and no interrupt controller reset is asked for (BH = 0). The other segment
    // registers are left 0.
    PC_Regs r{};
    PC_SRegs s{};
    PC_SetW(r.eax, 0x0300);
    PC_SetLo(r.ebx, interrupt);
    PC_SetHi(r.ebx, 0x00);
    PC_SetW(r.ecx, 0);
    r.edi = PC_Flat(structure);
    s.es = PC_DataSelector();
    PC_Int386x(kDpmi, &r, &r, &s);
}

uint32_t DPMI_AllocateDOSMemoryBlock(uint32_t size, uint16_t* selector) {
    // Whole paragraphs, rounded up. The count must fit in BX (at most 65535 paragraphs).
    PC_Regs r{};
    PC_SetW(r.eax, 0x0100);
    PC_SetW(r.ebx, static_cast<uint16_t>((size + 15) >> 4));
    PC_Int386(kDpmi, &r, &r);
    if (r.cflag) {
        // Refused: AX holds an error code, not a segment.
        *selector = 0;
        return 0;
    }
    *selector = PC_W(r.edx);
    return static_cast<uint32_t>(PC_W(r.eax)) << 4;
}

void DPMI_FreeDOSMemoryBlock(uint16_t selector) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x0101);
    PC_SetW(r.edx, selector);
    PC_Int386(kDpmi, &r, &r);
}

void DPMI_GetProtectedModeInterruptVector(uint8_t interrupt, uint16_t* selector, uint32_t* offset) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x0204);
    PC_SetLo(r.ebx, interrupt);
    PC_Int386(kDpmi, &r, &r);
    *selector = PC_W(r.ecx);
    *offset = r.edx;
}

void DPMI_SetProtectedModeInterruptVector(uint8_t interrupt, uint16_t selector, uint32_t offset) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x0205);
    PC_SetLo(r.ebx, interrupt);
    PC_SetW(r.ecx, selector);
    r.edx = offset;
    PC_Int386(kDpmi, &r, &r);
}

uint32_t DPMI_MapPhysicalAddress(uint32_t physical, uint32_t size) {
    // BX:CX the address, SI:DI the size, high words first; BX:CX comes back as the address.
    PC_Regs r{};
    PC_SetW(r.eax, 0x0800);
    PC_SetW(r.ebx, static_cast<uint16_t>(physical >> 16));
    PC_SetW(r.ecx, static_cast<uint16_t>(physical & 0xFFFF));
    PC_SetW(r.esi, static_cast<uint16_t>(size >> 16));
    PC_SetW(r.edi, static_cast<uint16_t>(size & 0xFFFF));
    PC_Int386(kDpmi, &r, &r);
    if (r.cflag) return 0;
    return static_cast<uint32_t>(PC_W(r.ebx)) << 16 | PC_W(r.ecx);
}

int DPMI_ReleaseTimeSlice() {
    PC_Regs r{};
    PC_SetW(r.eax, 0x1680);
    PC_Int386(0x2F, &r, &r);
    return PC_Lo(r.eax) == 0 ? 1 : 0;
}

// DOS Protected Mode Interface services (int 31h), and the time slice release that DPMI
// hosts answer on the multiplex interrupt (int 2Fh).
#pragma once

#include <cstdint>

// The 50-byte real-mode call structure of service 0x0300.
#pragma pack(push, 1)
struct DPMI_RealModeCall {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(DPMI_RealModeCall) == 50, "real-mode call structure is 50 bytes");

void DPMI_SimulateRealModeInterrupt(DPMI_RealModeCall* structure, uint8_t interrupt);
// Returns the block's linear address; 0 (and a selector of 0) when the host refuses.
uint32_t DPMI_AllocateDOSMemoryBlock(uint32_t size, uint16_t* selector);
void DPMI_FreeDOSMemoryBlock(uint16_t selector);
// Service 0x0800: the linear address of `size` bytes of device memory at `physical`; 0 when
// the host refuses.
uint32_t DPMI_MapPhysicalAddress(uint32_t physical, uint32_t size);
void DPMI_GetProtectedModeInterruptVector(uint8_t interrupt, uint16_t* selector, uint32_t* offset);
void DPMI_SetProtectedModeInterruptVector(uint8_t interrupt, uint16_t selector, uint32_t offset);
// Interrupt 2Fh AX = 1680h: the program has nothing to do until the next frame; returns 1
// when the host supports the call (AL = 0 on return).
int DPMI_ReleaseTimeSlice();

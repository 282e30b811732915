// The BIOS time of day (interrupt 1Ah), counted from modelled time.
//
//   AH = 0x00  CX:DX = timer ticks since midnight (the 8253's 1193182 Hz / 65536, about 18.2
//              a second), AL = 1 when midnight has passed since the last read, else 0
//
// The machine starts at midnight: the count is modelled time since reset in ticks.
#include <cstdint>

#include "pc/bios/firmware.h"
#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
namespace {

constexpr uint64_t kTicksPerDay = 0x1800B0;
constexpr double kTicksPerNs = 1193182.0 / 65536.0 / 1e9;

uint64_t g_daysReported = 0;

}  // namespace

bool Timer1A(PC_Regs& r, PC_SRegs&) {
    if (PC_Hi(r.eax) != 0x00) return false;
    const auto ticks = static_cast<uint64_t>(static_cast<double>(NowNs()) * kTicksPerNs);
    const uint64_t days = ticks / kTicksPerDay;
    const auto today = static_cast<uint32_t>(ticks % kTicksPerDay);
    PC_SetW(r.ecx, static_cast<uint16_t>(today >> 16));
    PC_SetW(r.edx, static_cast<uint16_t>(today & 0xFFFF));
    PC_SetLo(r.eax, days != g_daysReported ? 1 : 0);
    g_daysReported = days;
    return true;
}

void ResetTimer() { g_daysReported = 0; }

}  // namespace pc

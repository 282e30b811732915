// Placeholder until the video BIOS lands: knows no service.
#include "pc/services.h"

namespace pc {
bool Bios10(PC_Regs&, PC_SRegs&) { return false; }
void ResetServices() {}
}  // namespace pc

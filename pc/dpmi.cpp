// Placeholder until the DPMI host lands: knows no service.
#include "pc/services.h"

namespace pc {
bool Dpmi31(PC_Regs&, PC_SRegs&) { return false; }
}  // namespace pc

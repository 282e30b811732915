// Placeholder until the mouse driver lands: knows no service.
#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
bool Mouse33(PC_Regs&, PC_SRegs&) { return false; }
void MouseSetPosition(int, int) {}
void MouseSetButtons(uint16_t) {}
void MouseMove(int, int) {}
}  // namespace pc

// The machine's firmware and drivers, behind the interrupt dispatch: video BIOS (int 10h),
// mouse driver (int 33h), DPMI host (int 31h), and the console's teletype output.
// Each handler returns true when it knows the service; an unknown service changes nothing.
#pragma once

#include <cstddef>

#include "pc/pc.h"

namespace pc {

bool Bios10(PC_Regs& r, PC_SRegs& s);
bool Keyboard16(PC_Regs& r, PC_SRegs& s);
bool Mouse33(PC_Regs& r, PC_SRegs& s);
bool Dpmi31(PC_Regs& r, PC_SRegs& s);
bool Timer1A(PC_Regs& r, PC_SRegs& s);
bool Multiplex2F(PC_Regs& r, PC_SRegs& s);

// The host delivered input (a key, the mouse): an idle wait does not sleep through it.
void NoteInput();
// The program gives up the rest of its time slice (interrupt 2Fh AX = 1680h): modelled time
// runs to the next retrace start as in a key wait, the host told the program waits for
// input; the second such call in a row with nothing delivered meanwhile lets the host idle.
void ReleaseTimeSlice();

// Called by Reset() after the adapter, memory and clock are reset: the BIOS data area, the
// power-on video mode (3), the mouse driver and the DPMI host's memory accounting.
void ResetServices();

// The last step of Reset() and QuickReset(): time, frames, port accesses, the interrupt log
// and standard output start afresh from the moment the machine is handed over.
void StartAfresh();

// Standard output's screen half: teletype of each character at the cursor, as DOS does it.
void ConsoleTeletype(const char* text, size_t n);

}  // namespace pc

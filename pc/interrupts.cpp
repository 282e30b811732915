// Software interrupts from protected mode: the register block is copied in, the service
// that owns the vector runs, and the result is copied out. Every call is logged with its
// input; a vector or service the model does not know leaves every register as it was.
#include <cstddef>
#include <vector>

#include "pc/bounded_log.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

constexpr size_t kIntLogLimit = 65536;
constexpr uint16_t kCodeSelector = 0x0160;
constexpr uint16_t kDataSelector = 0x0168;

core::BoundedLog<IntRecord> g_intLog(kIntLogLimit);

PC_SRegs DefaultSRegs() {
    PC_SRegs s{};
    s.cs = kCodeSelector;
    s.ds = s.es = s.ss = kDataSelector;
    s.fs = s.gs = 0;
    return s;
}

bool Dispatch(uint8_t intno, PC_Regs& r, PC_SRegs& s) {
    switch (intno) {
        case 0x10: return Bios10(r, s);
        case 0x16: return Keyboard16(r, s);
        case 0x1A: return Timer1A(r, s);
        case 0x2F: return Multiplex2F(r, s);
        case 0x31: return Dpmi31(r, s);
        case 0x33: return Mouse33(r, s);
        default: return false;
    }
}

// Logs the call, runs it and reports whether a service handled it. The record is made
// before the service runs, so a call that ends the run (a blocking key wait) is logged too;
// it is found again by its serial number, whatever was logged or cleared meanwhile.
bool Issue(uint8_t intno, const PC_Regs& in, PC_Regs& r, PC_SRegs& s, bool explicitSregs) {
    core::NoteActivity();
    const uint64_t serial = g_intLog.Append({intno, in, s, explicitSregs, false});
    const bool handled = Dispatch(intno, r, s);
    if (IntRecord* record = g_intLog.At(serial)) record->handled = handled;
    return handled;
}

}  // namespace

const std::vector<IntRecord>& IntLog() { return g_intLog.Records(); }
void ClearIntLog() { g_intLog.Clear(); }

}  // namespace pc

uint16_t PC_DataSelector() { return pc::kDataSelector; }

void PC_Int386(uint8_t intno, const PC_Regs* in, PC_Regs* out) {
    if (in == nullptr) return;
    const PC_Regs input = *in;
    PC_Regs r = input;
    PC_SRegs s = pc::DefaultSRegs();
    const bool handled = pc::Issue(intno, input, r, s, false);
    if (out != nullptr) *out = handled ? r : input;
}

void PC_Int386x(uint8_t intno, const PC_Regs* in, PC_Regs* out, PC_SRegs* sregs) {
    if (in == nullptr) return;
    if (sregs == nullptr) {
        PC_Int386(intno, in, out);
        return;
    }
    const PC_Regs input = *in;
    const PC_SRegs inputS = *sregs;
    PC_Regs r = input;
    PC_SRegs s = inputS;
    const bool handled = pc::Issue(intno, input, r, s, true);
    if (out != nullptr) *out = handled ? r : input;
    *sregs = handled ? s : inputS;
}

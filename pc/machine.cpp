// The machine as a whole: the adapter state, the host, and reset to power-on.
#include <new>

#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/core.h"

namespace pc {
namespace {
VgaState g_vga;
Host* g_host = nullptr;
}  // namespace

VgaState& Vga() { return g_vga; }

void SetHost(Host* host) { g_host = host; }
Host* CurrentHost() { return g_host; }

void Reset() {
    core::ResetMemory();
    // The adapter powers on with its registers clear; the firmware's mode set below programs
    // them from its tables. In place: the state is too large for a temporary.
    new (&g_vga) VgaState{};
    core::ResetKeyboard();
    core::ResetFlat();
    ClearStdoutText();

    // The firmware's own start-up (mode set, data areas) takes modelled time and port
    // accesses; the machine counts from the moment it hands over, so time, frames and logs
    // start afresh after it.
    core::SuppressFrames(true);
    core::ResetClock();
    ResetServices();
    StartAfresh();
}

void StartAfresh() {
    core::SuppressFrames(false);
    core::ResetClock();
    core::ResetPorts();
    ClearIntLog();
    ClearStdoutText();
}

}  // namespace pc

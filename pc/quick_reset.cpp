// The cheaper way back to power-on (see QuickReset in machine.h). Reset() clears memory and
// runs the firmware's start-up, whose mode set, font load and screen clear go through the
// adapter byte by byte; what they leave behind is the same every time. So the state right
// after one full Reset() is kept, and every later call copies memory and the adapter back
// from it and resets the clock, keyboard, flat addresses, drivers, logs and standard output
// with the same hooks Reset() uses. The host, the data root and the echo setting are host
// configuration and survive, as they do a Reset().
#include <cstring>
#include <memory>

#include "pc/bios/firmware.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/core.h"

namespace pc {
namespace {

struct PowerOnImage {
    uint8_t memory[PC_MEMORY_SIZE];
    VgaState vga;
};

std::unique_ptr<PowerOnImage> g_image;

}  // namespace

void QuickReset() {
    if (!g_image) {
        Reset();
        g_image = std::make_unique<PowerOnImage>();
        std::memcpy(g_image->memory, Memory(), PC_MEMORY_SIZE);
        g_image->vga = Vga();
        return;
    }
    std::memcpy(Memory(), g_image->memory, PC_MEMORY_SIZE);
    Vga() = g_image->vga;
    core::ResetKeyboard();
    core::ResetFlat();
    ResetMouseDriver();
    ResetDpmiHost();
    ResetTimer();
    StartAfresh();
}

}  // namespace pc

// The mouse driver (interrupt 33h), fed by the host.
//
//   AX = 0x0000  reset: AX = 0xFFFF (driver present), BX = 2 buttons; pointer hidden and
//                centred in the default area 0..639 x 0..199, counters cleared
//   AX = 0x0001  show the pointer (visibility counter up, at most 0 = shown)
//   AX = 0x0002  hide the pointer (counter down)
//   AX = 0x0003  BX = buttons (bit 0 left, bit 1 right), CX = x, DX = y
//   AX = 0x0004  pointer to CX, DX, kept inside the limits
//   AX = 0x0007  horizontal limits CX..DX (either order), AX = 0x0008 vertical limits
//   AX = 0x0009  graphics pointer: hot spot BX, CX; 64-byte shape at ES:EDX (kept, not drawn)
//   AX = 0x000B  CX, DX = motion since the last call in mickeys (signed 16-bit), then cleared
//
// The host sets the absolute position (kept inside the limits) and the buttons, and adds
// motion to the counters; the two are independent, as a host knows both. The pointer is
// not drawn into video memory.
#include <algorithm>
#include <cstring>

#include "pc/bios/firmware.h"
#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
namespace {

struct MouseState {
    int x = 320, y = 100;
    int minX = 0, maxX = 639;
    int minY = 0, maxY = 199;
    uint16_t buttons = 0;
    uint16_t mickeysX = 0, mickeysY = 0;  // 16-bit counters, wrapping as the driver's do
    int visibility = -1;           // shown when 0
    uint16_t hotX = 0, hotY = 0;
    uint8_t shape[64] = {};
};

MouseState g_mouse;

void ClampPosition() {
    g_mouse.x = std::clamp(g_mouse.x, g_mouse.minX, g_mouse.maxX);
    g_mouse.y = std::clamp(g_mouse.y, g_mouse.minY, g_mouse.maxY);
}

int Signed(uint32_t reg) { return static_cast<int16_t>(PC_W(reg)); }

void DriverReset() {
    const uint16_t buttons = g_mouse.buttons;  // what the hand holds is not reset
    g_mouse = MouseState{};
    g_mouse.buttons = buttons;
}

}  // namespace

void ResetMouseDriver() { g_mouse = MouseState{}; }

bool Mouse33(PC_Regs& r, PC_SRegs&) {
    switch (PC_W(r.eax)) {
        case 0x0000:
            DriverReset();
            PC_SetW(r.eax, 0xFFFF);
            PC_SetW(r.ebx, 2);
            return true;
        case 0x0001:
            if (g_mouse.visibility < 0) ++g_mouse.visibility;
            return true;
        case 0x0002:
            --g_mouse.visibility;
            return true;
        case 0x0003:
            PC_SetW(r.ebx, g_mouse.buttons);
            PC_SetW(r.ecx, static_cast<uint16_t>(g_mouse.x));
            PC_SetW(r.edx, static_cast<uint16_t>(g_mouse.y));
            return true;
        case 0x0004:
            g_mouse.x = Signed(r.ecx);
            g_mouse.y = Signed(r.edx);
            ClampPosition();
            return true;
        case 0x0007:
            g_mouse.minX = std::min(Signed(r.ecx), Signed(r.edx));
            g_mouse.maxX = std::max(Signed(r.ecx), Signed(r.edx));
            ClampPosition();
            return true;
        case 0x0008:
            g_mouse.minY = std::min(Signed(r.ecx), Signed(r.edx));
            g_mouse.maxY = std::max(Signed(r.ecx), Signed(r.edx));
            ClampPosition();
            return true;
        case 0x0009: {
            const uint8_t* shape = bios::FlatTable(r.edx, sizeof g_mouse.shape);
            if (shape == nullptr) return false;
            std::memcpy(g_mouse.shape, shape, sizeof g_mouse.shape);
            g_mouse.hotX = PC_W(r.ebx);
            g_mouse.hotY = PC_W(r.ecx);
            return true;
        }
        case 0x000B:
            PC_SetW(r.ecx, g_mouse.mickeysX);
            PC_SetW(r.edx, g_mouse.mickeysY);
            g_mouse.mickeysX = 0;
            g_mouse.mickeysY = 0;
            return true;
        default: return false;
    }
}

void MouseSetPosition(int x, int y) {
    g_mouse.x = x;
    g_mouse.y = y;
    ClampPosition();
}

void MouseSetButtons(uint16_t buttons) { g_mouse.buttons = buttons & 0x03; }

void MouseMove(int dxMickeys, int dyMickeys) {
    g_mouse.mickeysX = static_cast<uint16_t>(g_mouse.mickeysX + static_cast<uint16_t>(dxMickeys));
    g_mouse.mickeysY = static_cast<uint16_t>(g_mouse.mickeysY + static_cast<uint16_t>(dyMickeys));
}

}  // namespace pc

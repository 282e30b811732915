// The mouse driver (interrupt 33h), fed by the host, with the common wheel extension.
//
//   AX = 0x0000  reset: AX = 0xFFFF (driver present), BX = 2 buttons; pointer hidden and
//                centred in the default area 0..639 x 0..199, counters cleared, the wheel's
//                report off
//   AX = 0x0001  show the pointer (visibility counter up, at most 0 = shown)
//   AX = 0x0002  hide the pointer (counter down)
//   AX = 0x0003  BL = buttons (bit 0 left, bit 1 right), CX = x, DX = y; once the wheel has
//                been asked for (0x0011), BH = the wheel's movement since it was last
//                reported (8-bit signed, positive downwards), which is then cleared
//   AX = 0x0004  pointer to CX, DX, kept inside the limits
//   AX = 0x0005  press data of button BX (0 left, 1 right): BX = presses since the last such
//                call (then cleared), CX, DX = where it was last pressed; BX = 0xFFFF: the
//                wheel, BX = its 16-bit signed movement (then cleared), CX, DX = where it last
//                moved. AL = buttons, AH = the wheel's 8-bit movement (cleared only by a wheel
//                read)
//   AX = 0x0006  the same for releases
//   AX = 0x0007  horizontal limits CX..DX (either order), AX = 0x0008 vertical limits
//   AX = 0x0009  graphics pointer: hot spot BX, CX; 64-byte shape at ES:EDX (kept, not drawn)
//   AX = 0x000B  CX, DX = motion since the last call in mickeys (signed 16-bit), then cleared
//   AX = 0x0011  the wheel extension: AX = 0x574D ("WM"), BX = 0, CX = 1 (a wheel); from
//                now until the next reset function 3 reports the wheel in BH
//
// The host sets the absolute position (kept inside the limits) and the buttons, adds motion
// to the counters and turns the wheel; position and motion are independent, as a host knows
// both. A press or release is counted where the pointer is when the host changes the button.
// The pointer is not drawn into video memory.
#include <algorithm>
#include <cstring>

#include "pc/bios/firmware.h"
#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
namespace {

constexpr int kButtons = 2;
constexpr uint16_t kWheelButton = 0xFFFF;  // BX = -1 in functions 5 and 6

// Presses or releases of one button since the program last asked, and where the last was.
struct ButtonEvents {
    uint16_t count = 0;
    int x = 0, y = 0;
};

struct MouseState {
    int x = 320, y = 100;
    int minX = 0, maxX = 639;
    int minY = 0, maxY = 199;
    uint16_t buttons = 0;
    uint16_t mickeysX = 0, mickeysY = 0;  // 16-bit counters, wrapping as the driver's do
    int visibility = -1;           // shown when 0
    uint16_t hotX = 0, hotY = 0;
    uint8_t shape[64] = {};
    ButtonEvents presses[kButtons], releases[kButtons];
    int wheel = 0;                 // notches since last reported, positive downwards
    int wheelX = 0, wheelY = 0;    // where the wheel last moved
    bool wheelReported = false;    // function 0x11 was called since the reset
};

MouseState g_mouse;

void ClampPosition() {
    g_mouse.x = std::clamp(g_mouse.x, g_mouse.minX, g_mouse.maxX);
    g_mouse.y = std::clamp(g_mouse.y, g_mouse.minY, g_mouse.maxY);
}

int Signed(uint32_t reg) { return static_cast<int16_t>(PC_W(reg)); }

// The wheel's count in 8 bits, as BH and AH carry it: beyond the byte's range it saturates.
uint8_t Wheel8() { return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(g_mouse.wheel, -128, 127))); }

void DriverReset() {
    const uint16_t buttons = g_mouse.buttons;  // what the hand holds is not reset
    g_mouse = MouseState{};
    g_mouse.buttons = buttons;
}

// Functions 5 and 6: the press or release data of button BX, or of the wheel.
void ButtonData(PC_Regs& r, ButtonEvents* events) {
    const uint16_t button = PC_W(r.ebx);
    PC_SetLo(r.eax, static_cast<uint8_t>(g_mouse.buttons));
    PC_SetHi(r.eax, Wheel8());
    if (button == kWheelButton) {
        PC_SetW(r.ebx, static_cast<uint16_t>(static_cast<int16_t>(g_mouse.wheel)));
        PC_SetW(r.ecx, static_cast<uint16_t>(g_mouse.wheelX));
        PC_SetW(r.edx, static_cast<uint16_t>(g_mouse.wheelY));
        g_mouse.wheel = 0;
        return;
    }
    if (button >= kButtons) {
        PC_SetW(r.ebx, 0);
        PC_SetW(r.ecx, 0);
        PC_SetW(r.edx, 0);
        return;
    }
    ButtonEvents& e = events[button];
    PC_SetW(r.ebx, e.count);
    PC_SetW(r.ecx, static_cast<uint16_t>(e.x));
    PC_SetW(r.edx, static_cast<uint16_t>(e.y));
    e.count = 0;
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
            if (g_mouse.wheelReported) {
                PC_SetHi(r.ebx, Wheel8());
                g_mouse.wheel = 0;
            }
            PC_SetW(r.ecx, static_cast<uint16_t>(g_mouse.x));
            PC_SetW(r.edx, static_cast<uint16_t>(g_mouse.y));
            return true;
        case 0x0004:
            g_mouse.x = Signed(r.ecx);
            g_mouse.y = Signed(r.edx);
            ClampPosition();
            return true;
        case 0x0005:
            ButtonData(r, g_mouse.presses);
            return true;
        case 0x0006:
            ButtonData(r, g_mouse.releases);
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
        case 0x0011:
            g_mouse.wheelReported = true;
            PC_SetW(r.eax, 0x574D);
            PC_SetW(r.ebx, 0);
            PC_SetW(r.ecx, 0x0001);
            return true;
        default: return false;
    }
}

void MouseSetPosition(int x, int y) {
    g_mouse.x = x;
    g_mouse.y = y;
    ClampPosition();
    NoteInput();
}

void MouseSetButtons(uint16_t buttons) {
    buttons &= 0x03;
    for (int b = 0; b < kButtons; ++b) {
        const uint16_t bit = static_cast<uint16_t>(1u << b);
        if ((buttons & bit) == (g_mouse.buttons & bit)) continue;
        ButtonEvents& e = (buttons & bit) ? g_mouse.presses[b] : g_mouse.releases[b];
        if (e.count != 0xFFFF) ++e.count;
        e.x = g_mouse.x;
        e.y = g_mouse.y;
    }
    g_mouse.buttons = buttons;
    NoteInput();
}

void MouseMove(int dxMickeys, int dyMickeys) {
    g_mouse.mickeysX = static_cast<uint16_t>(g_mouse.mickeysX + static_cast<uint16_t>(dxMickeys));
    g_mouse.mickeysY = static_cast<uint16_t>(g_mouse.mickeysY + static_cast<uint16_t>(dyMickeys));
    NoteInput();
}

void MouseWheel(int notches) {
    // Kept within the 16 bits that functions 5 and 6 report.
    g_mouse.wheel = std::clamp(g_mouse.wheel + std::clamp(notches, -32768, 32767), -32768, 32767);
    g_mouse.wheelX = g_mouse.x;
    g_mouse.wheelY = g_mouse.y;
    NoteInput();
}

}  // namespace pc

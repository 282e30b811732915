// Direct access to the VGA adapter through its ports.
//
// Retrace waits poll bit 3 of input status 1 (0x3DA) without pause. DAC runs write their
// index once and let the DAC advance after every third data byte. The unchained modes start
// from the BIOS's mode 13h and turn chain-4 off; panning moves the display start in whole
// bytes (four pixels) and the attribute controller's pixel panning within them.
#include "COMMON/VGA.h"

#include "pc/pc.h"

namespace {

constexpr uint16_t kAttr = 0x3C0;
constexpr uint16_t kMisc = 0x3C2;
constexpr uint16_t kSeq = 0x3C4;
constexpr uint16_t kDacRead = 0x3C7;
constexpr uint16_t kDacWrite = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kCrtc = 0x3D4;
constexpr uint16_t kStatus1 = 0x3DA;
constexpr uint8_t kRetrace = 0x08;
constexpr uint32_t kGraphics = 0xA0000;

// One 16-bit output: index in the low byte, data in the high byte.
inline void SetReg(uint16_t port, uint8_t index, uint8_t value) {
    PC_OutW(port, static_cast<uint16_t>((value << 8) | index));
}

// Byte count of the DAC run first..last, in 16-bit arithmetic.
inline uint16_t RunBytes(uint16_t first, uint16_t last) {
    return static_cast<uint16_t>(3 * static_cast<uint16_t>(last - first + 1));
}

// Shows the display from pixel VGA_uwScrollPos: pixel panning first, then the start address.
void ShowScrollPos() {
    PC_OutB(kAttr, 0x33);
    PC_OutB(kAttr, static_cast<uint8_t>((VGA_uwScrollPos & 3) * 2));
    const uint16_t start = VGA_uwScrollPos / 4;
    SetReg(kCrtc, 0x0C, static_cast<uint8_t>(start / 256));
    SetReg(kCrtc, 0x0D, static_cast<uint8_t>(start & 0xFF));
}

}  // namespace

uint16_t VGA_uwScrollPos = 0;

void VGA_WaitVRT() {
    while (!(PC_InB(kStatus1) & kRetrace)) {
    }
}

void VGA_WaitRealVRT() {
    while (PC_InB(kStatus1) & kRetrace) {
    }
    while (!(PC_InB(kStatus1) & kRetrace)) {
    }
}

void VGA_SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PC_OutB(kDacWrite, index);
    PC_OutB(kDacData, red);
    PC_OutB(kDacData, green);
    PC_OutB(kDacData, blue);
}

void VGA_SetPalette(uint16_t first, uint16_t last, const void* data) {
    PC_OutB(kDacWrite, static_cast<uint8_t>(first));
    PC_OutsB(kDacData, static_cast<const uint8_t*>(data), RunBytes(first, last));
}

void VGA_GetPalette(uint16_t first, uint16_t last, void* buffer) {
    PC_OutB(kDacRead, static_cast<uint8_t>(first));
    PC_InsB(kDacData, static_cast<uint8_t*>(buffer), RunBytes(first, last));
}

void VGA_ClrScr() { PC_BusFill(kGraphics, 0, 4, 16000); }

void VGA_SetModeX() {
    PC_Regs r{};
    r.eax = 0x0013;
    PC_Int386(0x10, &r, &r);
    SetReg(kSeq, 0x04, 0x06);
    SetReg(kCrtc, 0x17, 0xE3);
    SetReg(kCrtc, 0x14, 0x00);
    PC_OutB(kSeq, 0x02);
    PC_OutB(kSeq + 1, 0x0F);
    PC_BusFill(kGraphics, 0, 4, 16000);
}

void VGA_SetModeX240() {
    VGA_SetModeX();
    PC_OutB(kMisc, 0xE3);
    SetReg(kCrtc, 0x11, 0x2C);
    SetReg(kCrtc, 0x06, 0x0D);
    SetReg(kCrtc, 0x07, 0x3E);
    SetReg(kCrtc, 0x10, 0xEA);
    SetReg(kCrtc, 0x11, 0xAC);
    SetReg(kCrtc, 0x12, 0xDF);
    SetReg(kCrtc, 0x15, 0xE7);
    SetReg(kCrtc, 0x16, 0x06);
}

void VGA_Display(const void* image) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    for (uint32_t k = 0; k < 16000; ++k) {
        for (uint32_t p = 0; p < 4; ++p) {
            SetReg(kSeq, 0x02, static_cast<uint8_t>(1u << p));
            PC_BusWriteB(kGraphics + k, bytes[4 * k + p]);
        }
    }
}

void VGA_SetLineWidth(uint16_t currentWidth, uint16_t newWidth) {
    PC_OutB(kCrtc, 0x13);
    const uint16_t offset = PC_InB(kCrtc + 1);
    // A zero offset register, or a current width below it, would make a divisor 0: the
    // register is then left as it is.
    if (offset == 0) return;
    const uint16_t unit = static_cast<uint16_t>(currentWidth / offset);
    if (unit == 0) return;
    PC_OutB(kCrtc + 1, static_cast<uint8_t>(newWidth / unit));
}

void VGA_SetStartAddress(uint16_t address) {
    SetReg(kCrtc, 0x0C, static_cast<uint8_t>(address >> 8));
    SetReg(kCrtc, 0x0D, static_cast<uint8_t>(address & 0xFF));
}

void VGA_Right() {
    --VGA_uwScrollPos;
    ShowScrollPos();
}

void VGA_Left() {
    ++VGA_uwScrollPos;
    ShowScrollPos();
}

void VGA_Scroll() {
    for (;;) {
        PC_Regs r{};
        r.eax = 0x0000;
        PC_Int386(0x16, &r, &r);
        switch (PC_Lo(r.eax)) {
            case '4':
                VGA_WaitVRT();
                VGA_Right();
                break;
            case '6':
                VGA_WaitVRT();
                VGA_Left();
                break;
            case 0x1B:
                return;
            default:
                break;
        }
    }
}

void VGA_PutTestPixel() {
    PC_Regs r{};
    r.eax = 0x1010;
    r.ebx = 3;
    r.ecx = 0x3F00;   // CH green, CL blue
    r.edx = 0x0000;   // DH red
    PC_Int386(0x10, &r, &r);
    PC_OutB(kSeq, 0x02);
    PC_OutB(kSeq + 1, 0x01);
    PC_BusWriteB(kGraphics + 8025, 3);
}

// Video BIOS (int 10h), mouse driver (int 33h) and time of day (int 1Ah) wrappers.
//
// Every wrapper starts from a cleared register block, sets only the registers its service
// reads, and issues the interrupt with that one block as input and output. Registers that
// carry a buffer address get the program's data selector in ES and the buffer's flat address.
// The two user font loaders go through the DPMI real-mode interrupt instead, because the
// BIOS takes their table as a real-mode segment and offset.
#include "COMMON/INT386.h"

#include <cstring>

#include "COMMON/DPMI.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t kVideo = 0x10;
constexpr uint8_t kMouse = 0x33;
constexpr uint8_t kTimer = 0x1A;

// One call with AX set and nothing else; returns the block as the service left it.
PC_Regs CallAX(uint8_t intno, uint16_t ax) {
    PC_Regs r{};
    PC_SetW(r.eax, ax);
    PC_Int386(intno, &r, &r);
    return r;
}

// Video service with AX and BL set (mode-independent font and attribute services).
void VideoAXBL(uint16_t ax, uint8_t bl) {
    PC_Regs r{};
    PC_SetW(r.eax, ax);
    PC_SetLo(r.ebx, bl);
    PC_Int386(kVideo, &r, &r);
}

// Palette block services: ES:EDX is the buffer, BX the first entry, CX the count.
void VideoPaletteBlock(uint16_t ax, uint8_t first, uint16_t count, const void* data) {
    PC_Regs r{};
    PC_SRegs s{};
    PC_SetW(r.eax, ax);
    PC_SetW(r.ebx, first);
    PC_SetW(r.ecx, count);
    r.edx = PC_Flat(data);
    s.ds = PC_DataSelector();
    s.es = PC_DataSelector();
    PC_Int386x(kVideo, &r, &r, &s);
}

// Real-mode font load: the table's linear address becomes ES:BP.
void LoadUserFont(uint16_t ax, uint32_t address, uint8_t block, uint32_t first, uint32_t count,
                  uint8_t height) {
    DPMI_RealModeCall call;
    std::memset(&call, 0, sizeof call);
    call.eax = ax;
    call.ebx = static_cast<uint32_t>(height) << 8 | block;
    call.ecx = count & 0xFFFFu;
    call.edx = first & 0xFFFFu;
    call.ebp = address & 0x0Fu;
    call.es = static_cast<uint16_t>((address >> 4) & 0xFFFFu);
    DPMI_SimulateRealModeInterrupt(&call, kVideo);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Video modes and the text screen.

void INT_SetVideoMode(uint8_t mode) {
    // Bit 7 of AL: the BIOS keeps display memory.
    PC_Regs r{};
    PC_SetHi(r.eax, 0x00);
    PC_SetLo(r.eax, static_cast<uint8_t>(mode | 0x80));
    PC_Int386(kVideo, &r, &r);
}

void INT_SetVideoModeClear(uint8_t mode) {
    PC_Regs r{};
    PC_SetHi(r.eax, 0x00);
    PC_SetLo(r.eax, mode);
    PC_Int386(kVideo, &r, &r);
}

// The ROM 8x8 font into block 0 with recalculation: 50 rows in the 400-line text mode.
void INT_SetTextMode50() { VideoAXBL(0x1112, 0x00); }

void INT_BlinkOff() { VideoAXBL(0x1003, 0x00); }
void INT_BlinkOn() { VideoAXBL(0x1003, 0x01); }

void INT_HideCursor() {
    // Bit 5 of the start line switches the cursor off.
    PC_Regs r{};
    PC_SetHi(r.eax, 0x01);
    PC_SetHi(r.ecx, 0x20);
    PC_SetLo(r.ecx, 0x00);
    PC_Int386(kVideo, &r, &r);
}

void INT_ShowCursor() {
    PC_Regs r{};
    PC_SetHi(r.eax, 0x01);
    PC_SetHi(r.ecx, 0x06);
    PC_SetLo(r.ecx, 0x07);
    PC_Int386(kVideo, &r, &r);
}

// ---------------------------------------------------------------------------------------
// Palette.

void INT_SetTextColorCLUTIndex(uint8_t colour, uint8_t value) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x1000);
    PC_SetLo(r.ebx, colour);
    PC_SetHi(r.ebx, value);
    PC_Int386(kVideo, &r, &r);
}

void INT_SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x1010);
    PC_SetW(r.ebx, index);
    PC_SetHi(r.edx, red);
    PC_SetHi(r.ecx, green);
    PC_SetLo(r.ecx, blue);
    PC_Int386(kVideo, &r, &r);
}

void INT_GetColor(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x1015);
    PC_SetW(r.ebx, index);
    PC_Int386(kVideo, &r, &r);
    *red = PC_Hi(r.edx);
    *green = PC_Hi(r.ecx);
    *blue = PC_Lo(r.ecx);
}

void INT_SetPalette(uint8_t first, uint16_t count, const void* data) {
    VideoPaletteBlock(0x1012, first, count, data);
}

void INT_GetPalette(uint8_t first, uint16_t count, void* buffer) {
    VideoPaletteBlock(0x1017, first, count, buffer);
}

// ---------------------------------------------------------------------------------------
// Text fonts.

void INT_SetTxtFont(uint8_t block) {
    // Character map select: bits 0, 1 and 4 pick the block for attribute bit 3 clear, so bit 2
    // of the block number moves to bit 4; the block for attribute bit 3 set stays block 0.
    const uint8_t select = static_cast<uint8_t>(((block & 0xFCu) << 2) | (block & 0x03u));
    VideoAXBL(0x1103, select);
}

void INT_Load8x8TxtFont(uint8_t block) { VideoAXBL(0x1102, block); }
void INT_Load8x8TxtFontV(uint8_t block) { VideoAXBL(0x1112, block); }
void INT_Load8x14TxtFont(uint8_t block) { VideoAXBL(0x1101, block); }
void INT_Load8x14TxtFontV(uint8_t block) { VideoAXBL(0x1111, block); }
void INT_Load8x16TxtFont(uint8_t block) { VideoAXBL(0x1104, block); }
void INT_Load8x16TxtFontV(uint8_t block) { VideoAXBL(0x1114, block); }

void INT_LoadTxtFont(uint32_t address, uint8_t block, uint32_t first, uint32_t count, uint8_t height) {
    LoadUserFont(0x1100, address, block, first, count, height);
}

void INT_LoadTxtFontV(uint32_t address, uint8_t block, uint32_t first, uint32_t count, uint8_t height) {
    LoadUserFont(0x1110, address, block, first, count, height);
}

// ---------------------------------------------------------------------------------------
// Mouse. Every read makes its own driver call.

uint16_t INT_InitMouse() { return PC_W(CallAX(kMouse, 0x0000).eax); }
void INT_ShowMouse() { CallAX(kMouse, 0x0001); }
void INT_HideMouse() { CallAX(kMouse, 0x0002); }
uint16_t INT_GetMouseX() { return PC_W(CallAX(kMouse, 0x0003).ecx); }
uint16_t INT_GetMouseY() { return PC_W(CallAX(kMouse, 0x0003).edx); }
uint16_t INT_LeftClick() { return (CallAX(kMouse, 0x0003).ebx & 0x01u) ? 1 : 0; }
uint16_t INT_RightClick() { return (CallAX(kMouse, 0x0003).ebx & 0x02u) ? 1 : 0; }

void INT_PutMouse(uint16_t x, uint16_t y) {
    PC_Regs r{};
    PC_SetW(r.eax, 0x0004);
    PC_SetW(r.ecx, x);
    PC_SetW(r.edx, y);
    PC_Int386(kMouse, &r, &r);
}

void INT_SetMouseZone(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    // Inclusive limits, horizontal first; the maximum is computed in 16 bits.
    PC_Regs r{};
    PC_SetW(r.eax, 0x0007);
    PC_SetW(r.ecx, x);
    PC_SetW(r.edx, static_cast<uint16_t>(x + width - 1));
    PC_Int386(kMouse, &r, &r);

    r = PC_Regs{};
    PC_SetW(r.eax, 0x0008);
    PC_SetW(r.ecx, y);
    PC_SetW(r.edx, static_cast<uint16_t>(y + height - 1));
    PC_Int386(kMouse, &r, &r);
}

void INT_SetPointer(uint32_t hotSpotX, uint32_t hotSpotY, const void* shape) {
    // The hot spot is taken as 8 bits and zero-extended into BX and CX.
    PC_Regs r{};
    PC_SRegs s{};
    PC_SetW(r.eax, 0x0009);
    PC_SetW(r.ebx, static_cast<uint8_t>(hotSpotX));
    PC_SetW(r.ecx, static_cast<uint8_t>(hotSpotY));
    r.edx = PC_Flat(shape);
    s.ds = PC_DataSelector();
    s.es = PC_DataSelector();
    PC_Int386x(kMouse, &r, &r, &s);
}

// Function 0x000B returns and resets both counters, so each read sees the motion since the
// previous call of either.
int16_t INT_GetMouseCounterX() { return static_cast<int16_t>(PC_W(CallAX(kMouse, 0x000B).ecx)); }
int16_t INT_GetMouseCounterY() { return static_cast<int16_t>(PC_W(CallAX(kMouse, 0x000B).edx)); }

uint16_t INT_MouseWheel() {
    const PC_Regs r = CallAX(kMouse, 0x0011);
    return PC_W(r.eax) == 0x574D && (r.ecx & 0x01u) != 0 ? 1 : 0;
}

void INT_GetMouseState(INT_MouseState* state) {
    const PC_Regs r = CallAX(kMouse, 0x0003);
    state->x = PC_W(r.ecx);
    state->y = PC_W(r.edx);
    state->buttons = PC_Lo(r.ebx);
    state->wheel = static_cast<int8_t>(PC_Hi(r.ebx));
}

namespace {

void MouseButtonData(uint16_t ax, uint16_t button, INT_MouseButtonData* data) {
    PC_Regs r{};
    PC_SetW(r.eax, ax);
    PC_SetW(r.ebx, button);
    PC_Int386(kMouse, &r, &r);
    data->count = PC_W(r.ebx);
    data->x = PC_W(r.ecx);
    data->y = PC_W(r.edx);
    data->buttons = PC_Lo(r.eax);
    data->wheel = static_cast<int8_t>(PC_Hi(r.eax));
}

uint16_t MouseButtonCount(uint16_t ax, uint16_t button, uint16_t* x, uint16_t* y) {
    INT_MouseButtonData data;
    MouseButtonData(ax, button, &data);
    *x = data.x;
    *y = data.y;
    return data.count;
}

}  // namespace

uint16_t INT_GetMousePresses(uint16_t button, uint16_t* x, uint16_t* y) { return MouseButtonCount(0x0005, button, x, y); }
uint16_t INT_GetMouseReleases(uint16_t button, uint16_t* x, uint16_t* y) { return MouseButtonCount(0x0006, button, x, y); }
void INT_GetMousePressData(uint16_t button, INT_MouseButtonData* data) { MouseButtonData(0x0005, button, data); }
void INT_GetMouseReleaseData(uint16_t button, INT_MouseButtonData* data) { MouseButtonData(0x0006, button, data); }

// ---------------------------------------------------------------------------------------
// Time of day.

uint32_t INT_GetTicks() {
    const PC_Regs r = CallAX(kTimer, 0x0000);
    return static_cast<uint32_t>(PC_W(r.ecx)) << 16 | PC_W(r.edx);
}

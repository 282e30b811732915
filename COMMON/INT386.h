// Video BIOS (int 10h), mouse driver (int 33h) and time of day (int 1Ah) services, one small
// function per service.
#pragma once

#include <cstdint>

// Video modes and text screen.
void INT_SetVideoMode(uint8_t mode);
void INT_SetVideoModeClear(uint8_t mode);
void INT_SetTextMode50();
void INT_BlinkOff();
void INT_BlinkOn();
void INT_HideCursor();
void INT_ShowCursor();

// Palette.
void INT_SetTextColorCLUTIndex(uint8_t colour, uint8_t value);
void INT_SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void INT_GetColor(uint8_t index, uint8_t* red, uint8_t* green, uint8_t* blue);
void INT_SetPalette(uint8_t first, uint16_t count, const void* data);
void INT_GetPalette(uint8_t first, uint16_t count, void* buffer);

// Text fonts.
void INT_SetTxtFont(uint8_t block);
void INT_Load8x8TxtFont(uint8_t block);
void INT_Load8x8TxtFontV(uint8_t block);
void INT_Load8x14TxtFont(uint8_t block);
void INT_Load8x14TxtFontV(uint8_t block);
void INT_Load8x16TxtFont(uint8_t block);
void INT_Load8x16TxtFontV(uint8_t block);
// User font tables in conventional memory, loaded through the real-mode BIOS service.
void INT_LoadTxtFont(uint32_t address, uint8_t block, uint32_t first, uint32_t count, uint8_t height);
void INT_LoadTxtFontV(uint32_t address, uint8_t block, uint32_t first, uint32_t count, uint8_t height);

// Mouse.
uint16_t INT_InitMouse();
void INT_ShowMouse();
void INT_HideMouse();
uint16_t INT_GetMouseX();
uint16_t INT_GetMouseY();
uint16_t INT_LeftClick();
uint16_t INT_RightClick();
void INT_PutMouse(uint16_t x, uint16_t y);
void INT_SetMouseZone(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void INT_SetPointer(uint32_t hotSpotX, uint32_t hotSpotY, const void* shape);
int16_t INT_GetMouseCounterX();
int16_t INT_GetMouseCounterY();

// The mouse driver's wheel extension (function 11h): 1 when the driver reports a wheel, which
// it then does in function 3 until the next reset.
uint16_t INT_MouseWheel();
// One snapshot of function 3: the position, the buttons (bit 0 left, bit 1 right) and the
// wheel's notches since the last report (positive towards the user; 0 without the extension).
struct INT_MouseState {
    uint16_t x, y;
    uint16_t buttons;
    int8_t wheel;
};
void INT_GetMouseState(INT_MouseState* state);
// Functions 5 and 6: the presses (releases) of button `button` (0 left, 1 right) since the last
// such call, and where the last one was.
uint16_t INT_GetMousePresses(uint16_t button, uint16_t* x, uint16_t* y);
uint16_t INT_GetMouseReleases(uint16_t button, uint16_t* x, uint16_t* y);
// The same calls with what else they report: the buttons held (AL) and the wheel's movement
// not yet reported (AH: 8-bit signed, positive towards the user; left as it is, 0 without the
// wheel extension).
struct INT_MouseButtonData {
    uint16_t count;
    uint16_t x, y;
    uint8_t buttons;
    int8_t wheel;
};
void INT_GetMousePressData(uint16_t button, INT_MouseButtonData* data);
void INT_GetMouseReleaseData(uint16_t button, INT_MouseButtonData* data);

// Time of day: the BIOS timer ticks since midnight (about 18.2 a second).
uint32_t INT_GetTicks();

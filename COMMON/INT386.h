// Video BIOS (int 10h) and mouse driver (int 33h) services, one small function per service.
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

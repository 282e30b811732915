// Direct access to the VGA adapter: retrace waits, DAC entries, the 320x200 screen, and the
// unchained 256-colour modes with hardware scrolling.
#pragma once

#include <cstdint>

// Retrace waits (input status 1, bit 3): the system's only clock.
void VGA_WaitVRT();
void VGA_WaitRealVRT();

// DAC. `last` is the number of the last entry, not a count.
void VGA_SetColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void VGA_SetPalette(uint16_t first, uint16_t last, const void* data);
void VGA_GetPalette(uint16_t first, uint16_t last, void* buffer);

// Writes zero to the 64000 bytes from 0xA0000.
void VGA_ClrScr();

// Unchained 256-colour modes and hardware scrolling.
extern uint16_t VGA_uwScrollPos;

void VGA_SetModeX();
void VGA_SetModeX240();
void VGA_Display(const void* image);
void VGA_SetLineWidth(uint16_t currentWidth, uint16_t newWidth);
void VGA_SetStartAddress(uint16_t address);
void VGA_Right();
void VGA_Left();
void VGA_Scroll();
void VGA_PutTestPixel();

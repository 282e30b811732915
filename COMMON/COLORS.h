// Palette fades between black and a palette, the text-colour-to-DAC table, colour ramps.
#pragma once

#include <cstdint>

extern const uint8_t COLORS_ubTxtColorRegs[16];

void COLORS_SetBlackPalette();
void COLORS_FadeOUT(uint8_t frames, const uint8_t* palette);
void COLORS_FadeIn(uint8_t frames);
int COLORS_FadeOUTStep(const uint8_t* palette);
int COLORS_FadeINStep();
void COLORS_MakeGradation(uint8_t startRed, uint8_t startGreen, uint8_t startBlue,
                          uint8_t endRed, uint8_t endGreen, uint8_t endBlue,
                          uint16_t count, uint8_t* destination);

// Text-mode fonts written straight into the character generator (plane 2).
#pragma once

#include <cstdint>

void FONT_LoadTxtFont(const void* data, uint8_t area, uint8_t first, uint16_t count, uint8_t bytesPerGlyph);
void FONT_DownloadROM8x8(void* buffer);

// Runic glyphs of the letters A to P, for coordinates in the games' own notation.
#pragma once

#include <cstdint>

// The 8x8 glyph of `letter` (A-P) as eight rows, the leftmost pixel in bit 7; all zero for
// any other character.
void RuneGlyph(char letter, uint8_t* rows);

// The runic letters of the sextant coordinates: glyphs drawn for this project on the 8x8 grid,
// after the shapes of the Britannian runic alphabet (itself taken from the Anglo-Saxon
// runes), for the sixteen letters A to P that the coordinates use.
#include "viewer/runes.h"

namespace {

// Eight rows of eight pixels per letter, "X" set.
const char* const kArt[16 * 8] = {
    // A
    "..X.....",
    "..XX....",
    "..X.X...",
    "..XX.X..",
    "..X.X...",
    "..X.....",
    "..X.....",
    "........",
    // B
    "..XX....",
    "..X.X...",
    "..X..X..",
    "..XX....",
    "..X..X..",
    "..X.X...",
    "..XX....",
    "........",
    // C
    "..XXX...",
    "..X..X..",
    "..X.....",
    "..X.....",
    "..X.....",
    "..X.....",
    "..X.....",
    "........",
    // D
    ".X...X..",
    ".XX.XX..",
    ".X.X.X..",
    ".X...X..",
    ".X.X.X..",
    ".XX.XX..",
    ".X...X..",
    "........",
    // E
    ".X...X..",
    ".XX.XX..",
    ".X.X.X..",
    ".X...X..",
    ".X...X..",
    ".X...X..",
    ".X...X..",
    "........",
    // F
    "..X..X..",
    "..X.X...",
    "..XX..X.",
    "..X.XX..",
    "..XX....",
    "..X.....",
    "..X.....",
    "........",
    // G
    ".X...X..",
    "..X.X...",
    "...X....",
    "..X.X...",
    ".X...X..",
    "........",
    "........",
    "........",
    // H
    ".X...X..",
    ".X...X..",
    ".XX..X..",
    ".X.X.X..",
    ".X..XX..",
    ".X...X..",
    ".X...X..",
    "........",
    // I
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "........",
    // J
    "...X....",
    "..X.X...",
    ".X...X..",
    "..X.X...",
    ".X...X..",
    "..X.X...",
    "...X....",
    "........",
    // K
    ".....X..",
    "....X...",
    "...X....",
    "..X.....",
    "...X....",
    "....X...",
    ".....X..",
    "........",
    // L
    "..X.....",
    "..XX....",
    "..X.X...",
    "..X..X..",
    "..X.....",
    "..X.....",
    "..X.....",
    "........",
    // M
    ".X...X..",
    ".XX.XX..",
    ".X.X.X..",
    ".XX.XX..",
    ".X...X..",
    ".X...X..",
    ".X...X..",
    "........",
    // N
    "...X....",
    "...X....",
    "..XX....",
    "...XX...",
    "...X....",
    "...X....",
    "...X....",
    "........",
    // O
    "..X.....",
    "..XX....",
    "..X.X...",
    "..XX.X..",
    "..X.X.X.",
    "..X.....",
    "..X.....",
    "........",
    // P
    ".X...X..",
    "..X.X...",
    "...X....",
    "...X....",
    "...X....",
    "..X.X...",
    ".X...X..",
    "........",
};

}  // namespace

void RuneGlyph(char letter, uint8_t* rows) {
    for (int r = 0; r < 8; ++r) rows[r] = 0;
    if (letter < 'A' || letter > 'P') return;
    const char* const* art = kArt + (letter - 'A') * 8;
    for (int r = 0; r < 8; ++r) {
        uint8_t bits = 0;
        for (int c = 0; c < 8; ++c) {
            if (art[r][c] == 'X') bits = static_cast<uint8_t>(bits | (0x80 >> c));
        }
        rows[r] = bits;
    }
}

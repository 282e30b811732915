// The names of the tiles of each game's tile set, in the order of the set, for the legend, and
// the player's own descriptions of the fifth game's tiles, which the legend prefers.
#pragma once

#include <cstdint>

enum GameId : uint8_t { GAME_ULTIMA3, GAME_ULTIMA4, GAME_ULTIMA5, GAME_UNKNOWN };

// The game a catalogue path belongs to ("DATA\ULTIMA4\..." is the fourth).
GameId GameOfPath(const char* path);

// The tile's name, or nullptr when the table has none for it.
const char* TileName(GameId game, uint8_t tile);

// The fifth game's descriptions file (LOOK2.DAT, which the importer copies beside the maps):
// 512 little-endian 16-bit offsets, one a tile, each to a NUL-terminated description of
// printable text inside the file. Returns nullptr when `bytes` hold such a file, else why not.
constexpr uint16_t LOOK_TILE_COUNT = 512;
const char* CheckLookFile(const uint8_t* bytes, uint32_t size);

// The description of `tile` in a checked file; nullptr when it is empty or "*" (the game's
// mark for tiles it describes otherwise, such as signs). A description the game finishes while
// it runs ("the Flame of ", and the principle) comes finished in words of our own.
const char* LookName(const uint8_t* bytes, uint16_t tile);

// Reads and checks the descriptions file `path`: its bytes (from ViewerAlloc), or nullptr when
// it is missing or bad; a bad one is reported as "WARNING: <path> ignored: <why>; ...".
uint8_t* LoadLookFile(const char* path);

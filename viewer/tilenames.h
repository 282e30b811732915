// The names of the tiles of each game's tile set, in the order of the set, for the legend.
#pragma once

#include <cstdint>

enum GameId : uint8_t { GAME_ULTIMA3, GAME_ULTIMA4, GAME_ULTIMA5, GAME_UNKNOWN };

// The game a catalogue path belongs to ("DATA\ULTIMA4\..." is the fourth).
GameId GameOfPath(const char* path);

// The tile's name, or nullptr when the table has none for it.
const char* TileName(GameId game, uint8_t tile);

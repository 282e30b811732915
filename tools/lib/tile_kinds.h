// The kinds of ground and the places of a game's tile set, read from the tiles' descriptions
// (the fifth game's own, in LOOK2.DAT, or the legend's names), and the colour each kind takes
// at the smallest zoom levels of the automatic reduced tiles, so that the kinds stay apart on
// the overview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "viewer/tilenames.h"

namespace vdata {

// In the order in which the kinds choose their colours.
enum class TileKind : uint8_t {
    kNone,          // every other tile: roads, bridges, walls, floors, creatures, ...
    kDeepWater,     // water a ship sails on
    kShallowWater,  // shallows, shoals and rivers
    kSwamp,
    kGrass,
    kForest,
    kHills,
    kMountains,
    kLava,
    kDesert,
    kPlace,         // towns, castles, villages, keeps, huts, shrines, dungeons, caves, ruins, ...
    kScrub,         // scrub and brush: their own look, as long as it is no other kind's colour
};

// The kind a description names, by its words (case ignored; see docs/data.md for the words).
TileKind KindOfDescription(const char* text);

// The kind of every tile of a set of `count` tiles of `game`: from `look` (a checked
// LOOK2.DAT, the fifth game's; may be null) when given (a tile it marks "*" has no kind),
// else from the legend's names of the tiles. A set of no known game has no kinds.
std::vector<TileKind> KindsOfTiles(GameId game, const uint8_t* look, size_t count);

// The kinds of the tile set file `qvt`: its game from its name (ULTIMA3.QVT, ...) or its
// folder's, and for the fifth game the LOOK2.DAT beside it when it is there and sound.
std::vector<TileKind> KindsOfSetFile(const std::filesystem::path& qvt, size_t count);

constexpr int kTileKindCount = 12;

// The colours of the kinds for a palette (256 entries of 6-bit red, green, blue), each a
// palette entry below 16, indexed by TileKind; -1 for kNone, kScrub and the kinds not
// `present`. Each kind in turn (in the order of TileKind) takes the first colour of its list
// (docs/data.md) that no kind before it took, as the nearest of the palette's first 16
// entries; so no two kinds get one colour, and a kind's colour is the same in every set whose
// first 16 entries are the EGA colours.
struct KindColours {
    int colour[kTileKindCount];
    // What a tile of no kind takes at 1 and 2 pixels instead of the places' colour, so that
    // nothing else reads as a place: the entry nearest to that colour that no kind took (-1
    // when the set has no places).
    int notPlace;
};
KindColours ChooseKindColours(const uint8_t* palette, const bool (&present)[kTileKindCount]);

}  // namespace vdata

// Tile names per game, as the public descriptions of the games' tile sets give them. Tiles
// past the end of a table (creatures and the like, which the map files do not hold) have
// no name; the legend shows their number instead.
#include "viewer/tilenames.h"

#include <cstring>

namespace {

// The third game's map tiles, after the importer's division by four.
const char* const kUltima3[] = {
    "Water", "Grass", "Brush", "Forest", "Mountains", "Dungeon", "Town", "Castle", "Brick path", "Chest",
    "Horse", "Frigate", "Whirlpool", "Sea serpent", "Octopus", "Pirate frigate", "Merchant", "Jester", "Guard",
    "Lord British",
};

// The position in the list is the tile number, so an entry inserted or removed shifts the names of
// all tiles after it. Both frames of an animated figure need their own entry, hence the repeated
// names: 32 and 33 are both "Mage". The table has 128 entries, 0 to 127.
const char* const kUltima4[] = {
    "Deep water", "Medium water", "Shallow water", "Swamp", "Grasslands", "Scrubland", "Forest", "Hills",
    "Mountains", "Dungeon entrance", "Town", "Castle", "Village", "Lord British's castle, west",
    "Lord British's castle entrance", "Lord British's castle, east", "Ship (west)", "Ship (north)",
    "Ship (east)", "Ship (south)", "Horse (west)", "Horse (east)", "Tile floor", "Bridge", "Balloon",
    "Bridge (north end)", "Bridge (south end)", "Ladder up", "Ladder down", "Ruins", "Shrine", "Avatar",
    "Mage", "Mage", "Bard", "Bard", "Fighter", "Fighter", "Druid", "Druid", "Tinker", "Tinker", "Paladin",
    "Paladin", "Ranger", "Ranger", "Shepherd", "Shepherd", "Column", "White (south-west)",
    "White (south-east)", "White (north-west)", "White (north-east)", "Mast", "Ship's wheel", "Rocks",
    "Lying down", "Stone wall", "Locked door", "Unlocked door", "Chest", "Ankh", "Brick floor",
    "Wooden planks", "Moongate", "Moongate", "Moongate", "Moongate", "Poison field", "Energy field",
    "Fire field", "Sleep field", "Solid barrier", "Secret door", "Altar", "Campfire", "Lava",
    "Miss flash", "Magic flash", "Hit flash", "Guard", "Guard", "Citizen", "Citizen", "Singing bard",
    "Singing bard", "Jester", "Jester", "Beggar", "Beggar", "Child", "Child", "Bull", "Bull",
    "Lord British", "Lord British",
    // 96-121: the letters A to Z of the signs, then the sign's blank and its ends.
    "Letter A", "Letter B", "Letter C", "Letter D", "Letter E", "Letter F", "Letter G", "Letter H",
    "Letter I", "Letter J", "Letter K", "Letter L", "Letter M", "Letter N", "Letter O", "Letter P",
    "Letter Q", "Letter R", "Letter S", "Letter T", "Letter U", "Letter V", "Letter W", "Letter X",
    "Letter Y", "Letter Z", "Sign (blank)", "Sign (end)", "Sign (end)", "Window", "Darkness", "Brick wall",
};

// Indexed by tile number like the tables above, but with its own numbering: "Village" is tile 19
// here and tile 12 in the fourth game. The 86 entries cover tiles 0 to 85.
const char* const kUltima5[] = {
    "Darkness", "Deep seas", "Shallow seas", "Shoals", "Swamp", "Prairie", "Scrub", "Desert", "Brush",
    "Forest", "Deep forest", "Hills", "Mountains", "Peaks", "West foothills", "East foothills", "Hut",
    "Codex shrine", "Small keep", "Village", "Towne", "Virtue keep", "Cave dungeon", "Mine dungeon",
    "Prison dungeon", "Shrine", "Ruined shrine", "Lighthouse", "Mirage", "East-west bridge", "West desert",
    "East desert", "North-south path", "East-west path", "North and east path", "East and south path",
    "South and west path", "North and west path", "Cross path", "South tile roof", "North tile roof",
    "Crystal ball", "Lighthouse lamp", "Hollow stump", "Tilled earth", "Bountiful crops", "Tree", "Cactus",
    "North beach", "East beach", "South beach", "West beach", "North-west beach", "North-east beach",
    "South-east beach", "South-west beach", "Gargoyle", "Blackthorn's castle entrance",
    "Castle, north-west corner", "Castle, north side", "Castle, north-east corner",
    "Castle, south-west corner", "Castle, south entrance", "Castle, south-east corner", "Wood plank floor",
    "Codex", "Mast", "Rail over wood floor", "Brick floor", "Hex tile floor", "Pillar", "Dock",
    "Bridge (middle)", "Bridge (end)", "Brick wall, archer slot", "Brick wall, window", "Stone pile",
    "Stone masonry wall", "Secret door", "Brick wall", "Crenellation (north-south)",
    "Crenellation (east-west)", "Crenellation (south and east)", "Crenellation (south and west)",
    "Crenellation (north and west)", "Crenellation (north and east)",
};

// N is deduced from the array itself, so the bound follows a table when names are added at its
// end. This works only while the table is passed as an array; a plain pointer would not compile.
template <size_t N>
const char* Lookup(const char* const (&table)[N], uint8_t tile) {
    // Tile 85 of the fifth game still has a name, while 86 gives nullptr, which callers must
    // expect before they print the result.
    return tile < N ? table[tile] : nullptr;
}

}  // namespace

// The match may lie anywhere in the path, directory or file name alike, and is case-sensitive:
// "DATA\ULTIMA4\WORLD.MAP" gives GAME_ULTIMA4, while the same path in lower case gives
// GAME_UNKNOWN. `path` must not be null, since strstr reads it.
GameId GameOfPath(const char* path) {
    // The order decides when a path holds more than one of the names: with both ULTIMA3 and
    // ULTIMA5 in it, the third game is chosen.
    if (std::strstr(path, "ULTIMA3") != nullptr) return GAME_ULTIMA3;
    if (std::strstr(path, "ULTIMA4") != nullptr) return GAME_ULTIMA4;
    if (std::strstr(path, "ULTIMA5") != nullptr) return GAME_ULTIMA5;
    return GAME_UNKNOWN;
}

// The result points to a string constant, so it stays valid for the whole run and must not be
// freed.
const char* TileName(GameId game, uint8_t tile) {
    switch (game) {
        case GAME_ULTIMA3: return Lookup(kUltima3, tile);
        case GAME_ULTIMA4: return Lookup(kUltima4, tile);
        case GAME_ULTIMA5: return Lookup(kUltima5, tile);
        // GAME_UNKNOWN ends here, so maps of an unrecognised path get no tile names at all, the
        // same answer as for a tile past the end of a table.
        default: return nullptr;
    }
}

// Tile names per game, as the public descriptions of the games' tile sets give them, and for
// the fifth game's tiles its own descriptions leave open, names of our own. Tiles no table
// names (creatures and the like, which the map files do not hold) have no name; the legend
// shows their number instead.
#include "viewer/tilenames.h"

#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "viewer/alloc.h"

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

// Further tiles of the fifth game's set, named from their pictures: those its own descriptions
// (LOOK2.DAT) mark "*" because the game does something else with them (it reads a sign, say).
// Tile 0, marked so too, keeps the name "Darkness" above: no map of the game holds it, and the
// sample data's fifth-game set draws its void there.
struct Named {
    uint8_t tile;
    const char* name;
};
const Named kUltima5Further[] = {
    {89, "Telescope"},
    {137, "Grave with a wooden cross"},
    {138, "Gravestone"},
    {160, "Signpost"},
    {164, "Small signpost"},
    {192, "Small grey arch"},
    {193, "Small grey arch"},
    {194, "Grey arch"},
    {195, "Small red heap"},
    {204, "Red heap"},
    {205, "Red speck"},
    {206, "Three green specks"},
    {207, "Grey speck"},
    {208, "Wall wedge (north-west)"},
    {209, "Wall wedge (north-east)"},
    {210, "Wall wedge (south-east)"},
    {211, "Wall wedge (south-west)"},
    {216, "Fountain"},
    {217, "Fountain"},
    {218, "Fountain"},
    {219, "Fountain"},
    {248, "Sign board"},
};

// N is deduced from the array itself, so the bound follows a table when names are added at its
// end. This works only while the table is passed as an array; a plain pointer would not compile.
template <size_t N>
const char* Lookup(const char* const (&table)[N], uint8_t tile) {
    // Tile 85 of the fifth game still has a name, while 86 gives nullptr, which callers must
    // expect before they print the result.
    return tile < N ? table[tile] : nullptr;
}

template <size_t N>
const char* Lookup(const Named (&table)[N], uint8_t tile) {
    for (const Named& n : table)
        if (n.tile == tile) return n.name;
    return nullptr;
}

// Descriptions that the game finishes while it runs (with the principle of the flame, the time
// of day), and the sentence the legend shows for each instead.
struct Finished {
    const char* begun;
    const char* finished;
};
const Finished kFinished[] = {
    {"the Flame of ", "the Flame of a principle"},
    {"a grandfather clock, showing: ", "a grandfather clock, showing the hour"},
    {"the collapsed entrance to the dungeon ", "the collapsed entrance to a dungeon"},
};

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

const char* TileName(GameId game, uint8_t tile) {
    switch (game) {
        case GAME_ULTIMA3: return Lookup(kUltima3, tile);
        case GAME_ULTIMA4: return Lookup(kUltima4, tile);
        case GAME_ULTIMA5: {
            const char* name = Lookup(kUltima5, tile);
            return name != nullptr ? name : Lookup(kUltima5Further, tile);
        }
        default: return nullptr;
    }
}

namespace {

constexpr uint32_t kLookHeader = 2u * LOOK_TILE_COUNT;
constexpr uint32_t kLookBytesMax = 65536;   // the offsets reach no further

uint16_t LookOffset(const uint8_t* bytes, uint16_t tile) {
    return static_cast<uint16_t>(bytes[2 * tile] | (bytes[2 * tile + 1] << 8));
}

}  // namespace

const char* CheckLookFile(const uint8_t* bytes, uint32_t size) {
    if (size < kLookHeader) return "shorter than its 512 offsets";
    if (size > kLookBytesMax) return "larger than 65536 bytes";
    for (uint16_t tile = 0; tile < LOOK_TILE_COUNT; ++tile) {
        uint32_t at = LookOffset(bytes, tile);
        if (at < kLookHeader || at >= size) return "an offset points outside the descriptions";
        for (; at < size && bytes[at] != 0; ++at) {
            if (bytes[at] < 32 || bytes[at] > 126) return "a description holds characters that are not text";
        }
        if (at == size) return "the last description has no end";
    }
    return nullptr;
}

const char* LookName(const uint8_t* bytes, uint16_t tile) {
    if (tile >= LOOK_TILE_COUNT) return nullptr;
    const char* name = reinterpret_cast<const char*>(bytes + LookOffset(bytes, tile));
    // "*" stands for tiles the game describes otherwise (a sign is read, not looked at).
    if (name[0] == '\0' || std::strcmp(name, "*") == 0) return nullptr;
    for (const Finished& f : kFinished)
        if (std::strcmp(name, f.begun) == 0) return f.finished;
    return name;
}

uint8_t* LoadLookFile(const char* path) {
    FILE* file = PC_FOpen(path, "rb");
    if (file == nullptr) return nullptr;
    auto* bytes = static_cast<uint8_t*>(ViewerAlloc(kLookBytesMax));
    if (bytes == nullptr) {
        std::fclose(file);
        PC_Printf("WARNING: %s: could not allocate %d bytes; the legend uses its own tile names\n", path,
                  static_cast<int>(kLookBytesMax));
        return nullptr;
    }
    const uint32_t size = static_cast<uint32_t>(std::fread(bytes, 1, kLookBytesMax, file));
    const bool more = std::fgetc(file) != EOF;
    std::fclose(file);
    const char* why = more ? "larger than 65536 bytes" : CheckLookFile(bytes, size);
    if (why != nullptr) {
        PC_Printf("WARNING: %s ignored: %s; the legend uses its own tile names\n", path, why);
        ViewerFree(bytes);
        return nullptr;
    }
    return bytes;
}

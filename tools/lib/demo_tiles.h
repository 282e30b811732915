// The sample data's tiles: every kind of ground, building part and cave feature that the
// sample maps use, drawn by code in three looks (a 4-colour one for the third game's
// maps, two 16-colour ones for the fourth and fifth), and each game's tile numbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lib/tileset.h"

namespace vdata::demo {

// A small deterministic generator (SplitMix64), so the sample data is the same on every
// machine and with every standard library.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in 0 .. n-1 (n > 0).
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(((Next() >> 32) * n) >> 32); }
    // A number in lo .. hi.
    int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
    // True with probability n / 256.
    bool Chance(uint32_t n) { return Below(256) < n; }

private:
    uint64_t state_;
};

enum class Terrain : uint8_t {
    Void,
    DeepWater, Water, Shallows, Swamp, Grass, Scrub, Forest, Hills, Mountains, Desert,
    Dungeon, Town, Village, Castle, Shrine, CastleWest, CastleGate, CastleEast,
    Wall, Window, Door, Gate, StoneFloor, BrickFloor, WoodFloor, Road, Bridge,
    Counter, Chest, Table, Bed, Throne, Altar, Fountain, Field, Flowers, Tree,
    LadderUp, LadderDown, Lava, CaveFloor, Rock, Stalagmite, Crystal, Mushroom,
    Count
};
constexpr size_t kTerrainCount = static_cast<size_t>(Terrain::Count);

enum class Look { Cga, Ega, EgaBright };

// One game's tile numbering: tile number of every kind, and the set's size.
struct TileTable {
    Look look;
    size_t tileCount;
    uint8_t id[kTerrainCount];
    uint8_t operator[](Terrain t) const { return id[static_cast<size_t>(t)]; }
};

const TileTable& Ultima3Tiles();
const TileTable& Ultima4Tiles();
const TileTable& Ultima5Tiles();

// Draws one kind of tile (16 x 16 palette indices) in a look; `variant` picks among small
// differences of texture.
void DrawTile(Terrain kind, Look look, uint32_t variant, uint8_t* pixels);

// The whole tile set of a game: every numbered kind drawn, the other tiles left as quiet
// placeholders, EGA palette, identification text.
TileSet MakeTileSet(const TileTable& table, const char* gameName);

}  // namespace vdata::demo

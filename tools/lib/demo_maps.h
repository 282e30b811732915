// The sample data's maps: worlds with continents, coasts, rivers, forests and mountains;
// walled settlements; caves. Made of tile kinds, numbered per game when written.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/demo_tiles.h"
#include "viewer/types.h"

namespace vdata::demo {

struct TerrainGrid {
    int width = 0;
    int height = 0;
    std::vector<Terrain> cells;

    TerrainGrid() = default;
    TerrainGrid(int w, int h, Terrain fill) : width(w), height(h), cells(static_cast<size_t>(w) * h, fill) {}
    bool In(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Terrain& At(int x, int y) { return cells[static_cast<size_t>(y) * width + x]; }
    Terrain At(int x, int y) const { return cells[static_cast<size_t>(y) * width + x]; }
};

struct WorldPlan {
    int landPercent = 42;       // share of land
    int rivers = 6;
    int towns = 8;
    int villages = 6;
    int castles = 3;
    int dungeons = 5;
    int shrines = 3;
    bool royalCastle = false;   // a three-tile castle front (west, gate, east)
    int cellDivisor = 4;        // the largest noise feature: width / cellDivisor
};

TerrainGrid MakeWorld(int width, int height, uint64_t seed, const WorldPlan& plan);

enum class Settlement { Town, Castle, Keep, Village, Abbey, UpperFloor };

// What lies around a settlement, towards the map's edges.
enum class Surroundings { Meadow, Forest, Desert, Mountains, Island, LavaField, Swamp, Coast };

TerrainGrid MakeSettlement(int width, int height, uint64_t seed, Settlement kind, Surroundings around);

TerrainGrid MakeCaves(int width, int height, uint64_t seed);

// The map file bytes in the chunk order of a catalogue row (the inverse of the viewer's
// loading), tile numbers from the game's table.
std::vector<uint8_t> ToFileBytes(const TerrainGrid& grid, const TileTable& table, const MapEntry& entry);

}  // namespace vdata::demo

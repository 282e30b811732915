// How the kinds of ground and the places of a map come out at the smallest zoom levels: the
// colour most of each kind's pixels take in a picture of the map, and which kinds share one.
// The kinds are the test's own lists of tile numbers, written from the games' tile sets, so
// that they check the rule's own reading of the tiles' descriptions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kindtest {

struct KindTiles {
    const char* name;
    bool place;       // a town, castle, village, ...: must differ from every kind of ground
    bool mayShare;    // scrub and brush: may look like grass or forest (never like a place)
    std::vector<int> tiles;
};

// The fourth game's kinds (its tile set's numbers).
inline const std::vector<KindTiles>& Ultima4Kinds() {
    static const std::vector<KindTiles> kinds = {
        {"deep water", false, false, {0, 1}},
        {"shallow water", false, false, {2}},
        {"swamp", false, false, {3}},
        {"grass", false, false, {4}},
        {"scrub", false, true, {5}},
        {"forest", false, false, {6}},
        {"hills", false, false, {7}},
        {"mountains", false, false, {8}},
        {"lava", false, false, {76}},
        {"dungeon", true, false, {9}},
        {"town", true, false, {10}},
        {"castle", true, false, {11, 13, 14, 15}},
        {"village", true, false, {12}},
        {"ruins", true, false, {29}},
        {"shrine", true, false, {30}},
    };
    return kinds;
}

// The fifth game's kinds, as its LOOK2.DAT describes the tiles.
inline const std::vector<KindTiles>& Ultima5Kinds() {
    static const std::vector<KindTiles> kinds = {
        {"deep water", false, false, {1, 2, 228, 229, 230, 231}},
        {"shallow water", false, false, {3, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 108, 109, 110, 111}},
        {"swamp", false, false, {4}},
        {"grass", false, false, {5, 48, 49, 50, 51, 52, 53, 54, 55}},
        {"brush", false, true, {6, 8}},
        {"desert", false, false, {7, 28, 30, 31, 221, 224, 225, 226}},
        {"forest", false, false, {9, 10}},
        {"hills", false, false, {11, 14, 15}},
        {"mountains", false, false, {12, 13}},
        {"lava", false, false, {143}},
        {"hut", true, false, {16}},
        {"shrine", true, false, {17, 25}},
        {"keep", true, false, {18}},
        {"village", true, false, {19}},
        {"towne", true, false, {20}},
        {"castle", true, false, {21, 57, 58, 59, 60, 61, 62, 63}},
        {"dungeon", true, false, {22, 23, 24, 223}},
        {"ruins", true, false, {26}},
        {"lighthouse", true, false, {27}},
    };
    return kinds;
}

// One kind measured in one picture.
struct KindColour {
    const KindTiles* kind;
    size_t cells = 0;       // cells of the kind in the map
    uint32_t colour = 0;    // the colour most of its pixels have, 0xRRGGBB
    double share = 0;       // the part of its pixels that have it
    size_t tilesOff = 0;    // its tiles whose own majority colour is another one
};

// Measures each kind of `kinds` present in a picture of `cells` (width x height tile numbers)
// at `zoom`: `rgb` holds (width << zoom) x (height << zoom) pixels, 3 bytes each.
inline std::vector<KindColour> Measure(const std::vector<KindTiles>& kinds, const uint8_t* cells, int width,
                                       int height, int zoom, const std::vector<uint8_t>& rgb) {
    const int side = 1 << zoom, pictureWidth = width * side;
    std::vector<KindColour> result;
    for (const KindTiles& kind : kinds) {
        KindColour k{&kind};
        std::map<uint32_t, size_t> all;
        std::map<int, std::map<uint32_t, size_t>> perTile;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const int tile = cells[static_cast<size_t>(r) * width + c];
                if (std::find(kind.tiles.begin(), kind.tiles.end(), tile) == kind.tiles.end()) continue;
                ++k.cells;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x) {
                        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(r * side + y) * pictureWidth + c * side + x);
                        const uint32_t colour = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                        ++all[colour];
                        ++perTile[tile][colour];
                    }
            }
        if (k.cells == 0) continue;
        auto most = [](const std::map<uint32_t, size_t>& counts) {
            return std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
        };
        auto top = most(all);
        k.colour = top->first;
        k.share = static_cast<double>(top->second) / static_cast<double>(k.cells * side * side);
        for (const auto& [tile, counts] : perTile) k.tilesOff += most(counts)->first != k.colour ? 1 : 0;
        result.push_back(k);
    }
    return result;
}

// The cells of the map outside every kind of `kinds` whose pixels at `zoom` are all `colour`
// (a road or a bridge that would read as a place, say), as "tile N: M cells".
inline std::vector<std::string> OthersIn(const std::vector<KindTiles>& kinds, const uint8_t* cells, int width,
                                         int height, int zoom, const std::vector<uint8_t>& rgb, uint32_t colour) {
    const int side = 1 << zoom, pictureWidth = width * side;
    std::map<int, size_t> found;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const int tile = cells[static_cast<size_t>(r) * width + c];
            bool known = false;
            for (const KindTiles& k : kinds)
                known = known || std::find(k.tiles.begin(), k.tiles.end(), tile) != k.tiles.end();
            if (known) continue;
            bool all = true;
            for (int y = 0; y < side && all; ++y)
                for (int x = 0; x < side && all; ++x) {
                    const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(r * side + y) * pictureWidth + c * side + x);
                    all = (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) == colour;
                }
            if (all) ++found[tile];
        }
    std::vector<std::string> list;
    for (const auto& [tile, n] : found) list.push_back("tile " + std::to_string(tile) + ": " + std::to_string(n) + " cells");
    return list;
}

// The pairs that must differ and do not: two kinds of ground other than scrub or brush, or a
// place and any kind of ground. Each as "a and b (#RRGGBB)".
inline std::vector<std::string> Clashes(const std::vector<KindColour>& measured) {
    std::vector<std::string> clashes;
    for (size_t i = 0; i < measured.size(); ++i)
        for (size_t j = i + 1; j < measured.size(); ++j) {
            const KindTiles& a = *measured[i].kind;
            const KindTiles& b = *measured[j].kind;
            if (a.place && b.place) continue;                  // places may share one colour
            if (!a.place && !b.place && (a.mayShare || b.mayShare)) continue;
            if (measured[i].colour != measured[j].colour) continue;
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%06X", measured[i].colour);
            clashes.push_back(std::string(a.name) + " and " + b.name + " (" + colour + ")");
        }
    return clashes;
}

// One line a kind: name, cells, colour, its share of the kind's pixels, the tiles off it.
inline std::string Table(const std::string& title, const std::vector<KindColour>& measured) {
    std::string text = title + "\n";
    for (const KindColour& k : measured) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-14s %6zu cells  #%06X  %5.1f %%%s\n", k.kind->name, k.cells, k.colour,
                      100.0 * k.share,
                      k.tilesOff ? ("  (" + std::to_string(k.tilesOff) + " tiles of another colour)").c_str() : "");
        text += line;
    }
    const std::vector<std::string> clashes = Clashes(measured);
    text += clashes.empty() ? "  no two kinds share a colour\n" : "";
    for (const std::string& c : clashes) text += "  SHARED: " + c + "\n";
    return text;
}

}  // namespace kindtest

// The fifth game's places and signs, read from the player's own files: the locations,
// their names and the floors of the town files from DATA.OVL, the signs from SIGNS.DAT,
// and the place files (viewer/places.h) the importer writes from them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vdata {

constexpr int kU5Settlements = 32;   // locations 1-32: townes, dwellings, castles, keeps
constexpr int kU5Locations = 40;     // and 33-40: the dungeons
constexpr int kU5Shrines = 8;

// What DATA.OVL says about the locations. Entry i is location number i + 1.
struct U5Overlay {
    uint8_t col[kU5Locations];
    uint8_t row[kU5Locations];
    std::string name[kU5Locations];   // as the game writes it (capitals); empty when it has none
    uint8_t firstMap[kU5Settlements]; // the map of its file that holds floor 0
    uint8_t shrineCol[kU5Shrines];
    uint8_t shrineRow[kU5Shrines];
    std::string virtue[kU5Shrines];   // the shrines' virtues, in the same order
};

// Reads the location tables of DATA.OVL. False (with `why`) when the file is too short for
// them or they do not hold up: a name outside the file, without its end or not text, a
// first map outside its file.
bool ReadU5Overlay(const std::vector<uint8_t>& overlay, U5Overlay& out, std::string* why);

// One record of SIGNS.DAT: where it stands and its text decoded to lines.
struct U5Sign {
    int location;   // 0: Britannia (floor 0) or the underworld (floor 0xFF); 1-32 a settlement
    int floor;      // a signed byte: -1 is the floor below ground
    int col, row;
    std::vector<std::string> lines;
};

// Decodes the text of a sign to readable lines: bytes with the top bit set are the plain
// font's letters; the others are the sign font's, where "@" is a space, "[" "\" "]" "^"
// "_" are the joined letters TH EE NG EA ST, and every character that is neither a capital
// nor one of those is a piece of the sign's frame and ends a line. Spaces are collapsed and
// empty lines left out.
std::vector<std::string> DecodeSignText(const uint8_t* text, size_t length);

// Reads SIGNS.DAT: 33 offsets (one a location, 0 for none), each to a run of records
// "location, floor, column, row, text, NUL". Records without text are left out. False (with
// `why`) when the file is too short, an offset points outside it or a record has no end.
bool ReadU5Signs(const std::vector<uint8_t>& signs, std::vector<U5Sign>& out, std::string* why);

// Where a sign stands in the viewer's maps: the map file (as the catalogue names it) and the
// cell, counting the rows of a town file's stacked 32 x 32 maps from its top. False (with
// `why`) for a location, floor or cell that no map holds.
struct U5Cell {
    std::string mapFile;
    int col, row;
};
bool PlaceU5Sign(const U5Overlay& overlay, const U5Sign& sign, U5Cell& cell, std::string* why);

// The place files of the fifth game's maps, by map file name ("NEWBRIT.DAT" -> its text):
// the towns, dwellings, castles, keeps, dungeons and shrines of Britannia and of the underworld,
// and the signs of every map. `surface` and `under` are the two 256 x 256 maps in their files'
// chunk layout; a place goes into the file of each map whose cell shows a tile of a place, and
// its kind is read from that tile (one that neither map shows goes on the surface, with the
// kind of its group). `signs` may
// be null (no signs). Signs that stand nowhere, or would pass the entries a place file
// holds, are left out and said in `notes`. Maps with nothing to show get no file.
std::map<std::string, std::string> Ultima5PlaceFiles(const U5Overlay& overlay, const uint8_t* surface,
                                                     const uint8_t* under, const std::vector<U5Sign>* signs,
                                                     std::vector<std::string>& notes);

// The cell (col, row) of a 256 x 256 map stored as 16 x 16 chunks of 16 x 16.
uint8_t ChunkedCell(const uint8_t* map, int col, int row);

}  // namespace vdata

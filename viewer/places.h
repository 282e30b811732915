// The places of a map (towns, castles, dungeons, shrines, ...) and its signs, read from the
// small text file beside the map: the map's name with the extension .PLC, one entry a line,
//
//     name, column, row, kind
//
// The name is everything before the last three commas (it may hold commas itself); column
// and row are decimal cell numbers inside the map; kind is one of the words of
// PlaceKindName. Blank lines and lines starting with "#" are comments. A sign's name is its
// text; it covers as many cells to the right of its own as the text has characters (the
// fourth game writes its signs with one letter tile a character). An inscription is a text
// read at its own cell only (the fifth game's signs and gravestones); inscriptions that
// follow one another at the same cell are the lines of one text.
#pragma once

#include <cstdint>

constexpr int PLACE_NAME_MAX = 36;   // characters of a name or a sign's text
constexpr int PLACE_COUNT_MAX = 200;
constexpr uint32_t PLACE_FILE_BYTES_MAX = 65536;  // a larger file is read up to here only

enum PlaceKind : uint8_t {
    PLACE_TOWN,
    PLACE_CASTLE,
    PLACE_VILLAGE,
    PLACE_KEEP,
    PLACE_DWELLING,
    PLACE_DUNGEON,
    PLACE_SHRINE,
    PLACE_RUIN,
    PLACE_LANDMARK,
    PLACE_MOONGATE,
    PLACE_SIGN,
    PLACE_INSCRIPTION,
    PLACE_KIND_COUNT
};

struct Place {
    char name[PLACE_NAME_MAX + 1];
    uint16_t uwCol;
    uint16_t uwRow;
    uint8_t ubKind;
};

struct PlaceTable {
    Place* pPlaces;   // PLACE_COUNT_MAX entries, from ViewerAlloc; nullptr when none
    uint16_t uwCount;
    uint16_t uwBadLines;
};

const char* PlaceKindName(uint8_t kind);   // "town", "castle", ...
bool IsTextKind(uint8_t kind);              // a sign or an inscription: text to read, not a place

// The place file of a map file: "DATA\ULTIMA4\WORLD.MAP" gives "DATA\ULTIMA4\WORLD.PLC".
// `out` holds at least `size` bytes; returns 0 when the name does not fit.
int PlaceFileName(const char* mapPath, char* out, uint32_t size);

// Reads the place file `path` of a map of `width` x `height` cells into `table` (which is
// emptied first). A missing file is no error: the table stays empty and 1 is returned. Each
// bad line (too long, not text, a name too long or empty, a position that is no number or
// lies outside the map, an unknown kind, more entries than the table holds) is skipped and
// reported on standard output as "WARNING: <path> line <n>: <why>"; the good lines are kept.
// Returns 0 only when the table's memory cannot be obtained (reported too).
int LoadPlaces(const char* path, uint16_t width, uint16_t height, PlaceTable* table);
void FreePlaces(PlaceTable* table);

// Parses the text of a place file held in memory (for LoadPlaces and the tools' checks),
// with the same rules and reports; `path` only names the file in the reports.
void ParsePlaces(const char* path, const char* text, uint32_t length, uint16_t width, uint16_t height,
                 PlaceTable* table);

// The entry under cell (col, row): a place whose cell it is first, else a sign that covers it;
// nullptr when none.
const Place* PlaceAt(const PlaceTable* table, uint16_t col, uint16_t row);

// Place files for the viewer's enhanced mode (the text form of viewer/places.h): the
// project's table of facts for the places the games keep in their programs, the signs the
// fourth game writes into its town maps, and the lines themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdata {

// The first line of the sample data's place files: a place file that starts with it holds no
// player's work and may be replaced or removed.
extern const char* const kSamplePlacesHeader;
bool IsSamplePlaceFile(const std::vector<uint8_t>& bytes);

// What `name` becomes so that the viewer reads it back whole (viewer/places.h): characters
// that are not printable ASCII become spaces, the spaces around it go (the reader drops them),
// "#" at its start goes (a line starting with "#" is a comment), and a name longer than
// PLACE_NAME_MAX characters is shortened to them, at a space where one is near the end.
// Empty when nothing of it is left.
std::string PlaceName(const std::string& name);

// One line: "name, column, row, kind", with the name as PlaceName makes it; an empty string
// (no line) when nothing of the name is left.
std::string PlaceLine(const std::string& name, int col, int row, const char* kind);

// The places of the fourth game's world (towns, castles, villages, dungeons, shrines) with
// their entrance cells, as a whole place file. The game keeps them in its program
// (AVATAR.EXE), so this table of facts stands in for them.
std::string Ultima4WorldPlaces();

// The signs of one of the fourth game's town maps (`cells`, row-major, `width` cells a row):
// every run of letter tiles (96-121 are A-Z, 122 the sign's blank) on a row with at least
// one letter, as a sign named by its text at the cell of its first letter. Returns the
// lines (empty when the map has no signs). A place file holds PLACE_COUNT_MAX entries: the signs
// past them are left out and counted in `leftOut` (when given).
std::string Ultima4Signs(const uint8_t* cells, int width, int height, int* leftOut = nullptr);

}  // namespace vdata

// The names of the catalogue's maps outside the program: what `velquor --open`, the music
// list and `velquor-data` call them. Below both the hosts and the tools.
#pragma once

#include <string>

namespace vdata {

// Names of catalogue rows. A row has two names, both "<game>/<word>" with game u3, u4 or
// u5: the menu name in lower case with every run of other characters than letters and
// digits turned into one "-" ("u4/buccaneer-s-den", "u4/lb-castle-1"), and the map file's
// stem treated the same way ("u4/den", "u5/newbrit").
std::string MapMenuName(int row);
std::string MapFileName(int row);

// Finds a row by number ("13"), by either name, or by a name without its game prefix when
// only one row has it ("cove"). Case and punctuation do not matter ("U4/Buccaneer's Den").
// Returns -1 and says why (listing the candidates of an ambiguous name) otherwise.
int FindMap(const std::string& name, std::string* error);

}  // namespace vdata

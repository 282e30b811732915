/*
 * Recognises game installations by file names. A folder is first listed into an index keyed by
 * upper-case name, and the index is then searched for each game's markers, so the case of names on
 * disk doesn't matter. Listing reports no errors: an unreadable folder gives an empty index and
 * hence no games.
 */
#include "catalogue/games.h"

#include <algorithm>
#include <system_error>

#include "catalogue/dos_names.h"

namespace vdata {

namespace fs = std::filesystem;

namespace {

// Names that mark an installation of each game (any one is enough to recognise it).
const char* const kUltima3Markers[] = {"SHAPES.ULT", "SOSARIA.ULT", "AMBROSIA.ULT", "EXODUS.ULT", "BRITISH.ULT",
                                       "MONTOR_E.ULT", "MONTOR_W.ULT", "DEVIL.ULT", "DEATH.ULT"};
const char* const kUltima4Markers[] = {"WORLD.MAP", "SHAPES.EGA", "LCB_1.ULT", "LCB_2.ULT", "EMPATH.ULT",
                                       "LYCAEUM.ULT", "MOONGLOW.ULT", "MAGINCIA.ULT"};
const char* const kUltima5Markers[] = {"BRIT.DAT", "UNDER.DAT", "TILES.16", "CASTLE.DAT", "TOWNE.DAT",
                                       "DWELLING.DAT", "KEEP.DAT"};

// The lookup is exact and the index keys are upper case, so a marker spelt with a small letter
// would never match.
template <size_t N>
bool HasAny(const FileIndex& files, const char* const (&names)[N]) {
    for (const char* n : names)
        if (files.count(n)) return true;
    return false;
}

struct GameNames {
    const char* name;     // "Ultima IV"
    const char* folder;   // "ULTIMA4"
};

GameNames Names(Game game) {
    switch (game) {
        case Game::Ultima3: return {"Ultima III", "ULTIMA3"};
        case Game::Ultima4: return {"Ultima IV", "ULTIMA4"};
        case Game::Ultima5: return {"Ultima V", "ULTIMA5"};
    }
    // Reached only by a value outside the enumerators.
    return {"?", "?"};
}

}  // namespace

const char* GameName(Game game) { return Names(game).name; }

const char* GameFolder(Game game) { return Names(game).folder; }

FileIndex ListFiles(const fs::path& dir) {
    FileIndex files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return files;
    std::vector<fs::path> entries;
    // An error while advancing ends the listing but keeps the entries gathered so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice between names differing only in
    // case repeatable.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        std::error_code sec;
        if (!fs::is_regular_file(p, sec)) continue;
        // emplace leaves an existing key alone, so of "WORLD.MAP" and "world.map" the first sorted
        // is kept.
        files.emplace(UpperAscii(p.filename().string()), p);   // first in name order wins
    }
    return files;
}

std::vector<Game> GamesIn(const FileIndex& files) {
    // Each game is tested independently, so a folder holding markers of several yields them all,
    // in enum order.
    std::vector<Game> games;
    if (HasAny(files, kUltima3Markers)) games.push_back(Game::Ultima3);
    if (HasAny(files, kUltima4Markers)) games.push_back(Game::Ultima4);
    if (HasAny(files, kUltima5Markers)) games.push_back(Game::Ultima5);
    return games;
}

std::vector<Game> GamesInFolder(const fs::path& dir) { return GamesIn(ListFiles(dir)); }

}  // namespace vdata

// What the web page asks of the data tools: import a player's game folders, write the sample
// maps, list what is stored, remove a game, lay out a whole map for export, and the
// catalogue's map names. The page's host (hosts/web/) calls these and keeps only its own
// work: the store in the browser, the fresh copy an import works on, the page's calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pagetools {

// Exit statuses of the work, as velquor-data gives them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// Imports the game folders `gameDirs` into the data root `root`; what the importer says (its
// output, then its errors) in `message`.
int Import(const std::string& root, const std::vector<std::string>& gameDirs, std::string& message);

// Writes the sample maps into `root`, keeping files already there.
int Demo(const std::string& root, std::string& message);

// The listing of `root`, as `velquor-data list` gives it, naming the folder `where`.
std::string Listing(const std::string& root, const std::string& where);

// Removes a game's folder (ULTIMA3, ULTIMA4, ULTIMA5) from `root`, or everything in it for an
// empty name. 0 when done, 1 when something could not be removed, 2 for another name.
int Remove(const std::string& root, const std::string& folder);

// Lays out map `name` (a catalogue number or name) of `root` at `zoom` as RGBA pixels, in
// `rgba` with its size. Returns 0 with the map's name in `message`, or 1 with the reason.
int ExportMap(const std::string& root, const std::string& name, int zoom, std::vector<uint8_t>& rgba, int& width,
              int& height, std::string& message);

// The catalogue's names, one map a line ("u4/britannia").
std::string MapNames();

// --- In the page's words -------------------------------------------------------------------
// The page speaks to a player: games and file names, never command lines or the folders the
// page keeps things in. These give the tools' reports in those words; velquor-data keeps its
// own.

// `text` with every `from` of each pair of `words` (in their order) made its `to`.
std::string Reworded(std::string text, std::span<const std::pair<std::string, std::string>> words);

// A catalogue map as the page sees it in the stored data.
struct StoredMap {
    int row = 0;
    std::string name;    // "u4/britannia"
    std::string game;    // "Ultima IV"
    bool opens = false;  // its map file and its tile set are there, whole
    bool sample = false; // it is the sample map
};
std::vector<StoredMap> StoredMaps(const std::string& root);

// One line per game: how many of its maps can be opened, imported or sample.
std::string StoredSummary(const std::string& root);

// The importer's report (`report`, as Import gives it, with the folders as the player chose
// them) summed up per game: what was imported, what was not used and why, what went wrong.
// `root` is the data root it imported into (to count the maps that now open).
std::string ImportSummary(const std::string& report, const std::string& root);

// The importer's whole report (or the sample maps') without the command lines it gives as
// advice: the page folds it away below the summary.
std::string ReportInPageWords(const std::string& report);

// What a line the program printed (the viewer's "ERROR: Could not open file DATA\...") means
// to a player: the game and the file. "" when the line names no file of a game.
std::string ProgramErrorInPageWords(const std::string& line);

}  // namespace pagetools

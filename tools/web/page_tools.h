// What the web page asks of the data tools: import a player's game folders, write the sample
// maps, list what is stored, remove a game, lay out a whole map for export, and the
// catalogue's map names. The page's host (hosts/web/) calls these and keeps only its own
// work: the store in the browser, the fresh copy an import works on, the page's calls.
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace pagetools

// The three games and how a folder of one of their installations is recognised: what the
// importer reads and what `velquor` says about a --data folder that holds a game's own files.
// Below both the hosts and the tools.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vdata {

enum class Game { Ultima3, Ultima4, Ultima5 };

const char* GameName(Game game);     // "Ultima IV"
const char* GameFolder(Game game);   // "ULTIMA4", the folder below DATA

// The regular files directly in a folder, by their names in upper case (the first in name
// order where two differ in case only); empty when the folder cannot be read.
using FileIndex = std::map<std::string, std::filesystem::path>;
FileIndex ListFiles(const std::filesystem::path& dir);

// The games whose marker files the index holds (any one marker is enough).
std::vector<Game> GamesIn(const FileIndex& files);

// The games whose files lie directly in `dir`, recognised as the importer recognises them.
std::vector<Game> GamesInFolder(const std::filesystem::path& dir);

}  // namespace vdata

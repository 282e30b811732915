/*
 * Runs the data tools for a web page and turns their text output into sentences for a player.
 * Import, Demo and Listing forward to vdata and collect what it prints in string streams.
 * ImportSummary then reads such a report line by line, gathers it per game and adds counts from
 * StoredMaps, which checks the stored files afresh at each call. The parsing relies on the exact
 * wording of the tools' messages, so a message changed there must be changed here too. Apart from
 * the data root that ExportMap sets, no state is kept here between calls.
 */
#include "tools/web/page_tools.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "base/locations.h"
#include "catalogue/games.h"
#include "catalogue/map_names.h"
#include "pc/machine.h"
#include "pictures/indexed.h"
#include "tools/lib/command_line.h"
#include "tools/lib/demo.h"
#include "tools/lib/exporter.h"
#include "tools/lib/fileio.h"
#include "tools/lib/importer.h"
#include "tools/lib/listing.h"
#include "viewer/catalogue.h"
#include "viewer/types.h"

namespace pagetools {

namespace fs = std::filesystem;
using vdata::Game;

// Import and Demo return the vdata status unchanged, so the constants the header repeats must keep
// the same values; the build stops if they drift apart.
static_assert(kExitOk == vdata::kExitOk && kExitFailed == vdata::kExitFailed);

// The two streams are joined only at the end, so a warning raised early in the run still comes
// after all normal output. ImportSummary therefore assigns such lines by the game's name in them,
// not by their position.
int Import(const std::string& root, const std::vector<std::string>& gameDirs, std::string& message) {
    vdata::ImportOptions options;
    options.root = root;
    for (const std::string& d : gameDirs) options.gameDirs.emplace_back(d);
    std::ostringstream out, err;
    const int status = vdata::RunImport(options, out, err);
    message = out.str() + err.str();
    return status;
}

int Demo(const std::string& root, std::string& message) {
    std::ostringstream out, err;
    const int status = vdata::RunDemo(root, vdata::DemoMode::kKeepExisting, out, err);
    message = out.str() + err.str();
    return status;
}

std::string Listing(const std::string& root, const std::string& where) {
    std::ostringstream out;
    vdata::ListDataRoot({root, hostpaths::RootFrom::kOption}, where, out);
    return out.str();
}

int Remove(const std::string& root, const std::string& name) {
    // Only these exact capital spellings pass, so `name` can't carry path parts such as ".." into
    // the recursive removal below.
    if (!name.empty() && name != "ULTIMA3" && name != "ULTIMA4" && name != "ULTIMA5") return 2;
    std::error_code ec;
    if (name.empty()) {
        for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);
    } else {
        // A folder that does not exist is no error for remove_all, so removing a game that was
        // never stored also gives 0.
        fs::remove_all(vdata::ResolveBelow(root, "DATA\\" + name), ec);
    }
    return ec ? 1 : 0;
}

// On either failure `rgba` is left as it was, and `message` holds the reason instead of the map's
// name.
int ExportMap(const std::string& root, const std::string& name, int zoom, std::vector<uint8_t>& rgba, int& width,
              int& height, std::string& message) {
    std::string why;
    const int row = vdata::FindMap(name, &why);
    if (row < 0) {
        message = why;
        return 1;
    }
    std::vector<uint8_t> pixels;
    uint8_t palette[768];
    if (!vdata::RenderCatalogueMap(root, row, zoom, pixels, width, height, palette, &why)) {
        message = why;
        return 1;
    }
    pc::SetDataRoot(root);
    // The palette's 6-bit components as 8-bit ones.
    rgba.resize(pixels.size() * 4);
    // Each pixel is a palette index and the palette holds three bytes a colour: index 5 reads
    // bytes 15 to 17, and index 255 reads 765 to 767, the last of the 768. The fourth byte makes
    // every pixel opaque.
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* c = palette + pixels[i] * 3;
        for (int k = 0; k < 3; ++k) rgba[i * 4 + k] = pictures::WidenLevel(c[k]);
        rgba[i * 4 + 3] = 0xFF;
    }
    message = vdata::MapMenuName(row);
    return 0;
}

std::string MapNames() {
    std::string names;
    for (int row = 0; row < MAP_COUNT; ++row) names += vdata::MapMenuName(row) + "\n";
    return names;
}

// --- In the page's words -------------------------------------------------------------------

namespace {

// The order here is the order of the lines in StoredSummary.
constexpr Game kGames[] = {Game::Ultima3, Game::Ultima4, Game::Ultima5};

// DOS names are compared without regard to case: `text` in capitals.
std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 0x7F can have.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The game whose folder a DOS path lies in ("DATA\\ULTIMA4\\WORLD.MAP"), and the file's name.
bool GameOfPath(const std::string& dosPath, std::string& game, std::string& file) {
    // Upper keeps the length, so a position found in `upper` also holds in `dosPath`, and the file
    // name keeps the case it was written in. The path may stand anywhere in a longer line: "Could
    // not open file DATA\ULTIMA4\WORLD.MAP" gives WORLD.MAP. When no game matches, `game` and
    // `file` are left untouched.
    const std::string upper = Upper(dosPath);
    for (Game g : kGames) {
        const std::string folder = std::string("DATA\\") + vdata::GameFolder(g) + "\\";
        const size_t at = upper.find(folder);
        if (at == std::string::npos) continue;
        game = vdata::GameName(g);
        file = dosPath.substr(at + folder.size());
        // Cuts off whatever message text follows the name; with no space or line end found, the
        // whole rest is kept.
        file = file.substr(0, file.find_first_of(" \r\n"));
        return true;
    }
    return false;
}

// `last` goes before the final part only: a, b, c with ", " and " and " gives "a, b and c". Two
// parts use `last` alone, one part stands by itself and none gives an empty text.
std::string Join(const std::vector<std::string>& parts, const std::string& between, const std::string& last) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? last : between;
        text += parts[i];
    }
    return text;
}

std::string Plural(size_t n, const std::string& one, const std::string& more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

// Why the importer left a file alone, as a player would put it.
std::string UnusedInPageWords(const std::string& why) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"maps that no menu item shows", "maps the menu does not show"},
        {"the VGA upgrade's tiles: import with --vga to use them", "the VGA upgrade's tiles; the game's own are used"},
        {"the VGA upgrade's tiles, incomplete", "the VGA upgrade's tiles, incomplete"},
        {"other tiles than the ones used", "other tiles than the ones shown"},
        {"not a map or tile set of the menu", "not a map or tiles the menu shows"},
    };
    // The whole reason must be equal, not just its start; a reason missing from the table reaches
    // the player in the tool's own words.
    for (const auto& [tool, page] : kWords) {
        if (why == tool) return page;
    }
    return why;
}

// The last part of a folder path, as the player chose it.
std::string FolderName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The end slashes are gone by now, so "games/u4/" gives "u4" and not an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What ImportSummary gathers for one game. The flags and lists are filled while the report is
// read; the two map counts come afterwards from the stored data.
struct GameReport {
    std::string name;
    size_t mapsNow = 0, mapsOfGame = 0;
    // `nothing` outweighs `written`: once set, the game is reported as not imported.
    bool written = false, nothing = false, tiles = false, smoother = false, places = false;
    std::vector<std::string> unused, kept, problems;
};

}  // namespace

std::vector<StoredMap> StoredMaps(const std::string& root) {
    const vdata::SampleManifest samples = vdata::ReadSampleManifest(root);
    // Maps can share a tile set, so the result of each check is kept by path and a set is checked
    // once per call.
    std::map<std::string, vdata::FileCheck> tileSets;
    std::vector<StoredMap> maps;
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        StoredMap m;
        m.row = row;
        m.name = vdata::MapMenuName(row);
        std::string file;
        // Only the game is wanted here. A path in no known game folder leaves `m.game` empty, and
        // the summaries then count the map for no game.
        GameOfPath(e.pMapPath, m.game, file);
        if (!tileSets.count(e.pTileSetPath)) tileSets[e.pTileSetPath] = vdata::CheckTileSet(root, e.pTileSetPath, samples);
        // The cast comes first so that the whole product is worked out in 64 bits. 16 by 16 chunks
        // of 16 by 16 already give 65536, one more than 16 bits hold.
        const uint64_t needed = static_cast<uint64_t>(e.uwChunksAcross) * e.uwChunksDown * e.uwChunkWidth * e.uwChunkHeight;
        const vdata::FileCheck check = vdata::CheckMapFile(root, e.pMapPath, needed, samples);
        const auto whole = [](const vdata::FileCheck& c) {
            return c.state == vdata::FileState::kSample || c.state == vdata::FileState::kImported;
        };
        // A whole map file is not enough, since the map can't be drawn without its tiles.
        m.opens = whole(check) && whole(tileSets[e.pTileSetPath]);
        // This looks at the map file alone, so `sample` can be true for a map that does not open;
        // the callers test both.
        m.sample = check.state == vdata::FileState::kSample;
        maps.push_back(m);
    }
    return maps;
}

std::string StoredSummary(const std::string& root) {
    std::string text;
    const std::vector<StoredMap> maps = StoredMaps(root);
    for (Game g : kGames) {
        size_t all = 0, opens = 0, sample = 0;
        for (const StoredMap& m : maps) {
            if (m.game != vdata::GameName(g)) continue;
            ++all;
            if (m.opens) ++opens;
            // Counting samples only among maps that open keeps `sample` at or below `opens`, so
            // equality below means that all of them are samples.
            if (m.opens && m.sample) ++sample;
        }
        text += std::string(vdata::GameName(g)) + ": ";
        // Must come before the comparison with `sample`, as 0 equals 0 and would be labelled as
        // sample maps.
        if (opens == 0) {
            text += "no maps\n";
            continue;
        }
        text += std::to_string(opens) + " of " + std::to_string(all) + " maps";
        if (sample == opens) {
            text += " (sample maps)";
        } else if (sample > 0) {
            text += " (" + std::to_string(sample) + " of them sample maps)";
        }
        text += "\n";
    }
    return text;
}

std::string ImportSummary(const std::string& report, const std::string& root) {
    std::vector<GameReport> games;
    std::vector<std::string> notes;
    // Finds the game's entry or adds one, so games appear in the summary in the order the report
    // first names them.
    const auto gameNamed = [&](const std::string& name) -> GameReport& {
        for (GameReport& g : games) {
            if (g.name == name) return g;
        }
        games.push_back({});
        games.back().name = name;
        return games.back();
    };
    std::istringstream lines(report);
    GameReport* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        const std::string tool = "velquor-data: ";
        // rfind with position 0 can match only at the start of the line, which makes it a "starts
        // with" test; it is used the same way below.
        if (line.rfind(tool, 0) == 0) {
            const std::string said = line.substr(tool.size());
            bool placed = false;
            for (Game g : kGames) {
                const std::string name = vdata::GameName(g);
                if (said.rfind("warning: " + name + " is also in ", 0) == 0) {
                    notes.push_back(name + " is in more than one of the folders; the first was imported.");
                    placed = true;
                } else if (said.rfind(name + " in ", 0) == 0 && said.find(": ") != std::string::npos) {
                    // Keeps what follows the first ": " after the name: "Ultima IV in u4: no
                    // tiles" becomes "no tiles".
                    gameNamed(name).problems.push_back(said.substr(said.find(": ", name.size()) + 2));
                    placed = true;
                } else if (said.rfind(name + ": ", 0) == 0) {
                    gameNamed(name).problems.push_back(said.substr(name.size() + 2));
                    placed = true;
                }
                if (placed) break;
            }
            if (placed) continue;
            // What is left concerns a folder and not a known game. A line without ": " matches
            // neither case below and is dropped.
            const size_t colon = said.find(": ");
            const std::string folder = colon == std::string::npos ? said : FolderName(said.substr(0, colon));
            if (said.find(": no files of Ultima III, IV or V here") != std::string::npos) {
                notes.push_back("No game in the folder \u201C" + folder +
                                "\u201D: choose the folder that holds a game's files (such as WORLD.MAP, "
                                "SHAPES.EGA, SOSARIA.ULT or BRIT.DAT).");
            } else if (colon != std::string::npos) {
                notes.push_back("\u201C" + folder + "\u201D: " + said.substr(colon + 2));
            }
            continue;
        }
        const size_t found = line.find(" found in ");
        // Headings are not indented, which tells them from item lines that happen to contain the
        // same words. A match also means the line is not empty, so line[0] exists.
        if (found != std::string::npos && line[0] != ' ') {
            current = &gameNamed(line.substr(0, found));
            continue;
        }
        // Indented lines belong to the latest heading; those before the first heading have no game
        // and are skipped.
        if (!current || line.rfind("  ", 0) != 0) continue;
        const std::string item = line.substr(2);
        if (item.rfind("wrote ", 0) == 0) {
            current->written = true;
            const std::string upper = Upper(item);
            // The character after each extension is part of the test, so it depends on how the
            // importer punctuates its "wrote" lines.
            if (upper.find(".QVT ") != std::string::npos) current->tiles = true;
            if (upper.find(".QVH:") != std::string::npos) current->smoother = true;
            if (upper.find(".PLC ") != std::string::npos) current->places = true;
        } else if (item.rfind("not used: ", 0) == 0) {
            // The reason is taken from the last " (" to the closing bracket. "not used: A.MAP
            // B.MAP (other tiles than the ones used)" has it at 21, so the files are the 11
            // characters from 10 on, and the result reads "A.MAP, B.MAP (other tiles than the ones
            // shown)".
            const size_t open = item.rfind(" (");
            const std::string files = item.substr(10, open == std::string::npos ? std::string::npos : open - 10);
            const std::string why = open == std::string::npos ? "" : item.substr(open + 2, item.size() - open - 3);
            std::string words;
            for (char c : files) words += c == ' ' ? std::string(", ") : std::string(1, c);
            current->unused.push_back(words + (why.empty() ? "" : " (" + UnusedInPageWords(why) + ")"));
        } else if (item.rfind("kept ", 0) == 0) {
            const size_t colon = item.find(':');
            // Skips the 5 characters of "kept " and stops at the colon; the folders are then cut
            // off, as the page does not show where it keeps things.
            std::string file = item.substr(5, colon == std::string::npos ? std::string::npos : colon - 5);
            const size_t slash = file.rfind('/');
            if (slash != std::string::npos) file = file.substr(slash + 1);
            current->kept.push_back(file);
        } else if (item.rfind("nothing written for ", 0) == 0) {
            current->nothing = true;
        }
    }

    // Read after the import, so the counts cover every imported map that opens now, including
    // those from earlier imports.
    const std::vector<StoredMap> maps = StoredMaps(root);
    std::string text;
    for (GameReport& g : games) {
        for (const StoredMap& m : maps) {
            if (m.game != g.name) continue;
            ++g.mapsOfGame;
            if (m.opens && !m.sample) ++g.mapsNow;
        }
        text += g.name + ": ";
        // A game known only from its problem lines has no "wrote" line and ends here too, with
        // those problems as the reason.
        if (g.nothing || !g.written) {
            text += "nothing imported";
            text += g.problems.empty() ? ".\n" : ": " + Join(g.problems, "; ", "; ") + ".\n";
            continue;
        }
        // With tiles and places this reads "imported 3 maps of the menu's 8, the tiles and the
        // names of places."
        std::vector<std::string> what = {Plural(g.mapsNow, "map", "maps") + " of the menu's " +
                                         std::to_string(g.mapsOfGame)};
        if (g.tiles) what.push_back("the tiles");
        if (g.places) what.push_back("the names of places");
        text += "imported " + Join(what, ", ", " and ") + ".";
        if (g.smoother) text += " The enhanced mode draws its zoomed-out tiles from them.";
        text += "\n";
        if (!g.kept.empty()) text += "  Kept your own " + Join(g.kept, ", ", " and ") + ".\n";
        // Joined with semicolons because an entry can itself hold a list of files with commas.
        if (!g.unused.empty()) text += "  Not used: " + Join(g.unused, "; ", "; ") + ".\n";
        if (!g.problems.empty()) text += "  Not complete: " + Join(g.problems, "; ", "; ") + ".\n";
    }
    for (const std::string& n : notes) text += n + "\n";
    return text;
}

// The search goes on behind the inserted text, so a `to` that contains its own `from` is not
// replaced again. Later pairs do see the results of earlier ones. `from` must not be empty: it
// would match at every position and the loop would not end.
std::string Reworded(std::string text, std::span<const std::pair<std::string, std::string>> words) {
    for (const auto& [from, to] : words) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// The longer warning prefix has to stand before the bare one, which would otherwise remove its
// first half and leave "warning: ". ImportSummary needs the report before this rewording, since it
// recognises lines by the prefix removed here.
std::string ReportInPageWords(const std::string& report) {
    static const std::pair<std::string, std::string> kWords[] = {
        {"velquor-data: warning: ", "note: "},
        {"velquor-data: ", ""},
        {" (velquor --enhanced shows them)", " (for the enhanced mode)"},
        {": import with --vga to use them", "; the game's own are used"},
        {"; choose another root with --root", ""},
        {"; give --force to replace it with the automatic tiles", "; kept"},
        {": --vga asked for", ": the VGA upgrade's tiles asked for"},
        {"; 'velquor-data import GAMEDIR' reads yours", "; import your games to see theirs"},
    };
    return Reworded(report, kWords);
}

std::string ProgramErrorInPageWords(const std::string& line) {
    std::string game, file;
    if (!GameOfPath(line, game, file)) return "";
    const std::string upper = Upper(file);
    // The length test keeps size() - 4 from wrapping below zero and asks for at least one
    // character before the extension.
    const bool tiles = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".QVT") == 0;
    const std::string what = (tiles ? "the tiles of " : "the map file of ") + game + " (" + file + ")";
    if (line.find("Could not open file") != std::string::npos) return "This map needs " + what + ", which is not in this browser.";
    if (line.find("too short") != std::string::npos) return "This map cannot be opened: " + what + " in this browser is cut short.";
    // Any other message that names a game's file ends here, so the player still learns which file
    // is concerned.
    return "This map cannot be opened: " + what + " could not be read.";
}

}  // namespace pagetools

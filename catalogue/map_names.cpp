/*
 * Builds both names of a row on demand from two tables indexed by the same row number, the menu
 * items and the map entries. A lookup rebuilds these names for each row and compares them with the
 * request. Request and names pass through the same Slug, so case and punctuation drop out on both
 * sides.
 */
#include "catalogue/map_names.h"

#include <vector>

#include "catalogue/dos_names.h"

#include "viewer/catalogue.h"

namespace vdata {

namespace {

std::string Slug(const std::string& text) {
    std::string s;
    bool gap = false;
    for (char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            gap = true;
            continue;
        }
        // The dash waits for the next letter or digit, so runs at either end leave none:
        // "Buccaneer's Den" gives "buccaneer-s-den".
        if (gap && !s.empty()) s += '-';
        gap = false;
        s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return s;
}

std::string GamePrefix(int row) {
    std::string path = g_MapEntries[row].pMapPath;   // DATA\ULTIMAn\...
    size_t at = path.find("ULTIMA");
    return at == std::string::npos ? "u" : "u" + path.substr(at + 6, 1);
}

// One to three digits, which keeps std::stoi within int; a longer number is looked up as a name.
bool IsNumber(const std::string& s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string MapMenuName(int row) { return GamePrefix(row) + "/" + Slug(g_MenuItems[row].pLabel); }

std::string MapFileName(int row) {
    std::string folder, name;
    SplitDosPath(g_MapEntries[row].pMapPath, folder, name);
    // The extension goes before Slug, which would turn COVE.ULT into "cove-ult".
    size_t dot = name.rfind('.');
    return GamePrefix(row) + "/" + Slug(dot == std::string::npos ? name : name.substr(0, dot));
}

int FindMap(const std::string& name, std::string* error) {
    if (IsNumber(name)) {
        int row = std::stoi(name);
        if (row < MAP_COUNT) return row;
        if (error) *error = "there is no map " + name + "; the maps are numbered 0 to " + std::to_string(MAP_COUNT - 1);
        return -1;
    }
    // Normalise what was asked: a game prefix before "/", then the words.
    std::string prefix, words = name;
    size_t slash = name.find_first_of("/\\");
    if (slash != std::string::npos) {
        prefix = Slug(name.substr(0, slash));
        words = name.substr(slash + 1);
        // Slug has already lowered the case, so "Ultima4" arrives as "ultima4" and becomes "u4".
        if (prefix == "ultima3" || prefix == "ultima4" || prefix == "ultima5") prefix = "u" + prefix.substr(6);
    }
    std::string wanted = Slug(words);
    std::vector<int> rows;
    for (int row = 0; row < MAP_COUNT; ++row) {
        for (const std::string& candidate : {MapMenuName(row), MapFileName(row)}) {
            size_t cut = candidate.find('/');
            if ((prefix.empty() || candidate.substr(0, cut) == prefix) && candidate.substr(cut + 1) == wanted) {
                rows.push_back(row);
                // A row whose two names are equal must count once, or it would look ambiguous.
                break;
            }
        }
    }
    if (rows.size() == 1) return rows.front();
    if (error) {
        if (rows.empty()) {
            *error = "no map is called \"" + name + "\" (see velquor-data list)";
        } else {
            *error = "\"" + name + "\" names several maps:";
            for (int row : rows) *error += " " + MapMenuName(row);
        }
    }
    return -1;
}

}  // namespace vdata

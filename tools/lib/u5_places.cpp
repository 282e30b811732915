#include "tools/lib/u5_places.h"

#include <algorithm>

#include "tools/lib/places.h"
#include "viewer/places.h"

namespace vdata {

namespace {

// Offsets in DATA.OVL (docs/data.md, "Places and signs of Ultima V").
constexpr size_t kFirstMaps = 0x1E2A;     // 32 bytes: the map of floor 0 of each settlement
constexpr size_t kNamePointers = 0x1E4A;  // 40 words: each location's name, 0 for none
constexpr size_t kColumns = 0x1E9A;       // 40 bytes
constexpr size_t kRows = 0x1EC2;          // 40 bytes
constexpr size_t kVirtuePointers = 0x1F5E;  // the first 8 of 16 words: the virtues' names
constexpr size_t kShrineColumns = 0x1F7E;   // 8 bytes
constexpr size_t kShrineRows = 0x1F86;      // 8 bytes
constexpr size_t kOverlayNeeded = kShrineRows + kU5Shrines;
// A pointer of the overlay plus this is the offset of what it points to in the file.
constexpr size_t kPointerBase = 0x10;

constexpr int kMapsPerFile = 16;
constexpr int kTownSize = 32;
constexpr size_t kSignOffsets = 33;   // locations 0 to 32

const char* const kTownFiles[4] = {"TOWNE.DAT", "DWELLING.DAT", "CASTLE.DAT", "KEEP.DAT"};
const char* const kGroupKinds[5] = {"town", "dwelling", "castle", "keep", "dungeon"};

// The settlements the game names nowhere in its files (it draws them by other means), by
// entry: the project's table of facts.
struct Unnamed {
    int entry;
    const char* name;
};
const Unnamed kUnnamed[] = {
    {13, "Sutek's Hut"},           {14, "Sin Vraal's Hut"},     {15, "Grendel's Hut"},
    {16, "Lord British's Castle"}, {17, "Blackthorn's Palace"},
};

// The places the game keeps in no table of its files at all, with the tile that shows each on
// its map: the project's table of facts. Each is written where its cell shows that tile.
struct Unlisted {
    const char* name;
    int col, row;
    uint8_t tile;
};
const Unlisted kUnlisted[] = {
    {"Shrine of the Codex", 233, 233, 17},
};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The NUL-terminated text at `at`: printable, 1 to PLACE_NAME_MAX characters.
bool NameAt(const std::vector<uint8_t>& b, size_t at, std::string& out, std::string* why) {
    out.clear();
    for (size_t p = at; p < b.size(); ++p) {
        if (b[p] == 0) {
            if (out.empty() && why) *why = "the name at offset " + std::to_string(at) + " is empty";
            return !out.empty();
        }
        if (b[p] < 32 || b[p] > 126 || out.size() == PLACE_NAME_MAX) {
            if (why) *why = "the name at offset " + std::to_string(at) + " is not a line of up to 36 characters";
            return false;
        }
        out += static_cast<char>(b[p]);
    }
    if (why) *why = "the name at offset " + std::to_string(at) + " runs to the end of the file";
    return false;
}

bool PointedName(const std::vector<uint8_t>& b, size_t pointerAt, std::string& out, std::string* why) {
    const uint16_t pointer = Word(b, pointerAt);
    out.clear();
    if (pointer == 0) return true;
    const size_t at = pointer + kPointerBase;
    if (at >= b.size()) {
        if (why) *why = "the pointer at offset " + std::to_string(pointerAt) + " points outside the file";
        return false;
    }
    return NameAt(b, at, out, why);
}

// "BUCCANEER'S DEN" -> "Buccaneer's Den".
std::string TitleCase(const std::string& s) {
    std::string out = s;
    bool inWord = false;
    for (char& c : out) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (letter) {
            if (!inWord && c >= 'a') c = static_cast<char>(c - 'a' + 'A');
            if (inWord && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        inWord = letter || (inWord && c == '\'');
    }
    return out;
}

// The kind of place a tile of the fifth game's set shows, or nullptr for other tiles.
const char* KindOfTile(uint8_t tile) {
    switch (tile) {
        case 16:   // a small hut
        case 27: return "dwelling";   // a lighthouse
        case 17: return "shrine";     // the Shrine of the Codex
        case 18: return "keep";
        case 19: return "village";
        case 20: return "town";
        case 21: return "castle";     // "a mighty castle"
        case 22:
        case 23:
        case 24: return "dungeon";    // a cave, a mine, a dungeon
        case 25:
        case 26: return "shrine";
        default: return tile >= 57 && tile <= 63 ? "castle" : nullptr;
    }
}

bool IsDungeonTile(uint8_t tile) { return tile >= 22 && tile <= 24; }

// A line cut into pieces of at most PLACE_NAME_MAX characters, at spaces where it can be.
std::vector<std::string> Pieces(const std::string& line) {
    std::vector<std::string> out;
    std::string rest = line;
    while (rest.size() > PLACE_NAME_MAX) {
        size_t cut = rest.rfind(' ', PLACE_NAME_MAX);
        if (cut == std::string::npos || cut == 0) cut = PLACE_NAME_MAX;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    if (!rest.empty()) out.push_back(rest);
    return out;
}

struct PlaceFile {
    std::string header;
    std::string body;
    int entries = 0;
};

}  // namespace

uint8_t ChunkedCell(const uint8_t* map, int col, int row) {
    return map[((row / 16) * 16 + col / 16) * 256 + (row % 16) * 16 + col % 16];
}

bool ReadU5Overlay(const std::vector<uint8_t>& overlay, U5Overlay& out, std::string* why) {
    if (overlay.size() < kOverlayNeeded) {
        if (why) *why = "it is " + std::to_string(overlay.size()) + " bytes, too short for the location tables";
        return false;
    }
    for (int i = 0; i < kU5Locations; ++i) {
        out.col[i] = overlay[kColumns + i];
        out.row[i] = overlay[kRows + i];
        if (!PointedName(overlay, kNamePointers + 2 * i, out.name[i], why)) return false;
    }
    for (int i = 0; i < kU5Settlements; ++i) {
        out.firstMap[i] = overlay[kFirstMaps + i];
        if (out.firstMap[i] >= kMapsPerFile) {
            if (why)
                *why = "location " + std::to_string(i + 1) + " starts at map " + std::to_string(out.firstMap[i]) +
                       " of its file, which holds 16";
            return false;
        }
    }
    for (int i = 0; i < kU5Shrines; ++i) {
        out.shrineCol[i] = overlay[kShrineColumns + i];
        out.shrineRow[i] = overlay[kShrineRows + i];
        if (!PointedName(overlay, kVirtuePointers + 2 * i, out.virtue[i], why)) return false;
    }
    return true;
}

std::vector<std::string> DecodeSignText(const uint8_t* text, size_t length) {
    std::vector<std::string> lines;
    std::string line;
    auto end = [&] {
        std::string collapsed;
        for (char c : line) {
            if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
            collapsed += c;
        }
        while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
        if (!collapsed.empty()) lines.push_back(collapsed);
        line.clear();
    };
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = text[i];
        if (b >= 0x80) {
            const uint8_t c = b & 0x7F;
            if (c >= 32 && c <= 126)
                line += static_cast<char>(c);
            else
                end();
            continue;
        }
        switch (b) {
            case '@':
            case ' ': line += ' '; break;
            case '[': line += "TH"; break;
            case '\\': line += "EE"; break;
            case ']': line += "NG"; break;
            case '^': line += "EA"; break;
            case '_': line += "ST"; break;
            default:
                if (b >= 'A' && b <= 'Z')
                    line += static_cast<char>(b);
                else
                    end();
        }
    }
    end();
    return lines;
}

bool ReadU5Signs(const std::vector<uint8_t>& signs, std::vector<U5Sign>& out, std::string* why) {
    out.clear();
    if (signs.size() < 2 * kSignOffsets) {
        if (why) *why = "it is " + std::to_string(signs.size()) + " bytes, too short for its 33 offsets";
        return false;
    }
    std::vector<size_t> starts;
    for (size_t l = 0; l < kSignOffsets; ++l) {
        const size_t at = Word(signs, 2 * l);
        if (at == 0) continue;
        if (at < 2 * kSignOffsets || at >= signs.size()) {
            if (why)
                *why = "the offset of location " + std::to_string(l) + " (" + std::to_string(at) +
                       ") lies outside the records";
            return false;
        }
        starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : signs.size();
        size_t p = starts[k];
        // Fewer bytes than a record with an empty text are the file's padding.
        while (p + 5 <= end) {
            const auto nul = std::find(signs.begin() + static_cast<long>(p + 4), signs.begin() + static_cast<long>(end), 0);
            if (nul == signs.begin() + static_cast<long>(end)) {
                if (why) *why = "the record at offset " + std::to_string(p) + " has no end";
                return false;
            }
            const size_t textEnd = static_cast<size_t>(nul - signs.begin());
            U5Sign sign{signs[p], static_cast<int8_t>(signs[p + 1]), signs[p + 2], signs[p + 3],
                        DecodeSignText(signs.data() + p + 4, textEnd - (p + 4))};
            if (!sign.lines.empty()) out.push_back(std::move(sign));
            p = textEnd + 1;
        }
    }
    return true;
}

bool PlaceU5Sign(const U5Overlay& overlay, const U5Sign& sign, U5Cell& cell, std::string* why) {
    const std::string where = "the sign of location " + std::to_string(sign.location) + ", floor " +
                              std::to_string(sign.floor) + " at " + std::to_string(sign.col) + ", " +
                              std::to_string(sign.row);
    if (sign.location == 0) {
        if (sign.floor != 0 && sign.floor != -1) {
            if (why) *why = where + " is on neither Britannia (floor 0) nor the underworld (floor -1)";
            return false;
        }
        cell = {sign.floor == 0 ? "NEWBRIT.DAT" : "UNDER.DAT", sign.col, sign.row};
        return true;
    }
    if (sign.location > kU5Settlements) {
        if (why) *why = where + " names no settlement";
        return false;
    }
    const int map = overlay.firstMap[sign.location - 1] + sign.floor;
    if (map < 0 || map >= kMapsPerFile || sign.col >= kTownSize || sign.row >= kTownSize) {
        if (why) *why = where + " lies outside its town file";
        return false;
    }
    cell = {kTownFiles[(sign.location - 1) / 8], sign.col, map * kTownSize + sign.row};
    return true;
}

std::map<std::string, std::string> Ultima5PlaceFiles(const U5Overlay& overlay, const uint8_t* surface,
                                                     const uint8_t* under, const std::vector<U5Sign>* signs,
                                                     std::vector<std::string>& notes) {
    std::map<std::string, PlaceFile> files;
    PlaceFile& world = files["NEWBRIT.DAT"];
    world.header =
        "# The places of Ultima V's Britannia (from DATA.OVL and velquor's own table) and its signs\n"
        "# (from SIGNS.DAT):\n"
        "# name, column, row, kind. Edit or extend freely.\n";
    PlaceFile& below = files["UNDER.DAT"];
    below.header =
        "# The places of Ultima V's underworld (from DATA.OVL) and its signs (from SIGNS.DAT):\n"
        "# name, column, row, kind. Edit or extend freely.\n";
    // Only lines the viewer reads back whole are written (PlaceLine); a name with nothing
    // left to show gives none.
    auto add = [](PlaceFile& file, const std::string& name, int col, int row, const char* kind) {
        const std::string line = PlaceLine(name, col, row, kind);
        if (line.empty()) return;
        file.body += line;
        ++file.entries;
    };

    // A location belongs to the map whose cell shows it: the two maps share the columns and
    // rows of DATA.OVL, and a place stands on the surface or below it. Each goes into the file of
    // every map whose cell holds a tile of a place (for a dungeon, a dungeon entrance: most join
    // the surface to the underworld, Doom lies under the sea on the surface); one that neither
    // map shows goes on the surface with the kind of its group.
    auto place = [&](const std::string& name, int col, int row, bool dungeon, const char* groupKind) {
        bool shown = false;
        for (auto [file, map] : {std::pair<PlaceFile*, const uint8_t*>{&world, surface}, {&below, under}}) {
            const uint8_t tile = ChunkedCell(map, col, row);
            const char* kind = dungeon ? (IsDungeonTile(tile) ? "dungeon" : nullptr) : KindOfTile(tile);
            if (kind == nullptr) continue;
            add(*file, name, col, row, kind);
            shown = true;
        }
        if (!shown && !dungeon) add(world, name, col, row, groupKind);
    };
    for (int i = 0; i < kU5Locations; ++i) {
        std::string name = PlaceName(TitleCase(overlay.name[i]));
        for (const Unnamed& u : kUnnamed)
            if (name.empty() && u.entry == i) name = u.name;
        const int col = overlay.col[i], row = overlay.row[i];
        if (name.empty() || (col == 0 && row == 0)) continue;   // 0, 0: not on the map
        const bool dungeon = i >= kU5Settlements;
        place(name, col, row, dungeon, dungeon ? "dungeon" : kGroupKinds[i / 8]);
    }
    for (int i = 0; i < kU5Shrines; ++i) {
        if (overlay.shrineCol[i] == 0 && overlay.shrineRow[i] == 0) continue;
        // A virtue too long to follow "Shrine of " names its shrine alone.
        const std::string virtue = PlaceName(overlay.virtue[i]);
        const std::string shrine = "Shrine of " + virtue;
        const std::string name = virtue.empty() ? "Shrine" : shrine.size() <= PLACE_NAME_MAX ? shrine : virtue;
        place(name, overlay.shrineCol[i], overlay.shrineRow[i], false, "shrine");
    }
    for (const Unlisted& u : kUnlisted) {
        if (ChunkedCell(surface, u.col, u.row) == u.tile) add(world, u.name, u.col, u.row, KindOfTile(u.tile));
        if (ChunkedCell(under, u.col, u.row) == u.tile) add(below, u.name, u.col, u.row, KindOfTile(u.tile));
    }

    for (const char* town : kTownFiles)
        files[town].header = std::string("# The signs of Ultima V's ") + town +
                             " (from SIGNS.DAT): text, column, row, kind; the file's maps are 32 rows\n"
                             "# each, the first at the top. Edit or extend freely.\n";
    int leftOut = 0;
    for (const U5Sign& sign : signs ? *signs : std::vector<U5Sign>()) {
        U5Cell cell;
        std::string why;
        if (!PlaceU5Sign(overlay, sign, cell, &why)) {
            notes.push_back(why + "; left out");
            continue;
        }
        std::vector<std::string> lines;
        for (const std::string& line : sign.lines)
            for (std::string& piece : Pieces(line)) lines.push_back(std::move(piece));
        PlaceFile& file = files[cell.mapFile];
        if (file.entries + static_cast<int>(lines.size()) > PLACE_COUNT_MAX) {
            ++leftOut;
            continue;
        }
        for (const std::string& line : lines) add(file, line, cell.col, cell.row, "inscription");
    }
    if (leftOut > 0)
        notes.push_back(std::to_string(leftOut) + (leftOut == 1 ? " sign" : " signs") + " left out: a place file holds " +
                        std::to_string(PLACE_COUNT_MAX) + " entries");

    std::map<std::string, std::string> texts;
    for (const auto& [map, file] : files)
        if (file.entries > 0) texts[map] = file.header + file.body;
    return texts;
}

}  // namespace vdata

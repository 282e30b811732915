/*
 * Produces the text of place files, one line per named cell, either from a fixed table for the
 * world map or by reading letter tiles out of a town map. Both ways end in PlaceLine, which passes
 * the name through PlaceName and returns an empty string when nothing is left of it, so the result
 * can be appended without a test. The functions only build strings; saving them is up to the
 * caller.
 */
#include "tools/lib/places.h"

#include <algorithm>

#include "viewer/places.h"

namespace vdata {

namespace {

struct Fact {
    const char* name;
    int col;
    int row;
    const char* kind;
};

// Entrance cells on the 256 x 256 world map (column, row, counted from 0 at the top left),
// as the public descriptions of the game give them; each is checked against the real map
// in the tests (the cell holds the town, castle, village, dungeon or shrine tile).
const Fact kUltima4World[] = {
    {"Lord British's Castle", 86, 107, "castle"},
    {"The Lycaeum", 218, 107, "castle"},
    {"Empath Abbey", 28, 50, "castle"},
    {"Serpent's Hold", 146, 241, "castle"},
    {"Britain", 82, 106, "town"},
    {"Moonglow", 232, 135, "town"},
    {"Jhelom", 36, 222, "town"},
    {"Yew", 58, 43, "town"},
    {"Minoc", 159, 20, "town"},
    {"Trinsic", 106, 184, "town"},
    {"Skara Brae", 22, 128, "town"},
    {"Magincia", 187, 169, "town"},
    {"Paws", 98, 145, "village"},
    {"Buccaneer's Den", 136, 158, "village"},
    {"Vesper", 201, 59, "village"},
    {"Cove", 136, 90, "village"},
    {"Deceit", 240, 73, "dungeon"},
    {"Despise", 91, 67, "dungeon"},
    {"Destard", 72, 168, "dungeon"},
    {"Wrong", 126, 20, "dungeon"},
    {"Covetous", 156, 27, "dungeon"},
    {"Shame", 58, 102, "dungeon"},
    {"Hythloth", 239, 240, "dungeon"},
    {"The Stygian Abyss", 233, 233, "dungeon"},
    {"Shrine of Honesty", 233, 66, "shrine"},
    {"Shrine of Compassion", 128, 92, "shrine"},
    {"Shrine of Valor", 36, 229, "shrine"},
    {"Shrine of Justice", 73, 11, "shrine"},
    {"Shrine of Sacrifice", 205, 45, "shrine"},
    {"Shrine of Honor", 81, 207, "shrine"},
    {"Shrine of Humility", 231, 216, "shrine"},
};

// The letters and the blank are adjacent numbers, so a single range test from 96 to 122 finds a
// whole sign, blanks included.
constexpr uint8_t kFirstLetter = 96;   // A
constexpr uint8_t kSignBlank = 122;     // 97-121 are B-Z

}  // namespace

const char* const kSamplePlacesHeader = "# Sample places (invented for the sample maps): name, column, row, kind\n";

bool IsSamplePlaceFile(const std::vector<uint8_t>& bytes) {
    const std::string header = kSamplePlacesHeader;
    // The length is tested first because std::equal reads as many bytes as the header has. The
    // header's newline is compared too, so a first line with more text after it does not match.
    return bytes.size() >= header.size() && std::equal(header.begin(), header.end(), bytes.begin());
}

std::string PlaceName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c < 32 || c > 126) c = ' ';
    auto trim = [&out] {
        const size_t first = out.find_first_not_of(' ');
        if (first == std::string::npos) {
            out.clear();
            return;
        }
        out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    };
    trim();
    // Removing one "#" can uncover spaces and another "#", hence the loop: "# #Cove" becomes
    // "#Cove" and then "Cove".
    while (!out.empty() && out[0] == '#') {
        out.erase(0, 1);
        trim();
    }
    if (out.size() > static_cast<size_t>(PLACE_NAME_MAX)) {
        // At the last space that keeps at least two thirds of the name, else mid-word.
        size_t cut = out.rfind(' ', PLACE_NAME_MAX);
        if (cut == std::string::npos || cut < PLACE_NAME_MAX * 2 / 3) cut = PLACE_NAME_MAX;
        out.resize(cut);
        // The cut can leave spaces at the end when the name had several in a row.
        trim();
    }
    return out;
}

std::string PlaceLine(const std::string& name, int col, int row, const char* kind) {
    const std::string shown = PlaceName(name);
    if (shown.empty()) return {};
    return shown + ", " + std::to_string(col) + ", " + std::to_string(row) + ", " + kind + "\n";
}

std::string Ultima4WorldPlaces() {
    std::string text =
        "# The places of Ultima IV's Britannia: name, column, row, kind (velquor's table of facts;\n"
        "# the game keeps them in its program). Edit or extend freely.\n";
    for (const Fact& f : kUltima4World) text += PlaceLine(f.name, f.col, f.row, f.kind);
    return text;
}

// Runs are found row by row and never continue on the next row. The tiles 122, 104, 109, 109, 122
// from column 4 on give the sign "INN" at column 5.
std::string Ultima4Signs(const uint8_t* cells, int width, int height, int* leftOut) {
    std::string text;
    int entries = 0;
    if (leftOut) *leftOut = 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = cells + static_cast<size_t>(row) * width;
        int col = 0;
        while (col < width) {
            if (line[col] < kFirstLetter || line[col] > kSignBlank) {
                ++col;
                continue;
            }
            int end = col;
            while (end < width && line[end] >= kFirstLetter && line[end] <= kSignBlank) ++end;
            // The run without the blanks at its ends.
            int first = col, last = end - 1;
            while (first <= last && line[first] == kSignBlank) ++first;
            while (last >= first && line[last] == kSignBlank) --last;
            // A run of blanks alone ends with `first` past `last` and is dropped. A sign over the
            // length limit is dropped whole, not shortened, and does not count in `leftOut`.
            if (first <= last && last - first + 1 <= PLACE_NAME_MAX) {
                std::string sign;
                for (int c = first; c <= last; ++c)
                    sign += line[c] == kSignBlank ? ' ' : static_cast<char>('A' + (line[c] - kFirstLetter));
                // The scan goes on after the limit is reached, so that `leftOut` gets the full
                // number of signs left out.
                if (entries < PLACE_COUNT_MAX) {
                    text += PlaceLine(sign, first, row, "sign");
                    ++entries;
                } else if (leftOut) {
                    ++*leftOut;
                }
            }
            // `end` is at least one past `col`, as the cell at `col` passed the range test, so the
            // loop always moves on.
            col = end;
        }
    }
    return text;
}

}  // namespace vdata

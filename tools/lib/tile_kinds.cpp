/*
 * Sorts tiles into kinds by the words of their descriptions, and separately picks palette entries
 * to stand for the kinds. KindsOfSetFile derives the game from the file's path, loads the fifth
 * game's description file if it is usable, and passes both to KindsOfTiles, which asks
 * KindOfDescription about each tile. ChooseKindColours needs only a palette and the flags of the
 * kinds present; it serves the kinds in the order of kLists, so an earlier kind has the first
 * choice of colours. Nothing is kept between calls.
 */
#include "tools/lib/tile_kinds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "tools/lib/fileio.h"

namespace vdata {

namespace {

struct KindWord {
    const char* word;
    TileKind kind;
};

// The words that name a kind, first match in this order: a place's word wins over a word of
// ground ("the collapsed entrance to the dungeon"), "seas" over "shallow" (the fifth game's
// shallow seas carry ships), "shallow" over "water".
const KindWord kWords[] = {
    {"town", TileKind::kPlace},         {"towne", TileKind::kPlace},       {"castle", TileKind::kPlace},
    {"village", TileKind::kPlace},      {"keep", TileKind::kPlace},        {"hut", TileKind::kPlace},
    {"shrine", TileKind::kPlace},       {"dungeon", TileKind::kPlace},     {"cave", TileKind::kPlace},
    {"mine", TileKind::kPlace},         {"ruins", TileKind::kPlace},       {"lighthouse", TileKind::kPlace},
    {"lava", TileKind::kLava},          {"seas", TileKind::kDeepWater},    {"shallow", TileKind::kShallowWater},
    {"shoals", TileKind::kShallowWater}, {"river", TileKind::kShallowWater}, {"water", TileKind::kDeepWater},
    {"swamp", TileKind::kSwamp},        {"desert", TileKind::kDesert},     {"mountains", TileKind::kMountains},
    {"peaks", TileKind::kMountains},    {"hills", TileKind::kHills},       {"foothills", TileKind::kHills},
    {"forest", TileKind::kForest},      {"trees", TileKind::kForest},      {"scrub", TileKind::kScrub},
    {"scrubland", TileKind::kScrub},    {"brush", TileKind::kScrub},       {"grass", TileKind::kGrass},
    {"grasslands", TileKind::kGrass},   {"prairie", TileKind::kGrass},
};

// Compares whole words only, ignoring the case of `text`: "hut" is not found in "shut", and
// "foothills" needs its own entry beside "hills". `word` must be in lower case letters, as it is
// compared unchanged.
bool HasWord(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0';) {
        while (*p != '\0' && !std::isalpha(static_cast<unsigned char>(*p))) ++p;
        const char* start = p;
        while (*p != '\0' && std::isalpha(static_cast<unsigned char>(*p))) ++p;
        // `p` already stands behind the word just read, so the loop can go straight on to the
        // next. At the end of the text the length is 0, which matches no word of the table.
        if (static_cast<size_t>(p - start) != n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i)
            same = std::tolower(static_cast<unsigned char>(start[i])) == word[i];
        if (same) return true;
    }
    return false;
}

// 6-bit colours, as the EGA shows them.
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kBlue{0, 0, 42}, kGreen{0, 42, 0}, kCyan{0, 42, 42}, kRed{42, 0, 0}, kMagenta{42, 0, 42},
    kBrown{42, 21, 0}, kLightGrey{42, 42, 42}, kDarkGrey{21, 21, 21}, kLightBlue{21, 21, 63},
    kLightGreen{21, 63, 21}, kLightCyan{21, 63, 63}, kLightRed{63, 21, 21}, kLightMagenta{63, 21, 63},
    kYellow{63, 63, 21}, kWhite{63, 63, 63};

// Each kind's colours, the most fitting first.
struct KindList {
    TileKind kind;
    Rgb colours[5];
    int count;
};
// The order of the rows is the order in which ChooseKindColours serves the kinds. `count` must
// match the colours given, since the unused elements of the five are zero, which is black. A kind
// without a row, such as kScrub, gets no colour.
const KindList kLists[] = {
    {TileKind::kDeepWater, {kBlue, kLightBlue}, 2},
    {TileKind::kShallowWater, {kLightBlue, kLightCyan, kCyan}, 3},
    {TileKind::kSwamp, {kCyan, kDarkGrey, kMagenta}, 3},
    {TileKind::kGrass, {kGreen, kLightGreen}, 2},
    {TileKind::kForest, {kLightGreen, kGreen}, 2},
    {TileKind::kHills, {kBrown, kLightGrey, kDarkGrey}, 3},
    {TileKind::kMountains, {kWhite, kLightGrey}, 2},
    {TileKind::kLava, {kLightRed, kRed}, 2},
    {TileKind::kDesert, {kYellow, kBrown}, 2},
    {TileKind::kPlace, {kLightMagenta, kYellow, kWhite, kLightRed, kMagenta}, 5},
};

// Packs the three components into one number so that colours can be compared by value, even
// between different palette entries.
uint32_t ColourOf(const uint8_t* palette, int index) {
    const uint8_t* c = palette + 3 * index;
    return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// The entry among the first 16 nearest to `want`; the lower index on equal distances.
int Nearest(const uint8_t* palette, Rgb want) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const uint8_t* c = palette + 3 * i;
        const long d = (c[0] - want.r) * (c[0] - want.r) + (c[1] - want.g) * (c[1] - want.g) +
                       (c[2] - want.b) * (c[2] - want.b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace

TileKind KindOfDescription(const char* text) {
    if (text == nullptr) return TileKind::kNone;
    // The outer loop runs over the table, not the text, so the position in the sentence does not
    // matter: "water near a castle" is a place, because "castle" stands before "water" in the
    // table.
    for (const KindWord& w : kWords)
        if (HasWord(text, w.word)) return w.kind;
    return TileKind::kNone;
}

std::vector<TileKind> KindsOfTiles(GameId game, const uint8_t* look, size_t count) {
    std::vector<TileKind> kinds(count, TileKind::kNone);
    if (game == GAME_UNKNOWN) return kinds;
    // Tile numbers are cast to 8 bits for TileName, so tile 256 would be taken for tile 0; entries
    // from 256 on stay kNone.
    for (size_t t = 0; t < count && t < 256; ++t) {
        // With the game's descriptions, a tile it does not describe ("*") has no kind.
        const char* text = look != nullptr && game == GAME_ULTIMA5 ? LookName(look, static_cast<uint16_t>(t))
                                                                   : TileName(game, static_cast<uint8_t>(t));
        kinds[t] = KindOfDescription(text);
    }
    return kinds;
}

std::vector<TileKind> KindsOfSetFile(const std::filesystem::path& qvt, size_t count) {
    GameId game = GAME_UNKNOWN;
    // The file's own name is tried first, then its folder's. Only "ULTIMA" plus exactly one more
    // character is considered, so ULTIMA5 qualifies and ULTIMA5B does not.
    for (const std::string& name : {qvt.stem().string(), qvt.parent_path().filename().string()}) {
        const std::string upper = UpperAscii(name);
        if (game == GAME_UNKNOWN && upper.size() == 7 && upper.rfind("ULTIMA", 0) == 0)
            game = GameOfPath(upper.c_str());
    }
    std::vector<uint8_t> look;
    if (game == GAME_ULTIMA5) {
        const std::filesystem::path folder = qvt.parent_path().empty() ? "." : qvt.parent_path();
        if (auto found = FindCaseless(folder, "LOOK2.DAT")) {
            // A description file that cannot be read or does not pass the check is emptied, which
            // makes the call below pass a null pointer and fall back on TileName.
            if (!ReadWholeFile(*found, look, 65536, nullptr) ||
                CheckLookFile(look.data(), static_cast<uint32_t>(look.size())) != nullptr)
                look.clear();
        }
    }
    return KindsOfTiles(game, look.empty() ? nullptr : look.data(), count);
}

KindColours ChooseKindColours(const uint8_t* palette, const bool (&present)[kTileKindCount]) {
    KindColours chosen{};
    // 0 is a valid palette index, so -1 marks a kind that was given no entry.
    for (int& c : chosen.colour) c = -1;
    // Holds colours rather than indices: two entries of the same colour would look alike on the
    // screen, so using one rules out the other.
    std::vector<uint32_t> taken;
    auto free = [&](int index) {
        const uint32_t colour = ColourOf(palette, index);
        if (colour == 0) return false;  // black stays the darkness
        for (uint32_t t : taken)
            if (t == colour) return false;
        return true;
    };
    // With the usual 16 EGA colours and all kinds present, grass takes green and forest light
    // green; desert takes yellow, and a place gets its first choice, light magenta.
    for (const KindList& list : kLists) {
        const int k = static_cast<int>(list.kind);
        if (!present[k]) continue;
        int pick = -1;
        for (int i = 0; i < list.count && pick < 0; ++i) {
            const int entry = Nearest(palette, list.colours[i]);
            // The nearest entry may be black or already in use, in which case the next colour of
            // the list is tried.
            if (free(entry)) pick = entry;
        }
        // A palette whose first entries do not offer the list: any other free entry.
        for (int i = 15; i > 0 && pick < 0; --i)
            if (free(i)) pick = i;
        // With no free entry left, the kind shares the one nearest to its first choice, so a
        // listed kind that is present always gets an index.
        if (pick < 0) pick = Nearest(palette, list.colours[0]);
        chosen.colour[k] = pick;
        taken.push_back(ColourOf(palette, pick));
    }
    chosen.notPlace = -1;
    const int place = chosen.colour[static_cast<int>(TileKind::kPlace)];
    if (place >= 0) {
        const uint8_t* c = palette + 3 * place;
        int best = -1;
        long bestDistance = 0;
        for (int i = 1; i < 16; ++i) {
            // This has to come after the loop above: `taken` then holds the colours of all the
            // kinds served, the place's own included, so the entry found differs from each of
            // them.
            if (!free(i)) continue;
            const uint8_t* e = palette + 3 * i;
            const long d = (e[0] - c[0]) * (e[0] - c[0]) + (e[1] - c[1]) * (e[1] - c[1]) + (e[2] - c[2]) * (e[2] - c[2]);
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        // Of the free entries the one closest to the place's colour wins, the lower index on a
        // tie. Entry 0 is the fallback when none is free, and -1 remains when there is no place
        // colour at all.
        chosen.notPlace = best >= 0 ? best : 0;
    }
    return chosen;
}

}  // namespace vdata

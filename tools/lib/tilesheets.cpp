#include "tools/lib/tilesheets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/locations.h"
#include "pictures/indexed.h"
#include "pictures/png.h"
#include "tools/lib/fileio.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace vdata {

namespace {

// Levels 0 to 4 have tiles of 1, 2, 4, 8 and 16 pixels a side.
int Side(int level) { return 1 << level; }

// A palette entry as the 0xRRGGBB the PNG writer puts in its file.
uint32_t PaletteColour(const uint8_t* palette, uint8_t index) {
    const uint8_t* c = palette + 3 * index;
    return static_cast<uint32_t>(pictures::WidenLevel(c[0])) << 16 | static_cast<uint32_t>(pictures::WidenLevel(c[1])) << 8 |
           pictures::WidenLevel(c[2]);
}

// A pixel of a PNG file's red, green and blue bytes as 0xRRGGBB.
uint32_t RgbColour(const uint8_t* px) {
    return static_cast<uint32_t>(px[0]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[2];
}

std::string HexColour(uint32_t colour) {
    char text[8];
    // The mask holds the number to six digits, so the text with its # and final zero just fits the
    // 8 bytes.
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFFu);
    return text;
}

// One hand-drawn tile: its level, its number and its (1 << level)^2 palette indices.
struct HandTile {
    int level;
    int tile;
    std::vector<uint8_t> pixels;
};

// A tile set read from its file, with its computed reduced levels and its hand-drawn tile file.
struct LoadedSet {
    fs::path qvt;
    fs::path hand;                  // where the hand-drawn tiles are (or would be written)
    std::vector<uint8_t> header;    // the 1035-byte header
    std::vector<uint8_t> tiles;     // count x 256
    uint16_t count = 0;
    LoadedMap levels{};             // pubTiles[0..3] computed, pubTiles[4] the tiles
    bool handPresent = false;
    std::vector<uint8_t> handBytes;
    std::string handProblem;        // empty: the file is sound (or absent)
    std::vector<HandTile> handTiles;

    LoadedSet() = default;
    // The destructor frees the buffers in `levels`, so a copy would free them a second time. It
    // also covers the early returns, as a LoadSet that fails halfway leaves its buffers here.
    LoadedSet(const LoadedSet&) = delete;
    LoadedSet& operator=(const LoadedSet&) = delete;
    ~LoadedSet() { FreeLoadedMap(&levels); }

    const uint8_t* Palette() const { return header.data() + kQvtPaletteOffset; }
    // Tiles of a level lie one after another: tile 5 of level 3 starts at byte 5 * 64 = 320. Once
    // ExportTileSheets has copied hand-drawn tiles into `levels`, this returns those in place of
    // the computed ones.
    const uint8_t* Computed(int level, int tile) const {
        return levels.pubTiles[level] + static_cast<size_t>(tile) * Side(level) * Side(level);
    }
};

// The .QVT a SET argument names: a game's set below `root`, or a file path.
bool FindSet(const std::string& set, const fs::path& root, fs::path& qvt, std::string* error) {
    std::string game = LowerAscii(set);
    if (game.rfind("ultima", 0) == 0) game = "u" + game.substr(6);
    if (game == "u3" || game == "u4" || game == "u5") {
        const std::string folder = "ULTIMA" + game.substr(1) + "\\";
        for (int row = 0; row < MAP_COUNT; ++row) {
            const std::string path = g_MapEntries[row].pTileSetPath;
            if (path.find(folder) == std::string::npos) continue;
            qvt = ResolveBelow(root, path);
            std::error_code ec;
            if (!fs::is_regular_file(qvt, ec)) {
                if (error) {
                    *error = "the tile set of " + game + " is not there: " + hostpaths::ForMessage(qvt.string()) +
                             " (import the game's files or make the sample data first)";
                }
                return false;
            }
            return true;
        }
    }
    std::error_code ec;
    if (!fs::is_regular_file(set, ec)) {
        if (error) *error = "\"" + set + "\" is neither u3, u4 nor u5 nor a tile set file";
        return false;
    }
    qvt = set;
    return true;
}

// Where the viewer looks for a tile set's hand-drawn tiles: the same name with the extension
// .QVH, in whichever case such a file already has (else in the case of the set's extension).
fs::path HandPath(const fs::path& qvt) {
    fs::path folder = qvt.parent_path();
    const std::string stem = qvt.stem().string();
    // A set given as a bare file name has an empty parent path, so the current folder is searched
    // instead.
    if (auto found = FindCaseless(folder.empty() ? fs::path(".") : folder, stem + ".QVH")) return *found;
    const std::string ext = qvt.extension().string();
    bool lower = false;
    // One lower-case letter in the extension is enough: both .qvt and .Qvt lead to .qvh.
    for (char c : ext) lower = lower || (c >= 'a' && c <= 'z');
    return folder / (stem + (lower ? ".qvh" : ".QVH"));
}

bool LoadSet(const std::string& set, const fs::path& root, LoadedSet& loaded, std::string* error) {
    if (!FindSet(set, root, loaded.qvt, error)) return false;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(loaded.qvt, file, kQvtMaxSize, error)) return false;
    TileSet parsed;
    std::string why;
    if (!ParseQvt(file.data(), file.size(), parsed, &why)) {
        if (error) *error = hostpaths::ForMessage(loaded.qvt.string()) + ": " + why;
        return false;
    }
    if (parsed.Count() == 0) {
        if (error) *error = hostpaths::ForMessage(loaded.qvt.string()) + " holds no tiles";
        return false;
    }
    loaded.header.assign(file.begin(), file.begin() + kQvtHeaderSize);
    loaded.tiles = parsed.pixels;
    loaded.count = static_cast<uint16_t>(parsed.Count());

    // The reduced levels exactly as the viewer computes them.
    const uint32_t slots = MapTileSlots(loaded.count);
    loaded.levels.pubMap = static_cast<uint8_t*>(ViewerAlloc(1));
    loaded.levels.pubTiles[4] = static_cast<uint8_t*>(ViewerAlloc(slots * 256));
    if (loaded.levels.pubMap == nullptr || loaded.levels.pubTiles[4] == nullptr) {
        if (error) *error = "out of memory";
        return false;
    }
    std::memset(loaded.levels.pubTiles[4], 0, slots * 256);
    std::memcpy(loaded.levels.pubTiles[4], loaded.tiles.data(), loaded.tiles.size());
    if (!MapBuildReducedTiles(&loaded.levels, loaded.header.data())) {
        if (error) *error = "out of memory for the reduced tiles";
        return false;
    }

    loaded.hand = HandPath(loaded.qvt);
    std::error_code ec;
    loaded.handPresent = fs::exists(fs::symlink_status(loaded.hand, ec));
    if (loaded.handPresent) {
        uint64_t size = 0;
        if (!ReadWholeFile(loaded.hand, loaded.handBytes, MapHandTilesMaxSize(loaded.count), &why, &size)) {
            loaded.handProblem = size > MapHandTilesMaxSize(loaded.count) ? "damaged: longer than every tile at every level" : why;
        } else if (const char* problem = MapCheckHandTiles(loaded.handBytes.data(),
                                                           static_cast<uint32_t>(loaded.handBytes.size()),
                                                           loaded.header.data(), loaded.tiles.data())) {
            loaded.handProblem = problem;
        } else {
            for (size_t at = MAP_HAND_HEADER_SIZE; at < loaded.handBytes.size();) {
                HandTile t;
                t.level = loaded.handBytes[at];
                t.tile = loaded.handBytes[at + 1] | (loaded.handBytes[at + 2] << 8);
                const size_t bytes = static_cast<size_t>(Side(t.level)) * Side(t.level);
                const uint8_t* p = loaded.handBytes.data() + at + MAP_HAND_RECORD_HEAD;
                t.pixels.assign(p, p + bytes);
                loaded.handTiles.push_back(std::move(t));
                at += MAP_HAND_RECORD_HEAD + bytes;
            }
        }
    }
    return true;
}

// Takes the lock of the folder of the tile set SET names (FolderLock), saying so on `err` when
// it has to wait for another writer. False (said on `err`) when the folder cannot be locked; a
// SET that names no tile set is left to LoadSet to refuse.
bool LockSetFolder(const std::string& set, const fs::path& root, FolderLock& lock, std::ostream& err) {
    fs::path qvt;
    if (!FindSet(set, root, qvt, nullptr)) return true;
    fs::path folder = qvt.parent_path();
    if (folder.empty()) folder = ".";
    std::string error;
    if (lock.Lock(folder, &error, [&] {
            err << "velquor-data: note: waiting for another velquor-data that writes in " << hostpaths::ForMessage(folder.string()) << "\n";
        }))
        return true;
    err << "velquor-data: cannot lock " << error << "\n";
    return false;
}

std::string TileList(const std::vector<int>& tiles) {
    std::string list;
    // Keeps messages short: of 15 tiles, 12 are listed, followed by "and 3 more".
    const size_t shown = tiles.size() < 12 ? tiles.size() : 12;
    for (size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + std::to_string(tiles[i]);
    if (shown < tiles.size()) list += " and " + std::to_string(tiles.size() - shown) + " more";
    return list;
}

std::string Plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string LevelName(int level) { return std::to_string(Side(level)) + "-pixel"; }

// The mark of a hand-drawn tile file whose every record the automatic rule gave (bytes 12 to 15):
// the checksum of its records, so that it tells the file's tiles as automatic after the rule
// has changed, and is no longer there once a record has been changed.
uint32_t AutomaticMark(const std::vector<uint8_t>& file) {
    return MapChecksum(file.data() + MAP_HAND_HEADER_SIZE, static_cast<uint32_t>(file.size() - MAP_HAND_HEADER_SIZE));
}

bool MarkedAutomatic(const LoadedSet& set) {
    const std::vector<uint8_t>& b = set.handBytes;
    if (!set.handPresent || !set.handProblem.empty() || b.size() <= MAP_HAND_HEADER_SIZE) return false;
    uint32_t mark = 0;
    for (int i = 0; i < 4; ++i) mark |= static_cast<uint32_t>(b[MAP_HAND_MARK_OFFSET + i]) << (8 * i);
    return mark == AutomaticMark(b);
}

// Whether the hand-drawn tile file `bytes` says what the set's sound .QVH says: the same bytes,
// or the same but for a mark of the .QVH that a changed record has made void. (A file that
// lacks the mark `bytes` has, one written before there was a mark, is not the same: with the
// mark its tiles stay automatic when the rule changes.)
bool SameHandFile(const LoadedSet& set, const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t>& now = set.handBytes;
    if (!set.handPresent || !set.handProblem.empty() || now.size() != bytes.size()) return false;
    const auto mark = bytes.begin() + MAP_HAND_MARK_OFFSET, records = bytes.begin() + MAP_HAND_HEADER_SIZE;
    const bool unmarked = std::all_of(mark, records, [](uint8_t b) { return b == 0; });
    return std::equal(bytes.begin(), mark, now.begin()) &&
           std::equal(records, bytes.end(), now.begin() + MAP_HAND_HEADER_SIZE) &&
           (unmarked || std::equal(mark, records, now.begin() + MAP_HAND_MARK_OFFSET));
}

// The reduced tiles the automatic rule gives for every tile of a set, in the layout of the
// computed levels: the rule with the kinds of ground (`level`), and the pixel rule alone
// (`plain`: what earlier versions wrote, before the kinds had colours of their own).
struct RuleLevels {
    std::vector<uint8_t> level[4], plain[4];
    const uint8_t* Tile(int lvl, int tile) const {
        return level[lvl].data() + static_cast<size_t>(tile) * Side(lvl) * Side(lvl);
    }
    const uint8_t* PlainTile(int lvl, int tile) const {
        return plain[lvl].data() + static_cast<size_t>(tile) * Side(lvl) * Side(lvl);
    }
};

void PixelRuleLevels(const uint8_t* palette, const uint8_t* tiles, size_t count, bool sixteen,
                     std::vector<uint8_t> (&levels)[4]);
void GiveKindsTheirColours(const uint8_t* palette, size_t count, bool sixteen, const std::vector<TileKind>& kinds,
                           std::vector<uint8_t> (&levels)[4]);

// Both as AutoReduceSet gives them, the pixel rule worked out once for the two.
RuleLevels AutomaticLevels(const LoadedSet& set) {
    RuleLevels rule;
    const bool sixteen = SixteenColourTiles(set.tiles.data(), set.count);
    PixelRuleLevels(set.Palette(), set.tiles.data(), set.count, sixteen, rule.plain);
    for (int level = 0; level < 4; ++level) rule.level[level] = rule.plain[level];
    GiveKindsTheirColours(set.Palette(), set.count, sixteen, KindsOfSetFile(set.qvt, set.count), rule.level);
    return rule;
}

// Whether `tile` (of a sheet or of the set's .QVH) is an automatic one: what the rule gives for
// it now or what the pixel rule alone gave, or, in a file marked as automatic, what that file
// holds for it (the rule that made the file may have been another).
bool IsAutomatic(const LoadedSet& set, bool marked, const RuleLevels& rule, const HandTile& tile) {
    if (std::memcmp(tile.pixels.data(), rule.Tile(tile.level, tile.tile), tile.pixels.size()) == 0) return true;
    if (std::memcmp(tile.pixels.data(), rule.PlainTile(tile.level, tile.tile), tile.pixels.size()) == 0) return true;
    if (!marked) return false;
    for (const HandTile& h : set.handTiles)
        if (h.level == tile.level && h.tile == tile.tile) return h.pixels == tile.pixels;
    return false;
}

// The hand-drawn tile file for `tiles` (in level and tile order), marked when every one of them
// is automatic.
std::vector<uint8_t> HandFile(const LoadedSet& set, const std::vector<HandTile>& tiles, bool automatic) {
    std::vector<uint8_t> bytes(MAP_HAND_HEADER_SIZE, 0);
    std::memcpy(bytes.data(), MAP_HAND_MAGIC, 4);
    bytes[4] = MAP_HAND_VERSION & 0xFF;
    bytes[5] = MAP_HAND_VERSION >> 8;
    bytes[6] = static_cast<uint8_t>(set.count & 0xFF);
    bytes[7] = static_cast<uint8_t>(set.count >> 8);
    const uint32_t crc = MapTileSetChecksum(set.header.data(), set.tiles.data());
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    for (const HandTile& t : tiles) {
        bytes.push_back(static_cast<uint8_t>(t.level));
        bytes.push_back(static_cast<uint8_t>(t.tile & 0xFF));
        bytes.push_back(static_cast<uint8_t>(t.tile >> 8));
        bytes.insert(bytes.end(), t.pixels.begin(), t.pixels.end());
    }
    if (automatic && !tiles.empty()) {
        const uint32_t mark = AutomaticMark(bytes);
        for (int i = 0; i < 4; ++i) bytes[MAP_HAND_MARK_OFFSET + i] = static_cast<uint8_t>(mark >> (8 * i));
    }
    return bytes;
}

// Reads one reduced sheet against the computed level. On success fills `drawn` with the tiles
// that differ from the computed ones; otherwise says what is wrong with the sheet.
bool ReadSheet(const LoadedSet& set, int level, const fs::path& png, std::vector<HandTile>& drawn,
               std::string& problem) {
    int wantWidth = 0, wantHeight = 0;
    SheetSize(set.count, level, wantWidth, wantHeight);
    const int s = Side(level);
    // The level gives the sheet's size: a picture of another size is refused by its header,
    // and no more of the image data is inflated than the sheet's rows need.
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string why;
    const bool read = hostpng::ReadRgb(png.string(), width, height, rgb, &why,
                                       {static_cast<uint32_t>(wantWidth), static_cast<uint32_t>(wantHeight)});
    if (!read && (width == 0 || (width == wantWidth && height == wantHeight))) {
        problem = why;
        return false;
    }
    if (width != wantWidth || height != wantHeight) {
        problem = hostpaths::ForMessage(png.string()) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels; the " + LevelName(level) + " sheet of these " + std::to_string(set.count) +
                  " tiles is " + std::to_string(wantWidth) + " x " + std::to_string(wantHeight) + " (" +
                  std::to_string(kSheetTilesPerRow) + " tiles of " + std::to_string(s) + " x " + std::to_string(s) +
                  " a row)";
        return false;
    }

    // Colour to the lowest palette index that has it.
    const uint8_t* palette = set.Palette();
    std::vector<std::pair<uint32_t, uint8_t>> lookup;
    for (int i = 255; i >= 0; --i) lookup.emplace_back(PaletteColour(palette, static_cast<uint8_t>(i)), i);
    std::sort(lookup.begin(), lookup.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    auto find = [&](uint32_t colour) -> int {
        auto it = std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(colour, uint8_t(0)));
        return it != lookup.end() && it->first == colour ? it->second : -1;
    };

    size_t strays = 0;
    for (int t = 0; t < set.count; ++t) {
        const int left = (t % kSheetTilesPerRow) * s, top = (t / kSheetTilesPerRow) * s;
        const uint8_t* computed = set.Computed(level, t);
        HandTile tile{level, t, std::vector<uint8_t>(static_cast<size_t>(s) * s)};
        bool differs = false;
        for (int y = 0; y < s; ++y) {
            for (int x = 0; x < s; ++x) {
                const uint8_t* px = rgb.data() + (static_cast<size_t>(top + y) * width + left + x) * 3;
                const uint32_t colour = RgbColour(px);
                const uint8_t was = computed[y * s + x];
                uint8_t& index = tile.pixels[static_cast<size_t>(y) * s + x];
                if (colour == PaletteColour(palette, was)) {
                    index = was;
                    continue;
                }
                const int found = find(colour);
                if (found < 0) {
                    if (strays++ == 0) {
                        problem = hostpaths::ForMessage(png.string()) + ": the pixel at x " + std::to_string(left + x) + ", y " +
                                  std::to_string(top + y) + " (tile " + std::to_string(t) + ", its column " +
                                  std::to_string(x) + ", row " + std::to_string(y) + ") is " + HexColour(colour) +
                                  ", a colour that is not in the tile set's palette";
                    }
                    continue;
                }
                index = static_cast<uint8_t>(found);
                differs = true;
            }
        }
        if (differs) drawn.push_back(std::move(tile));
    }
    if (strays > 0) {
        if (strays > 1) problem += " (" + std::to_string(strays) + " such pixels in all)";
        return false;
    }
    return true;
}

bool IsBlack(const uint8_t* palette, int index) {
    const uint8_t* c = palette + 3 * index;
    return (c[0] | c[1] | c[2]) == 0;
}

// A channel of a palette entry, 0 to 63.
int Channel(const uint8_t* palette, int index, int channel) { return palette[3 * index + channel] & 0x3F; }

// "8-pixel: 5, 9; 2-pixel: 1" for hand-drawn tiles (in level and tile order).
std::string TilesByLevel(const std::vector<HandTile>& tiles) {
    std::string text;
    for (int level = 3; level >= 0; --level) {
        std::vector<int> numbers;
        for (const HandTile& t : tiles)
            if (t.level == level) numbers.push_back(t.tile);
        if (numbers.empty()) continue;
        text += (text.empty() ? "" : "; ") + LevelName(level) + ": " + TileList(numbers);
    }
    return text;
}

}  // namespace

uint8_t BrightPartner(const uint8_t* palette, uint8_t index) {
    // The EGA's intensity bit adds a third of the full level to every channel. The partner
    // may not be darker in any channel, so that a bright colour does not turn grey; a bright
    // colour, whose every candidate is as far as itself, keeps itself.
    constexpr int kIntensity = 21;
    int target[3];
    for (int ch = 0; ch < 3; ++ch) target[ch] = std::min(63, Channel(palette, index, ch) + kIntensity);
    auto distance = [&](int e) {
        int d = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int step = Channel(palette, e, ch) - target[ch];
            d += step * step;
        }
        return d;
    };
    auto sum = [&](int e) { return Channel(palette, e, 0) + Channel(palette, e, 1) + Channel(palette, e, 2); };
    int best = index;
    for (int e = 0; e < 16; ++e) {
        bool noDarker = true;
        for (int ch = 0; ch < 3; ++ch) noDarker = noDarker && Channel(palette, e, ch) >= Channel(palette, index, ch);
        if (!noDarker || e == best) continue;
        const int d = distance(e), bestD = distance(best);
        if (d < bestD || (d == bestD && best != index && sum(e) > sum(best))) best = e;
    }
    return static_cast<uint8_t>(best);
}

void AutoReduceTile(const uint8_t* tile, const uint8_t* palette, bool sixteenColours, int level, uint8_t* out) {
    uint16_t whole[256] = {};
    for (int p = 0; p < 256; ++p) ++whole[tile[p]];
    const int side = Side(level), block = 16 / side;
    // Dense drawing reads as a brighter colour only where a block is big enough to hold a
    // pattern: in a 2 x 2 block a two-pixel line would already count as dense.
    const bool densityShows = sixteenColours && block * block >= kAutoDenseMinBlock;
    for (int by = 0; by < side; ++by) {
        for (int bx = 0; bx < side; ++bx) {
            uint16_t area[256] = {};
            for (int y = by * block; y < (by + 1) * block; ++y)
                for (int x = bx * block; x < (bx + 1) * block; ++x) ++area[tile[y * 16 + x]];
            int best = -1, drawn = 0;
            bool bestBlack = true;
            for (int i = 0; i < 256; ++i) {
                if (area[i] == 0) continue;
                const bool black = IsBlack(palette, i);
                if (!black) drawn += area[i];
                bool better = best < 0 || (bestBlack && !black);
                if (!better && black == bestBlack) {
                    better = area[i] > area[best] || (area[i] == area[best] && whole[i] > whole[best]);
                }
                if (better) {
                    best = i;
                    bestBlack = black;
                }
            }
            if (densityShows && drawn * 100 >= kAutoDensePercent * block * block) {
                best = BrightPartner(palette, static_cast<uint8_t>(best));
            }
            out[by * side + bx] = static_cast<uint8_t>(best);
        }
    }
}

namespace {

// Every tile of a set reduced by the pixel rule alone (AutoReduceTile), in the layout of the
// computed levels.
void PixelRuleLevels(const uint8_t* palette, const uint8_t* tiles, size_t count, bool sixteen,
                     std::vector<uint8_t> (&levels)[4]) {
    for (int level = 0; level < 4; ++level) {
        const size_t bytes = static_cast<size_t>(Side(level)) * Side(level);
        levels[level].assign(count * bytes, 0);
        for (size_t t = 0; t < count; ++t)
            AutoReduceTile(tiles + t * 256, palette, sixteen, level, levels[level].data() + t * bytes);
    }
}

// The pixel rule's `levels` changed where the tiles' kinds of ground (`kinds`, one a tile;
// empty for none) give them colours of their own.
void GiveKindsTheirColours(const uint8_t* palette, size_t count, bool sixteen, const std::vector<TileKind>& kinds,
                           std::vector<uint8_t> (&levels)[4]) {
    if (kinds.empty()) return;

    // Each kind's own colour: what its first tile (its main one: deep water, grass, ...) takes
    // at 1 pixel by the pixel rule.
    constexpr int kKinds = kTileKindCount;
    int own[kKinds];
    bool present[kKinds] = {};
    for (int& o : own) o = -1;
    for (size_t t = count; t-- > 0;) {
        if (t >= kinds.size()) continue;
        own[static_cast<int>(kinds[t])] = levels[0][t];
        present[static_cast<int>(kinds[t])] = true;
    }
    const KindColours chosen = ChooseKindColours(palette, present);
    auto colourOf = [&](int index) { return PaletteColour(palette, static_cast<uint8_t>(index)); };
    for (size_t t = 0; t < count && t < kinds.size(); ++t) {
        const TileKind kind = kinds[t];
        if (kind == TileKind::kNone) {
            const int place = chosen.colour[static_cast<int>(TileKind::kPlace)];
            for (int level = 0; level < 2 && place >= 0; ++level)
                for (size_t p = 0; p < size_t{1} << (2 * level); ++p) {
                    uint8_t& pixel = levels[level][(t << (2 * level)) + p];
                    if (colourOf(pixel) == colourOf(place)) pixel = static_cast<uint8_t>(chosen.notPlace);
                }
            continue;
        }
        int colour = chosen.colour[static_cast<int>(kind)];
        if (kind == TileKind::kScrub) {
            // Scrub keeps its look while it is like grass or forest or no kind's colour at all.
            colour = levels[0][t];
            const int grass = chosen.colour[static_cast<int>(TileKind::kGrass)];
            const int instead = grass >= 0 ? grass : chosen.colour[static_cast<int>(TileKind::kForest)];
            for (int k = 0; k < kKinds; ++k) {
                const TileKind other = static_cast<TileKind>(k);
                if (other == TileKind::kGrass || other == TileKind::kForest || chosen.colour[k] < 0) continue;
                if (colourOf(chosen.colour[k]) == colourOf(colour) && instead >= 0) colour = instead;
            }
        }
        if (colour < 0) continue;
        levels[0][t] = static_cast<uint8_t>(colour);
        std::memset(levels[1].data() + t * 4, colour, 4);
        // At 4 and 8 pixels a tile the drawing shows: a kind of ground keeps it, in the kind's
        // colour where it had the kind's own. Only in sets of 16 colours: the shades of a larger
        // palette would be recoloured one of many.
        const int from = own[static_cast<int>(kind)];
        if (!sixteen || kind == TileKind::kPlace || kind == TileKind::kScrub || from == colour) continue;
        for (int level = 2; level < 4; ++level) {
            const size_t bytes = static_cast<size_t>(Side(level)) * Side(level);
            uint8_t* image = levels[level].data() + t * bytes;
            for (size_t p = 0; p < bytes; ++p)
                if (image[p] == from) image[p] = static_cast<uint8_t>(colour);
        }
    }
}

}  // namespace

void AutoReduceSet(const uint8_t* palette, const uint8_t* tiles, size_t count, const std::vector<TileKind>& kinds,
                   std::vector<uint8_t> (&levels)[4]) {
    const bool sixteen = SixteenColourTiles(tiles, count);
    PixelRuleLevels(palette, tiles, count, sixteen, levels);
    GiveKindsTheirColours(palette, count, sixteen, kinds, levels);
}

bool SixteenColourTiles(const uint8_t* tiles, size_t count) {
    for (size_t i = 0; i < count * 256; ++i)
        if (tiles[i] >= 16) return false;
    return true;
}

int AutoTiles(const std::string& set, const fs::path& root, bool force, std::ostream& out, std::ostream& err) {
    FolderLock lock;
    if (!LockSetFolder(set, root, lock, err)) return 1;
    return AutoTilesInLockedFolder(set, root, force, out, err);
}

int AutoTilesInLockedFolder(const std::string& set, const fs::path& root, bool force, std::ostream& out,
                            std::ostream& err) {
    LoadedSet loaded;
    std::string error;
    if (!LoadSet(set, root, loaded, &error)) {
        err << "velquor-data: " << error << "\n";
        return 1;
    }
    if (!loaded.handProblem.empty() && !force) {
        out << "kept " << hostpaths::ForMessage(loaded.hand.string()) << ": it does not fit the tile set (" << loaded.handProblem
            << "); give --force to replace it with the automatic tiles\n";
        return 0;
    }
    // The player's tiles: those of the file that are not automatic (docs/data.md).
    std::vector<HandTile> result, drawn;
    size_t automatic = 0;
    const RuleLevels rule = AutomaticLevels(loaded);
    const bool marked = MarkedAutomatic(loaded);
    for (int level = 0; level < 4; ++level) {
        const size_t bytes = static_cast<size_t>(Side(level)) * Side(level);
        for (int t = 0; t < loaded.count; ++t) {
            HandTile tile{level, t, std::vector<uint8_t>(rule.Tile(level, t), rule.Tile(level, t) + bytes)};
            auto there = std::find_if(loaded.handTiles.begin(), loaded.handTiles.end(),
                                      [&](const HandTile& h) { return h.level == level && h.tile == t; });
            if (!force && there != loaded.handTiles.end() && !IsAutomatic(loaded, marked, rule, *there)) {
                drawn.push_back(*there);
                result.push_back(*there);
                continue;
            }
            if (std::memcmp(tile.pixels.data(), loaded.Computed(level, t), bytes) == 0) continue;
            result.push_back(std::move(tile));
            ++automatic;
        }
    }
    const std::string kept = drawn.empty() ? std::string()
                                           : "; kept " + Plural(drawn.size(), "tile") + " drawn by hand (" +
                                                 TilesByLevel(drawn) + ")";
    if (result.empty()) {
        out << "unchanged: the automatic tiles of " << hostpaths::ForMessage(loaded.qvt.string())
            << " are the computed ones, so there are no hand-drawn tiles (nothing written)\n";
        return 0;
    }
    std::vector<uint8_t> bytes = HandFile(loaded, result, drawn.empty());
    if (SameHandFile(loaded, bytes)) {
        out << "unchanged: " << hostpaths::ForMessage(loaded.hand.string()) << " already holds the automatic tiles (" << automatic << ")"
            << kept << "\n";
        return 0;
    }
    if (!WriteFileAtomic(loaded.hand, bytes, &error)) {
        err << "velquor-data: " << error << "\n";
        return 1;
    }
    out << "wrote " << hostpaths::ForMessage(loaded.hand.string()) << ": " << Plural(automatic, "automatic tile") << kept
        << " (velquor --enhanced shows them)\n";
    return 0;
}

HandTilesMaker HandTilesMadeBy(const fs::path& qvt, fs::path* hand) {
    LoadedSet loaded;
    if (!LoadSet(qvt.string(), fs::path(), loaded, nullptr)) return HandTilesMaker::kNone;
    if (hand != nullptr) *hand = loaded.hand;
    if (!loaded.handPresent) return HandTilesMaker::kNone;
    if (!loaded.handProblem.empty()) return HandTilesMaker::kUnknown;
    const RuleLevels rule = AutomaticLevels(loaded);
    const bool marked = MarkedAutomatic(loaded);
    for (const HandTile& t : loaded.handTiles)
        if (!IsAutomatic(loaded, marked, rule, t)) return HandTilesMaker::kPlayer;
    return HandTilesMaker::kAutomatic;
}

std::string SheetName(int level) { return "tiles-" + std::to_string(Side(level)) + ".png"; }

void SheetSize(size_t count, int level, int& width, int& height) {
    // Rounds up, so an incomplete last row still takes a full row of the sheet.
    const int rows = static_cast<int>((count + kSheetTilesPerRow - 1) / kSheetTilesPerRow);
    width = kSheetTilesPerRow * Side(level);
    height = rows * Side(level);
}

int ExportTileSheets(const std::string& set, const fs::path& root, const fs::path& dir, bool force,
                     std::ostream& out, std::ostream& err) {
    LoadedSet loaded;
    std::string error;
    if (!LoadSet(set, root, loaded, &error)) {
        err << "velquor-data: " << error << "\n";
        return 1;
    }
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        err << "velquor-data: " << hostpaths::ForMessage(dir.string()) << ": not a directory\n";
        return 1;
    }
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir)) {
        err << "velquor-data: cannot create the folder " << hostpaths::ForMessage(dir.string()) << (ec ? ": " + ec.message() : "") << "\n";
        return 1;
    }
    if (!loaded.handProblem.empty()) {
        out << "note: " << hostpaths::ForMessage(loaded.hand.string()) << " is ignored (" << loaded.handProblem
            << "); the sheets show the computed tiles\n";
    }
    // The levels as the enhanced viewer shows them.
    std::vector<size_t> automaticCount(4, 0), drawnCount(4, 0);
    const RuleLevels rule = AutomaticLevels(loaded);
    const bool marked = MarkedAutomatic(loaded);
    for (const HandTile& t : loaded.handTiles) {
        std::memcpy(loaded.levels.pubTiles[t.level] + t.pixels.size() * t.tile, t.pixels.data(), t.pixels.size());
        ++(IsAutomatic(loaded, marked, rule, t) ? automaticCount : drawnCount)[t.level];
    }
    std::vector<std::vector<uint8_t>> sheets(5);
    bool refused = false;
    for (int level = 4; level >= 0; --level) {
        int width = 0, height = 0;
        SheetSize(loaded.count, level, width, height);
        const int s = Side(level);
        std::vector<uint8_t>& pixels = sheets[level];
        pixels.assign(static_cast<size_t>(width) * height, 0);
        for (int t = 0; t < loaded.count; ++t) {
            const int left = (t % kSheetTilesPerRow) * s, top = (t / kSheetTilesPerRow) * s;
            const uint8_t* image = loaded.Computed(level, t);
            for (int y = 0; y < s; ++y) {
                std::memcpy(pixels.data() + static_cast<size_t>(top + y) * width + left, image + y * s,
                            static_cast<size_t>(s));
            }
        }
        // A sheet already there may hold drawing not yet imported: it is replaced only when it
        // shows exactly what would be written, or when asked to.
        const fs::path png = dir / SheetName(level);
        if (force || !fs::exists(fs::symlink_status(png, ec))) continue;
        int oldWidth = 0, oldHeight = 0;
        std::vector<uint8_t> rgb;
        bool same = hostpng::ReadRgb(png.string(), oldWidth, oldHeight, rgb, nullptr,
                                     {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) &&
                    oldWidth == width && oldHeight == height;
        for (size_t i = 0; same && i < pixels.size(); ++i) {
            same = RgbColour(rgb.data() + 3 * i) == PaletteColour(loaded.Palette(), pixels[i]);
        }
        if (!same) {
            err << "velquor-data: " << hostpaths::ForMessage(png.string()) << " is there and differs from the tile set's "
                << (level == 4 ? "tiles" : LevelName(level) + " tiles")
                << " (drawing not yet imported?); import it, move it away, or give --force to replace it\n";
            refused = true;
        }
    }
    if (refused) {
        err << "velquor-data: no sheet written\n";
        return 1;
    }
    for (int level = 4; level >= 0; --level) {
        int width = 0, height = 0;
        SheetSize(loaded.count, level, width, height);
        const int s = Side(level);
        const std::vector<uint8_t>& pixels = sheets[level];
        const fs::path png = dir / SheetName(level);
        if (!hostpng::WriteIndexed(png.string(), width, height, pixels.data(), loaded.Palette(), &error)) {
            err << "velquor-data: " << error << "\n";
            return 1;
        }
        out << "wrote " << hostpaths::ForMessage(png.string()) << ": " << loaded.count << " tiles of " << s << " x " << s << ", "
            << width << " x " << height << " pixels";
        if (level < 4 && automaticCount[level] + drawnCount[level] > 0) {
            out << " (" << (automaticCount[level] > 0 ? automaticCount[level] : drawnCount[level]) << " of them "
                << (automaticCount[level] > 0 ? "automatic" : "hand-drawn");
            if (automaticCount[level] > 0 && drawnCount[level] > 0) out << ", " << drawnCount[level] << " hand-drawn";
            out << ")";
        }
        out << "\n";
    }
    out << "Draw on tiles-8.png, tiles-4.png, tiles-2.png and tiles-1.png with colours of the tile set's palette\n"
           "(tiles-16.png is the set's own tiles, to draw from), then read them back with\n"
           "  velquor-data tiles import "
        << set << " " << hostpaths::ForMessage(dir.string()) << "\n";
    return 0;
}

int ImportTileSheets(const std::string& set, const fs::path& root, const fs::path& dir, std::ostream& out,
                     std::ostream& err) {
    // Held from reading the set's .QVH to writing it, as every writer of it holds it.
    FolderLock lock;
    if (!LockSetFolder(set, root, lock, err)) return 1;
    LoadedSet loaded;
    std::string error;
    if (!LoadSet(set, root, loaded, &error)) {
        err << "velquor-data: " << error << "\n";
        return 1;
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err << "velquor-data: " << hostpaths::ForMessage(dir.string()) << (fs::exists(dir, ec) ? ": not a directory\n" : ": no such directory\n");
        return 1;
    }

    // A tile that differs from the computed one is automatic when it is what the automatic rule
    // gives (as `tiles auto` and the importer write them), and drawn otherwise.
    const RuleLevels rule = AutomaticLevels(loaded);
    const bool marked = MarkedAutomatic(loaded);
    size_t automaticTiles = 0, drawnTiles = 0;
    // "254 automatic tiles and 2 hand-drawn tiles (5, 9)" for the tiles of one level.
    auto describe = [&](const std::vector<HandTile>& tiles) {
        std::vector<int> drawn;
        for (const HandTile& t : tiles)
            if (!IsAutomatic(loaded, marked, rule, t)) drawn.push_back(t.tile);
        const size_t automatic = tiles.size() - drawn.size();
        automaticTiles += automatic;
        drawnTiles += drawn.size();
        std::string text = automatic > 0 ? Plural(automatic, "automatic tile") : "";
        if (!drawn.empty())
            text += (text.empty() ? "" : " and ") + Plural(drawn.size(), "hand-drawn tile") + " (" + TileList(drawn) + ")";
        return text;
    };
    std::vector<std::string> notes, problems;
    std::vector<HandTile> result;
    std::vector<std::string> reports;
    int sheets = 0;
    for (int level = 3; level >= 0; --level) {
        const fs::path png = dir / SheetName(level);
        std::vector<HandTile> differing;
        if (!fs::exists(png, ec)) {
            for (const HandTile& t : loaded.handTiles)
                if (t.level == level) differing.push_back(t);
            notes.push_back("no " + SheetName(level) + ": the " + LevelName(level) + " level keeps " +
                            (differing.empty() ? std::string("the computed tiles") : "its " + describe(differing)));
        } else {
            ++sheets;
            std::string problem;
            if (!ReadSheet(loaded, level, png, differing, problem)) {
                problems.push_back(problem);
                continue;
            }
            reports.push_back(SheetName(level) + ": " +
                              (differing.empty() ? std::string("every tile as computed") : describe(differing)));
        }
        for (HandTile& t : differing) result.push_back(std::move(t));
    }
    if (sheets == 0) {
        err << "velquor-data: " << hostpaths::ForMessage(dir.string()) << " holds none of the sheets tiles-8.png, tiles-4.png, tiles-2.png, "
            << "tiles-1.png (velquor-data tiles export writes them)\n";
        return 1;
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) err << "velquor-data: " << p << "\n";
        err << "velquor-data: nothing imported\n";
        return 1;
    }

    // The full-size sheet is there to draw from; the tile set itself stays as it is.
    const fs::path full = dir / SheetName(4);
    if (fs::exists(full, ec)) {
        int width = 0, height = 0, wantWidth = 0, wantHeight = 0;
        std::vector<uint8_t> rgb;
        SheetSize(loaded.count, 4, wantWidth, wantHeight);
        bool same = hostpng::ReadRgb(full.string(), width, height, rgb, nullptr,
                                     {static_cast<uint32_t>(wantWidth), static_cast<uint32_t>(wantHeight)}) &&
                    width == wantWidth && height == wantHeight;
        for (int t = 0; same && t < loaded.count; ++t) {
            const int left = (t % kSheetTilesPerRow) * 16, top = (t / kSheetTilesPerRow) * 16;
            for (int p = 0; same && p < 256; ++p) {
                const uint8_t* px = rgb.data() + (static_cast<size_t>(top + p / 16) * width + left + p % 16) * 3;
                const uint32_t colour = RgbColour(px);
                same = colour == PaletteColour(loaded.Palette(), loaded.tiles[static_cast<size_t>(t) * 256 + p]);
            }
        }
        if (!same) {
            notes.push_back("tiles-16.png differs from the tile set: full-size tiles are not imported (" +
                            loaded.qvt.filename().string() + " is not changed)");
        }
    }

    for (const std::string& r : reports) out << r << "\n";
    for (const std::string& n : notes) out << "note: " << n << "\n";
    if (!loaded.handProblem.empty()) {
        out << "note: the hand-drawn tiles in " << hostpaths::ForMessage(loaded.hand.string()) << " were not usable ("
            << loaded.handProblem << ") and are replaced\n";
    }

    if (result.empty()) {
        if (loaded.handPresent) {
            fs::remove(loaded.hand, ec);
            if (ec) {
                err << "velquor-data: cannot remove " << hostpaths::ForMessage(loaded.hand.string()) << ": " << ec.message() << "\n";
                return 1;
            }
            out << "removed " << hostpaths::ForMessage(loaded.hand.string()) << ": no tile differs from the computed ones\n";
        } else {
            out << "unchanged: no tile differs from the computed ones, so there are no hand-drawn tiles "
                   "(nothing written)\n";
        }
        return 0;
    }
    std::sort(result.begin(), result.end(), [](const HandTile& a, const HandTile& b) {
        return a.level != b.level ? a.level < b.level : a.tile < b.tile;
    });
    std::vector<uint8_t> bytes = HandFile(loaded, result, drawnTiles == 0);
    std::string counts = automaticTiles > 0 ? Plural(automaticTiles, "automatic tile") : "";
    if (drawnTiles > 0) counts += (counts.empty() ? "" : " and ") + Plural(drawnTiles, "hand-drawn tile");
    if (SameHandFile(loaded, bytes)) {
        out << "unchanged: " << hostpaths::ForMessage(loaded.hand.string()) << " already holds these tiles (" << counts << ")\n";
        return 0;
    }
    if (!WriteFileAtomic(loaded.hand, bytes, &error)) {
        err << "velquor-data: " << error << "\n";
        return 1;
    }
    out << "wrote " << hostpaths::ForMessage(loaded.hand.string()) << ": " << counts << " (velquor --enhanced shows them)\n";
    return 0;
}

}  // namespace vdata

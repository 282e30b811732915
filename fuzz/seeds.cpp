// The targets and their seed inputs. Seeds come from the project's own generators: the
// sample data set (maps and tile sets of every catalogue row), the asset builder (the menu's
// picture and font), the PNG writer, the converter of BRIT.DAT (for a chunk table), and
// encoders of the games' tile formats written here as the inverse of the importer's decoders.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pictures/gif.h"
#include "pictures/png.h"
#include "pc/machine.h"
#include "tools/assets/asset_builder.h"
#include "tools/lib/demo.h"
#include "tools/lib/importer.h"
#include "tools/lib/lzw.h"
#include "tools/lib/tileset.h"
#include "viewer/catalogue.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

#ifndef VELQUOR_SOURCE_DIR
#error "VELQUOR_SOURCE_DIR names the source tree (the asset builder's sources are read from it)"
#endif

namespace vfuzz {

const Target kTargets[] = {
    {"map", FuzzMap},
    {"enhanced", FuzzEnhancedMap},
    {"logo", FuzzLogo},
    {"keyscript", FuzzKeyScript},
    {"import", FuzzImport},
    {"png", FuzzPng},
    {"gif", FuzzGif},
    {"sheets", FuzzTileSheets},
    {"places", FuzzPlaces},
#ifdef VELQUOR_FUZZ_MUSIC
    {"music", FuzzMusicList},
#endif
};
const size_t kTargetCount = std::size(kTargets);

namespace {

using Bytes = std::vector<uint8_t>;

void Put24(Bytes& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
}

Bytes Append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sample data set, by DOS path.
const std::map<std::string, Bytes>& DemoFiles() {
    static const std::map<std::string, Bytes> files = [] {
        std::map<std::string, Bytes> byPath;
        for (vdata::DemoFile& f : vdata::GenerateDemoFiles()) byPath[f.dosPath] = std::move(f.bytes);
        return byPath;
    }();
    return files;
}

vdata::TileSet DemoTileSet(const char* dosPath) {
    const Bytes& bytes = DemoFiles().at(dosPath);
    vdata::TileSet set;
    std::string why;
    if (!vdata::ParseQvt(bytes.data(), bytes.size(), set, &why)) Broken(std::string("sample tile set ") + dosPath + ": " + why);
    return set;
}

// The first `tiles` tiles of a tile set file (its count field changed to match).
Bytes FirstTiles(const Bytes& qvt, size_t tiles) {
    Bytes out(qvt.begin(), qvt.begin() + static_cast<std::ptrdiff_t>(vdata::kQvtHeaderSize + tiles * vdata::kTilePixels));
    out[vdata::kQvtCountOffset] = static_cast<uint8_t>(tiles);
    out[vdata::kQvtCountOffset + 1] = static_cast<uint8_t>(tiles >> 8);
    return out;
}

// ---------------------------------------------------------------------------------------
// Map view.

// Key bytes as the viewing loop reads them (extended keys are 0 and then their scan code),
// at most the harness's 8 a run.
const Bytes kKeySequences[] = {
    {'6', '2', '3', '9', '1', '7', '4', '8'},
    {'-', '6', '-', '3', '-', '-', '+', '4'},
    {0, 81, '-', 0, 71, 0, 73, '+'},
    {'8', '4', '-', '-', '-', '-', '3', 27},
    {0, 79, '2', '-', 0, 75, 0, 77},
};

// One row of each geometry and game gets its whole tile set: reducing hundreds of tiles is
// the slow part of a run, so the other rows come with the set's first 16 tiles (cells that
// name a tile the set lacks draw colour 0).
// Seeds named PREFIX0, PREFIX1, ... holding the texts given.
std::vector<Seed> TextSeeds(const std::string& prefix, std::initializer_list<const char*> texts) {
    std::vector<Seed> seeds;
    for (const char* s : texts) seeds.push_back({prefix + std::to_string(seeds.size()), Bytes(s, s + std::strlen(s))});
    return seeds;
}

bool WholeTileSet(int row) { return row == 0 || row == 13 || row == 14 || row == 30 || row == 31 || row == 32; }

std::vector<Seed> MapSeeds() {
    std::vector<Seed> seeds;
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        const Bytes& map = DemoFiles().at(e.pMapPath);
        const Bytes& tiles = DemoFiles().at(e.pTileSetPath);
        const Bytes& keys = kKeySequences[row % std::size(kKeySequences)];
        Bytes input = {static_cast<uint8_t>(row), static_cast<uint8_t>(keys.size())};
        input = Append(input, keys);
        Put24(input, map.size());
        input = Append(Append(input, map), WholeTileSet(row) ? tiles : FirstTiles(tiles, 16));
        seeds.push_back({"row" + std::to_string(row), std::move(input)});
    }
    return seeds;
}

// The enhanced view's keys: the selector ('s') moved about, the jump prompt ('j') with a
// typed name, the square ('z' twice and Enter), the places' names ('n') while the view
// scrolls and zooms, and the plain moves.
const Bytes kEnhancedKeySequences[] = {
    {'s', '6', '6', '2', 0, 80, '3', 's', '9', '-', 's', '4', '1', 27},
    {'j', 'c', 'o', 13, 's', 'z', '3', '3', '3', 'z', 13, '+', '8'},
    {'z', 0, 81, 'z', 13, 'j', 13, 's', 0, 71, 'j', 'x', 8, 27, '-'},
    {'n', '6', '3', '-', '-', 0, 81, 's', '7', 'n', '+', 'j', 'n', 13, 'n', 27},
};

// Hand-drawn tiles for the first tiles of a set at every level (the harness writes the
// set's count and checksum into the header).
Bytes HandTiles(uint16_t tiles) {
    Bytes file = {'Q', 'V', 'H', 'T', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t level = 0; level < 4; ++level) {
        for (uint16_t t = 0; t < tiles; ++t) {
            file.insert(file.end(), {level, static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8)});
            for (uint32_t i = 0; i < (1u << (2 * level)); ++i) file.push_back(static_cast<uint8_t>((t * 5 + i) % 16));
        }
    }
    return file;
}

std::vector<Seed> EnhancedSeeds() {
    std::vector<Seed> seeds;
    for (int row = 0; row < MAP_COUNT; row += 3) {
        const MapEntry& e = g_MapEntries[row];
        const Bytes& map = DemoFiles().at(e.pMapPath);
        char placePath[260];
        PlaceFileName(e.pMapPath, placePath, sizeof placePath);
        const auto place = DemoFiles().find(placePath);
        const Bytes places = place == DemoFiles().end() ? Bytes() : place->second;
        const Bytes hand = HandTiles(static_cast<uint16_t>(3 + row % 5));
        const Bytes& keys = kEnhancedKeySequences[row % std::size(kEnhancedKeySequences)];
        Bytes input = {static_cast<uint8_t>(row), static_cast<uint8_t>(keys.size())};
        input = Append(input, keys);
        Put24(input, map.size());
        input = Append(input, map);
        Put24(input, places.size());
        input = Append(input, places);
        Put24(input, hand.size());
        input = Append(Append(input, hand), FirstTiles(DemoFiles().at(e.pTileSetPath), 16));
        seeds.push_back({"row" + std::to_string(row), std::move(input)});
    }
    return seeds;
}

// ---------------------------------------------------------------------------------------
// Menu picture and font.

std::string ReadSource(const std::string& relative) {
    const std::string path = std::string(VELQUOR_SOURCE_DIR) + "/" + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) Broken("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes LogoInput(const Bytes& picture, const Bytes& font) {
    Bytes input;
    Put24(input, picture.size());
    return Append(Append(input, picture), font);
}

std::vector<Seed> LogoSeeds() {
    velquor_assets::Picture logo;
    std::string error;
    if (!velquor_assets::ParseScene(ReadSource("tools/assets/logo.scene"), logo, error)) Broken("logo.scene: " + error);
    Bytes font;
    if (!velquor_assets::ParseFont(ReadSource("tools/assets/font.txt"), font, error)) Broken("font.txt: " + error);

    std::vector<Seed> seeds = {{"menu", LogoInput(velquor_assets::EncodeLogo(logo), font)}};
    // Pictures smaller than the screen, exactly its size, and a little larger (they drift
    // and turn within the frames the harness runs), with short fonts.
    const int sizes[][2] = {{1, 1}, {80, 50}, {81, 51}, {84, 53}, {3, 120}, {200, 2}, {0, 0}};
    for (const auto& size : sizes) {
        velquor_assets::Picture p;
        p.width = size[0];
        p.height = size[1];
        std::memcpy(p.palette, logo.palette, sizeof p.palette);
        p.pixels.resize(static_cast<size_t>(p.width) * p.height);
        for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i * 7 + i / 13) % 19);
        const Bytes shortFont(font.begin(), font.begin() + 32 * (size[0] % 9 + 1));
        seeds.push_back({"picture" + std::to_string(size[0]) + "x" + std::to_string(size[1]),
                         LogoInput(velquor_assets::EncodeLogo(p), shortFont)});
    }
    return seeds;
}

// ---------------------------------------------------------------------------------------
// Key scripts.

std::vector<Seed> KeyScriptSeeds() {
    return TextSeeds("script", {
        "@80 Enter +200 6 6 2 +60 Esc +150 Esc Enter",
        "# open the second map\n@70 Down Enter\n+120 \"+-\" 0x4800 PgDn\n+30 Esc @400 Esc Enter\n",
        "Up Down Left Right Home End PgUp PgDn Space Tab Backspace Ins Del F1 F5 F10 return ESCAPE pageup",
        "\"quoted \\\"text\\\" and \\\\ back\" @1 + - 8 H \"#\" 0xFFFF 0x1 @3 @2",
        "@1000000000000",
        "+999999999999 x",
        "@200 mouse:160,100 press +1 mouse:144,100 +1 release wheel:1 wheel:-3 PRESS Release Mouse:0,0",
        "mouse:-1000000,1000000 wheel:1000000 wheel:-1000000 press press release release mouse:0,0 x y z",
    });
}

// ---------------------------------------------------------------------------------------
// The importer's decoders.

// Greedy LZW in the tile file's variant. The decoder learns each dictionary entry one code
// late, so the code width follows the decoder's dictionary, not the encoder's. A clear is
// sent whenever the dictionary fills.
Bytes LzwFile(const Bytes& data) {
    Bytes out = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8),
                 static_cast<uint8_t>(data.size() >> 16), static_cast<uint8_t>(data.size() >> 24)};
    uint64_t bit = 32;
    std::map<std::pair<int, uint8_t>, int> dictionary;
    int next = vdata::kLzwFirstFree;
    int decoderNext = vdata::kLzwFirstFree;
    int width = 9;
    bool decoderHasPrevious = false;
    auto put = [&](uint32_t code) {
        for (int i = 0; i < width; ++i, ++bit) {
            if ((bit >> 3) >= out.size()) out.push_back(0);
            if ((code >> i) & 1u) out[bit >> 3] = static_cast<uint8_t>(out[bit >> 3] | (1u << (bit & 7)));
        }
    };
    auto emit = [&](int code) {
        put(static_cast<uint32_t>(code));
        if (decoderHasPrevious && decoderNext < vdata::kLzwMaxCodes) {
            ++decoderNext;
            if (width < 12 && decoderNext == (1 << width)) ++width;
        }
        decoderHasPrevious = true;
    };
    int w = -1;
    for (uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        auto it = dictionary.find({w, c});
        if (it != dictionary.end()) {
            w = it->second;
            continue;
        }
        emit(w);
        dictionary[{w, c}] = next++;
        w = c;
        if (next == vdata::kLzwMaxCodes) {
            emit(w);
            put(vdata::kLzwClear);
            dictionary.clear();
            next = decoderNext = vdata::kLzwFirstFree;
            width = 9;
            decoderHasPrevious = false;
            w = -1;
        }
    }
    if (w >= 0) emit(w);
    put(vdata::kLzwEnd);
    return out;
}

// The inverse of the EGA tile decoding: two pixels a byte, the left one high.
Bytes EgaTiles(const vdata::TileSet& set) {
    Bytes out(set.pixels.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<uint8_t>((set.pixels[2 * i] & 0x0F) << 4 | (set.pixels[2 * i + 1] & 0x0F));
    }
    return out;
}

// The inverse of the CGA tile decoding: four pixels a byte, even rows stored first.
Bytes CgaTiles(const vdata::TileSet& set) {
    Bytes out(set.Count() * vdata::kCgaTileBytes, 0);
    for (size_t t = 0; t < set.Count(); ++t) {
        for (int row = 0; row < 16; ++row) {
            const int stored = row % 2 == 0 ? row / 2 : 8 + row / 2;
            for (int x = 0; x < 16; ++x) {
                const uint8_t p = set.Tile(t)[row * 16 + x];
                const uint8_t two = p == 3 ? 1 : p == 5 ? 2 : p == 7 ? 3 : 0;
                out[t * vdata::kCgaTileBytes + stored * 4 + x / 4] |= static_cast<uint8_t>(two << (6 - 2 * (x & 3)));
            }
        }
    }
    return out;
}

// The chunk table the converter's built-in list stands for, read off the converter's own
// output: each stored chunk is filled with its number plus 2, the filler chunks hold 1.
Bytes ConverterChunkTable() {
    Bytes brit(vdata::kBritChunkCount * vdata::kChunkBytes);
    for (size_t c = 0; c < vdata::kBritChunkCount; ++c) std::memset(&brit[c * vdata::kChunkBytes], static_cast<int>(c + 2), vdata::kChunkBytes);
    const std::string source = WriteScratch("BRIT.DAT", brit);
    const std::string output = ScratchRoot() + "/NEWBRIT.DAT";
    pc::SetStdoutEcho(false);
    ConvertBRIT(source.c_str(), output.c_str());
    std::ifstream in(output, std::ios::binary);
    const Bytes map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (map.size() != vdata::kChunkTableSize * vdata::kChunkBytes) Broken("the converter wrote no map for the chunk table seed");
    Bytes table(vdata::kChunkTableSize);
    for (size_t k = 0; k < table.size(); ++k) {
        const uint8_t v = map[k * vdata::kChunkBytes];
        table[k] = v == 1 ? 0xFF : static_cast<uint8_t>(v - 2);
    }
    return table;
}

std::vector<Seed> ImportSeeds() {
    enum : uint8_t { kLzw, kCga, kEga, kVga, kChunkTable, kQvt };
    const vdata::TileSet u3 = DemoTileSet("DATA\\ULTIMA3\\ULTIMA3.QVT");
    const vdata::TileSet u4 = DemoTileSet("DATA\\ULTIMA4\\ULTIMA4.QVT");
    const vdata::TileSet u5 = DemoTileSet("DATA\\ULTIMA5\\ULTIMA5.QVT");
    const Bytes u5Ega = EgaTiles(u5);
    const Bytes sample(u5Ega.begin(), u5Ega.begin() + 4096);

    // The VGA upgrade: a 6-bit palette whose low entries differ from the EGA colours, and
    // tiles that use low and high indices.
    Bytes vga(768);
    for (size_t i = 0; i < 768; ++i) vga[i] = static_cast<uint8_t>((i * 5 + i / 3) % 64);
    Bytes vgaTiles(u4.pixels.begin(), u4.pixels.begin() + 32 * vdata::kTilePixels);
    for (size_t i = 0; i < vgaTiles.size(); i += 5) vgaTiles[i] = static_cast<uint8_t>(vgaTiles[i] * 16 + i % 16);

    const Bytes u3File = DemoFiles().at("DATA\\ULTIMA3\\ULTIMA3.QVT");
    return {
        {"tiles16", Append({kLzw}, LzwFile(u5Ega))},
        {"lzw-short", Append({kLzw}, LzwFile(sample))},
        {"shapes-ult", Append({kCga}, CgaTiles(u3))},
        {"shapes-ega", Append({kEga}, EgaTiles(u4))},
        {"shapes-vga", Append(Append({kVga}, vga), vgaTiles)},
        {"data-ovl", Append({kChunkTable}, ConverterChunkTable())},
        {"qvt-u3", Append({kQvt}, u3File)},
        {"qvt-short", Append({kQvt}, FirstTiles(DemoFiles().at("DATA\\ULTIMA4\\ULTIMA4.QVT"), 8))},
    };
}

// ---------------------------------------------------------------------------------------
// PNG reader.

std::vector<Seed> PngSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](const std::string& name, bool ok, const std::string& path, const std::string& why) {
        if (!ok) Broken("cannot write the PNG seed " + name + ": " + why);
        std::ifstream in(path, std::ios::binary);
        seeds.push_back({name, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    };
    std::string why;
    const std::string path = ScratchRoot() + "/seed.png";

    Bytes rgb(5 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37);
    add("rgb-5x3", hostpng::WriteRgb(path, 5, 3, rgb.data(), &why), path, why);

    Bytes pixels(64 * 40);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 64 + i / 640);
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    add("indexed-64x40", hostpng::WriteIndexed(path, 64, 40, pixels.data(), palette.data(), &why), path, why);

    // The picture a freshly started machine shows: what the headless host captures.
    pc::SetStdoutEcho(false);
    pc::QuickReset();
    PC_Printf("Velquor");
    add("screen", hostpng::WritePicture(path, pc::Scanout(), &why), path, why);
    return seeds;
}

// ---------------------------------------------------------------------------------------
// GIF reader.

std::vector<Seed> GifSeeds() {
    std::vector<Seed> seeds;
    std::string why;
    const std::string path = ScratchRoot() + "/seed.gif";
    auto add = [&](const std::string& name, bool ok) {
        if (!ok) Broken("cannot write the GIF seed " + name + ": " + why);
        std::ifstream in(path, std::ios::binary);
        seeds.push_back({name, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    };
    Bytes pixels(37 * 11);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 37 + i / 37);
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    add("indexed-37x11", hostgif::WriteIndexed(path, 37, 11, pixels.data(), palette.data(), &why));
    pc::SetStdoutEcho(false);
    pc::QuickReset();
    PC_Printf("Velquor");
    add("screen", hostgif::WritePicture(path, pc::Scanout(), &why));
    return seeds;
}

// ---------------------------------------------------------------------------------------
// Tile sheets.

std::vector<Seed> SheetsSeeds() {
    std::vector<Seed> seeds;
    for (uint8_t level = 0; level < 5; ++level) {
        const std::string name = "tiles-" + std::to_string(1 << level) + ".png";
        std::ifstream in(SheetsExported() + "/" + name, std::ios::binary);
        const Bytes sheet((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (sheet.empty()) Broken("the exported sheet " + name + " is missing");
        seeds.push_back({"exported-" + std::to_string(level), Append({level}, sheet)});
    }
    // A drawn tile: one pixel of the 8-pixel sheet in another colour of the palette.
    int width = 0, height = 0;
    Bytes rgb;
    std::string why;
    if (!hostpng::ReadRgb(SheetsExported() + "/tiles-8.png", width, height, rgb, &why)) Broken(why);
    rgb[3 * 9] = rgb[3 * 9 + 1] = rgb[3 * 9 + 2] = 0xFF;
    const std::string path = ScratchRoot() + "/seed-sheet.png";
    if (!hostpng::WriteRgb(path, width, height, rgb.data(), &why)) Broken(why);
    std::ifstream in(path, std::ios::binary);
    seeds.push_back({"drawn-3", Append({3}, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()))});
    return seeds;
}

// ---------------------------------------------------------------------------------------
// Place files.

// A town map of the fourth game with `text` in letter tiles (96 A ... 121 Z, 122 the blank)
// on each row given, at column 2.
Bytes Ultima4Town(const std::vector<std::pair<int, std::string>>& rows) {
    Bytes cells(32 * 32, 1);
    for (const auto& [row, text] : rows)
        for (size_t i = 0; i < text.size() && i + 2 < 32; ++i)
            cells[static_cast<size_t>(row) * 32 + 2 + i] = text[i] == ' ' ? 122 : static_cast<uint8_t>(96 + (text[i] - 'A'));
    return cells;
}

// DATA.OVL's location tables (docs/data.md): names of locations by entry, each at a cell,
// the shrines' virtues, each location's first map 0; the names from offset 0xA00 on.
Bytes Ultima5Overlay(const std::vector<std::pair<int, std::string>>& names, const std::vector<std::string>& virtues) {
    Bytes ovl(0x1F8E, 0);
    size_t at = 0xA00;
    auto put = [&](size_t pointerAt, const std::string& name) {
        const size_t pointer = at - 0x10;
        ovl[pointerAt] = static_cast<uint8_t>(pointer);
        ovl[pointerAt + 1] = static_cast<uint8_t>(pointer >> 8);
        std::memcpy(ovl.data() + at, name.c_str(), name.size() + 1);
        at += name.size() + 1;
    };
    for (const auto& [entry, name] : names) {
        put(0x1E4A + 2 * static_cast<size_t>(entry), name);
        ovl[0x1E9A + static_cast<size_t>(entry)] = static_cast<uint8_t>(10 + 5 * entry);
        ovl[0x1EC2 + static_cast<size_t>(entry)] = static_cast<uint8_t>(20 + 3 * entry);
    }
    for (size_t v = 0; v < virtues.size() && v < 8; ++v) {
        put(0x1F5E + 2 * v, virtues[v]);
        ovl[0x1F7E + v] = static_cast<uint8_t>(200 + v);
        ovl[0x1F86 + v] = static_cast<uint8_t>(100 + v);
    }
    return ovl;
}

// SIGNS.DAT with the records given (location, floor, column, row, text), one location's
// after another, ending as the game's file does.
Bytes Ultima5Signs(const std::vector<std::pair<std::vector<uint8_t>, std::string>>& records) {
    Bytes out(66, 0);
    for (int location = 0; location <= 32; ++location) {
        bool first = true;
        for (const auto& [head, text] : records) {
            if (head[0] != location) continue;
            if (first) {
                out[2 * static_cast<size_t>(location)] = static_cast<uint8_t>(out.size());
                out[2 * static_cast<size_t>(location) + 1] = static_cast<uint8_t>(out.size() >> 8);
                first = false;
            }
            out.insert(out.end(), head.begin(), head.end());
            out.insert(out.end(), text.begin(), text.end());
            out.push_back(0);
        }
    }
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0});
    return out;
}

Bytes Ultima5Input(const Bytes& overlay, const Bytes& signs) {
    Bytes input = {1};
    Put24(input, overlay.size());
    return Append(Append(input, overlay), signs);
}

std::vector<Seed> PlacesSeeds() {
    // Every letter, a blank inside a sign, and a row of single letters: more signs than a
    // place file holds.
    Bytes many(32 * 32, 1);
    for (size_t i = 0; i < many.size(); i += 2) many[i] = static_cast<uint8_t>(96 + i % 26);
    const std::string plainHash = "\xA3\xB1 INN";   // "#1 INN" in the plain font
    return {
        {"u4-signs", Append({0}, Ultima4Town({{0, "ABCDEFGHIJKLM"}, {5, "NOPQRSTUVWXYZ"}, {9, "INN  AND  ALE"}}))},
        {"u4-many-signs", Append({0}, many)},
        {"u5-places",
         Ultima5Input(Ultima5Overlay({{0, "MOONGLOW"}, {1, "BRITAIN"}, {24, "ARARAT"}, {32, "DECEIT"}},
                                     {"Honesty", "Compassion", "Valor", "Justice", "Sacrifice", "Honor",
                                      "Spirituality", "Humility"}),
                      Ultima5Signs({{{0, 0, 10, 12}, "g[E@ROAD gg NOR[ g"}, {{2, 1, 5, 6}, "gUP_AIRSg"}}))},
        // Names the importer must shorten or clean to be read back: a virtue too long for
        // "Shrine of ...", a name of spaces, names and sign lines that start with "#", and a
        // sign line longer than a name may be.
        {"u5-awkward-names",
         Ultima5Input(Ultima5Overlay({{1, "#SECRET PLACE"}, {2, "     "}, {3, "A NAME OF THIRTY-SIX CHARACTERS EXAC"}},
                                     {"Abcdefghijklmnopqrstuvwxyzabcd", "#", "  Valor  "}),
                      Ultima5Signs({{{0, 0, 30, 40}, plainHash},
                                    {{0, 0, 31, 40}, "#"},
                                    {{0, 0, 32, 40}, "A VERY LONG LINE OF A SIGN THAT GOES ON AND ON PAST THE END"}}))},
    };
}

// ---------------------------------------------------------------------------------------
// Music lists.

std::vector<Seed> MusicSeeds() {
    return TextSeeds("list", {
        "# the player's music\nmenu = menu.ogg\nu4 = u4/britannia.ogg\nu4/britannia = mixed case.ogg\n"
        "u5 = SUB\\Deeper\\track.mid\ncove = in.ogg\n",
        "\xEF\xBB\xBFmenu\t=\tMixed Case.OGG\r\nu3 = ./menu.ogg\r\nu4/cove = u4//britannia.ogg\r\n",
    });
}

}  // namespace

std::vector<Seed> MakeSeeds(const std::string& target) {
    if (target == "map") return MapSeeds();
    if (target == "enhanced") return EnhancedSeeds();
    if (target == "logo") return LogoSeeds();
    if (target == "keyscript") return KeyScriptSeeds();
    if (target == "import") return ImportSeeds();
    if (target == "png") return PngSeeds();
    if (target == "gif") return GifSeeds();
    if (target == "sheets") return SheetsSeeds();
    if (target == "places") return PlacesSeeds();
    if (target == "music") return MusicSeeds();
    return {};
}

}  // namespace vfuzz

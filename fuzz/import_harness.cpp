// The importer's decoders of the games' files, each with what it promises, and the tile set
// writer every decoded set goes through (written, then read back as the exporter checks it).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "tools/lib/importer.h"
#include "tools/lib/lzw.h"
#include "tools/lib/tileset.h"

namespace vfuzz {

namespace {

enum Decoder { kLzw, kCga, kEga, kVga, kChunkTable, kQvt, kDecoders };

// Written and read back, a tile set is the same set (its text cut to what the header holds).
void RoundTrip(const vdata::TileSet& set) {
    const std::vector<uint8_t> bytes = vdata::SerializeQvt(set);
    if (bytes.size() != vdata::kQvtHeaderSize + set.pixels.size()) Broken("the tile set file has the wrong size");
    vdata::TileSet back;
    std::string why;
    if (!vdata::ParseQvt(bytes.data(), bytes.size(), back, &why)) Broken("a written tile set does not read back: " + why);
    if (back.pixels != set.pixels) Broken("tile pixels differ after writing and reading back");
    if (std::memcmp(back.palette, set.palette, sizeof set.palette) != 0) Broken("the palette differs after writing and reading back");
    const std::string text = set.text.substr(0, std::min(set.text.size(), set.text.find('\0')));
    if (back.text != text.substr(0, vdata::kQvtTextSize - 1)) Broken("the identification differs after writing and reading back");
}

void CheckPixelsBelow(const vdata::TileSet& set, unsigned limit, const char* what) {
    for (uint8_t p : set.pixels) {
        if (p >= limit) Broken(std::string(what) + " gave the palette index " + std::to_string(p));
    }
}

Reach Lzw(const uint8_t* data, size_t size) {
    std::vector<uint8_t> raw = {1, 2, 3};
    std::string why;
    if (!vdata::LzwDecodeFile(data, size, raw, &why)) {
        if (!raw.empty() || why.empty()) Broken("a refused stream returned bytes or no reason");
        return Reach::Refused;
    }
    const size_t announced = size < 4 ? 0 : data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
    if (raw.size() != announced) Broken("the stream decoded to " + std::to_string(raw.size()) + " of " + std::to_string(announced) + " bytes");
    // The importer takes the unpacked bytes as EGA tiles.
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    const size_t tiles = raw.size() / vdata::kEgaTileBytes;
    set.pixels.resize(tiles * vdata::kTilePixels);
    vdata::DecodeEgaTiles(raw.data(), tiles, set.pixels.data());
    CheckPixelsBelow(set, 16, "EGA tiles");
    RoundTrip(set);
    return Reach::Through;
}

Reach Cga(const uint8_t* data, size_t size) {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.text = "CGA";
    const size_t tiles = size / vdata::kCgaTileBytes;
    set.pixels.resize(tiles * vdata::kTilePixels);
    vdata::DecodeCgaTiles(data, tiles, set.pixels.data());
    for (uint8_t p : set.pixels) {
        if (p != 0 && p != 3 && p != 5 && p != 7) Broken("CGA tiles gave the palette index " + std::to_string(p));
    }
    RoundTrip(set);
    return tiles > 0 ? Reach::Through : Reach::Refused;
}

Reach Ega(const uint8_t* data, size_t size) {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    const size_t tiles = size / vdata::kEgaTileBytes;
    set.pixels.resize(tiles * vdata::kTilePixels);
    vdata::DecodeEgaTiles(data, tiles, set.pixels.data());
    CheckPixelsBelow(set, 16, "EGA tiles");
    RoundTrip(set);
    return tiles > 0 ? Reach::Through : Reach::Refused;
}

// Every pixel keeps its colour: indices 16 and up are untouched, a low index either stays
// (its upgrade colour is the EGA one, or no free entry was left) or moves to an entry that
// holds its upgrade colour; entries 0-15 stay the EGA colours.
Reach Vga(const uint8_t* data, size_t size) {
    if (size < 768) return Reach::Refused;
    const uint8_t* palette = data;
    const uint8_t* tiles = data + 768;
    const size_t count = (size - 768) / vdata::kTilePixels;
    vdata::TileSet set;
    vdata::BuildVgaTileSet(tiles, count, palette, set);
    if (set.pixels.size() != count * vdata::kTilePixels) Broken("the VGA tile set has the wrong size");
    if (std::memcmp(set.palette, vdata::kEgaPalette6, sizeof vdata::kEgaPalette6) != 0) Broken("entries 0-15 are not the EGA colours");
    for (size_t i = 0; i < set.pixels.size(); ++i) {
        const uint8_t was = tiles[i];
        const uint8_t now = set.pixels[i];
        if (was >= 16 ? now != was
                      : now != was && std::memcmp(set.palette + 3 * now, palette + 3 * was, 3) != 0) {
            Broken("pixel " + std::to_string(i) + " went from " + std::to_string(was) + " to " + std::to_string(now));
        }
    }
    RoundTrip(set);
    return count > 0 ? Reach::Through : Reach::Refused;
}

// The chunk table of DATA.OVL; the chunks of BRIT.DAT are each filled with their number, so
// the placed map shows which chunk went where.
Reach ChunkTable(const uint8_t* data, size_t size) {
    if (size < vdata::kChunkTableSize) return Reach::Refused;
    std::string why;
    if (!vdata::CheckChunkTable(data, &why)) {
        if (why.empty()) Broken("a refused chunk table gave no reason");
        return Reach::Refused;
    }
    std::vector<uint8_t> brit(vdata::kBritChunkCount * vdata::kChunkBytes);
    for (size_t c = 0; c < vdata::kBritChunkCount; ++c) std::memset(&brit[c * vdata::kChunkBytes], static_cast<int>(c), vdata::kChunkBytes);
    std::vector<uint8_t> map(vdata::kChunkTableSize * vdata::kChunkBytes);
    vdata::PlaceChunksByTable(brit.data(), data, map.data());
    for (size_t k = 0; k < vdata::kChunkTableSize; ++k) {
        const uint8_t expected = data[k] == 0xFF ? 1 : data[k];
        for (size_t b = 0; b < vdata::kChunkBytes; ++b) {
            if (map[k * vdata::kChunkBytes + b] != expected) Broken("chunk " + std::to_string(k) + " holds the wrong tiles");
        }
    }
    return Reach::Through;
}

// A tile set file as the exporter reads it back.
Reach Qvt(const uint8_t* data, size_t size) {
    vdata::TileSet set;
    std::string why;
    if (!vdata::ParseQvt(data, size, set, &why)) {
        if (why.empty()) Broken("a refused tile set gave no reason");
        return Reach::Refused;
    }
    const std::vector<uint8_t> bytes = vdata::SerializeQvt(set);
    // Palette, count and tiles come back byte for byte.
    if (bytes.size() > size ||
        std::memcmp(bytes.data() + vdata::kQvtPaletteOffset, data + vdata::kQvtPaletteOffset, 768 + 2) != 0 ||
        std::memcmp(bytes.data() + vdata::kQvtHeaderSize, data + vdata::kQvtHeaderSize, bytes.size() - vdata::kQvtHeaderSize) != 0) {
        Broken("a tile set read and written again differs from the file");
    }
    RoundTrip(set);
    return Reach::Through;
}

}  // namespace

Reach FuzzImport(const uint8_t* data, size_t size) {
    if (size == 0) return Reach::Refused;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (data[0] % kDecoders) {
        case kLzw: return Lzw(body, length);
        case kCga: return Cga(body, length);
        case kEga: return Ega(body, length);
        case kVga: return Vga(body, length);
        case kChunkTable: return ChunkTable(body, length);
        default: return Qvt(body, length);
    }
}

}  // namespace vfuzz

/*
 * Turns the games' packed tile graphics into one palette index per pixel and moves whole tile sets
 * to and from the .QVT byte layout. The two decoders write into a buffer the caller provides, 256
 * bytes for each tile, while BuildVgaTileSet and ParseQvt fill a TileSet. Palettes stay in 6-bit
 * levels throughout.
 */
#include "tools/lib/tileset.h"

#include <cstring>

namespace vdata {

const uint8_t kEgaPalette6[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

const uint8_t kCgaToEga[4] = {0, 3, 5, 7};

void SetEgaPalette(TileSet& set) {
    std::memset(set.palette, 0, sizeof set.palette);
    std::memcpy(set.palette, kEgaPalette6, sizeof kEgaPalette6);
}

std::vector<uint8_t> SerializeQvt(const TileSet& set) {
    // Zero filling supplies the end of the text and the four unused header bytes.
    std::vector<uint8_t> bytes(kQvtHeaderSize + set.pixels.size(), 0);
    size_t textLength = set.text.size() < kQvtTextSize - 1 ? set.text.size() : kQvtTextSize - 1;
    std::memcpy(bytes.data(), set.text.data(), textLength);
    std::memcpy(bytes.data() + kQvtPaletteOffset, set.palette, sizeof set.palette);
    // The count field has two bytes, so a set may hold at most 65535 tiles.
    size_t count = set.Count();
    bytes[kQvtCountOffset] = static_cast<uint8_t>(count & 0xFF);
    bytes[kQvtCountOffset + 1] = static_cast<uint8_t>((count >> 8) & 0xFF);
    if (!set.pixels.empty()) std::memcpy(bytes.data() + kQvtHeaderSize, set.pixels.data(), set.pixels.size());
    return bytes;
}

bool ParseQvt(const uint8_t* data, size_t size, TileSet& set, std::string* error) {
    if (size < kQvtHeaderSize) {
        if (error) *error = "shorter than the 1035-byte tile set header";
        return false;
    }
    size_t count = static_cast<size_t>(data[kQvtCountOffset]) | (static_cast<size_t>(data[kQvtCountOffset + 1]) << 8);
    // Bytes after the last announced tile are accepted and ignored. A count of 512 needs 1035 +
    // 131072 = 132107 bytes.
    if (size < kQvtHeaderSize + count * kTilePixels) {
        if (error) *error = "holds fewer than the " + std::to_string(count) + " tiles its header announces";
        return false;
    }
    const char* text = reinterpret_cast<const char*>(data);
    // strnlen stops at 261 bytes when the text has no zero byte.
    set.text.assign(text, strnlen(text, kQvtTextSize));
    std::memcpy(set.palette, data + kQvtPaletteOffset, sizeof set.palette);
    set.pixels.assign(data + kQvtHeaderSize, data + kQvtHeaderSize + count * kTilePixels);
    return true;
}

void DecodeCgaTiles(const uint8_t* data, size_t tiles, uint8_t* pixels) {
    for (size_t t = 0; t < tiles; ++t) {
        const uint8_t* tile = data + t * kCgaTileBytes;
        uint8_t* out = pixels + t * kTilePixels;
        for (int stored = 0; stored < 16; ++stored) {
            // Stored rows 0..7 are picture rows 0, 2, ..., 14; stored rows 8..15 are 1, 3, ..., 15.
            int row = stored < 8 ? stored * 2 : (stored - 8) * 2 + 1;
            const uint8_t* bytes = tile + stored * 4;
            for (int x = 0; x < 16; ++x) {
                // The leftmost pixel sits in the top two bits: byte 0x1B holds 0, 1, 2, 3, which
                // become EGA 0, 3, 5, 7.
                int shift = 6 - 2 * (x & 3);
                out[row * 16 + x] = kCgaToEga[(bytes[x >> 2] >> shift) & 3];
            }
        }
    }
}

void DecodeEgaTiles(const uint8_t* data, size_t tiles, uint8_t* pixels) {
    // Rows are stored in picture order, so a single pass over the bytes is enough: 0x2F gives
    // pixels 2 and 15.
    for (size_t i = 0; i < tiles * kEgaTileBytes; ++i) {
        pixels[2 * i] = static_cast<uint8_t>(data[i] >> 4);
        pixels[2 * i + 1] = static_cast<uint8_t>(data[i] & 0x0F);
    }
}

std::string BuildVgaTileSet(const uint8_t* tiles, size_t count, const uint8_t* palette6, TileSet& set) {
    std::memcpy(set.palette, palette6, sizeof set.palette);
    std::memcpy(set.palette, kEgaPalette6, sizeof kEgaPalette6);
    set.pixels.assign(tiles, tiles + count * kTilePixels);

    // Marks what the tiles use before renumbering; an entry that stays unmarked can take a new
    // colour without changing a pixel.
    bool used[256] = {};
    for (uint8_t v : set.pixels) used[v] = true;

    // Give every low index whose upgrade colour differs from the EGA colour a free entry
    // (from the top of the palette down) holding the upgrade colour.
    uint8_t remap[256];
    for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint8_t>(i);
    int nextFree = 255;
    int lost = 0;
    for (int i = 0; i < 16; ++i) {
        if (!used[i] || std::memcmp(palette6 + 3 * i, kEgaPalette6[i], 3) == 0) continue;
        while (nextFree >= 16 && used[nextFree]) --nextFree;
        if (nextFree < 16) {
            ++lost;
            continue;
        }
        // For example, if index 3 is the first whose colour differs and the tiles use 255 but not
        // 254, entry 254 takes the upgrade's colour and pixels of 3 become 254.
        std::memcpy(set.palette + 3 * nextFree, palette6 + 3 * i, 3);
        used[nextFree] = true;
        remap[i] = static_cast<uint8_t>(nextFree);
        --nextFree;
    }
    for (uint8_t& v : set.pixels) v = remap[v];
    if (lost == 0) return "";
    return std::to_string(lost) + " of the upgrade's colours 0-15 had no free palette entry and show as EGA colours";
}

}  // namespace vdata

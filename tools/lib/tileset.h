// Tile sets as the viewer reads them (.QVT files), and the decoders of the games' own tile
// files into that form.
//
// .QVT layout (numbers little-endian):
//   0     261 bytes  free text; we put an identification of our own there
//   261   768 bytes  palette: 256 x red, green, blue, each 0..63
//   1029  2 bytes    tile count N
//   1031  4 bytes    not used (0)
//   1035  N x 256    tiles: 16 rows of 16 bytes, top row first, one palette index per pixel
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdata {

constexpr size_t kQvtTextSize = 261;
constexpr size_t kQvtPaletteOffset = 261;
constexpr size_t kQvtCountOffset = 1029;
constexpr size_t kQvtHeaderSize = 1035;
constexpr size_t kTilePixels = 256;
// A set holds at most 65535 tiles (its count is a 16-bit word).
constexpr size_t kQvtMaxSize = kQvtHeaderSize + size_t{65535} * kTilePixels;

// The 16 EGA colours as 6-bit DAC values, in EGA index order.
extern const uint8_t kEgaPalette6[16][3];

// The four colours of the CGA tiles of the third game (black, cyan, magenta, light grey)
// as the EGA indices of the same colours.
extern const uint8_t kCgaToEga[4];

struct TileSet {
    std::string text;                 // identification for header bytes 0..260
    uint8_t palette[768] = {};
    std::vector<uint8_t> pixels;      // count x 256 palette indices

    size_t Count() const { return pixels.size() / kTilePixels; }
    uint8_t* Tile(size_t t) { return pixels.data() + t * kTilePixels; }
    const uint8_t* Tile(size_t t) const { return pixels.data() + t * kTilePixels; }
};

// Entries 0..15 the EGA colours, the rest black.
void SetEgaPalette(TileSet& set);

// The file bytes of a tile set. The text is cut to 260 characters, so byte 260 is always 0.
std::vector<uint8_t> SerializeQvt(const TileSet& set);

// Reads a .QVT file (for tests and the exporter's checks): false with a reason when it is
// shorter than its header or its tiles.
bool ParseQvt(const uint8_t* data, size_t size, TileSet& set, std::string* error);

// The third game's SHAPES.ULT: 80 tiles of 64 bytes; each tile is 16 rows of 4 bytes,
// 2 bits per pixel with the high bits the leftmost pixel, the even rows (0, 2, ..., 14)
// stored first and then the odd rows. Pixels become EGA indices through kCgaToEga.
constexpr size_t kCgaTileBytes = 64;
void DecodeCgaTiles(const uint8_t* data, size_t tiles, uint8_t* pixels);

// 16 rows of 8 bytes, 4 bits per pixel, the high nibble the left pixel (SHAPES.EGA of the
// fourth game, the decoded TILES.16 of the fifth).
constexpr size_t kEgaTileBytes = 128;
void DecodeEgaTiles(const uint8_t* data, size_t tiles, uint8_t* pixels);

// The VGA upgrade's tiles (one palette index per pixel) with its palette. Entries 0..15 of
// the tile set stay the EGA colours, so the reduced zoom levels pick from those; the
// upgrade's own colours for indices 0..15 are moved to palette entries that no tile uses,
// and the pixels are renumbered, so that full-size tiles keep their exact colours.
// Returns a note for the report when not every colour could be kept.
std::string BuildVgaTileSet(const uint8_t* tiles, size_t count, const uint8_t* palette6, TileSet& set);

}  // namespace vdata

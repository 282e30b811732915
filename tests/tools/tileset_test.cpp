// Tile decoders of the games' formats and the .QVT files written from them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/tools_test_util.h"
#include "tools/lib/tileset.h"

namespace {

// The CGA tile rows are interlaced: stored rows 0-7 are the even picture rows, 8-15 the odd
// ones; within a byte the high bits are the leftmost pixel.
TEST(CgaTiles, SingleBytesLandOnTheirPixels) {
    struct Case {
        size_t offset;   // in the 64-byte tile
        uint8_t value;
        int x, y;        // the pixel that lights up (all others black)
        uint8_t colour;  // EGA index
    };
    const Case cases[] = {
        {0, 0xC0, 0, 0, 7},      // stored row 0 = row 0, top bits = pixel 0, value 3 = light grey
        {0, 0x01, 3, 0, 3},      // low bits = pixel 3, value 1 = cyan
        {4, 0x20, 1, 2, 5},      // stored row 1 = row 2, value 2 = magenta
        {32, 0x80, 0, 1, 5},     // stored row 8 = row 1
        {63, 0x03, 15, 15, 7},   // stored row 15 = row 15, last byte, last pixel
        {31, 0x40, 12, 14, 3},   // stored row 7 = row 14
        {37, 0x0C, 6, 3, 7},     // stored row 9 = row 3, second byte
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> tile(vdata::kCgaTileBytes, 0);
        tile[c.offset] = c.value;
        uint8_t pixels[256];
        vdata::DecodeCgaTiles(tile.data(), 1, pixels);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint8_t want = (x == c.x && y == c.y) ? c.colour : 0;
                ASSERT_EQ(pixels[y * 16 + x], want) << "byte " << c.offset << " = " << int(c.value) << ", pixel " << x
                                                    << "," << y;
            }
    }
}

// A whole file of 80 tiles, each picture row drawn with its own colours and stored the way
// the game stores it.
TEST(CgaTiles, AllEightyTilesDeinterlace) {
    auto colourAt = [](int t, int x, int y) { return (x / 3 + y * 5 + t) % 4; };
    std::vector<uint8_t> file(80 * vdata::kCgaTileBytes, 0);
    for (int t = 0; t < 80; ++t)
        for (int y = 0; y < 16; ++y) {
            int stored = (y % 2 == 0) ? y / 2 : 8 + y / 2;
            for (int x = 0; x < 16; ++x)
                file[t * 64 + stored * 4 + x / 4] |= static_cast<uint8_t>(colourAt(t, x, y) << (6 - 2 * (x % 4)));
        }
    std::vector<uint8_t> pixels(80 * 256);
    vdata::DecodeCgaTiles(file.data(), 80, pixels.data());
    for (int t = 0; t < 80; ++t)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(pixels[t * 256 + y * 16 + x], vdata::kCgaToEga[colourAt(t, x, y)]) << t << " " << x << "," << y;
}

TEST(EgaTiles, HighNibbleIsTheLeftPixel) {
    std::vector<uint8_t> tiles(2 * vdata::kEgaTileBytes, 0);
    tiles[0] = 0x1F;                 // row 0, pixels 0 and 1
    tiles[8 * 3 + 7] = 0xA0;         // row 3, pixel 14
    tiles[128 + 8 * 15 + 7] = 0x0C;  // second tile, row 15, pixel 15
    std::vector<uint8_t> pixels(2 * 256, 0xEE);
    vdata::DecodeEgaTiles(tiles.data(), 2, pixels.data());
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[1], 15);
    EXPECT_EQ(pixels[3 * 16 + 14], 10);
    EXPECT_EQ(pixels[3 * 16 + 15], 0);
    EXPECT_EQ(pixels[256 + 255], 12);
    EXPECT_EQ(pixels[256 + 254], 0);
}

TEST(Qvt, LayoutOfTheWrittenFile) {
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.palette[3 * 200 + 1] = 33;
    set.text = "Velquor test set";
    set.pixels = toolstest::Pattern(300 * 256, 5);
    std::vector<uint8_t> file = vdata::SerializeQvt(set);

    ASSERT_EQ(file.size(), 1035u + 300u * 256u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "Velquor test set");
    for (size_t i = 16; i < 261; ++i) ASSERT_EQ(file[i], 0) << i;
    const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    EXPECT_EQ(std::memcmp(file.data() + 261, ega, 48), 0);
    EXPECT_EQ(file[261 + 3 * 200 + 1], 33);
    EXPECT_EQ(file[261 + 3 * 16], 0);
    EXPECT_EQ(file[1029], 300 & 0xFF);
    EXPECT_EQ(file[1030], 300 >> 8);
    for (size_t i = 1031; i < 1035; ++i) EXPECT_EQ(file[i], 0);
    EXPECT_EQ(std::memcmp(file.data() + 1035, set.pixels.data(), set.pixels.size()), 0);

    vdata::TileSet back;
    std::string error;
    ASSERT_TRUE(vdata::ParseQvt(file.data(), file.size(), back, &error)) << error;
    EXPECT_EQ(back.Count(), 300u);
    EXPECT_EQ(back.text, set.text);
    EXPECT_EQ(back.pixels, set.pixels);
    EXPECT_FALSE(vdata::ParseQvt(file.data(), file.size() - 1, back, &error));
    EXPECT_FALSE(vdata::ParseQvt(file.data(), 1000, back, &error));
}

TEST(Qvt, IdentificationTextIsCutToItsField) {
    vdata::TileSet set;
    set.text = std::string(400, 'x');
    set.pixels.assign(256, 1);
    std::vector<uint8_t> file = vdata::SerializeQvt(set);
    EXPECT_EQ(file[259], 'x');
    EXPECT_EQ(file[260], 0);
    EXPECT_EQ(file[261], 0);   // the palette is not overwritten
}

// The VGA upgrade's own colours for indices 0-15 survive at full size, while entries 0-15
// of the palette stay the EGA colours that the reduced tiles pick from.
TEST(VgaTiles, LowColoursMoveToFreeEntries) {
    uint8_t palette[768];
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i % 64);
        palette[3 * i + 1] = static_cast<uint8_t>((i * 7) % 64);
        palette[3 * i + 2] = static_cast<uint8_t>((i * 13) % 64);
    }
    std::memcpy(palette + 3 * 3, vdata::kEgaPalette6[3], 3);   // index 3 already matches EGA
    std::vector<uint8_t> tiles(2 * 256);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(i % 2 ? i % 16 : 16 + i % 200);
    tiles[5] = 255;   // 255 is taken by a tile, so it must not be reused

    vdata::TileSet set;
    std::string note = vdata::BuildVgaTileSet(tiles.data(), 2, palette, set);
    EXPECT_EQ(note, "");
    EXPECT_EQ(std::memcmp(set.palette, vdata::kEgaPalette6, 48), 0);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const uint8_t* want = palette + 3 * tiles[i];
        const uint8_t* got = set.palette + 3 * set.pixels[i];
        ASSERT_EQ(std::memcmp(want, got, 3), 0) << "pixel " << i << " index " << int(tiles[i]) << " -> "
                                                << int(set.pixels[i]);
    }
    EXPECT_EQ(set.pixels[3], 3);               // unchanged where the colours agree
    EXPECT_EQ(set.pixels[5], 255);
    EXPECT_NE(set.pixels[7], 7);
    EXPECT_GE(set.pixels[7], 216);             // moved to an entry no tile used
}

}  // namespace

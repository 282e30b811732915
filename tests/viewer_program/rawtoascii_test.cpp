// The logo conversion: header fields, the 16-colour rule, the palette's 6-bit form, the cells
// made from pixels, and every way it can fail (each leaves nothing held).
#include <unistd.h>

#include "program_fixture.h"

namespace program_test {
namespace {

// A picture file: width, height and colour count as given, then `paletteBytes` palette bytes
// and `pixelBytes` pixel bytes (so short files can be made), with recognisable contents.
std::vector<uint8_t> PictureFile(int width, int height, int colours, size_t paletteBytes, size_t pixelBytes,
                                 const std::vector<uint8_t>& palette = {}, const std::vector<uint8_t>& pixels = {}) {
    std::vector<uint8_t> out(32, 0xEE);  // the bytes the conversion does not read hold anything
    out[8] = static_cast<uint8_t>(width >> 8);
    out[9] = static_cast<uint8_t>(width);
    out[10] = static_cast<uint8_t>(height >> 8);
    out[11] = static_cast<uint8_t>(height);
    out[12] = static_cast<uint8_t>(colours >> 8);
    out[13] = static_cast<uint8_t>(colours);
    for (size_t i = 0; i < paletteBytes; ++i) out.push_back(i < palette.size() ? palette[i] : static_cast<uint8_t>(i * 5));
    for (size_t i = 0; i < pixelBytes; ++i) out.push_back(i < pixels.size() ? pixels[i] : static_cast<uint8_t>(i % 16));
    return out;
}

class RawToAsciiTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        pc::Reset();
        pc::SetStdoutEcho(false);
        pc::SetDataRoot(dir_.Str());
    }
    // Writes DATA/LOGO.RAW and converts it.
    int16_t Convert(const std::vector<uint8_t>& file, TextImage& image) {
        WriteFile(dir_.Path() / "DATA" / "LOGO.RAW", file);
        pc::ClearStdoutText();
        return RAWtoASCII("DATA\\LOGO.RAW", &image);
    }
    void Release(TextImage& image) { ViewerFree(image.puwCells); }

    TempDir dir_;
};

TEST_F(RawToAsciiTest, ConvertsHeaderPaletteAndCellsInFileOrder) {
    // 258 x 2 tells big-endian (0x0102) from little-endian (0x0201) width.
    const int width = 258, height = 2;
    std::vector<uint8_t> pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7) % 16);
    TextImage image{};
    ASSERT_EQ(Convert(PictureFile(width, height, 16, 48, pixels.size(), {}, pixels), image), 1);
    EXPECT_EQ(image.uwWidth, width);
    EXPECT_EQ(image.uwHeight, height);
    ASSERT_NE(image.puwCells, nullptr);
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(image.puwCells[i], (pixels[i] << 12) | 0x20) << "cell " << i;
    }
    EXPECT_EQ(pc::StdoutText(), "");
    // Only the cells stay held, and the caller owns them.
    EXPECT_EQ(ViewerLiveBlocks(), 1u);
    EXPECT_EQ(ViewerAllocCount(), 2u);
    Release(image);
}

TEST_F(RawToAsciiTest, PaletteLevelsLoseTheirLowTwoBits) {
    const struct {
        uint8_t level;
        uint8_t dac;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {127, 31}, {128, 32}, {251, 62}, {252, 63}, {253, 63}, {254, 63}, {255, 63}};
    std::vector<uint8_t> palette;
    for (int i = 0; i < 48; ++i) palette.push_back(cases[i % std::size(cases)].level);
    TextImage image{};
    ASSERT_EQ(Convert(PictureFile(3, 1, 16, 48, 3, palette), image), 1);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(image.ubPalette[i], cases[i % std::size(cases)].dac) << "level " << int(palette[i]);
    }
    Release(image);
}

TEST_F(RawToAsciiTest, OnlyTheLowFourBitsOfAPixelReachTheCell) {
    const struct {
        uint8_t pixel;
        uint16_t cell;
    } cases[] = {{0x00, 0x0020}, {0x0F, 0xF020}, {0x10, 0x0020}, {0x1A, 0xA020}, {0x8C, 0xC020}, {0xFF, 0xF020}};
    std::vector<uint8_t> pixels;
    for (const auto& c : cases) pixels.push_back(c.pixel);
    TextImage image{};
    ASSERT_EQ(Convert(PictureFile(static_cast<int>(pixels.size()), 1, 16, 48, pixels.size(), {}, pixels), image), 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(image.puwCells[i], cases[i].cell) << "pixel 0x" << std::hex << int(cases[i].pixel);
    }
    Release(image);
}

// The count is checked before the palette is read: a file that ends right after the header
// gets the 16-colour message, not the short-file one, and nothing is allocated.
TEST_F(RawToAsciiTest, ColourCountsOtherThanSixteenAreRefusedBeforeAnythingElseIsRead) {
    for (int colours : {0, 2, 15, 17, 256, 0x1000, 0xFFFF}) {
        SCOPED_TRACE("colours " + std::to_string(colours));
        ViewerAllocReset();
        TextImage image{};
        EXPECT_EQ(Convert(PictureFile(100, 60, colours, 0, 0), image), 0);
        EXPECT_EQ(pc::StdoutText(), "ERROR: The bitmap must be a 16 colors one\n");
        EXPECT_EQ(ViewerAllocCount(), 0u);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
    }
}

TEST_F(RawToAsciiTest, AllocationFailuresNameTheSizeAskedFor) {
    // 300 x 200: 60000 bytes of pixels, 120000 bytes of cells.
    const struct {
        uint32_t failAt;
        const char* message;
    } cases[] = {{1, "ERROR: Could not allocate 60000 bytes\n"}, {2, "ERROR: Could not allocate 120000 bytes\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ViewerAllocReset();
        ViewerAllocFailAt(c.failAt);
        TextImage image{};
        EXPECT_EQ(Convert(PictureFile(300, 200, 16, 48, 60000), image), 0);
        EXPECT_EQ(pc::StdoutText(), c.message);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
    }
}

// 65535 x 32769 pixels: the cells would need 4,295,032,830 bytes, more than 32 bits can
// count (the product wraps to 65,534). The picture is refused as a failed allocation is, with
// the real size, and nothing is allocated or read. The file is sparse: 2 GiB of pixels that
// take no room on the disk.
TEST_F(RawToAsciiTest, CellsTooLargeForAnyAllocationAreRefusedWithTheirSize) {
    const std::vector<uint8_t> header = PictureFile(0xFFFF, 0x8001, 16, 48, 0);
    const std::filesystem::path path = dir_.Path() / "DATA" / "LOGO.RAW";
    WriteFile(path, header);
    const off_t length = static_cast<off_t>(header.size()) + off_t(0xFFFF) * 0x8001;
    ASSERT_EQ(length, 2147516495);
    if (::truncate(path.c_str(), length) != 0) GTEST_SKIP() << "no sparse file of 2 GiB here";
    ViewerAllocReset();
    pc::ClearStdoutText();
    TextImage image{};
    EXPECT_EQ(RAWtoASCII("DATA\\LOGO.RAW", &image), 0);
    EXPECT_EQ(pc::StdoutText(), "ERROR: Could not allocate 4295032830 bytes\n");
    EXPECT_EQ(ViewerAllocCount(), 0u);
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

TEST_F(RawToAsciiTest, ShortFilesAreReportedAndHoldNothing) {
    const struct {
        const char* what;
        size_t paletteBytes;
        size_t pixelBytes;
        size_t headerBytes;
    } cases[] = {
        {"header cut", 0, 0, 20},
        {"empty file", 0, 0, 0},
        {"palette cut", 30, 0, 32},
        {"no pixels", 48, 0, 32},
        {"last pixel missing", 48, 40 * 30 - 1, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerAllocReset();
        std::vector<uint8_t> file = PictureFile(40, 30, 16, c.paletteBytes, c.pixelBytes);
        if (c.headerBytes < 32) file.resize(c.headerBytes);
        TextImage image{};
        EXPECT_EQ(Convert(file, image), 0);
        EXPECT_EQ(pc::StdoutText(), "\nERROR: File DATA\\LOGO.RAW is too short\n");
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
    }
}

TEST_F(RawToAsciiTest, BytesAfterThePixelsAreIgnored) {
    std::vector<uint8_t> file = PictureFile(4, 2, 16, 48, 8);
    file.insert(file.end(), 100, 0x77);
    TextImage image{};
    ASSERT_EQ(Convert(file, image), 1);
    EXPECT_EQ(image.puwCells[7], (7 << 12) | 0x20);
    Release(image);
}

TEST_F(RawToAsciiTest, MissingFileNamesThePathGiven) {
    TextImage image{};
    pc::ClearStdoutText();
    EXPECT_EQ(RAWtoASCII("DATA\\NOWHERE.RAW", &image), 0);
    EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not open file DATA\\NOWHERE.RAW\n");
    EXPECT_EQ(ViewerAllocCount(), 0u);
}

}  // namespace
}  // namespace program_test

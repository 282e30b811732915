// PNG files: round trips and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "pictures/png.h"
#include "support/inflating_png.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class PngTest : public testsupport::ScratchDirTest {
protected:
    PngTest() : ScratchDirTest("png") {}
};

TEST_F(PngTest, RgbRoundTripAndNoTemporaryLeft) {
    // An odd width catches a wrong row stride.
    const int w = 7, h = 3;
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + 5);
    std::string error;
    const std::string path = (dir_ / "a.png").string();
    ASSERT_TRUE(hostpng::WriteRgb(path, w, h, rgb.data(), &error)) << error;
    EXPECT_EQ(Files(), std::vector<std::string>{"a.png"});

    int rw = 0, rh = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(hostpng::ReadRgb(path, rw, rh, back, &error)) << error;
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgb);

    // Writing again replaces the file whole.
    pc::Picture small{1, 1, {9, 8, 7}};
    ASSERT_TRUE(hostpng::WritePicture(path, small, &error)) << error;
    ASSERT_TRUE(hostpng::ReadRgb(path, rw, rh, back, &error)) << error;
    EXPECT_EQ(rw, 1);
    EXPECT_EQ(back, small.rgb);
    EXPECT_EQ(Files(), std::vector<std::string>{"a.png"});
}

TEST_F(PngTest, IndexedUsesTheSixBitPaletteScaledToEightBits) {
    uint8_t palette[256 * 3] = {};
    const uint8_t levels[][3] = {{0, 0, 0}, {63, 63, 63}, {32, 1, 62}, {0xFF, 0x40, 0x7F}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) palette[i * 3 + k] = levels[i][k];
    }
    const uint8_t pixels[] = {0, 1, 2, 3, 3, 2};
    std::string error;
    const std::string path = (dir_ / "i.png").string();
    ASSERT_TRUE(hostpng::WriteIndexed(path, 3, 2, pixels, palette, &error)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(hostpng::ReadRgb(path, w, h, rgb, &error)) << error;
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // 0 -> 0, 63 -> 255, 32 -> 130, 1 -> 4, 62 -> 251; bits above the six DAC bits ignored.
    const std::vector<uint8_t> expected = {0,   0,   0,   255, 255, 255, 130, 4, 251,
                                           255, 0,   255, 255, 0,   255, 130, 4, 251};
    EXPECT_EQ(rgb, expected);
}

TEST_F(PngTest, FailuresSayWhyAndLeaveNoFile) {
    const uint8_t rgb[12] = {};
    std::string error;

    // A folder that does not exist, and a file in a folder that cannot be written.
    EXPECT_FALSE(hostpng::WriteRgb((dir_ / "missing" / "x.png").string(), 2, 2, rgb, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    bool wrote = hostpng::WriteRgb((locked / "x.png").string(), 2, 2, rgb, &error);
    bool root = geteuid() == 0;  // root writes anywhere: only the other failures apply then
    if (!root) {
        EXPECT_FALSE(wrote);
        EXPECT_FALSE(error.empty());
    }
    fs::permissions(locked, fs::perms::owner_all);
    if (!root) {
        EXPECT_TRUE(fs::is_empty(locked));
    }

    // A path that names a folder is refused before anything is written, and left as it is.
    fs::create_directories(dir_ / "dir.png");
    error.clear();
    EXPECT_FALSE(hostpng::WriteRgb((dir_ / "dir.png").string(), 2, 2, rgb, &error));
    EXPECT_NE(error.find("dir.png is a folder, not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir_ / "dir.png"));

    // Nothing to write.
    EXPECT_FALSE(hostpng::WriteRgb((dir_ / "z.png").string(), 0, 5, rgb, &error));
    EXPECT_FALSE(hostpng::WriteRgb((dir_ / "z.png").string(), 2, 2, nullptr, &error));
    pc::Picture shortPicture{4, 4, std::vector<uint8_t>(10)};
    EXPECT_FALSE(hostpng::WritePicture((dir_ / "z.png").string(), shortPicture, &error));
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;

    std::vector<std::string> expected = {"dir.png", "locked"};
    EXPECT_EQ(Files(), expected);
}

TEST_F(PngTest, ReadingSomethingElseFails) {
    std::string error;
    int w = -1, h = -1;
    std::vector<uint8_t> rgb = {1};
    EXPECT_FALSE(hostpng::ReadRgb((dir_ / "none.png").string(), w, h, rgb, &error));
    EXPECT_FALSE(error.empty());

    const std::string text = (dir_ / "text.png").string();
    std::ofstream(text) << "not a picture";
    error.clear();
    EXPECT_FALSE(hostpng::ReadRgb(text, w, h, rgb, &error));
    EXPECT_NE(error.find("text.png"), std::string::npos) << error;
    EXPECT_EQ(rgb, std::vector<uint8_t>{1});  // untouched on failure
}

// A PNG file made chunk by chunk: the header, the chunks in `before` (type and data), the
// rows (each with its filter byte) packed into one IDAT, and IEND.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                             const std::vector<uint8_t>& rows,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& before = {}) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [](std::vector<uint8_t>& to, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto chunk = [&](const std::string& type, const std::vector<uint8_t>& data) {
        put32(file, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type.begin(), type.end());
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        put32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {depth, colourType, 0, 0, 0});
    chunk("IHDR", header);
    for (const auto& [type, data] : before) chunk(type, data);
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return file;
}

// A PNG file of a few dozen bytes whose header announces width x height RGB pixels, with
// one short row of data after it.
std::vector<uint8_t> AnnouncingPng(uint32_t width, uint32_t height) {
    return MakePng(width, height, 8, 2, std::vector<uint8_t>(31, 0));
}

// The buffer's size comes from the header, so a tiny file could ask for gigabytes (or, as
// libpng computes the size in 32 bits, for a wrapped smaller size): such a picture is
// refused, by its size, before any memory is asked for.
TEST_F(PngTest, HugeAnnouncedPicturesAreRefusedBeforeTheBufferIsMade) {
    const struct { uint32_t width, height; } cases[] = {
        {1000000, 1000000},  // 3 TB, 2 GB once wrapped to 32 bits
        {30000, 30000},      // 2.7 GB
        {8193, 8192},        // one column past the limit
    };
    for (const auto& c : cases) {
        const std::string path = (dir_ / "big.png").string();
        const std::vector<uint8_t> bytes = AnnouncingPng(c.width, c.height);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        std::string error;
        int w = -1, h = -1;
        std::vector<uint8_t> rgb = {1};
        EXPECT_FALSE(hostpng::ReadRgb(path, w, h, rgb, &error)) << c.width << " x " << c.height;
        EXPECT_NE(error.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels is more than"),
                  std::string::npos) << error;
        EXPECT_EQ(rgb, std::vector<uint8_t>{1});
    }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// The same two pixels, (10, 200, 255) and (0, 128, 7), in every depth and colour type a
// lossless save may choose read as the same colours: samples are taken as stored, whatever
// the file says of its gamma, and 16-bit samples by their high byte (an editor widens 8 bits
// to 16 as v * 257 or as v << 8).
TEST_F(PngTest, EveryLosslessFormOfAPictureReadsTheSame) {
    const std::vector<uint8_t> want = {10, 200, 255, 0, 128, 7};
    auto wide = [](std::initializer_list<uint8_t> samples, bool times257) {
        std::vector<uint8_t> row = {0};
        for (uint8_t v : samples) row.insert(row.end(), {v, static_cast<uint8_t>(times257 ? v : 0)});
        return row;
    };
    const uint8_t gamma1[] = {0, 1, 0x86, 0xA0};  // gAMA 1.0: a linear picture, so it says
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"8-bit RGB", MakePng(2, 1, 8, 2, {0, 10, 200, 255, 0, 128, 7})},
        {"8-bit RGB saying it is linear",
         MakePng(2, 1, 8, 2, {0, 10, 200, 255, 0, 128, 7}, {{"gAMA", {gamma1, gamma1 + 4}}})},
        {"8-bit RGBA, opaque", MakePng(2, 1, 8, 6, {0, 10, 200, 255, 255, 0, 128, 7, 255})},
        {"16-bit RGB, v * 257", MakePng(2, 1, 16, 2, wide({10, 200, 255, 0, 128, 7}, true))},
        {"16-bit RGB, v << 8", MakePng(2, 1, 16, 2, wide({10, 200, 255, 0, 128, 7}, false))},
        {"16-bit RGBA, v * 257", MakePng(2, 1, 16, 6, wide({10, 200, 255, 255, 0, 128, 7, 255}, true))},
        {"palette of two", MakePng(2, 1, 8, 3, {0, 1, 0}, {{"PLTE", {0, 128, 7, 10, 200, 255}}})},
        {"1-bit palette", MakePng(2, 1, 1, 3, {0, 0x40}, {{"PLTE", {10, 200, 255, 0, 128, 7}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir_ / "form.png").string();
        WriteFile(path, c.file);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(hostpng::ReadRgb(path, w, h, rgb, &error)) << error;
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(rgb, want);
    }
}

// What a PNG must not make the reader do: wait on a FIFO, allocate what a chunk's length
// claims (a 2 GB text chunk in a file of a hundred bytes), or take a pixel past the palette
// for black.
TEST_F(PngTest, HostileFilesAreRefusedWithTheReason) {
    std::vector<uint8_t> hugeText = MakePng(1, 1, 8, 2, {0, 1, 2, 3});
    hugeText.resize(33);  // the signature and the header
    hugeText.insert(hugeText.end(), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'k', 'e', 'y', 0, 'x'});
    WriteFile(Path("text.png"), hugeText);
    WriteFile(Path("index.png"), MakePng(2, 1, 8, 3, {0, 1, 5}, {{"PLTE", {0, 0, 0, 255, 255, 255}}}));
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {Path("text.png"), Path("text.png") + ": cannot read PNG: tEXt: chunk data is too large"},
        {Path("index.png"),
         Path("index.png") + ": cannot read PNG: the pixel at x 1, y 0 has colour 5, past the palette's 2 colours"},
        {Path("fifo.png"), Path("fifo.png") + ": a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1;
        std::vector<uint8_t> rgb = {1};
        std::string error;
        EXPECT_FALSE(hostpng::ReadRgb(c.path, w, h, rgb, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(rgb, std::vector<uint8_t>{1});
    }
}

// libpng inflates whatever the image data holds after the last row, to see that it ends:
// a stream that goes on past the rows (a megabyte of file, a gigabyte inflated) is refused
// once a little more than its end is read, not inflated to its end; interlaced or not. The
// end of a sound stream may still come in chunks of its own after the last row's data.
TEST_F(PngTest, ImageDataPastTheRowsIsRefusedWithoutInflatingIt) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        const std::vector<uint8_t> bomb = testsupport::InflatingPng(64, 64, 1024, interlaced);
        ASSERT_LT(bomb.size(), 1500000u);
        WriteFile(Path("bomb.png"), bomb);
        int w = -1, h = -1;
        std::vector<uint8_t> rgb = {1};
        std::string error;
        EXPECT_FALSE(hostpng::ReadRgb(Path("bomb.png"), w, h, rgb, &error));
        EXPECT_EQ(error, Path("bomb.png") + ": cannot read PNG: more image data than its rows need");
        EXPECT_EQ(rgb, std::vector<uint8_t>{1});
    }

    // 1024 rows of 1023 pixels and their filter bytes: exactly the MiB of the stream, in
    // chunks of one byte, so its last bytes come one chunk at a time after the rows.
    WriteFile(Path("exact.png"), testsupport::GreyPng(1023, 1024, testsupport::ZerosStream(1), 1));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(hostpng::ReadRgb(Path("exact.png"), w, h, rgb, &error)) << error;
    EXPECT_EQ(w, 1023);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(rgb, std::vector<uint8_t>(size_t{1023} * 1024 * 3, 0));

    // An interlaced picture written by libpng in chunks of eight bytes reads whole.
    const int iw = 13, ih = 11;
    FILE* file = std::fopen(Path("adam7.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_FALSE(setjmp(png_jmpbuf(png)));
    png_init_io(png, file);
    png_set_compression_buffer_size(png, 8);
    png_set_IHDR(png, info, iw, ih, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> grey(iw * ih);
    std::vector<png_bytep> rows;
    for (int i = 0; i < iw * ih; ++i) grey[i] = static_cast<uint8_t>(i * 7);
    for (int y = 0; y < ih; ++y) rows.push_back(grey.data() + y * iw);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    ASSERT_TRUE(hostpng::ReadRgb(Path("adam7.png"), w, h, rgb, &error)) << error;
    ASSERT_EQ(rgb.size(), grey.size() * 3);
    for (size_t i = 0; i < grey.size(); ++i) EXPECT_EQ(rgb[3 * i], grey[i]) << i;
}

// A caller that knows the size asks for it: a picture of another size is refused by its
// header, its rows not inflated (so a header announcing a large picture before a short
// stream says its size, not that the data ran out), and the header's size is given back.
TEST_F(PngTest, APictureOfAnotherSizeThanExpectedIsRefusedByItsHeader) {
    WriteFile(Path("big.png"), AnnouncingPng(8000, 8000));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = {1};
    std::string error;
    EXPECT_FALSE(hostpng::ReadRgb(Path("big.png"), w, h, rgb, &error, {16, 2}));
    EXPECT_EQ(error, Path("big.png") + ": cannot read PNG: 8000 x 8000 pixels, not 16 x 2");
    EXPECT_EQ(w, 8000);
    EXPECT_EQ(h, 8000);
    EXPECT_EQ(rgb, std::vector<uint8_t>{1});

    WriteFile(Path("small.png"), MakePng(2, 1, 8, 2, {0, 10, 200, 255, 0, 128, 7}));
    ASSERT_TRUE(hostpng::ReadRgb(Path("small.png"), w, h, rgb, &error, {2, 1})) << error;
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 200, 255, 0, 128, 7}));
}

}  // namespace

// PNG files: round trips and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "hosts/common/png.h"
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

// A PNG file of a few dozen bytes whose header announces width x height RGB pixels, with
// one short row of data after it.
std::vector<uint8_t> AnnouncingPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(v >> shift));
    };
    auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        put32(static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        put32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    chunk("IHDR", header);
    std::vector<uint8_t> row(31, 0);
    std::vector<uint8_t> packed(64);
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, row.data(), row.size());
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return file;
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

}  // namespace

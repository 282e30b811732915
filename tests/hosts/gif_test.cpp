// GIF files: a frame of the modelled display saved as GIF and read back with giflib equals its
// PNG pixel for pixel; palette pictures keep their palette; failures leave nothing behind;
// screenshots are numbered across both formats.
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/gif.h"
#include "pictures/png.h"
#include "hosts/common/screenshot.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Files go into the scratch folder that Path() names. Several tests end by comparing Files() with
// an exact list, so a file left behind by a failed write shows up there.
class GifTest : public testsupport::ScratchDirTest {
protected:
    GifTest() : ScratchDirTest("gif") {}
};

// Frames of the modelled display: the text screen with printed lines in two colours, then
// mode 13h showing all 256 DAC entries.
std::vector<pc::Picture> DisplayFrames() {
    headless::Options options;
    // Four retraces pass before the mode switch and four more after the drawing, so frame 3 still
    // shows text and frame 6 shows the finished graphics. Changing either wait loop means choosing
    // these numbers again.
    options.captureFrames = {3, 6};
    options.echoStdout = false;
    headless::Result r = headless::Run(options, [] {
        PC_Printf("Velquor GIF test: the boot screen in text mode\n");
        for (uint32_t i = 0; i < 40; ++i) {  // yellow Xs on blue in row 5
            // A text row is 80 cells of two bytes, the character and then its attribute, so row 5
            // starts at offset 800. Attribute 0x1E is background 1 (blue) with foreground 14
            // (yellow).
            PC_BusWriteB(0xB8000 + 5 * 160 + 2 * i, 'X');
            PC_BusWriteB(0xB8000 + 5 * 160 + 2 * i + 1, 0x1E);
        }
        PC_Regs regs = {};
        // The text screen must stay up until its frame is captured, because the mode set below
        // replaces it.
        for (int i = 0; i < 4; ++i) pc::AdvanceToNextRetraceStart();
        // AH = 0 selects the BIOS call that sets the video mode, AL = 0x13 the 320 x 200 mode with
        // 256 colours.
        regs.eax = 0x0013;
        PC_Int386(0x10, &regs, &regs);
        // The write index is set once; the DAC moves to its next entry after every third byte
        // written to 0x3C9.
        PC_OutB(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            // Red takes bits 0 to 5 of i and green bits 2 to 7, so no two entries are alike and
            // the frame needs a completely full GIF colour table of 256.
            PC_OutB(0x3C9, static_cast<uint8_t>(i & 63));
            PC_OutB(0x3C9, static_cast<uint8_t>((i >> 2) & 63));
            PC_OutB(0x3C9, static_cast<uint8_t>(i == 255 ? 0 : (i * 7) & 63));
        }
        // The value wraps at 256 and a row has 320 pixels, so each row already uses every DAC
        // entry; the y * 3 shifts the pattern so that a misplaced row is noticed.
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x) PC_BusWriteB(0xA0000 + y * 320 + x, static_cast<uint8_t>(x + y * 3));
        for (int i = 0; i < 4; ++i) pc::AdvanceToNextRetraceStart();
    });
    std::vector<pc::Picture> pictures;
    for (const headless::CapturedFrame& f : r.captured) pictures.push_back(f.picture);
    return pictures;
}

TEST_F(GifTest, AFrameAsGifEqualsItsPngPixelForPixel) {
    const std::vector<pc::Picture> frames = DisplayFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].width, 720) << "text mode first";
    EXPECT_EQ(frames[1].width, 320) << "then mode 13h";
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const pc::Picture& frame = frames[i];
        std::string error;
        // Both rounds write the same two names, so the second one also checks that an existing
        // file is replaced.
        ASSERT_TRUE(hostpng::WritePicture(Path("f.png"), frame, &error)) << error;
        ASSERT_TRUE(hostgif::WritePicture(Path("f.gif"), frame, &error)) << error;
        int pw = 0, ph = 0, gw = 0, gh = 0;
        std::vector<uint8_t> png, gif;
        ASSERT_TRUE(hostpng::ReadRgb(Path("f.png"), pw, ph, png, &error)) << error;
        ASSERT_TRUE(hostgif::ReadRgb(Path("f.gif"), gw, gh, gif, &error)) << error;
        EXPECT_EQ(gw, pw);
        EXPECT_EQ(gh, ph);
        EXPECT_EQ(gif, png);
        // Comparing with the source as well catches an error that both formats might share.
        EXPECT_EQ(gif, frame.rgb);
    }
    // The mode 13h frame shows every DAC entry: its colour table holds each distinct colour once.
    std::vector<uint32_t> dac;
    for (int i = 0; i < 256; ++i) {
        // Widens a 6-bit DAC value to 8 bits by repeating its top two bits at the bottom: 0 stays
        // 0, 32 becomes 130 and 63 becomes 255.
        auto widen = [](int v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
        dac.push_back(widen(i & 63) << 16 | widen((i >> 2) & 63) << 8 | widen(i == 255 ? 0 : (i * 7) & 63));
    }
    // std::unique drops only neighbouring duplicates, so the packed colours have to be sorted
    // first.
    std::sort(dac.begin(), dac.end());
    const size_t distinct = static_cast<size_t>(std::unique(dac.begin(), dac.end()) - dac.begin());
    std::vector<uint8_t> pixels, colours;
    ASSERT_TRUE(hostgif::IndexPicture(frames[1], pixels, colours));
    // The table holds three bytes per colour.
    EXPECT_EQ(colours.size() / 3, distinct);
    // The text frame: black, the grey of the printed line, yellow and blue of the Xs.
    ASSERT_TRUE(hostgif::IndexPicture(frames[0], pixels, colours));
    EXPECT_EQ(colours.size() / 3, 4u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"f.gif", "f.png"}));
}

TEST_F(GifTest, PaletteImagesKeepTheirPaletteAndOddSizes) {
    uint8_t palette[256 * 3];
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 37) & 0xFF);  // bits above 6 ignored
    const int w = 7, h = 5;  // an odd width catches a wrong row stride
    std::vector<uint8_t> pixels(w * h);
    // The indices start at 250 and wrap (250, 5, 16, ...), so entries from both ends of the
    // palette are used.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11 + 250);
    std::string error;
    ASSERT_TRUE(hostgif::WriteIndexed(Path("i.gif"), w, h, pixels.data(), palette, &error)) << error;
    ASSERT_TRUE(hostpng::WriteIndexed(Path("i.png"), w, h, pixels.data(), palette, &error)) << error;
    int gw = 0, gh = 0, pw = 0, ph = 0;
    std::vector<uint8_t> gif, png;
    ASSERT_TRUE(hostgif::ReadRgb(Path("i.gif"), gw, gh, gif, &error)) << error;
    ASSERT_TRUE(hostpng::ReadRgb(Path("i.png"), pw, ph, png, &error)) << error;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    EXPECT_EQ(gif, png);
    // A check that does not rest on the PNG code: pixel 0 has index 250, palette[750] is 102, its
    // low six bits are 38, and widened to 8 bits that gives 154.
    const uint8_t v = palette[3 * pixels[0]] & 63;
    EXPECT_EQ(gif[0], static_cast<uint8_t>(v << 2 | v >> 4));

    // One colour only still makes a valid file (a colour table has at least two entries).
    pc::Picture flat{3, 2, std::vector<uint8_t>(18, 0x55)};
    ASSERT_TRUE(hostgif::WritePicture(Path("flat.gif"), flat, &error)) << error;
    ASSERT_TRUE(hostgif::ReadRgb(Path("flat.gif"), gw, gh, gif, &error)) << error;
    EXPECT_EQ(gif, flat.rgb);
}

TEST_F(GifTest, RefusalsSayWhyAndLeaveNoFile) {
    std::string error;
    pc::Picture many{257, 1, {}};
    // The second byte tells pixel 256 (0, 1, 7) from pixel 0 (0, 0, 7), which makes 257 distinct
    // colours, one more than a table can hold.
    for (int i = 0; i < 257; ++i) many.rgb.insert(many.rgb.end(), {uint8_t(i), uint8_t(i >> 8), 7});
    EXPECT_FALSE(hostgif::WritePicture(Path("many.gif"), many, &error));
    EXPECT_NE(error.find("more than 256 colours"), std::string::npos) << error;

    // A 4 x 4 picture needs 48 bytes of RGB; this one has 10.
    pc::Picture shortPicture{4, 4, std::vector<uint8_t>(10)};
    EXPECT_FALSE(hostgif::WritePicture(Path("short.gif"), shortPicture, &error));
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;

    const uint8_t palette[768] = {};
    // GIF stores sizes in 16 bits, so 70000 would wrap to 4464. The buffer really holds 70000
    // pixels, which leaves the width as the only reason to refuse.
    std::vector<uint8_t> wide(70000, 0);
    EXPECT_FALSE(hostgif::WriteIndexed(Path("wide.gif"), 70000, 1, wide.data(), palette, &error));
    EXPECT_NE(error.find("more than a GIF holds"), std::string::npos) << error;
    EXPECT_FALSE(hostgif::WriteIndexed(Path("none.gif"), 0, 3, wide.data(), palette, &error));
    EXPECT_FALSE(hostgif::WriteIndexed(Path("nopal.gif"), 2, 2, wide.data(), nullptr, &error));

    EXPECT_FALSE(hostgif::WriteIndexed(Path("missing/x.gif"), 2, 2, wide.data(), palette, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // A path that names a folder is refused before anything is written, and left as it is.
    fs::create_directories(dir_ / "dir.gif");
    EXPECT_FALSE(hostgif::WriteIndexed(Path("dir.gif"), 2, 2, wide.data(), palette, &error));
    EXPECT_NE(error.find("dir.gif is a folder, not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir_ / "dir.gif"));

    // The signature is right but what follows is no GIF, so the reader has to fail after the first
    // six bytes.
    std::ofstream(Path("text.gif")) << "GIF89a but not really";
    int w = -1, h = -1;
    std::vector<uint8_t> rgb = {1};
    EXPECT_FALSE(hostgif::ReadRgb(Path("text.gif"), w, h, rgb, &error));
    EXPECT_NE(error.find("text.gif"), std::string::npos) << error;
    EXPECT_EQ(rgb, std::vector<uint8_t>{1}) << "untouched on failure";

    // Only what the test itself made is there: none of the refused writes left a partial or
    // temporary file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"dir.gif", "text.gif"}));
}

TEST_F(GifTest, ScreenshotsTakeTheFirstNumberFreeInBothFormats) {
    const pc::Picture picture{2, 2, std::vector<uint8_t>(12, 200)};
    // Number 1 is taken as PNG only and number 2 as GIF only, so a search that looked at just the
    // wanted format would pick a number already in use.
    std::ofstream(Path("velquor-0001.png")) << "taken before";
    std::ofstream(Path("velquor-0002.gif")) << "taken before";
    struct Shot {
        hostshot::Format format;
        const char* name;
    };
    // The formats alternate, so each shot must also step past the one saved just before it in the
    // other format.
    const Shot shots[] = {{hostshot::Format::kGif, "velquor-0003.gif"},
                          {hostshot::Format::kPng, "velquor-0004.png"},
                          {hostshot::Format::kGif, "velquor-0005.gif"}};
    for (const Shot& s : shots) {
        std::string saved, error;
        ASSERT_TRUE(hostshot::Save(dir_.string(), picture, s.format, &saved, &error)) << error;
        EXPECT_EQ(saved, Path(s.name));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        const bool read = s.format == hostshot::Format::kGif ? hostgif::ReadRgb(saved, w, h, rgb, &error)
                                                            : hostpng::ReadRgb(saved, w, h, rgb, &error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(rgb, picture.rgb);
    }
    std::string saved, error;
    EXPECT_FALSE(hostshot::Save(dir_.string(), pc::Picture{}, hostshot::Format::kGif, &saved, &error));
    EXPECT_EQ(error, "no picture to save yet");
    // Two files placed beforehand and three shots; the refused save added nothing.
    EXPECT_EQ(Files().size(), 5u);
}

// A GIF made with giflib: a canvas of `width` x `height` with background colour 1, and one
// image of `rows` (palette indices) at (left, top), interlaced if asked.
void MakeGif(const std::string& path, int width, int height, int left, int top,
             const std::vector<std::vector<uint8_t>>& rows, bool interlaced) {
    int code = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
    // ASSERT_* returns from this helper only, which is why it returns void; the calling test is
    // marked as failed but runs on.
    ASSERT_NE(gif, nullptr);
    GifColorType colours[4] = {{0, 0, 0}, {10, 20, 30}, {255, 0, 0}, {0, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    const int imageWidth = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    const int imageHeight = static_cast<int>(rows.size());
    // The 2 is the colour resolution in bits, the 1 the background's index in the map.
    ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 2, 1, map), GIF_OK);
    ASSERT_EQ(EGifPutImageDesc(gif, left, top, imageWidth, imageHeight, interlaced, nullptr), GIF_OK);
    std::vector<int> order;
    if (interlaced) {
        // giflib only sets the interlace flag and writes lines as they come, so the rows must be
        // handed over in pass order. For 11 rows that is 0, 8, then 4, then 2, 6, 10, then 1, 3,
        // 5, 7, 9.
        for (int pass = 0, first[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; pass < 4; ++pass)
            for (int y = first[pass]; y < imageHeight; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < imageHeight; ++y) order.push_back(y);
    }
    for (int y : order) {
        // EGifPutLine takes a pointer to non-const pixels, so it gets a copy of the row.
        std::vector<GifPixelType> line(rows[y].begin(), rows[y].end());
        ASSERT_EQ(EGifPutLine(gif, line.data(), imageWidth), GIF_OK);
    }
    EGifCloseFile(gif, &code);
    // giflib made its own copy of the map for the screen, so this one still has to be freed here.
    GifFreeMapObject(map);
}

// The canvas is checked before any memory is asked for: at the limit it is read, past it (as
// a file of a few dozen bytes may announce 65535 x 65535) refused. An interlaced image comes
// out in its rows' order, on the background colour.
TEST_F(GifTest, CanvasUpToTheLimitAndInterlacedImages) {
    // 8192 x 8192 is 67108864 pixels, about 201 million bytes as RGB; the second case is a single
    // column wider.
    const struct {
        int width, height;
        bool read;
    } sizes[] = {{8192, 8192, true}, {8193, 8192, false}, {65535, 65535, false}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The image is one pixel of index 2, so the file stays tiny whatever canvas it announces.
        MakeGif(Path("big.gif"), c.width, c.height, 0, 0, {{2}}, false);
        int w = -1, h = -1;
        std::vector<uint8_t> rgb = {1};
        std::string error;
        EXPECT_EQ(hostgif::ReadRgb(Path("big.gif"), w, h, rgb, &error), c.read) << error;
        if (c.read) {
            EXPECT_EQ(rgb.size(), size_t{8192} * 8192 * 3);
            // The image's red pixel comes first, then the background colour where no image covers
            // the canvas.
            EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), (std::vector<uint8_t>{255, 0, 0, 10, 20, 30}));
        } else {
            EXPECT_NE(error.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels is more than"),
                      std::string::npos)
                << error;
            EXPECT_EQ(rgb, std::vector<uint8_t>{1});
        }
    }
    std::vector<std::vector<uint8_t>> rows;
    // Neighbouring rows differ, so rows left in stored order are noticed: canvas row 2 would show
    // row 8 (index 0) instead of row 1 (index 1).
    for (int y = 0; y < 11; ++y) rows.push_back({static_cast<uint8_t>(y % 4), static_cast<uint8_t>((y + 1) % 4)});
    MakeGif(Path("interlaced.gif"), 3, 12, 1, 1, rows, true);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(hostgif::ReadRgb(Path("interlaced.gif"), w, h, rgb, &error)) << error;
    // The size has to be right before the loop below indexes into rgb.
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 12);
    const GifColorType colours[4] = {{0, 0, 0}, {10, 20, 30}, {255, 0, 0}, {0, 255, 0}};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 3; ++x) {
            // The image sits at (1, 1), so column 0 and row 0 are background. The last pixel, x =
            // 2 and y = 11, is rows[10][1], index 3, green.
            const int index = (x == 0 || y == 0) ? 1 : rows[y - 1][x - 1];
            const uint8_t* px = rgb.data() + (static_cast<size_t>(y) * 3 + x) * 3;
            // Red and green are enough to tell the four colours apart.
            EXPECT_EQ(px[0], colours[index].Red) << x << "," << y;
            EXPECT_EQ(px[1], colours[index].Green) << x << "," << y;
        }
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test; the
    // reader has to refuse it by its type.
    ASSERT_EQ(::mkfifo(Path("fifo.gif").c_str(), 0644), 0);
    EXPECT_FALSE(hostgif::ReadRgb(Path("fifo.gif"), w, h, rgb, &error));
    EXPECT_EQ(error, Path("fifo.gif") + ": a FIFO, not a regular file");
}

}  // namespace

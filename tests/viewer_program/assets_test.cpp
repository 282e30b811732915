// The program's own data: DATA/LOGO.RAW and DATA/LOGO.FNT are what their sources in
// tools/assets build, and they suit the menu screen (size, colours, glyph coverage).
#include <set>

#include "pictures/png.h"
#include "program_fixture.h"
#include "tools/assets/asset_builder.h"

namespace program_test {
namespace {

// Rebuilds the logo, font and web icons in memory from their text sources and compares them byte
// for byte with the committed files under this root. Further tests load the logo through the
// viewer's own RAWtoASCII and parse the font to check what the menu relies on. The rest feed small
// inline scenes and fonts to the parsers to pin error messages, fill rules and icon averaging. The
// parsers return false and fill an error string on bad input, so a successful parse is asserted
// before its output is used.
const fs::path kRoot = VELQUOR_SOURCE_DIR;

// Binary mode keeps line endings and other control bytes as stored on every platform. A file that
// cannot be opened yields an empty string, so the failure only shows in the caller's checks.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Perceived brightness, 0..255.
int Luma(const uint8_t* rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000; }

TEST(Assets, TheCommittedFilesAreWhatTheSourcesBuild) {
    velquor_assets::Picture picture;
    std::string error;
    ASSERT_TRUE(velquor_assets::ParseScene(ReadText(kRoot / "tools/assets/logo.scene"), picture, error)) << error;
    // EXPECT lets the font still be checked when the logo differs.
    EXPECT_EQ(velquor_assets::EncodeLogo(picture), ReadBytes(kRoot / "DATA/LOGO.RAW"))
        << "run the assets tool to rebuild DATA/LOGO.RAW";
    std::vector<uint8_t> font;
    ASSERT_TRUE(velquor_assets::ParseFont(ReadText(kRoot / "tools/assets/font.txt"), font, error)) << error;
    EXPECT_EQ(font, ReadBytes(kRoot / "DATA/LOGO.FNT")) << "run the assets tool to rebuild DATA/LOGO.FNT";
}

// The web page's icons (favicon, the installed app's) are committed beside the page.
TEST(Assets, TheWebPagesIconsAreWhatTheSourcesDraw) {
    velquor_assets::Picture picture;
    std::string error;
    ASSERT_TRUE(velquor_assets::ParseScene(ReadText(kRoot / "tools/assets/logo.scene"), picture, error)) << error;
    for (int size : velquor_assets::WebIconSizes()) {
        const fs::path file = kRoot / "web/icons" / ("velquor-" + std::to_string(size) + ".png");
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(hostpng::ReadRgb(file.string(), width, height, rgb, &error)) << file << ": " << error;
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
        // Comparing inside EXPECT_TRUE makes a mismatch print the hint instead of two whole pixel
        // arrays.
        EXPECT_TRUE(rgb == velquor_assets::RenderIcon(picture, size))
            << "run 'assets --web-icons web/icons' to redraw " << file;
    }
}

TEST(Assets, TheLogoDriftsAndLeavesTheTextAndBarColoursToTheMenu) {
    pc::Reset();
    pc::SetStdoutEcho(false);
    pc::SetDataRoot(kRoot.string());
    TextImage logo{};
    ASSERT_EQ(RAWtoASCII("DATA\\LOGO.RAW", &logo), 1) << pc::StdoutText();
    // The menu shows 80 x 50 cells, so these minimums leave at least 120 columns and 70 rows to
    // drift over.
    EXPECT_GE(logo.uwWidth, 200);
    EXPECT_GE(logo.uwHeight, 120);

    std::vector<size_t> uses(16, 0);
    // A cell's top four bits are its background colour: 0x9820 >> 12 is 9.
    for (uint32_t i = 0; i < uint32_t(logo.uwWidth) * logo.uwHeight; ++i) ++uses[logo.puwCells[i] >> 12];
    // The cells are not needed past this point; the checks below use only the counts and the
    // palette.
    ViewerFree(logo.puwCells);
    EXPECT_EQ(uses[8], 0u) << "colour 8 is the text's";
    EXPECT_EQ(uses[9], 0u) << "colour 9 is the highlight bar's";

    // The text reads on the bar and on nearly all of the picture.
    const int text = Luma(&logo.ubPalette[8 * 3]) * 255 / 63;
    // Palette levels run 0..63, so brightness is scaled to 0..255, multiplying first to keep
    // precision: 20 becomes 5100 / 63 = 80.
    EXPECT_GE(text - Luma(&logo.ubPalette[9 * 3]) * 255 / 63, 100);
    size_t dark = 0, total = 0;
    for (int c = 0; c < 16; ++c) {
        total += uses[c];
        if (text - Luma(&logo.ubPalette[c * 3]) * 255 / 63 >= 100) dark += uses[c];
    }
    // Cross-multiplied to stay in integers: of 24000 cells, at least 23280 must be dark.
    EXPECT_GE(dark * 100, total * 97) << "at least 97% of the picture lies well below the text's brightness";
}

TEST(Assets, TheFontCoversPrintableAsciiAndTheBullet) {
    std::vector<bool> defined;
    std::vector<uint8_t> font;
    std::string error;
    ASSERT_TRUE(velquor_assets::ParseFont(ReadText(kRoot / "tools/assets/font.txt"), font, error, &defined)) << error;
    // 256 records of 32 bytes. This must hold before going on, because the glyph lookups below
    // index the vector unchecked.
    ASSERT_EQ(font.size(), 8192u);
    // The eight visible rows of a record; character 0x41 starts at byte 65 * 32 = 2080.
    auto glyph = [&](int c) { return std::vector<uint8_t>(font.begin() + c * 32, font.begin() + c * 32 + 8); };
    auto blank = [](const std::vector<uint8_t>& g) {
        for (uint8_t b : g)
            if (b) return false;
        return true;
    };
    // Picture cells are spaces on a coloured background, so any dot set here would speckle the
    // whole picture.
    EXPECT_TRUE(blank(glyph(0x20))) << "the picture is made of spaces";
    std::set<std::vector<uint8_t>> seen;
    for (int c = 0x21; c <= 0x7E; ++c) {
        EXPECT_TRUE(defined[c]) << "character " << c;
        EXPECT_FALSE(blank(glyph(c))) << "character " << c;
        // insert reports false when the same eight rows are already in the set, which means two
        // characters could not be told apart.
        EXPECT_TRUE(seen.insert(glyph(c)).second) << "character " << c << " looks like another";
    }
    // 0xFE is the bullet on both sides of the menu's headings.
    EXPECT_FALSE(blank(glyph(0xFE)));
    // Only rows 0-7 are shown in 50-row text: the rest of every record is 0.
    for (int c = 0; c < 256; ++c)
        for (int b = 8; b < 32; ++b) ASSERT_EQ(font[c * 32 + b], 0) << c << ":" << b;
}

TEST(Assets, SourceErrorsNameTheirLine) {
    // Line numbers count blank lines too, as the third case shows. Its rectangle has all five
    // numbers and fits the picture, so colour 16 is what gets refused; the poly case has only two
    // points.
    const struct {
        const char* scene;
        const char* error;
    } scenes[] = {
        {"colour 0 1 2 3\n", "line 1: the scene must start with size"},
        {"size 10 10\nblur 3\n", "line 2: unknown command blur"},
        {"size 10 10\n\nrect 0 0 4 4 16\n", "line 3: rect X0 Y0 X1 Y1 C"},
        {"size 10 10\npoly 1 0 0 5 5\n", "line 2: poly C X Y X Y X Y ..."},
        {"# nothing\n", "line 1: no size given"},
    };
    for (const auto& s : scenes) {
        velquor_assets::Picture picture;
        std::string error;
        EXPECT_FALSE(velquor_assets::ParseScene(s.scene, picture, error)) << s.scene;
        EXPECT_EQ(error, s.error);
    }
    const struct {
        const char* font;
        const char* error;
    } fonts[] = {
        {"glyph 41\n#........\n", "line 2: a glyph row is up to 8 of '#' and '.'"},
        {"glyph 41\n#\n#\n#\n#\n#\n#\n#\n#\nglyph 41\n", "line 10: glyph 41 given twice"},
        {"glyph 141\n", "line 1: glyph code is 00..FF in hex"},
        {"glyph 41\n#\n#\n", "line 3: the last glyph has fewer than 8 rows"},
        {"letter A\n", "line 1: expected \"glyph XX\""},
    };
    for (const auto& f : fonts) {
        std::vector<uint8_t> font;
        std::string error;
        EXPECT_FALSE(velquor_assets::ParseFont(f.font, font, error)) << f.font;
        EXPECT_EQ(error, f.error);
    }
}

TEST(Assets, ShapesAreFilledAtPixelCentres) {
    velquor_assets::Picture picture;
    std::string error;
    // Polygon corners lie on pixel edges, so 0..4 covers pixels 0..3. In row 0 the triangle's
    // slanted side is at x = 7.5: centres 4.5 to 6.5 are filled, and 7.5, exactly on the side, is
    // not. The ellipse is given by its centre pixel and radii, so radii 1 and 0 fill pixels 5..7
    // of row 5.
    ASSERT_TRUE(velquor_assets::ParseScene("size 8 6\n"
                                           "poly 1 0 0 4 0 4 4 0 4\n"      // the square of pixels 0..3
                                           "poly 2 4 0 8 0 4 4\n"          // a triangle right of it
                                           "ellipse 6 5 1 0 3\n",
                                           picture, error))
        << error;
    const char* expected[] = {
        "11112220",
        "11112200",
        "11112000",
        "11110000",
        "00000000",
        "00000333",
    };
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 8; ++x) row += static_cast<char>('0' + picture.pixels[y * 8 + x]);
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
}

// The icon: each pixel the area-weighted mean of the cells it covers, with the DAC's 6-bit
// levels; every size of the theme from the real picture.
TEST(Assets, IconPixelsAreAreaWeightedMeansOfTheCellsTheyCover) {
    // Three cells across, one down: black, white, black. Two icon pixels across split the
    // middle cell, so each is one third white; the 6-bit level 63 is 255.
    velquor_assets::Picture picture;
    std::string error;
    ASSERT_TRUE(velquor_assets::ParseScene("size 3 1\ncolour 1 255 255 255\nrect 1 0 1 0 1\n", picture, error))
        << error;
    // The crop is stretched to a square icon, so both rows of pixels come from the single row of
    // cells.
    const std::vector<uint8_t> icon = velquor_assets::RenderIcon(picture, 2, {0, 0, 3, 1});
    ASSERT_EQ(icon.size(), 2u * 2 * 3);
    for (size_t i = 0; i < icon.size(); ++i) EXPECT_EQ(icon[i], 85) << i;   // (255 / 2) / (3 / 2) rounded
    // Four cells down to two pixels: exact pairs.
    ASSERT_TRUE(velquor_assets::ParseScene("size 2 2\ncolour 1 252 0 0\nrect 0 0 0 1 1\n", picture, error)) << error;
    const std::vector<uint8_t> halves = velquor_assets::RenderIcon(picture, 2, {0, 0, 2, 2});
    // Each pixel covers exactly one cell, with the red column on the left. 252 becomes 6-bit level
    // 63, which expands to 255.
    EXPECT_EQ(halves, (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}));

    ASSERT_TRUE(velquor_assets::ParseScene(ReadText(kRoot / "tools/assets/logo.scene"), picture, error)) << error;
    for (int size : velquor_assets::IconSizes()) {
        const std::vector<uint8_t> rgb = velquor_assets::RenderIcon(picture, size);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(size) * size * 3) << size;
        // The castle's lit windows are the brightest thing in the crop; some survive at 32.
        if (size >= 32) {
            int warm = 0;
            // Counts pixels with strong red well above blue: (200, 150, 90) counts, while a grey
            // (200, 200, 200) does not.
            for (size_t i = 0; i + 2 < rgb.size(); i += 3) warm += rgb[i] > 120 && rgb[i] > rgb[i + 2] + 40;
            EXPECT_GT(warm, 0) << size;
        }
    }
}

}  // namespace
}  // namespace program_test

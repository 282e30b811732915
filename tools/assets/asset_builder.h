// Builds the program's own data files from their editable sources in this folder:
//   logo.scene -> DATA/LOGO.RAW  (a 16-colour picture drawn by a small scene language)
//   font.txt   -> DATA/LOGO.FNT  (glyph art, 256 records of 32 bytes)
// Shared by the `assets` tool and by the test that checks the committed files are up to date.
// Everything is integer arithmetic, so the output is the same byte for byte on every build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace velquor_assets {

// ---------------------------------------------------------------------------------------
// The picture.

struct Picture {
    int width = 0;
    int height = 0;
    uint8_t palette[48] = {};     // 16 colours, red, green, blue, 0..255
    std::vector<uint8_t> pixels;  // row-major, one colour index per pixel
};

namespace detail {

inline int FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}
inline int CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The ordered-dither threshold of a pixel, 0..15 (4 x 4 Bayer matrix).
inline int Bayer(int x, int y) {
    static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kMatrix[y & 3][x & 3];
}

struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

class Canvas {
public:
    explicit Canvas(Picture& picture) : p_(picture) {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < p_.width && y < p_.height; }
    uint8_t Get(int x, int y) const { return p_.pixels[static_cast<size_t>(y) * p_.width + x]; }
    void Set(int x, int y, int c) {
        if (Inside(x, y)) p_.pixels[static_cast<size_t>(y) * p_.width + x] = static_cast<uint8_t>(c);
    }
    int Width() const { return p_.width; }
    int Height() const { return p_.height; }

    void Rect(int x0, int y0, int x1, int y1, int c) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Set(x, y, c);
    }
    // Rows y0..y1 blend from c0 to c1 through ordered dithering.
    void Gradient(int y0, int y1, int c0, int c1) {
        const int rows = y1 - y0 + 1;
        for (int y = y0; y <= y1; ++y) {
            const int level = (y - y0) * 16 / rows;
            for (int x = 0; x < p_.width; ++x) Set(x, y, Bayer(x, y) < level ? c1 : c0);
        }
    }
    // `level` of every 16 pixels of the box take colour c (0: none, 16: all).
    void Dither(int x0, int y0, int x1, int y1, int c, int level) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Bayer(x, y) < level) Set(x, y, c);
    }
    void Ellipse(int cx, int cy, int rx, int ry, int c) {
        const int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int64_t dx = x - cx, dy = y - cy;
                if (dx * dx * ry2 + dy * dy * rx2 <= rx2 * ry2) Set(x, y, c);
            }
    }
    // Even-odd fill sampled at pixel centres.
    void Polygon(const std::vector<int>& xy, int c) {
        const size_t n = xy.size() / 2;
        for (int y = 0; y < p_.height; ++y) {
            const int64_t sampleY2 = 2 * int64_t(y) + 1;  // the row's centre, doubled
            std::vector<int> starts;
            for (size_t i = 0; i < n; ++i) {
                int64_t xa = xy[2 * i], ya = xy[2 * i + 1];
                int64_t xb = xy[2 * ((i + 1) % n)], yb = xy[2 * ((i + 1) % n) + 1];
                if (ya == yb) continue;
                if (ya > yb) {
                    std::swap(xa, xb);
                    std::swap(ya, yb);
                }
                if (sampleY2 < 2 * ya || sampleY2 >= 2 * yb) continue;
                // crossing x = crossNum / d; the first pixel whose centre lies at or right of it
                const int64_t d = 2 * (yb - ya);
                const int64_t crossNum = xa * d + (sampleY2 - 2 * ya) * (xb - xa);
                starts.push_back(CeilDiv(2 * crossNum - d, 2 * d));
            }
            std::sort(starts.begin(), starts.end());
            for (size_t i = 0; i + 1 < starts.size(); i += 2)
                for (int x = starts[i]; x < starts[i + 1]; ++x) Set(x, y, c);
        }
    }
    // `count` single pixels at random places in the box, each only where the picture holds
    // one of `on` (anywhere when `on` is empty).
    void Scatter(int c, int count, uint32_t seed, int x0, int y0, int x1, int y1, const std::vector<int>& on) {
        Random random{seed};
        for (int i = 0; i < count; ++i) {
            const int x = x0 + random.Below(x1 - x0 + 1);
            const int y = y0 + random.Below(y1 - y0 + 1);
            if (!Inside(x, y)) continue;
            if (!on.empty() && std::find(on.begin(), on.end(), Get(x, y)) == on.end()) continue;
            Set(x, y, c);
        }
    }
    // Horizontal dashes of random length and place in the box, as light on water.
    void Streaks(int c, int count, uint32_t seed, int x0, int y0, int x1, int y1, int maxLength) {
        Random random{seed};
        for (int i = 0; i < count; ++i) {
            const int y = y0 + random.Below(y1 - y0 + 1);
            const int length = 1 + random.Below(maxLength);
            const int x = x0 + random.Below(x1 - x0 + 1) - length / 2;
            for (int k = 0; k < length; ++k) Set(x + k, y, c);
        }
    }

private:
    Picture& p_;
};

inline bool Fail(std::string& error, int line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace detail

// The scene language, one command per line, '#' starts a comment; coordinates in pixels,
// (0, 0) top left, boxes inclusive:
//   size W H                     the picture (must come first); starts all colour 0
//   colour I R G B               palette entry I (0..15), components 0..255
//   fill C
//   gradient Y0 Y1 C0 C1         rows Y0..Y1 dithered from C0 at the top to C1 at the bottom
//   rect X0 Y0 X1 Y1 C
//   dither X0 Y0 X1 Y1 C LEVEL   LEVEL pixels of every 16 take C (ordered dither)
//   ellipse CX CY RX RY C
//   poly C X Y X Y X Y ...       filled polygon, at least three corners
//   scatter C N SEED X0 Y0 X1 Y1 [on C ...]   N random pixels, only over the colours listed
//   streaks C N SEED X0 Y0 X1 Y1 LENGTH       N random horizontal dashes of up to LENGTH
inline bool ParseScene(const std::string& text, Picture& picture, std::string& error) {
    picture = Picture{};
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    bool sized = false;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) continue;
        std::vector<int> args;
        std::vector<int> on;
        bool readingOn = false;
        std::string word;
        while (words >> word) {
            if (word == "on") {
                readingOn = true;
                continue;
            }
            char* end = nullptr;
            const long value = std::strtol(word.c_str(), &end, 10);
            if (end == word.c_str() || *end != '\0') return detail::Fail(error, lineNumber, "not a number: " + word);
            (readingOn ? on : args).push_back(static_cast<int>(value));
        }
        auto want = [&](size_t n) { return args.size() == n; };
        auto colourOk = [](int c) { return c >= 0 && c < 16; };

        if (command == "size") {
            if (!want(2) || args[0] < 1 || args[1] < 1 || args[0] > 65535 || args[1] > 65535)
                return detail::Fail(error, lineNumber, "size W H, each 1..65535");
            picture.width = args[0];
            picture.height = args[1];
            picture.pixels.assign(static_cast<size_t>(args[0]) * args[1], 0);
            sized = true;
            continue;
        }
        if (!sized) return detail::Fail(error, lineNumber, "the scene must start with size");
        detail::Canvas canvas(picture);
        if (command == "colour") {
            if (!want(4) || !colourOk(args[0])) return detail::Fail(error, lineNumber, "colour I R G B");
            for (int k = 0; k < 3; ++k) {
                if (args[1 + k] < 0 || args[1 + k] > 255) return detail::Fail(error, lineNumber, "components are 0..255");
                picture.palette[args[0] * 3 + k] = static_cast<uint8_t>(args[1 + k]);
            }
        } else if (command == "fill") {
            if (!want(1) || !colourOk(args[0])) return detail::Fail(error, lineNumber, "fill C");
            std::fill(picture.pixels.begin(), picture.pixels.end(), static_cast<uint8_t>(args[0]));
        } else if (command == "gradient") {
            if (!want(4) || !colourOk(args[2]) || !colourOk(args[3]) || args[1] < args[0])
                return detail::Fail(error, lineNumber, "gradient Y0 Y1 C0 C1");
            canvas.Gradient(args[0], args[1], args[2], args[3]);
        } else if (command == "rect") {
            if (!want(5) || !colourOk(args[4])) return detail::Fail(error, lineNumber, "rect X0 Y0 X1 Y1 C");
            canvas.Rect(args[0], args[1], args[2], args[3], args[4]);
        } else if (command == "dither") {
            if (!want(6) || !colourOk(args[4]) || args[5] < 0 || args[5] > 16)
                return detail::Fail(error, lineNumber, "dither X0 Y0 X1 Y1 C LEVEL");
            canvas.Dither(args[0], args[1], args[2], args[3], args[4], args[5]);
        } else if (command == "ellipse") {
            if (!want(5) || !colourOk(args[4]) || args[2] < 0 || args[3] < 0)
                return detail::Fail(error, lineNumber, "ellipse CX CY RX RY C");
            canvas.Ellipse(args[0], args[1], args[2], args[3], args[4]);
        } else if (command == "poly") {
            if (args.size() < 7 || args.size() % 2 != 1 || !colourOk(args[0]))
                return detail::Fail(error, lineNumber, "poly C X Y X Y X Y ...");
            canvas.Polygon(std::vector<int>(args.begin() + 1, args.end()), args[0]);
        } else if (command == "scatter") {
            if (!want(7) || !colourOk(args[0]) || args[1] < 0 || args[5] < args[3] || args[6] < args[4])
                return detail::Fail(error, lineNumber, "scatter C N SEED X0 Y0 X1 Y1 [on C ...]");
            canvas.Scatter(args[0], args[1], static_cast<uint32_t>(args[2]), args[3], args[4], args[5], args[6], on);
        } else if (command == "streaks") {
            if (!want(8) || !colourOk(args[0]) || args[1] < 0 || args[5] < args[3] || args[6] < args[4] || args[7] < 1)
                return detail::Fail(error, lineNumber, "streaks C N SEED X0 Y0 X1 Y1 LENGTH");
            canvas.Streaks(args[0], args[1], static_cast<uint32_t>(args[2]), args[3], args[4], args[5], args[6], args[7]);
        } else {
            return detail::Fail(error, lineNumber, "unknown command " + command);
        }
        if (!on.empty() && command != "scatter") return detail::Fail(error, lineNumber, "'on' belongs to scatter");
    }
    if (!sized) return detail::Fail(error, lineNumber, "no size given");
    return true;
}

// The picture file the program reads: a 32-byte header (bytes 0-7 a tag, then width, height
// and the colour count 16 as big-endian 16-bit numbers, the rest 0), 48 palette bytes, then
// the pixels.
inline std::vector<uint8_t> EncodeLogo(const Picture& picture) {
    std::vector<uint8_t> out(32, 0);
    const char tag[8] = {'V', 'L', 'Q', 'L', 'O', 'G', 'O', 0};
    std::copy(tag, tag + 8, out.begin());
    auto put16 = [&](size_t at, int v) {
        out[at] = static_cast<uint8_t>(v >> 8);
        out[at + 1] = static_cast<uint8_t>(v);
    };
    put16(8, picture.width);
    put16(10, picture.height);
    put16(12, 16);
    out.insert(out.end(), picture.palette, picture.palette + 48);
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return out;
}

// ---------------------------------------------------------------------------------------
// The application icon: a part of the picture around the castle, as the menu shows it (a text
// cell is 5 wide by 6 high, so 120 x 100 cells make a square), resampled to size x size RGB
// pixels. Each icon pixel is the area-weighted mean of the picture cells it covers, in whole
// numbers, so the icons are the same on every build. Colours are the DAC's 6-bit levels.

struct IconCrop {
    int x = 6, y = 4, width = 96, height = 80;
};

inline std::vector<uint8_t> RenderIcon(const Picture& picture, int size, IconCrop crop = {}) {
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3, 0);
    crop.width = std::min(crop.width, picture.width - crop.x);
    crop.height = std::min(crop.height, picture.height - crop.y);
    if (size <= 0 || crop.width <= 0 || crop.height <= 0) return rgb;
    auto level = [&](int x, int y, int k) {
        const uint8_t c = picture.pixels[static_cast<size_t>(crop.y + y) * picture.width + crop.x + x];
        return (picture.palette[c * 3 + k] >> 2) * 255 / 63;
    };
    // In units where a cell is `size` long and an icon pixel is `crop` long, cell i covers
    // [i * size, (i + 1) * size) and icon pixel o covers [o * crop, (o + 1) * crop).
    auto overlap = [size](int cell, int pixel, int span) {
        const int64_t a = std::max<int64_t>(int64_t(cell) * size, int64_t(pixel) * span);
        const int64_t b = std::min<int64_t>(int64_t(cell + 1) * size, int64_t(pixel + 1) * span);
        return b > a ? b - a : 0;
    };
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            int64_t sum[3] = {0, 0, 0};
            int64_t total = 0;
            const int y0 = static_cast<int>(int64_t(oy) * crop.height / size);
            const int y1 = static_cast<int>(std::min<int64_t>(crop.height - 1, (int64_t(oy + 1) * crop.height) / size));
            const int x0 = static_cast<int>(int64_t(ox) * crop.width / size);
            const int x1 = static_cast<int>(std::min<int64_t>(crop.width - 1, (int64_t(ox + 1) * crop.width) / size));
            for (int y = y0; y <= y1; ++y) {
                const int64_t wy = overlap(y, oy, crop.height);
                if (wy == 0) continue;
                for (int x = x0; x <= x1; ++x) {
                    const int64_t w = wy * overlap(x, ox, crop.width);
                    if (w == 0) continue;
                    for (int k = 0; k < 3; ++k) sum[k] += w * level(x, y, k);
                    total += w;
                }
            }
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(oy) * size + ox) * 3 + k] = static_cast<uint8_t>((sum[k] + total / 2) / total);
        }
    return rgb;
}

// The sizes of the hicolor icon theme the icons are made in.
inline const std::vector<int>& IconSizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

// The sizes of the web page's icons: its favicon and the two an installed web app needs.
inline const std::vector<int>& WebIconSizes() {
    static const std::vector<int> sizes = {32, 192, 512};
    return sizes;
}

// ---------------------------------------------------------------------------------------
// The font.

constexpr int kGlyphs = 256;
constexpr int kRecordBytes = 32;
constexpr int kShownRows = 8;

// Glyph art: "glyph XX [name]" (XX the code in hex) followed by exactly 8 rows of '#' and
// '.', up to 8 wide (a shorter row is padded with '.'). Blank lines and '#'-comments between
// glyphs are skipped; a comment line starts with "# " or is a lone "#". Fills `font` with
// 8192 bytes: rows 0-7 of each record from the art, the other 24 bytes 0.
inline bool ParseFont(const std::string& text, std::vector<uint8_t>& font, std::string& error,
                      std::vector<bool>* defined = nullptr) {
    font.assign(kGlyphs * kRecordBytes, 0);
    std::vector<bool> seen(kGlyphs, false);
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int current = -1;  // the glyph whose rows are being read
    int rowsRead = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (current >= 0 && rowsRead < kShownRows) {
            if (line.size() > 8 || line.find_first_not_of("#.") != std::string::npos || line.empty())
                return detail::Fail(error, lineNumber, "a glyph row is up to 8 of '#' and '.'");
            uint8_t bits = 0;
            for (size_t k = 0; k < line.size(); ++k)
                if (line[k] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> k));
            font[current * kRecordBytes + rowsRead] = bits;
            if (++rowsRead == kShownRows) current = -1;
            continue;
        }
        if (line.empty() || line == "#" || line.rfind("# ", 0) == 0) continue;
        std::istringstream words(line);
        std::string keyword, code;
        words >> keyword >> code;
        if (keyword != "glyph" || code.empty())
            return detail::Fail(error, lineNumber, "expected \"glyph XX\"");
        char* end = nullptr;
        const long value = std::strtol(code.c_str(), &end, 16);
        if (*end != '\0' || value < 0 || value >= kGlyphs)
            return detail::Fail(error, lineNumber, "glyph code is 00..FF in hex");
        if (seen[value]) return detail::Fail(error, lineNumber, "glyph " + code + " given twice");
        seen[value] = true;
        current = static_cast<int>(value);
        rowsRead = 0;
    }
    if (current >= 0) return detail::Fail(error, lineNumber, "the last glyph has fewer than 8 rows");
    if (defined != nullptr) *defined = seen;
    return true;
}

}  // namespace velquor_assets

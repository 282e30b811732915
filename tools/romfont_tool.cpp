// romfont: builds the modelled video BIOS's ROM fonts (pc/fonts/) from font sources.
//
//   romfont pcf  SOURCE.pcf[.gz] HEIGHT SYMBOL TITLE OUT.cpp
//       Reads an X11 PCF bitmap font with a Unicode encoding, picks the 256 glyphs of code
//       page 437 through their Unicode code points and writes them as a C++ array of
//       256 x HEIGHT bytes (one byte per pixel row, bit 7 the leftmost pixel).
//   romfont art  SOURCE.txt SYMBOL TITLE OUT.cpp
//       Converts glyph art (see below) into the same kind of array.
//   romfont draw SOURCE.pcf[.gz] HEIGHT OUT.txt
//       Writes the code page 437 glyphs of a PCF font as glyph art, to look at or to start
//       a new font from.
//   romfont reduce SOURCE.pcf[.gz] HEIGHT OUT.txt
//       Writes a first 8-line draft of glyph art from a 14-line PCF font: glyphs squeezed
//       row by row, shade and block characters laid out on the 8x8 grid. The draft is a
//       starting point for hand drawing, not a finished font.
//
// Glyph art: a line "height N" once, then for each of the 256
// characters a line "char 0xHH" followed by N rows of 8 characters, '#' for a set pixel and
// '.' for a clear one. Lines starting with ';' and blank lines are comments.
//
// PCF files may be gzip-compressed; zlib reads both forms.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Unicode code points of the code page 437 characters, including the graphic symbols that
// the PC shows for the control codes 0x01-0x1F and 0x7F. 0x00 and 0xFF are blank cells.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool IsBlankCell(int code) { return code == 0x00 || code == 0xFF; }

// One font as the tool handles it: 256 glyphs of `height` rows, 8 pixels wide.
struct RomFont {
    int height = 0;
    std::vector<uint8_t> rows;  // 256 x height
    uint8_t& at(int code, int row) { return rows[static_cast<size_t>(code) * height + row]; }
    uint8_t at(int code, int row) const { return rows[static_cast<size_t>(code) * height + row]; }
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "romfont: %s\n", message.c_str());
    std::exit(1);
}

// ------------------------------------------------------------------------------------------
// PCF reading. A PCF file is a table of contents followed by tables; each table starts with
// its own format word, which says the byte order of the values inside it.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) Fail("cannot open " + path);
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (;;) {
        const int n = gzread(f, buffer, sizeof buffer);
        if (n < 0) {
            gzclose(f);
            Fail("cannot read " + path);
        }
        if (n == 0) break;
        data.insert(data.end(), buffer, buffer + n);
    }
    gzclose(f);
    return data;
}

constexpr uint32_t kPcfMetrics = 1u << 2;
constexpr uint32_t kPcfBitmaps = 1u << 3;
constexpr uint32_t kPcfEncodings = 1u << 5;
constexpr uint32_t kPcfBdfAccelerators = 1u << 8;
constexpr uint32_t kPcfAccelerators = 1u << 1;

constexpr uint32_t kFormatMsbFirstBytes = 1u << 2;
constexpr uint32_t kFormatMsbFirstBits = 1u << 3;
constexpr uint32_t kFormatCompressedMetrics = 0x100;

class Reader {
public:
    Reader(const std::vector<uint8_t>& data, size_t pos) : data_(data), pos_(pos) {}
    void bigEndian(bool on) { big_ = on; }
    uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    uint16_t u16() {
        need(2);
        const uint16_t a = data_[pos_], b = data_[pos_ + 1];
        pos_ += 2;
        return big_ ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = data_[pos_ + (big_ ? i : 3 - i)];
            v = v << 8 | byte;
        }
        pos_ += 4;
        return v;
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    uint32_t u32le() {
        const bool was = big_;
        big_ = false;
        const uint32_t v = u32();
        big_ = was;
        return v;
    }
    size_t pos() const { return pos_; }
    void seek(size_t p) { pos_ = p; }
    void skip(size_t n) {
        need(n);
        pos_ += n;
    }

private:
    void need(size_t n) const {
        if (pos_ + n > data_.size()) Fail("PCF file is truncated");
    }
    const std::vector<uint8_t>& data_;
    size_t pos_;
    bool big_ = false;
};

struct Metric {
    int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

struct PcfFont {
    int fontAscent = 0, fontDescent = 0;
    std::vector<Metric> metrics;
    std::vector<std::vector<uint8_t>> bitmaps;  // per glyph: rows of the glyph, MSB left
    std::vector<int> rowBytes;                  // stride of each glyph's rows in `bitmaps`
    std::map<uint32_t, int> byCode;             // Unicode code point -> glyph index
};

Metric ReadMetric(Reader& r, bool compressed) {
    Metric m;
    if (compressed) {
        m.left = r.u8() - 0x80;
        m.right = r.u8() - 0x80;
        m.width = r.u8() - 0x80;
        m.ascent = r.u8() - 0x80;
        m.descent = r.u8() - 0x80;
    } else {
        m.left = r.s16();
        m.right = r.s16();
        m.width = r.s16();
        m.ascent = r.s16();
        m.descent = r.s16();
        r.u16();  // attributes
    }
    return m;
}

PcfFont ReadPcf(const std::string& path) {
    const std::vector<uint8_t> data = ReadWholeFile(path);
    if (data.size() < 8 || std::memcmp(data.data(), "\1fcp", 4) != 0) Fail(path + " is not a PCF font");
    Reader toc(data, 4);
    const uint32_t tables = toc.u32le();
    struct Entry {
        uint32_t type, format, size, offset;
    };
    std::map<uint32_t, Entry> entries;
    for (uint32_t i = 0; i < tables; ++i) {
        Entry e{};
        e.type = toc.u32le();
        e.format = toc.u32le();
        e.size = toc.u32le();
        e.offset = toc.u32le();
        entries[e.type] = e;
    }
    auto open = [&](uint32_t type, uint32_t& format) -> Reader {
        const auto it = entries.find(type);
        if (it == entries.end()) Fail(path + " lacks a PCF table it needs");
        Reader r(data, it->second.offset);
        format = r.u32le();
        r.bigEndian((format & kFormatMsbFirstBytes) != 0);
        return r;
    };

    PcfFont font;
    uint32_t format = 0;
    {
        const uint32_t type = entries.count(kPcfBdfAccelerators) ? kPcfBdfAccelerators : kPcfAccelerators;
        Reader r = open(type, format);
        r.skip(8);  // flags: no overlap, constant metrics, terminal font, ... and padding
        font.fontAscent = r.s32();
        font.fontDescent = r.s32();
    }
    {
        Reader r = open(kPcfMetrics, format);
        const bool compressed = (format & kFormatCompressedMetrics) != 0;
        const uint32_t count = compressed ? r.u16() : r.u32();
        for (uint32_t i = 0; i < count; ++i) font.metrics.push_back(ReadMetric(r, compressed));
    }
    {
        Reader r = open(kPcfBitmaps, format);
        const uint32_t count = r.u32();
        if (count != font.metrics.size()) Fail(path + ": bitmap and metric counts differ");
        std::vector<uint32_t> offsets(count);
        for (auto& o : offsets) o = r.u32();
        uint32_t sizes[4];
        for (auto& s : sizes) s = r.u32();
        const size_t start = r.pos();
        const int pad = 1 << (format & 3);             // row padding in bytes
        const int unit = 1 << ((format >> 4) & 3);     // scan unit for byte swapping
        const bool msbBits = (format & kFormatMsbFirstBits) != 0;
        const bool msbBytes = (format & kFormatMsbFirstBytes) != 0;
        for (uint32_t g = 0; g < count; ++g) {
            const Metric& m = font.metrics[g];
            const int widthPx = m.right - m.left;
            const int height = m.ascent + m.descent;
            const int stride = ((widthPx + 8 * pad - 1) / (8 * pad)) * pad;
            std::vector<uint8_t> rows(static_cast<size_t>(stride) * std::max(height, 0));
            r.seek(start + offsets[g]);
            for (auto& byte : rows) byte = r.u8();
            // Bring the rows to MSB-first bytes in MSB-first bit order.
            if (!msbBytes && unit > 1) {
                for (size_t i = 0; i + unit <= rows.size(); i += unit) std::reverse(rows.begin() + i, rows.begin() + i + unit);
            }
            if (!msbBits) {
                for (auto& byte : rows) {
                    uint8_t v = 0;
                    for (int b = 0; b < 8; ++b) v |= ((byte >> b) & 1) << (7 - b);
                    byte = v;
                }
            }
            font.bitmaps.push_back(std::move(rows));
            font.rowBytes.push_back(stride);
        }
    }
    {
        Reader r = open(kPcfEncodings, format);
        const int minByte2 = r.u16(), maxByte2 = r.u16();
        const int minByte1 = r.u16(), maxByte1 = r.u16();
        r.u16();  // default character
        for (int b1 = minByte1; b1 <= maxByte1; ++b1) {
            for (int b2 = minByte2; b2 <= maxByte2; ++b2) {
                const uint16_t index = r.u16();
                if (index != 0xFFFF && index < font.metrics.size()) font.byCode[static_cast<uint32_t>(b1 << 8 | b2)] = index;
            }
        }
    }
    return font;
}

// The code page 437 glyphs of a PCF font, each placed in an 8 x height cell on the font's
// baseline.
RomFont Cp437FromPcf(const std::string& path, int height) {
    const PcfFont pcf = ReadPcf(path);
    if (pcf.fontAscent + pcf.fontDescent != height) {
        Fail(path + ": the font's cell is " + std::to_string(pcf.fontAscent + pcf.fontDescent) + " lines, not " +
             std::to_string(height));
    }
    RomFont out;
    out.height = height;
    out.rows.assign(256 * static_cast<size_t>(height), 0);
    for (int code = 0; code < 256; ++code) {
        if (IsBlankCell(code)) continue;
        const auto it = pcf.byCode.find(kCp437[code]);
        if (it == pcf.byCode.end()) {
            char text[96];
            std::snprintf(text, sizeof text, "%s has no glyph for U+%04X (code page 437 0x%02X)", path.c_str(),
                          static_cast<unsigned>(kCp437[code]), code);
            Fail(text);
        }
        const int g = it->second;
        const Metric& m = pcf.metrics[g];
        const int top = pcf.fontAscent - m.ascent;
        for (int y = 0; y < m.ascent + m.descent; ++y) {
            const int row = top + y;
            if (row < 0 || row >= height) continue;
            for (int x = 0; x < m.right - m.left; ++x) {
                const int px = m.left + x;
                if (px < 0 || px >= 8) continue;
                const uint8_t byte = pcf.bitmaps[g][static_cast<size_t>(y) * pcf.rowBytes[g] + x / 8];
                if (byte & (0x80 >> (x % 8))) out.at(code, row) |= static_cast<uint8_t>(0x80 >> px);
            }
        }
    }
    return out;
}

// ------------------------------------------------------------------------------------------
// Glyph art.
std::string ArtRow(uint8_t bits) {
    std::string s(8, '.');
    for (int x = 0; x < 8; ++x)
        if (bits & (0x80 >> x)) s[x] = '#';
    return s;
}

void WriteArt(const RomFont& font, const std::string& header, const std::string& path) {
    std::ofstream out(path);
    if (!out) Fail("cannot write " + path);
    out << header << "height " << font.height << "\n";
    for (int code = 0; code < 256; ++code) {
        char line[32];
        std::snprintf(line, sizeof line, "\nchar 0x%02X\n", code);
        out << line;
        for (int row = 0; row < font.height; ++row) out << ArtRow(font.at(code, row)) << "\n";
    }
    if (!out) Fail("cannot write " + path);
}

RomFont ReadArt(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail("cannot open " + path);
    RomFont font;
    std::vector<bool> seen(256, false);
    int code = -1, row = 0, lineNo = 0;
    std::string line;
    auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("height ", 0) == 0) {
            if (font.height) Fail(where() + "height given twice");
            font.height = std::atoi(line.c_str() + 7);
            if (font.height < 1 || font.height > 32) Fail(where() + "height must be 1..32");
            font.rows.assign(256 * static_cast<size_t>(font.height), 0);
            continue;
        }
        if (line.rfind("char ", 0) == 0) {
            if (!font.height) Fail(where() + "char before height");
            if (code >= 0 && row != font.height) Fail(where() + "the previous glyph has too few rows");
            code = static_cast<int>(std::strtol(line.c_str() + 5, nullptr, 0));
            if (code < 0 || code > 255) Fail(where() + "character code out of range");
            if (seen[code]) Fail(where() + "character given twice");
            seen[code] = true;
            row = 0;
            continue;
        }
        if (code < 0) Fail(where() + "pixel row outside a glyph");
        if (row >= font.height) Fail(where() + "too many rows in glyph");
        if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
            Fail(where() + "a row is 8 characters of '#' and '.'");
        }
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x)
            if (line[x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
        font.at(code, row++) = bits;
    }
    if (code >= 0 && row != font.height) Fail(path + ": the last glyph has too few rows");
    for (int c = 0; c < 256; ++c) {
        if (!seen[c]) {
            char text[64];
            std::snprintf(text, sizeof text, ": character 0x%02X is missing", c);
            Fail(path + text);
        }
    }
    return font;
}

// ------------------------------------------------------------------------------------------
// The 8-line draft. Shade and block characters are laid out on the 8x8 grid; every other
// glyph is squeezed from the 14-line font zone by zone. Line-drawing characters come out
// squeezed too and are meant to be redrawn by hand on the 8x8 grid.
bool DrawBlock(int code, uint8_t rows[8]) {
    for (int y = 0; y < 8; ++y) {
        uint8_t v;
        switch (code) {
            case 0xB0: v = (y & 1) ? 0x22 : 0x88; break;                  // light shade
            case 0xB1: v = (y & 1) ? 0x55 : 0xAA; break;                  // medium shade
            case 0xB2: v = (y & 1) ? 0xDD : 0x77; break;                  // dark shade
            case 0xDB: v = 0xFF; break;                                   // full block
            case 0xDC: v = y >= 4 ? 0xFF : 0x00; break;                   // lower half
            case 0xDD: v = 0xF0; break;                                   // left half
            case 0xDE: v = 0x0F; break;                                   // right half
            case 0xDF: v = y < 4 ? 0xFF : 0x00; break;                    // upper half
            default: return false;
        }
        rows[y] = v;
    }
    return true;
}

// Shortens a run of pixel rows to `target` rows: first by dropping a row that repeats its
// neighbour (from the longest run of equal rows, so strokes keep their shape), then by
// OR-ing the two adjacent rows that differ least. With dropBlankTop, blank rows above the
// first inked one go first (capitals then start on the top row).
std::vector<uint8_t> Squeeze(std::vector<uint8_t> rows, size_t target, bool dropBlankTop) {
    while (dropBlankTop && rows.size() > target && rows.front() == 0 &&
           std::any_of(rows.begin(), rows.end(), [](uint8_t r) { return r != 0; })) {
        rows.erase(rows.begin());
    }
    while (rows.size() > target) {
        size_t bestStart = 0, bestLen = 1;
        for (size_t i = 0; i < rows.size();) {
            size_t j = i + 1;
            while (j < rows.size() && rows[j] == rows[i]) ++j;
            if (j - i > bestLen) {
                bestLen = j - i;
                bestStart = i;
            }
            i = j;
        }
        if (bestLen > 1) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(bestStart + bestLen / 2));
            continue;
        }
        size_t pair = 0;
        int bestDiff = 99;
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const int diff = __builtin_popcount(rows[i] ^ rows[i + 1]);
            if (diff < bestDiff) {
                bestDiff = diff;
                pair = i;
            }
        }
        rows[pair] |= rows[pair + 1];
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(pair + 1));
    }
    return rows;
}

RomFont Reduce(const RomFont& tall) {
    if (tall.height != 14) Fail("the 8-line draft is made from a 14-line font");
    RomFont out;
    out.height = 8;
    out.rows.assign(256 * 8, 0);
    // Zones of the 14-line cell and the rows they get in the 8-line cell: above the small
    // letters (accents, capitals' tops: rows 0-4) to rows 0-1, the small letters' height
    // (rows 5-11, down to the baseline) to rows 2-6, descenders (rows 12-13) to row 7.
    struct Zone {
        int first, count, target;
    };
    static constexpr Zone kZones[] = {{0, 5, 2}, {5, 7, 5}, {12, 2, 1}};
    for (int code = 0; code < 256; ++code) {
        uint8_t rows[8];
        if (!DrawBlock(code, rows)) {
            int t = 0;
            for (const Zone& z : kZones) {
                std::vector<uint8_t> band;
                for (int y = z.first; y < z.first + z.count; ++y) band.push_back(tall.at(code, y));
                for (uint8_t r : Squeeze(band, static_cast<size_t>(z.target), z.first == 0)) rows[t++] = r;
            }
        }
        for (int y = 0; y < 8; ++y) out.at(code, y) = rows[y];
    }
    return out;
}

// ------------------------------------------------------------------------------------------
// C++ output.
void WriteCpp(const RomFont& font, const std::string& symbol, const std::string& title, const std::string& source,
              const std::string& regenerate, const std::string& path) {
    std::ostringstream s;
    s << "// Generated by the romfont tool (tools/romfont_tool.cpp); do not edit by hand.\n"
      << "// " << title << ": 256 glyphs of code page 437, 8 x " << font.height
      << ", one byte per row, bit 7 leftmost.\n"
      << "// Source: " << source << "\n"
      << "// Regenerate: " << regenerate << "\n"
      << "// Licence: SIL Open Font License 1.1, see pc/fonts/LICENSE-OFL.txt and pc/fonts/NOTICE.\n"
      << "#include \"pc/fonts/romfonts.h\"\n\n"
      << "namespace pc::fonts {\n\n"
      << "const uint8_t " << symbol << "[256 * " << font.height << "] = {\n";
    for (int code = 0; code < 256; ++code) {
        s << "   ";
        for (int row = 0; row < font.height; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X,", font.at(code, row));
            s << hex;
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "  // 0x%02X\n", code);
        s << comment;
    }
    s << "};\n\n}  // namespace pc::fonts\n";
    std::ofstream out(path);
    if (!out) Fail("cannot write " + path);
    out << s.str();
    if (!out) Fail("cannot write " + path);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: romfont pcf SOURCE.pcf[.gz] HEIGHT SYMBOL TITLE OUT.cpp\n"
                 "       romfont art SOURCE.txt SYMBOL TITLE OUT.cpp\n"
                 "       romfont draw SOURCE.pcf[.gz] HEIGHT OUT.txt\n"
                 "       romfont reduce SOURCE.pcf[.gz] HEIGHT OUT.txt\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "pcf" && argc == 7) {
        const int height = std::atoi(argv[3]);
        const RomFont font = Cp437FromPcf(argv[2], height);
        const std::string regen = std::string("romfont pcf ") + argv[2] + " " + argv[3] + " " + argv[4] + " '" +
                                  argv[5] + "' " + argv[6];
        WriteCpp(font, argv[4], argv[5], BaseName(argv[2]) + " (Terminus Font), glyphs picked by Unicode code point",
                 regen, argv[6]);
        return 0;
    }
    if (mode == "art" && argc == 6) {
        const RomFont font = ReadArt(argv[2]);
        const std::string regen =
            std::string("romfont art ") + argv[2] + " " + argv[3] + " '" + argv[4] + "' " + argv[5];
        WriteCpp(font, argv[3], argv[4], BaseName(argv[2]) + " (glyph art in this repository)", regen, argv[5]);
        return 0;
    }
    if ((mode == "draw" || mode == "reduce") && argc == 5) {
        const RomFont tall = Cp437FromPcf(argv[2], std::atoi(argv[3]));
        const std::string header = "; Glyph art drawn from " + BaseName(argv[2]) + "\n";
        WriteArt(mode == "draw" ? tall : Reduce(tall), header, argv[4]);
        return 0;
    }
    return Usage();
}

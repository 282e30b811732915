// The tile file decompressor, against hand-packed streams and streams from the test's own
// encoder.
#include <gtest/gtest.h>

#include "tests/tools/tools_test_util.h"
#include "tools/lib/lzw.h"

namespace {

using toolstest::LzwEncoder;
using toolstest::Pattern;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Hand-packed: 9-bit codes, least significant bit first.
TEST(Lzw, HandPackedStreamsDecode) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::string expected;
    };
    const Case cases[] = {
        // 'A' 'B' then 0x102 ("AB", learnt from the first two codes), then the end code.
        {"a learnt code", {0x41, 0x84, 0x08, 0x0C, 0x08}, "ABAB"},
        // 'A' then 0x102 while 0x102 is the next free code: "A" plus its own first byte.
        {"the next free code", {0x41, 0x04, 0x06, 0x04}, "AAA"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(vdata::LzwDecodeStream(c.stream.data(), c.stream.size(), c.expected.size(), out, &error))
            << c.what << ": " << error;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.what;
    }
}

// Long streams cross every code width (9 to 12 bits), fill the dictionary, and use codes
// that name the entry being defined; with clear codes the widths start again at 9. A width
// change one code early or late would misalign every later code.
TEST(Lzw, EncodedStreamsRoundTripThroughEveryWidth) {
    std::vector<uint8_t> mixed = Pattern(20000, 7);
    for (size_t i = 0; i < mixed.size(); i += 97)   // runs, for self-referencing codes
        for (size_t k = 0; k < 40 && i + k < mixed.size(); ++k) mixed[i + k] = 0xAA;
    std::vector<uint8_t> tiles(65536);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>((i / 128) * 7 + (i % 16 < 8 ? 0x11 : 0x22));

    struct Case {
        const char* what;
        const std::vector<uint8_t>* data;
        int clearAfter;
        int expectClears;   // at least
    };
    const Case cases[] = {
        {"no clears, dictionary fills up", &mixed, 0, 0},
        {"a clear every 3000 codes", &mixed, 3000, 2},
        {"a clear every 300 codes (never past 10 bits)", &mixed, 300, 10},
        {"tile-like data", &tiles, 0, 0},
    };
    for (const Case& c : cases) {
        LzwEncoder encoder(c.clearAfter);
        std::vector<uint8_t> stream = encoder.Encode(*c.data);
        std::vector<uint8_t> out;
        std::string error;
        ASSERT_TRUE(vdata::LzwDecodeStream(stream.data(), stream.size(), c.data->size(), out, &error))
            << c.what << ": " << error;
        EXPECT_EQ(out, *c.data) << c.what;
        EXPECT_GE(encoder.stats.clears, c.expectClears) << c.what;
        EXPECT_GT(encoder.stats.selfReferences, 0) << c.what;
        if (c.clearAfter == 0 && c.data == &mixed) {
            EXPECT_EQ(encoder.stats.widestCode, 12);
            EXPECT_TRUE(encoder.stats.filledDictionary);
        }
        if (c.clearAfter == 300) {
            EXPECT_LE(encoder.stats.widestCode, 10);
        }
    }
}

TEST(Lzw, FaultyStreamsAreRefusedWithNothingReturned) {
    std::vector<uint8_t> data = Pattern(5000, 3);
    std::vector<uint8_t> good = LzwEncoder().Encode(data);

    LzwEncoder undefined;
    undefined.RawCode('A');
    undefined.RawCode(0x150);   // far beyond the next free code 0x102
    LzwEncoder afterClear;
    afterClear.RawCode(0x100);
    afterClear.RawCode(0x102);  // no previous string to extend
    LzwEncoder early;
    early.Encode(Bytes("ABAB"));

    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        size_t expected;
        const char* reason;
    };
    const Case cases[] = {
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         data.size(), "cut short"},
        {"cut into the last code", std::vector<uint8_t>(good.begin(), good.end() - 3), data.size(), "cut short"},
        {"empty", {}, data.size(), "cut short"},
        {"an undefined code", undefined.Bytes(), 10, "not defined"},
        {"a code after a clear that is not a byte", afterClear.Bytes(), 10, "not a byte"},
        {"an end code before all bytes", early.Bytes(), 10, "ends after 4 of 10"},
        {"more bytes than announced", good, data.size() - 1, "more than"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(vdata::LzwDecodeStream(c.stream.data(), c.stream.size(), c.expected, out, &error)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Lzw, FileHeaderGivesTheSize) {
    std::vector<uint8_t> data = Pattern(3000, 11);
    std::vector<uint8_t> file = toolstest::LzwFile(data);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(vdata::LzwDecodeFile(file.data(), file.size(), out, &error)) << error;
    EXPECT_EQ(out, data);

    file[0] ^= 1;   // one byte more or less than the codes give
    EXPECT_FALSE(vdata::LzwDecodeFile(file.data(), file.size(), out, &error));
    EXPECT_FALSE(vdata::LzwDecodeFile(file.data(), 3, out, &error));
    EXPECT_NE(error.find("size"), std::string::npos) << error;
}

}  // namespace

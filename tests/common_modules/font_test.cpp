// Text font upload into the character generator and capture of the built-in 8x8 font.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "COMMON/FONT.h"
#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "pc/machine.h"

namespace {

// The five registers the operations open plane 2 with, in the order they are saved.
struct FiveRegisters {
    // The member order is part of the contract, because Current() and the brace lists below fill
    // the struct by position. The first two are sequencer registers 4 and 2, the last three are
    // graphics controller registers 4, 5 and 6.
    uint8_t memoryMode, mapMask, readMapSelect, graphicsMode, miscellaneous;
    bool operator==(const FiveRegisters&) const = default;
};

// Reads the machine's register arrays directly instead of going through the ports, so it neither
// selects an index nor adds port traffic of its own.
FiveRegisters Current() {
    const pc::VgaState& v = pc::Vga();
    return {v.seq[4], v.seq[2], v.gc[4], v.gc[5], v.gc[6]};
}

// Sets the five through the ports, as a program before us would have.
void Program(const FiveRegisters& r) {
    // A word written to an index port puts the low byte in the index and the high byte in the data
    // register after it. A memoryMode of 0x02 gives 0x0204: index 4, data 0x02.
    PC_OutW(0x3C4, static_cast<uint16_t>(r.memoryMode << 8 | 4));
    PC_OutW(0x3C4, static_cast<uint16_t>(r.mapMask << 8 | 2));
    PC_OutW(0x3CE, static_cast<uint16_t>(r.readMapSelect << 8 | 4));
    PC_OutW(0x3CE, static_cast<uint16_t>(r.graphicsMode << 8 | 5));
    PC_OutW(0x3CE, static_cast<uint16_t>(r.miscellaneous << 8 | 6));
}

// Repeatable pseudo-random bytes: the same seed gives the same sequence, and the unsigned
// arithmetic wraps at 32 bits by definition. With n = 0 the vector is empty, so its data() must
// not be dereferenced.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of a generator that wraps at a power of two
        // repeat after short periods.
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// Returns a copy of the whole 64 KB plane, so a snapshot stays as it was when later uploads change
// the plane.
std::vector<uint8_t> Plane(int p) { return std::vector<uint8_t>(pc::Vga().planes[p], pc::Vga().planes[p] + 65536); }

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        INT_SetVideoModeClear(3);
    }
};

TEST_F(FontTest, FiveRegistersEndAsTheyWere) {
    const FiveRegisters earlier[] = {
        {0x02, 0x03, 0x00, 0x10, 0x0E},   // colour text mode
        {0x0E, 0x0F, 0x00, 0x40, 0x05},   // 320x200 chained
        {0x06, 0x0F, 0x03, 0x00, 0x01},   // unchained, read map 3
        {0x07, 0x04, 0x02, 0x00, 0x0C},   // already open
        {0x00, 0x00, 0x01, 0x03, 0x08},
    };
    const std::vector<uint8_t> font = Pattern(4 * 32, 1);
    const struct {
        const char* name;
        std::function<void()> call;
    } operations[] = {
        {"LoadTxtFont", [&] { FONT_LoadTxtFont(font.data(), 1, 10, 4, 32); }},
        {"DownloadROM8x8", [] {
             // 256 glyphs at 32 bytes each need the full 8192 bytes.
             std::vector<uint8_t> buffer(8192);
             FONT_DownloadROM8x8(buffer.data());
         }},
    };
    for (const auto& op : operations) {
        // Several starting states are needed: an operation that restored fixed text-mode values
        // instead of the saved ones would pass the first row and fail the others.
        for (const FiveRegisters& before : earlier) {
            SCOPED_TRACE(testing::Message() << op.name << " memory mode " << int(before.memoryMode));
            Program(before);
            // The reference is what the registers hold after Program(), not the table row itself,
            // so the test asks only for restoration and not for how the machine stores each
            // written value.
            const FiveRegisters expected = Current();
            op.call();
            EXPECT_TRUE(Current() == expected);
        }
    }
}

TEST_F(FontTest, PortSequenceSavesProgramsAndRestores) {
    const FiveRegisters before{0x03, 0x0B, 0x01, 0x10, 0x0E};
    Program(before);
    const std::vector<uint8_t> font = Pattern(32, 2);
    // count 0 touches the registers exactly as a full upload does.
    for (uint16_t count : {0, 1}) {
        SCOPED_TRACE(count);
        // Logging starts after Program(), so its five writes stay out of the log. The second pass
        // does not program the registers again and relies on the first upload having restored
        // them.
        pc::SetPortLogging(true);
        pc::ClearPortLog();
        FONT_LoadTxtFont(font.data(), 0, 65, count, 32);
        pc::SetPortLogging(false);

        struct Expected {
            uint16_t port, value;
            bool write, word;
        };
        // Twenty accesses in order: five pairs of index write and data read that save, five word
        // writes that open plane 2, and five that restore in the order of saving. With the values
        // above, the restoring words are 0x0304, 0x0B02, 0x0104, 0x1005 and 0x0E06.
        const Expected expected[] = {
            {0x3C4, 4, true, false}, {0x3C5, before.memoryMode, false, false},
            {0x3C4, 2, true, false}, {0x3C5, before.mapMask, false, false},
            {0x3CE, 4, true, false}, {0x3CF, before.readMapSelect, false, false},
            {0x3CE, 5, true, false}, {0x3CF, before.graphicsMode, false, false},
            {0x3CE, 6, true, false}, {0x3CF, before.miscellaneous, false, false},
            {0x3C4, 0x0704, true, true}, {0x3C4, 0x0402, true, true}, {0x3CE, 0x0204, true, true},
            {0x3CE, 0x0005, true, true}, {0x3CE, 0x0C06, true, true},
            {0x3C4, static_cast<uint16_t>(before.memoryMode << 8 | 4), true, true},
            {0x3C4, static_cast<uint16_t>(before.mapMask << 8 | 2), true, true},
            {0x3CE, static_cast<uint16_t>(before.readMapSelect << 8 | 4), true, true},
            {0x3CE, static_cast<uint16_t>(before.graphicsMode << 8 | 5), true, true},
            {0x3CE, static_cast<uint16_t>(before.miscellaneous << 8 | 6), true, true},
        };
        const auto& log = pc::PortLog();
        // This has to be a fatal check, because the loop below indexes expected by the length of
        // the log.
        ASSERT_EQ(log.size(), std::size(expected));
        for (size_t i = 0; i < log.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(log[i].port, expected[i].port);
            EXPECT_EQ(log[i].value, expected[i].value);
            EXPECT_EQ(log[i].write, expected[i].write);
            EXPECT_EQ(log[i].word, expected[i].word);
        }
    }
}

TEST_F(FontTest, GlyphsLandInTheirSlotsAndNothingElseChanges) {
    // Slots are counted from the start of the area and may pass its end: first 200 with count 100
    // covers slots 200 to 299 and ends at offset 299 * 32 + 31 = 9599. Area 3 with 256 glyphs ends
    // at 3 * 8192 + 8191 = 32767.
    const struct {
        const char* name;
        uint8_t area, first;
        uint16_t count;
        uint8_t bytesPerGlyph;
    } cases[] = {
        {"menu font: offsets 0..8191", 0, 0, 256, 32},
        {"8 bytes per glyph keep bytes 8..31", 0, 0, 256, 8},
        {"first 200, count 100 runs into area 1", 0, 200, 100, 32},
        {"only character 255", 0, 255, 1, 32},
        {"last area in the window", 3, 0, 256, 32},
        {"14-line glyphs in area 1", 1, 17, 3, 14},
        {"one byte per glyph", 2, 128, 128, 1},
        {"count 0 writes nothing", 2, 0, 0, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Reset();
        INT_SetVideoModeClear(3);
        // Earlier contents of all four planes; only plane 2 may change.
        std::vector<uint8_t> before[4];
        for (int p = 0; p < 4; ++p) {
            // Each plane gets its own seed, and the glyph data another one, so bytes that land in
            // the wrong plane or come from the wrong source show up.
            before[p] = Pattern(65536, 10 + p);
            std::memcpy(pc::Vga().planes[p], before[p].data(), 65536);
        }
        const std::vector<uint8_t> data = Pattern(c.count * c.bytesPerGlyph, 99);

        FONT_LoadTxtFont(data.data(), c.area, c.first, c.count, c.bytesPerGlyph);

        std::vector<uint8_t> expected = before[2];
        // The source advances by bytesPerGlyph, the destination by 32. For the 14-line case, glyph
        // 1 starts at data[14] and goes to 8192 + 18 * 32 = 8768, while bytes 14 to 31 of its slot
        // keep their earlier contents.
        for (uint32_t g = 0; g < c.count; ++g)
            for (uint32_t i = 0; i < c.bytesPerGlyph; ++i)
                expected[c.area * 8192 + (c.first + g) * 32 + i] = data[g * c.bytesPerGlyph + i];
        EXPECT_TRUE(Plane(2) == expected);
        for (int p : {0, 1, 3}) EXPECT_TRUE(Plane(p) == before[p]) << "plane " << p;
    }
}

TEST_F(FontTest, FirstTwoHundredCountHundredReachesSlotsZeroToFortyThreeOfAreaOne) {
    // The boundary of the table case above, stated in slots.
    std::memset(pc::Vga().planes[2], 0, 65536);
    const std::vector<uint8_t> data(100 * 32, 0xFF);
    FONT_LoadTxtFont(data.data(), 0, 200, 100, 32);
    const uint8_t* plane2 = pc::Vga().planes[2];
    // Slots 200 to 255 take 56 glyphs, which leaves 44 for slots 0 to 43 of area 1. The four
    // probes are the bytes just outside and just inside each end: 6399, 6400, 9599 and 9600.
    EXPECT_EQ(plane2[199 * 32 + 31], 0x00);
    EXPECT_EQ(plane2[200 * 32], 0xFF);
    EXPECT_EQ(plane2[8192 + 43 * 32 + 31], 0xFF);
    EXPECT_EQ(plane2[8192 + 44 * 32], 0x00);
}

TEST_F(FontTest, DownloadROM8x8CapturesTheBuiltInFontWithZeroedTails) {
    // Something else in area 0 first, so the download has to bring the 8x8 font in itself.
    INT_Load8x16TxtFont(0);
    // The filler is not zero, so the zero tails checked below must have been written by the
    // download.
    std::vector<uint8_t> buffer(8192, 0xCC);
    FONT_DownloadROM8x8(buffer.data());

    // The built-in font as the BIOS loads it, independently of the download.
    std::vector<uint8_t> areaAfter(pc::Vga().planes[2], pc::Vga().planes[2] + 8192);
    // Clearing the area first keeps glyphs left by the download from passing as the reference.
    // areaAfter was copied before this point, whereas rom points into the live plane.
    std::memset(pc::Vga().planes[2], 0, 8192);
    INT_Load8x8TxtFont(0);
    const uint8_t* rom = pc::Vga().planes[2];

    bool anyPixel = false;
    for (uint32_t g = 0; g < 256; ++g) {
        SCOPED_TRACE(g);
        for (uint32_t i = 0; i < 8; ++i) {
            ASSERT_EQ(buffer[g * 32 + i], rom[g * 32 + i]);
            ASSERT_EQ(areaAfter[g * 32 + i], rom[g * 32 + i]);
            anyPixel = anyPixel || buffer[g * 32 + i] != 0;
        }
        for (uint32_t i = 8; i < 32; ++i) ASSERT_EQ(buffer[g * 32 + i], 0);
    }
    // If every load had produced blank glyphs, the comparisons above would still agree; this check
    // and the next rule out an empty font and one shape repeated in every slot.
    EXPECT_TRUE(anyPixel);
    EXPECT_NE(std::memcmp(&buffer['A' * 32], &buffer['B' * 32], 8), 0);
}

TEST_F(FontTest, DownloadedFontUploadedAgainGivesBackTheSameScreen) {
    INT_SetTextMode50();
    // Some of the attributes below have bit 7 set. With blinking off that bit selects a bright
    // background, so the compared pictures do not depend on a blink phase.
    INT_BlinkOff();
    INT_HideCursor();
    // Every character code in several colours.
    std::vector<uint8_t> cells(8000);
    for (uint32_t i = 0; i < 4000; ++i) {
        cells[2 * i] = static_cast<uint8_t>(i);
        // The attribute changes after every 256 characters: 0x1F, 0x30, 0x41 and so on. In the
        // last group the sum is 0x11E, which the cast cuts to 0x1E.
        cells[2 * i + 1] = static_cast<uint8_t>(0x1F + (i / 256) * 0x11);
    }
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 8000);
    INT_Load8x16TxtFont(0);

    std::vector<uint8_t> buffer(8192);
    FONT_DownloadROM8x8(buffer.data());
    const pc::Picture withRom = pc::Scanout();

    const std::vector<uint8_t> junk = Pattern(8192, 7);
    FONT_LoadTxtFont(junk.data(), 0, 0, 256, 32);
    // Proves that an upload changes the visible picture. Without it, the final comparison would
    // also pass if FONT_LoadTxtFont did nothing.
    ASSERT_FALSE(pc::Scanout() == withRom);

    FONT_LoadTxtFont(buffer.data(), 0, 0, 256, 32);
    EXPECT_TRUE(pc::Scanout() == withRom);
}

}  // namespace

// The bus: RAM around the window, the window's placement by the memory map field, the
// three addressing schemes (chain-4, odd/even, planar) for writes and reads, the write
// logic, and clipping of ranges that run past the window or past 1 MiB.
#include <cstring>
#include <numeric>
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {

class Bus : public PcCore {
protected:
    void ClearPlanes() { std::memset(pc::Vga().planes, 0, sizeof pc::Vga().planes); }
    uint8_t Plane(int p, uint32_t offset) { return pc::Vga().planes[p][offset]; }
};

// Planar access with all of plane 0 addressable at the mapped base.
void Planar(uint8_t memoryMap, uint8_t mapMask = 0x01) {
    Seq(4, 0x06);
    Gc(5, 0x00);
    Gc(6, static_cast<uint8_t>(0x01 | memoryMap << 2));
    Seq(2, mapMask);
}

}  // namespace

TEST_F(Bus, MemoryMapPlacesTheWindow) {
    struct Case {
        uint8_t map;
        uint32_t base, size;
    };
    const Case cases[] = {{0, 0xA0000, 0x20000}, {1, 0xA0000, 0x10000}, {2, 0xB0000, 0x8000}, {3, 0xB8000, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.map));
        Planar(c.map);
        ClearPlanes();
        // Probe the edges of every possible placement; only those inside this one land.
        for (uint32_t linear : {0xA0000u, 0xA7FFFu, 0xAFFFFu, 0xB0000u, 0xB7FFFu, 0xB8000u, 0xBFFFFu}) {
            const bool inside = linear >= c.base && linear < c.base + c.size;
            ClearPlanes();
            PC_BusWriteB(linear, 0x5A);
            const uint32_t offset = (linear - c.base) & 0xFFFF;
            EXPECT_EQ(inside ? Plane(0, offset) : 0, inside ? 0x5A : 0) << std::hex << linear;
            int written = 0;
            for (uint32_t o = 0; o < 0x10000; ++o) written += Plane(0, o) != 0;
            EXPECT_EQ(written, inside ? 1 : 0) << std::hex << linear;
            EXPECT_EQ(PC_BusReadB(linear), inside ? 0x5A : 0xFF) << std::hex << linear;
        }
    }
}

TEST_F(Bus, WindowBytesAreNotRamAndRamAroundItIs) {
    Planar(1);
    const uint8_t data[4] = {1, 2, 3, 4};
    PC_BusWrite(0x9FFFE, data, 4);             // two RAM bytes, two window bytes
    EXPECT_EQ(pc::Memory()[0x9FFFE], 1);
    EXPECT_EQ(pc::Memory()[0x9FFFF], 2);
    EXPECT_EQ(pc::Memory()[0xA0000], 0);       // the array behind the window is not storage
    EXPECT_EQ(Plane(0, 0), 3);
    EXPECT_EQ(Plane(0, 1), 4);
    PC_BusWrite(0xBFFFE, data, 4);             // past the 64 KiB map: ignored, then RAM
    EXPECT_EQ(pc::Memory()[0xC0000], 3);
    EXPECT_EQ(pc::Memory()[0xC0001], 4);
    uint8_t back[8];
    PC_BusRead(0xBFFFC, back, 8);
    const uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 3, 4, 0, 0};
    EXPECT_EQ(std::memcmp(back, expected, 8), 0);
}

TEST_F(Bus, RangesPastOneMebibyteAreClipped) {
    uint8_t data[16];
    std::iota(data, data + 16, 1);
    PC_BusWrite(0xFFFF8, data, 16);
    EXPECT_EQ(pc::Memory()[0xFFFF8], 1);
    EXPECT_EQ(pc::Memory()[0xFFFFF], 8);
    uint8_t back[16];
    std::memset(back, 0xEE, sizeof back);
    PC_BusRead(0xFFFFC, back, 16);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[3], 8);
    EXPECT_EQ(back[4], 0xEE);                  // nothing beyond 1 MiB is transferred
    // Wholly outside, and lengths that overflow 32 bits, are harmless.
    PC_BusWrite(0x100000, data, 16);
    PC_BusWrite(0xFFFFFFF0u, data, 16);
    PC_BusFill(0xFFFFE, 0x11223344, 4, 0xFFFFFFFFu);
    EXPECT_EQ(pc::Memory()[0xFFFFE], 0x44);
    EXPECT_EQ(pc::Memory()[0xFFFFF], 0x33);
    EXPECT_EQ(PC_BusReadB(0x100000), 0xFF);
    EXPECT_EQ(PC_Linear(0x100000), nullptr);
}

TEST_F(Bus, Chain4SpreadsBytesOverPlanesByTheLowAddressBits) {
    Mode13();
    std::vector<uint8_t> picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + 1);
    PC_BusWrite(0xA0000, picture.data(), 64000);
    for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 321u, 63999u}) {
        EXPECT_EQ(Plane(i & 3, i & ~3u), picture[i]) << i;
    }
    EXPECT_EQ(Plane(1, 0), picture[1]);
    EXPECT_EQ(Plane(0, 1), 0);                 // offsets not a multiple of 4 stay untouched
    std::vector<uint8_t> back(64000);
    PC_BusRead(0xA0000, back.data(), 64000);
    EXPECT_EQ(back, picture);

    // The map mask still gates the plane a byte would go to.
    Seq(2, 0x05);                              // planes 0 and 2
    const uint8_t four[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    PC_BusWrite(0xA0100, four, 4);
    EXPECT_EQ(Plane(0, 0x100), 0xA0);
    EXPECT_EQ(Plane(1, 0x100), picture[0x101]);
    EXPECT_EQ(Plane(2, 0x100), 0xA2);
    EXPECT_EQ(Plane(3, 0x100), picture[0x103]);

    // A run that starts and ends off a 4-byte boundary.
    Seq(2, 0x0F);
    const uint8_t six[6] = {0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
    PC_BusWrite(0xA0203, six, 6);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Plane((0x203 + i) & 3, (0x203 + i) & ~3u), six[i]) << i;
    EXPECT_EQ(Plane(1, 0x208), picture[0x209]);
}

// Long chain-4 runs go through a block path: it must store and load exactly what bytes one at
// a time do, whatever the run's start, length and map mask, across the 64 KiB wrap of the
// 128 KiB map, leaving the bytes of each plane between groups alone and the latches holding
// the last byte's planes.
TEST_F(Bus, Chain4RunsEqualTheirBytesOneAtATime) {
    struct Case {
        uint32_t offset, length;
        uint8_t mapMask, memoryMap;   // memory map 1: 64 KiB at A0000h; 0: 128 KiB there
    };
    const Case cases[] = {
        {0, 64000, 0x0F, 1}, {1, 100, 0x0F, 1},      {3, 17, 0x0F, 1},      {4, 16, 0x0F, 1},
        {2, 33, 0x0F, 1},                 {0xFFE1, 77, 0x0F, 0},  {0xFFF0, 64, 0x0F, 0}, {0x1FFC0, 64, 0x0F, 0},
        {5, 1000, 0x0B, 1},               {0, 15, 0x0F, 1},       {6, 1, 0x0F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", " << c.length << " bytes, mask " << int(c.mapMask));
        const uint32_t base = 0xA0000;
        std::vector<uint8_t> bytes(c.length);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + c.offset + 5);
        auto prepare = [&] {
            Mode13();
            Gc(6, static_cast<uint8_t>((pc::Vga().gc[6] & ~0x0C) | c.memoryMap << 2));
            Seq(2, c.mapMask);
            for (int p = 0; p < 4; ++p) {
                for (uint32_t o = 0; o < 0x10000; ++o) pc::Vga().planes[p][o] = static_cast<uint8_t>(o * 3 + p * 61);
            }
        };
        prepare();
        for (uint32_t i = 0; i < c.length; ++i) PC_BusWrite(base + c.offset + i, &bytes[i], 1);
        std::vector<uint8_t> oneByOne[4];
        for (int p = 0; p < 4; ++p) oneByOne[p].assign(pc::Vga().planes[p], pc::Vga().planes[p] + 0x10000);
        Seq(2, 0x0F);
        std::vector<uint8_t> readOneByOne(c.length);
        for (uint32_t i = 0; i < c.length; ++i) PC_BusRead(base + c.offset + i, &readOneByOne[i], 1);
        const std::vector<uint8_t> latchesOneByOne(pc::Vga().latch, pc::Vga().latch + 4);

        prepare();
        PC_BusWrite(base + c.offset, bytes.data(), c.length);
        for (int p = 0; p < 4; ++p) {
            EXPECT_TRUE(std::equal(oneByOne[p].begin(), oneByOne[p].end(), pc::Vga().planes[p])) << "plane " << p;
        }
        Seq(2, 0x0F);
        std::vector<uint8_t> read(c.length);
        PC_BusRead(base + c.offset, read.data(), c.length);
        EXPECT_EQ(read, readOneByOne);
        EXPECT_EQ(std::vector<uint8_t>(pc::Vga().latch, pc::Vga().latch + 4), latchesOneByOne);
    }
}

TEST_F(Bus, OddEvenPutsCharactersInPlane0AndAttributesInPlane1) {
    TextMode3();
    ClearPlanes();
    const uint8_t cells[6] = {'A', 0x1F, 'B', 0x2E, 'C', 0x3D};
    PC_BusWrite(0xB8000 + 160, cells, 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Plane(0, 160 + 2 * i), cells[2 * i]);
        EXPECT_EQ(Plane(1, 160 + 2 * i), cells[2 * i + 1]);
        EXPECT_EQ(Plane(0, 161 + 2 * i), 0);
        EXPECT_EQ(Plane(1, 161 + 2 * i), 0);
    }
    uint8_t back[6];
    PC_BusRead(0xB8000 + 160, back, 6);
    EXPECT_EQ(std::memcmp(back, cells, 6), 0);

    // A run from an odd address: attribute first, then whole cells, then a lone character.
    const uint8_t odd[4] = {0x4F, 'D', 0x5E, 'E'};
    PC_BusWrite(0xB8000 + 201, odd, 4);
    EXPECT_EQ(Plane(1, 200), 0x4F);
    EXPECT_EQ(Plane(0, 202), 'D');
    EXPECT_EQ(Plane(1, 202), 0x5E);
    EXPECT_EQ(Plane(0, 204), 'E');
    EXPECT_EQ(Plane(1, 204), 0);

    // With plane 2 in the map mask, even bytes reach planes 0 and 2, odd ones 1 and 3.
    Seq(2, 0x0F);
    const uint8_t pair[2] = {0x77, 0x88};
    PC_BusWrite(0xB8000, pair, 2);
    EXPECT_EQ(Plane(0, 0), 0x77);
    EXPECT_EQ(Plane(2, 0), 0x77);
    EXPECT_EQ(Plane(1, 0), 0x88);
    EXPECT_EQ(Plane(3, 0), 0x88);
    // Odd/even reads take plane (read map select & 2) | (address & 1).
    Gc(4, 0x02);
    pc::Vga().planes[2][0] = 0x21;
    pc::Vga().planes[3][0] = 0x31;
    EXPECT_EQ(PC_BusReadB(0xB8000), 0x21);
    EXPECT_EQ(PC_BusReadB(0xB8001), 0x31);
}

TEST_F(Bus, FontAccessOpensPlane2Sequentially) {
    // The register values that open the character generator to the processor.
    TextMode3();
    ClearPlanes();
    PC_OutW(0x3C4, 0x0704);
    PC_OutW(0x3C4, 0x0402);
    PC_OutW(0x3CE, 0x0204);
    PC_OutW(0x3CE, 0x0005);
    PC_OutW(0x3CE, 0x0C06);
    std::vector<uint8_t> glyphs(8192);
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(i ^ (i >> 8));
    PC_BusWrite(0xB8000, glyphs.data(), 8192);
    EXPECT_EQ(std::memcmp(pc::Vga().planes[2], glyphs.data(), 8192), 0);
    for (int p : {0, 1, 3}) {
        EXPECT_TRUE(std::all_of(pc::Vga().planes[p], pc::Vga().planes[p] + 65536, [](uint8_t b) { return b == 0; }));
    }
    std::vector<uint8_t> back(8192);
    PC_BusRead(0xB8000, back.data(), 8192);
    EXPECT_EQ(back, glyphs);
    // The top of the 32 KiB window is plane-2 offset 0x7FFF; the byte after it is not mapped.
    PC_BusWriteB(0xBFFFF, 0x99);
    EXPECT_EQ(Plane(2, 0x7FFF), 0x99);
    EXPECT_EQ(PC_BusReadB(0xB7FFF), 0xFF);
}

TEST_F(Bus, PlanarWritesFollowTheMapMaskAndReadsTheReadMapSelect) {
    Unchained();
    ClearPlanes();
    struct Step {
        uint8_t mask;
        uint8_t value;
    };
    const Step steps[] = {{0x0F, 0x10}, {0x01, 0x20}, {0x06, 0x30}, {0x08, 0x40}, {0x00, 0x50}};
    for (const Step& s : steps) {
        Seq(2, s.mask);
        PC_BusWriteB(0xA0000 + 8025, s.value);
    }
    const uint8_t expected[4] = {0x20, 0x30, 0x30, 0x40};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Plane(p, 8025), expected[p]) << p;
        Gc(4, static_cast<uint8_t>(p));
        EXPECT_EQ(PC_BusReadB(0xA0000 + 8025), expected[p]) << p;
    }
    // A run across the end of a plane in the 128 KiB map wraps within the plane.
    Gc(6, 0x01);
    Seq(2, 0x01);
    const uint8_t run[4] = {1, 2, 3, 4};
    PC_BusWrite(0xAFFFE, run, 4);
    EXPECT_EQ(Plane(0, 0xFFFE), 1);
    EXPECT_EQ(Plane(0, 0xFFFF), 2);
    EXPECT_EQ(Plane(0, 0x0000), 3);
    EXPECT_EQ(Plane(0, 0x0001), 4);
}

TEST_F(Bus, WriteLogicUsesLatchesSetResetRotateAndBitMask) {
    Unchained();
    auto fillPlanes = [] {
        for (int p = 0; p < 4; ++p) pc::Vga().planes[p][100] = static_cast<uint8_t>(0x11 * (p + 1));
    };
    struct Case {
        const char* name;
        uint8_t gc0, gc1, gc3, gc5, gc8;
        uint8_t value;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"mode 0 plain", 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC3, {0xC3, 0xC3, 0xC3, 0xC3}},
        {"mode 0 bit mask", 0x00, 0x00, 0x00, 0x00, 0x0F, 0xFF, {0x1F, 0x2F, 0x3F, 0x4F}},
        {"mode 0 set/reset planes 0,1", 0x01, 0x03, 0x00, 0x00, 0xFF, 0x5A, {0xFF, 0x00, 0x5A, 0x5A}},
        {"mode 0 rotate 4", 0x00, 0x00, 0x04, 0x00, 0xFF, 0x12, {0x21, 0x21, 0x21, 0x21}},
        {"mode 0 xor latches", 0x00, 0x00, 0x18, 0x00, 0xFF, 0xFF, {0xEE, 0xDD, 0xCC, 0xBB}},
        {"mode 0 and latches", 0x00, 0x00, 0x08, 0x00, 0xFF, 0x0F, {0x01, 0x02, 0x03, 0x04}},
        {"mode 0 or latches", 0x00, 0x00, 0x10, 0x00, 0xFF, 0x80, {0x91, 0xA2, 0xB3, 0xC4}},
        {"mode 1 latches", 0x00, 0x00, 0x00, 0x01, 0xFF, 0x00, {0x11, 0x22, 0x33, 0x44}},
        {"mode 2 colour 5", 0x00, 0x00, 0x00, 0x02, 0xF0, 0x05, {0xF1, 0x02, 0xF3, 0x04}},
        {"mode 3 set/reset 0xA", 0x0A, 0x00, 0x00, 0x03, 0xFF, 0x3C, {0x01, 0x3E, 0x03, 0x7C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillPlanes();
        Gc(5, 0x00);
        Gc(4, 0);
        PC_BusReadB(0xA0000 + 100);            // load the latches
        Seq(2, 0x0F);
        Gc(0, c.gc0);
        Gc(1, c.gc1);
        Gc(3, c.gc3);
        Gc(5, c.gc5);
        Gc(8, c.gc8);
        PC_BusWriteB(0xA0000 + 100, c.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Plane(p, 100), c.expected[p]) << p;
        Gc(0, 0);
        Gc(1, 0);
        Gc(3, 0);
        Gc(5, 0);
        Gc(8, 0xFF);
    }
}

TEST_F(Bus, LatchCopyMovesAllFourPlanes) {
    // Write mode 1: a read fills the latches, a write elsewhere stores them in every plane.
    Unchained();
    for (int p = 0; p < 4; ++p) pc::Vga().planes[p][10] = static_cast<uint8_t>(p + 1);
    Seq(2, 0x0F);
    Gc(5, 0x01);
    uint8_t line[1];
    PC_BusRead(0xA0000 + 10, line, 1);
    PC_BusWrite(0xA0000 + 20, line, 1);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Plane(p, 20), p + 1);
}

TEST_F(Bus, ReadMode1ComparesColours) {
    Unchained();
    const uint8_t planes[4] = {0b11110000, 0b11001100, 0b10101010, 0b00000000};
    for (int p = 0; p < 4; ++p) pc::Vga().planes[p][0] = planes[p];
    Gc(5, 0x08);
    Gc(2, 0x07);                               // colour 7
    Gc(7, 0x0F);
    EXPECT_EQ(PC_BusReadB(0xA0000), 0b10000000);
    Gc(7, 0x03);                               // only planes 0 and 1 matter
    EXPECT_EQ(PC_BusReadB(0xA0000), 0b11000000);
    Gc(7, 0x00);                               // nothing matters: all match
    EXPECT_EQ(PC_BusReadB(0xA0000), 0xFF);
}

TEST_F(Bus, ProcessorAccessOffDisconnectsTheWindow) {
    Mode13();
    PC_BusWriteB(0xA0000, 0x42);
    PC_OutB(0x3C2, 0x61);                      // misc bit 1 clear
    PC_BusWriteB(0xA0000, 0x43);
    EXPECT_EQ(Plane(0, 0), 0x42);
    EXPECT_EQ(PC_BusReadB(0xA0000), 0xFF);
    PC_OutB(0x3C2, 0x63);
    EXPECT_EQ(PC_BusReadB(0xA0000), 0x42);
}

TEST_F(Bus, FillStoresElementsLeastSignificantByteFirst) {
    struct Case {
        uint32_t width;
        uint32_t count;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {1, 3, {0x44, 0x44, 0x44, 0}},
        {2, 2, {0x44, 0x33, 0x44, 0x33, 0}},
        {4, 1, {0x44, 0x33, 0x22, 0x11, 0}},
        {4, 0, {0}},
        {0, 5, {0}},                           // no such width: nothing stored
        {8, 5, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        for (uint32_t base : {0x1000u, 0xA0000u}) {
            Mode13();
            std::memset(pc::Memory() + 0x1000, 0, 16);
            ClearPlanes();
            PC_BusFill(base, 0x11223344, c.width, c.count);
            std::vector<uint8_t> got(c.expected.size());
            PC_BusRead(base, got.data(), static_cast<uint32_t>(got.size()));
            EXPECT_EQ(got, c.expected) << std::hex << base;
        }
    }
    // A fill longer than the internal chunk keeps its pattern across chunks.
    Mode13();
    PC_BusFill(0xA0000, 0xAABBCCDD, 4, 16000);
    std::vector<uint8_t> screen(64000);
    PC_BusRead(0xA0000, screen.data(), 64000);
    for (size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(screen[i], static_cast<uint8_t>(0xAABBCCDDu >> (8 * (i % 4)))) << i;
}

TEST_F(Bus, OnlyWindowBytesCostTime) {
    Mode13();
    std::vector<uint8_t> buf(1000);
    const uint64_t t0 = pc::NowNs();
    PC_BusWrite(0x10000, buf.data(), 1000);
    PC_BusRead(0xC0000, buf.data(), 1000);
    EXPECT_EQ(pc::NowNs(), t0);
    PC_BusWrite(0x9FF00, buf.data(), 1000);    // 256 RAM bytes, 744 window bytes
    EXPECT_EQ(pc::NowNs() - t0, 74400u);
    PC_BusRead(0xBFFF0, buf.data(), 32);       // 16 unmapped window bytes still cross the bus
    EXPECT_EQ(pc::NowNs() - t0, 76000u);
}

TEST_F(Bus, PointerHelpersKnowTheWindow) {
    uint8_t* mem = pc::Memory();
    EXPECT_EQ(PC_Linear(0), mem);
    EXPECT_EQ(PC_Linear(0xFFFFF), mem + 0xFFFFF);
    EXPECT_EQ(PC_LinearOf(mem + 0xB8000), 0xB8000u);
    struct Case {
        uint32_t linear;
        size_t n;
        bool touches;
    };
    const Case cases[] = {{0x9FFFF, 1, false}, {0x9FFFF, 2, true}, {0xA0000, 0, false}, {0xB8000, 8000, true},
                          {0xBFFFF, 1, true},  {0xC0000, 16, false}, {0x0, 0x100000, true}};
    for (const Case& c : cases) EXPECT_EQ(PC_TouchesWindow(mem + c.linear, c.n), c.touches) << std::hex << c.linear;
    uint8_t host[16];
    EXPECT_FALSE(PC_TouchesWindow(host, sizeof host));
    EXPECT_FALSE(PC_TouchesWindow(nullptr, 100));
}

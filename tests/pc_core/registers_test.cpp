// Adapter registers through their ports: index/data files, write protection, the attribute
// flip-flop, the DAC's runs, and what happens with ports and indices the adapter lacks.
#include <cstring>
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {

struct IndexedFile {
    const char* name;
    uint16_t indexPort;
    uint8_t count;                     // registers the file has
    uint8_t* (*regs)();
};

const IndexedFile kFiles[] = {
    {"sequencer", 0x3C4, 5, [] { return pc::Vga().seq; }},
    {"graphics", 0x3CE, 9, [] { return pc::Vga().gc; }},
    {"crtc", 0x3D4, 0x19, [] { return pc::Vga().crtc; }},
};

class Registers : public PcCore {};

}  // namespace

TEST_F(Registers, IndexedFilesStoreAndReadBackEveryRegister) {
    Crtc(0x11, 0x00);  // lift the protection of CRTC 0-7
    for (const IndexedFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        for (uint8_t i = 0; i < f.count; ++i) {
            if (f.indexPort == 0x3D4 && i == 0x11) continue;
            const uint8_t value = static_cast<uint8_t>(0xA5 ^ (i * 7));
            // Once as two byte writes, once as one word write.
            PC_OutB(f.indexPort, i);
            PC_OutB(f.indexPort + 1, value);
            EXPECT_EQ(f.regs()[i], value) << int(i);
            PC_OutW(f.indexPort, static_cast<uint16_t>((value ^ 0xFF) << 8 | i));
            EXPECT_EQ(f.regs()[i], value ^ 0xFF) << int(i);
            PC_OutB(f.indexPort, i);
            EXPECT_EQ(PC_InB(f.indexPort), i);
            EXPECT_EQ(PC_InB(f.indexPort + 1), value ^ 0xFF) << int(i);
        }
    }
}

TEST_F(Registers, IndicesPastTheFileAreIgnored) {
    const pc::VgaState before = pc::Vga();
    for (const IndexedFile& f : kFiles) {
        SCOPED_TRACE(f.name);
        for (int i : {int(f.count), 0x1F, 0x20, 0x80, 0xFF}) {
            PC_OutB(f.indexPort, static_cast<uint8_t>(i));
            PC_OutB(f.indexPort + 1, 0x5A);
            EXPECT_EQ(PC_InB(f.indexPort + 1), 0xFF) << i;
        }
        PC_OutB(f.indexPort, 0);  // leave the index where it was
    }
    // Attribute controller: indices 0x15-0x1F name nothing.
    PC_InB(0x3DA);
    PC_OutB(0x3C0, 0x35);
    PC_OutB(0x3C0, 0x5A);
    EXPECT_EQ(PC_InB(0x3C1), 0xFF);
    PC_InB(0x3DA);
    PC_OutB(0x3C0, 0x20);

    const pc::VgaState& after = pc::Vga();
    EXPECT_EQ(std::memcmp(before.seq, after.seq, sizeof before.seq), 0);
    EXPECT_EQ(std::memcmp(before.gc, after.gc, sizeof before.gc), 0);
    EXPECT_EQ(std::memcmp(before.crtc, after.crtc, sizeof before.crtc), 0);
    EXPECT_EQ(std::memcmp(before.attr, after.attr, sizeof before.attr), 0);
}

TEST_F(Registers, UnknownPortsChangeNothingAndReadAllOnes) {
    const pc::VgaState before = pc::Vga();
    const std::vector<uint8_t> memBefore(pc::Memory(), pc::Memory() + PC_MEMORY_SIZE);
    // Single bytes, including the neighbours of the adapter's ports and the monochrome
    // CRTC while colour addressing is on.
    for (uint16_t port : {0x0000, 0x0060, 0x0080, 0x03B0, 0x03B4, 0x03B5, 0x03BA, 0x03BF, 0x03C3,
                          0x03CB, 0x03CD, 0x03D0, 0x03D6, 0x03DB, 0x03DF, 0x7FFF, 0xFFFF}) {
        PC_OutB(port, 0x12);
        EXPECT_EQ(PC_InB(port), 0xFF) << std::hex << port;
    }
    // Words whose both halves are unknown; the last port does not wrap onto port 0 as
    // anything the adapter has.
    for (uint16_t port : {0x0060, 0x03B0, 0x03D0, 0x03D6, 0x03DB, 0xFFFF}) PC_OutW(port, 0x3456);
    const pc::VgaState& after = pc::Vga();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_TRUE(std::equal(memBefore.begin(), memBefore.end(), pc::Memory()));
}

TEST_F(Registers, CrtcWriteProtectionCoversRegisters0To7Only) {
    Crtc(0x11, 0x0E);                          // protection off: set known values
    for (uint8_t i = 0; i <= 7; ++i) Crtc(i, static_cast<uint8_t>(0x10 + i));
    Crtc(0x07, 0x0F);
    Crtc(0x11, 0x8E);                          // protection on
    for (uint8_t i = 0; i <= 6; ++i) {
        Crtc(i, 0xEE);
        EXPECT_EQ(ReadCrtc(i), 0x10 + i) << int(i);
    }
    // Overflow: only the line compare bit 8 (bit 4) still takes a new value.
    Crtc(0x07, 0xFF);
    EXPECT_EQ(ReadCrtc(0x07), 0x1F);
    Crtc(0x07, 0x00);
    EXPECT_EQ(ReadCrtc(0x07), 0x0F);
    // Registers from 8 up, 0x11 itself included, stay writable.
    Crtc(0x08, 0x03);
    Crtc(0x13, 0x50);
    EXPECT_EQ(ReadCrtc(0x08), 0x03);
    EXPECT_EQ(ReadCrtc(0x13), 0x50);
    Crtc(0x11, 0x0E);
    Crtc(0x06, 0x0D);
    EXPECT_EQ(ReadCrtc(0x06), 0x0D);
}

TEST_F(Registers, AttributeFlipFlopAlternatesAndStatusReadResetsIt) {
    PC_InB(0x3DA);
    PC_OutB(0x3C0, 0x01);  // index 1, palette address source off
    PC_OutB(0x3C0, 0x3F);  // data
    PC_OutB(0x3C0, 0x33);  // index 0x13 with bit 5
    PC_OutB(0x3C0, 0x06);
    EXPECT_EQ(pc::Vga().attr[0x01], 0x3F);
    EXPECT_EQ(pc::Vga().attr[0x13], 0x06);
    EXPECT_EQ(PC_InB(0x3C0), 0x33);           // the index keeps bit 5
    EXPECT_EQ(PC_InB(0x3C1), 0x06);           // reading data does not move the flip-flop
    EXPECT_FALSE(pc::Vga().attrFlipFlopData);

    // Half-way: an index was written, then 0x3DA is read: the next byte is an index again.
    PC_OutB(0x3C0, 0x32);
    EXPECT_TRUE(pc::Vga().attrFlipFlopData);
    PC_InB(0x3DA);
    EXPECT_FALSE(pc::Vga().attrFlipFlopData);
    PC_OutB(0x3C0, 0x34);
    PC_OutB(0x3C0, 0x0A);
    EXPECT_EQ(pc::Vga().attr[0x14], 0x0A);
    EXPECT_EQ(pc::Vga().attr[0x12], 0x0F);    // untouched
}

TEST_F(Registers, MonochromeAddressingMovesCrtcAndStatus) {
    PC_InB(0x3DA);                             // attribute flip-flop to "index"
    PC_OutB(0x3C2, 0x66);                      // misc bit 0 clear
    EXPECT_EQ(PC_InB(0x3CC), 0x66);
    PC_OutW(0x3B4, 0x4213);
    EXPECT_EQ(pc::Vga().crtc[0x13], 0x42);
    PC_OutW(0x3D4, 0x2413);                    // colour address: nobody there
    EXPECT_EQ(pc::Vga().crtc[0x13], 0x42);
    EXPECT_EQ(PC_InB(0x3D5), 0xFF);
    PC_OutB(0x3C0, 0x10);
    EXPECT_EQ(PC_InB(0x3DA), 0xFF);
    EXPECT_TRUE(pc::Vga().attrFlipFlopData);   // 0x3DA is not status 1 now
    PC_InB(0x3BA);
    EXPECT_FALSE(pc::Vga().attrFlipFlopData);
    PC_OutB(0x3C2, 0x67);
    EXPECT_EQ(ReadCrtc(0x13), 0x42);
}

TEST_F(Registers, DacRunAdvancesEveryThirdByteAndWrapsAt256) {
    // Entries 254, 255, 0: a run over the end continues at entry 0; components keep 6 bits.
    const uint8_t run[9] = {1, 2, 3, 0x44, 0x45, 0x46, 0xFF, 0x40, 0x3F};
    PC_OutB(0x3C8, 254);
    PC_OutsB(0x3C9, run, 9);
    const pc::VgaState& v = pc::Vga();
    EXPECT_EQ(v.dac[254][0], 1);
    EXPECT_EQ(v.dac[254][2], 3);
    EXPECT_EQ(v.dac[255][0], 0x04);
    EXPECT_EQ(v.dac[255][1], 0x05);
    EXPECT_EQ(v.dac[255][2], 0x06);
    EXPECT_EQ(v.dac[0][0], 0x3F);
    EXPECT_EQ(v.dac[0][1], 0x00);
    EXPECT_EQ(v.dac[0][2], 0x3F);
    EXPECT_EQ(PC_InB(0x3C8), 1);               // write index after the run

    // Reading uses its own index: from 255 over the wrap.
    PC_OutB(0x3C7, 255);
    EXPECT_EQ(PC_InB(0x3C7), 3);               // DAC state: read mode
    uint8_t back[6] = {};
    PC_InsB(0x3C9, back, 6);
    const uint8_t expected[6] = {0x04, 0x05, 0x06, 0x3F, 0x00, 0x3F};
    EXPECT_EQ(std::memcmp(back, expected, 6), 0);
    EXPECT_EQ(PC_InB(0x3C8), 1);               // reading did not move the write index
    PC_OutB(0x3C8, 7);
    EXPECT_EQ(PC_InB(0x3C7), 0);               // write mode
}

TEST_F(Registers, DacIndexWriteDropsAHalfWrittenEntry) {
    PC_OutB(0x3C8, 10);
    PC_OutB(0x3C9, 0x11);
    PC_OutB(0x3C9, 0x12);                      // two of three components
    const uint8_t old[3] = {pc::Vga().dac[10][0], pc::Vga().dac[10][1], pc::Vga().dac[10][2]};
    PC_OutB(0x3C8, 20);                        // start over elsewhere
    PC_OutB(0x3C9, 0x21);
    PC_OutB(0x3C9, 0x22);
    PC_OutB(0x3C9, 0x23);
    EXPECT_EQ(std::memcmp(pc::Vga().dac[10], old, 3), 0);
    EXPECT_EQ(pc::Vga().dac[20][0], 0x21);
    EXPECT_EQ(pc::Vga().dac[20][2], 0x23);

    // A read index write in the middle of a read run starts that entry again at red.
    PC_OutB(0x3C7, 20);
    EXPECT_EQ(PC_InB(0x3C9), 0x21);
    PC_OutB(0x3C7, 20);
    EXPECT_EQ(PC_InB(0x3C9), 0x21);
    EXPECT_EQ(PC_InB(0x3C9), 0x22);
}

TEST_F(Registers, PortLogRecordsAccessesInOrder) {
    PC_OutB(0x3C8, 5);                         // before logging is on: not recorded
    pc::SetPortLogging(true);
    PC_OutW(0x3C4, 0x0F02);
    PC_OutB(0x3C8, 3);
    const uint8_t rgb[3] = {1, 2, 3};
    PC_OutsB(0x3C9, rgb, 3);
    const uint8_t status = PC_InB(0x3DA);
    const auto& log = pc::PortLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_TRUE(log[0].port == 0x3C4 && log[0].value == 0x0F02 && log[0].write && log[0].word);
    EXPECT_TRUE(log[1].port == 0x3C8 && log[1].value == 3 && log[1].write && !log[1].word);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(log[2 + i].port == 0x3C9 && log[2 + i].value == rgb[i]);
    EXPECT_TRUE(log[5].port == 0x3DA && !log[5].write && log[5].value == status);
    pc::ClearPortLog();
    EXPECT_TRUE(pc::PortLog().empty());
    pc::SetPortLogging(false);
    PC_OutB(0x3C8, 5);
    EXPECT_TRUE(pc::PortLog().empty());
}

TEST_F(Registers, EachPortAccessCostsOneMicrosecond) {
    const uint64_t t0 = pc::NowNs();
    PC_OutB(0x3C8, 0);
    PC_OutW(0x3C4, 0x0F02);
    PC_InB(0x3CC);
    const uint8_t bytes[10] = {};
    PC_OutsB(0x3C9, bytes, 10);
    EXPECT_EQ(pc::NowNs() - t0, 13000u);
}

// Text-mode fonts written straight into the character generator (plane 2).
//
// Both operations open plane 2 to the processor through the 32 KB window at 0xB8000 by
// reprogramming five sequencer and graphics controller registers, move the glyph bytes with
// MEM_MemCpy (which sends window ranges through the adapter), and then write back exactly the
// values they read before, whatever those were.
#include "COMMON/FONT.h"

#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;

constexpr uint8_t kSeqMemoryMode = 4;
constexpr uint8_t kSeqMapMask = 2;
constexpr uint8_t kGcReadMapSelect = 4;
constexpr uint8_t kGcGraphicsMode = 5;
constexpr uint8_t kGcMiscellaneous = 6;

constexpr uint32_t kWindow = 0xB8000;
constexpr uint32_t kAreaBytes = 8192;
constexpr uint32_t kSlotBytes = 32;

// The five register values found before plane 2 was opened, in saving order.
struct SavedRegisters {
    uint8_t memoryMode, mapMask, readMapSelect, graphicsMode, miscellaneous;
};

uint8_t ReadIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t index) {
    PC_OutB(indexPort, index);
    return PC_InB(dataPort);
}

// Index in the low byte, value in the high byte: the adapter takes the high byte into the
// data port.
void WriteIndexed(uint16_t indexPort, uint8_t index, uint8_t value) {
    PC_OutW(indexPort, static_cast<uint16_t>(value << 8 | index));
}

SavedRegisters OpenPlane2() {
    SavedRegisters saved;
    saved.memoryMode = ReadIndexed(kSeqIndex, kSeqData, kSeqMemoryMode);
    saved.mapMask = ReadIndexed(kSeqIndex, kSeqData, kSeqMapMask);
    saved.readMapSelect = ReadIndexed(kGcIndex, kGcData, kGcReadMapSelect);
    saved.graphicsMode = ReadIndexed(kGcIndex, kGcData, kGcGraphicsMode);
    saved.miscellaneous = ReadIndexed(kGcIndex, kGcData, kGcMiscellaneous);

    WriteIndexed(kSeqIndex, kSeqMemoryMode, 0x07);    // sequential, chain-4 off, extended memory
    WriteIndexed(kSeqIndex, kSeqMapMask, 0x04);       // writes reach plane 2 only
    WriteIndexed(kGcIndex, kGcReadMapSelect, 0x02);   // reads come from plane 2
    WriteIndexed(kGcIndex, kGcGraphicsMode, 0x00);    // write mode 0, read mode 0, odd/even off
    WriteIndexed(kGcIndex, kGcMiscellaneous, 0x0C);   // 32 KB at 0xB8000, alphanumeric
    return saved;
}

void ClosePlane2(const SavedRegisters& saved) {
    WriteIndexed(kSeqIndex, kSeqMemoryMode, saved.memoryMode);
    WriteIndexed(kSeqIndex, kSeqMapMask, saved.mapMask);
    WriteIndexed(kGcIndex, kGcReadMapSelect, saved.readMapSelect);
    WriteIndexed(kGcIndex, kGcGraphicsMode, saved.graphicsMode);
    WriteIndexed(kGcIndex, kGcMiscellaneous, saved.miscellaneous);
}

}  // namespace

void FONT_LoadTxtFont(const void* data, uint8_t area, uint8_t first, uint16_t count, uint8_t bytesPerGlyph) {
    // Every glyph slot is 32 bytes whatever the glyph height; the bytes of a slot beyond
    // bytesPerGlyph keep what they held. The caller keeps the slots inside the window.
    const SavedRegisters saved = OpenPlane2();
    uint32_t destination = kWindow + area * kAreaBytes + first * kSlotBytes;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    for (uint16_t glyph = 0; glyph < count; ++glyph) {
        MEM_MemCpy(PC_Linear(destination), source, bytesPerGlyph);
        destination += kSlotBytes;
        source += bytesPerGlyph;
    }
    ClosePlane2(saved);
}

void FONT_DownloadROM8x8(void* buffer) {
    // The BIOS puts its 8x8 patterns into font area 0 at the 32-byte slot spacing; the copy
    // keeps that layout and clears the 24 unused bytes of every record.
    INT_Load8x8TxtFont(0);
    const SavedRegisters saved = OpenPlane2();
    uint8_t* records = static_cast<uint8_t*>(buffer);
    MEM_MemCpy(records, PC_Linear(kWindow), 256 * kSlotBytes);
    for (uint32_t offset = 0; offset < 256 * kSlotBytes; offset += kSlotBytes) {
        MEM_MemSetB(records + offset + 8, 0, kSlotBytes - 8);
    }
    ClosePlane2(saved);
}

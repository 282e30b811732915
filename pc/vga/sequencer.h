// Sequencer, index 0x3C4, data 0x3C5. Registers:
//   0x00 reset             bits 0-1 asynchronous / synchronous reset (held while the clock
//                          changes); no effect on the model's picture
//   0x01 clocking mode     bit 0 set: 8 dots per character, clear: 9; bit 3 set: the dot
//                          clock is halved (the 40-column and 320-pixel modes); bit 5 set:
//                          screen off (the picture is black, memory stays reachable)
//   0x02 map mask          bits 0-3: the planes a processor write reaches
//   0x03 character map     the font block (0-7) of the characters whose attribute has bit
//        select            3 clear in bits 0-1 with bit 4 as its high bit ("map B"), of
//                          those with bit 3 set in bits 2-3 with bit 5 ("map A")
//   0x04 memory mode       bit 2 clear: odd/even writes (even addresses to planes 0 and 2,
//                          odd ones to 1 and 3); bit 3 set: chain-4 (address bits 0-1 pick
//                          the plane)
// Font block k lies in plane 2 at k x 16 KiB for blocks 0-3 and 8 KiB above blocks 0-3 for
// blocks 4-7; each character has a 32-byte slot there.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr uint8_t kSeqRegs = 5;   // data accesses at or above this index are ignored (reads 0xFF)

constexpr uint8_t kSeqReset = 0x00;
constexpr uint8_t kSeqClockingMode = 0x01;
constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqCharacterMapSelect = 0x03;
constexpr uint8_t kSeqMemoryMode = 0x04;

constexpr uint8_t kClockingEightDots = 0x01;
constexpr uint8_t kClockingHalfDotClock = 0x08;
constexpr uint8_t kClockingScreenOff = 0x20;
constexpr uint8_t kMemoryModeOddEvenOff = 0x04;
constexpr uint8_t kMemoryModeChain4 = 0x08;

// Dots in one character clock: 8 or 9.
inline int DotsPerCharacter(const VgaState& v) { return (v.seq[kSeqClockingMode] & kClockingEightDots) ? 8 : 9; }
// 2 when the dot clock is halved (every dot shown twice), else 1.
inline int DotClockDivisor(const VgaState& v) { return (v.seq[kSeqClockingMode] & kClockingHalfDotClock) ? 2 : 1; }
inline bool ScreenOff(const VgaState& v) { return (v.seq[kSeqClockingMode] & kClockingScreenOff) != 0; }

inline uint8_t MapMask(const VgaState& v) { return v.seq[kSeqMapMask] & 0x0F; }

// The font block (0-7) of characters whose attribute bit 3 is `attributeBit3`.
inline unsigned FontBlockFor(const VgaState& v, bool attributeBit3) {
    const uint8_t s = v.seq[kSeqCharacterMapSelect];
    return attributeBit3 ? ((s >> 2) & 3u) | ((s >> 3) & 4u) : (s & 3u) | ((s >> 2) & 4u);
}
// Offset in plane 2 of font block `block` (the low three bits count).
inline uint32_t FontBlockOffset(unsigned block) { return (block & 3) * 0x4000u + ((block >> 2) & 1) * 0x2000u; }

inline bool Chain4(const VgaState& v) { return (v.seq[kSeqMemoryMode] & kMemoryModeChain4) != 0; }
inline bool OddEvenWrites(const VgaState& v) { return (v.seq[kSeqMemoryMode] & kMemoryModeOddEvenOff) == 0; }

void SeqWriteIndex(uint8_t value);
void SeqWriteData(uint8_t value);
uint8_t SeqReadIndex();
uint8_t SeqReadData();

}  // namespace pc::vga

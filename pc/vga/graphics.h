// Graphics controller, index 0x3CE, data 0x3CF. Registers:
//   0x00 set/reset          bits 0-3: the value (all ones or all zeros) for each plane
//   0x01 enable set/reset   bits 0-3: write mode 0 stores the set/reset value in these planes
//   0x02 colour compare     bits 0-3: the colour read mode 1 looks for
//   0x03 data rotate        bits 0-2 rotate count (right); bits 3-4 logical function with the
//                           latches: 0 replace, 1 AND, 2 OR, 3 XOR
//   0x04 read map select    bits 0-1: the plane read mode 0 returns
//   0x05 graphics mode      bits 0-1 write mode 0-3; bit 3 read mode 1 (colour compare);
//                           bit 4 odd/even reads (plane (read map & 2) | address bit 0);
//                           bit 6 256-colour shift
//   0x06 miscellaneous      bit 0 graphics (clear: text, the character generator); bits 2-3
//                           memory map: 0 0xA0000 128 KiB, 1 0xA0000 64 KiB, 2 0xB0000 32 KiB,
//                           3 0xB8000 32 KiB
//   0x07 colour don't care  bits 0-3: the planes read mode 1 compares
//   0x08 bit mask           the bits the latches give instead of the new data
// The write and read logic that uses them lives in the memory decode (memory.cpp).
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr uint8_t kGcRegs = 9;   // data accesses at or above this index are ignored (reads 0xFF)

constexpr uint8_t kGcSetReset = 0x00;
constexpr uint8_t kGcEnableSetReset = 0x01;
constexpr uint8_t kGcColourCompare = 0x02;
constexpr uint8_t kGcDataRotate = 0x03;
constexpr uint8_t kGcReadMapSelect = 0x04;
constexpr uint8_t kGcGraphicsMode = 0x05;
constexpr uint8_t kGcMiscellaneous = 0x06;
constexpr uint8_t kGcColourDontCare = 0x07;
constexpr uint8_t kGcBitMask = 0x08;

inline uint8_t SetReset(const VgaState& v) { return v.gc[kGcSetReset] & 0x0F; }
inline uint8_t EnableSetReset(const VgaState& v) { return v.gc[kGcEnableSetReset] & 0x0F; }
inline uint8_t ColourCompare(const VgaState& v) { return v.gc[kGcColourCompare] & 0x0F; }
inline unsigned RotateCount(const VgaState& v) { return v.gc[kGcDataRotate] & 0x07; }
inline unsigned LogicalFunction(const VgaState& v) { return (v.gc[kGcDataRotate] >> 3) & 0x03; }
inline unsigned ReadMapSelect(const VgaState& v) { return v.gc[kGcReadMapSelect] & 0x03; }
inline unsigned WriteMode(const VgaState& v) { return v.gc[kGcGraphicsMode] & 0x03; }
inline bool ColourCompareReads(const VgaState& v) { return (v.gc[kGcGraphicsMode] & 0x08) != 0; }
inline bool OddEvenReads(const VgaState& v) { return (v.gc[kGcGraphicsMode] & 0x10) != 0; }
inline bool GraphicsMode(const VgaState& v) { return (v.gc[kGcMiscellaneous] & 0x01) != 0; }
inline unsigned MemoryMap(const VgaState& v) { return (v.gc[kGcMiscellaneous] >> 2) & 0x03; }
inline uint8_t ColourDontCare(const VgaState& v) { return v.gc[kGcColourDontCare] & 0x0F; }
inline uint8_t BitMask(const VgaState& v) { return v.gc[kGcBitMask]; }

void GcWriteIndex(uint8_t value);
void GcWriteData(uint8_t value);
uint8_t GcReadIndex();
uint8_t GcReadData();

}  // namespace pc::vga

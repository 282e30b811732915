// CRT controller, index 0x3D4, data 0x3D5 (0x3B4/0x3B5 with monochrome addressing).
// Registers 0x00-0x18; counts are stored less an offset, as the card counts them:
//   0x00 horizontal total        character clocks per line, less 5
//   0x01 horizontal display end  character clocks displayed per line, less 1
//   0x02-0x05                    horizontal blanking and retrace (not modelled)
//   0x06 vertical total          scan lines per frame less 2, bits 0-7 (bits 8-9 in 0x07)
//   0x07 overflow                bit 8 of: vertical total (bit 0), vertical display end
//                                (bit 1), vertical retrace start (bit 2), start vertical
//                                blanking (bit 3), line compare (bit 4); bit 9 of: vertical
//                                total (bit 5), display end (bit 6), retrace start (bit 7)
//   0x08 preset row scan         (not modelled)
//   0x09 maximum scan line       bits 0-4: scan lines per character row less 1; bit 7: scan
//                                doubling (every line shown twice); bits 5-6 bit 9 of start
//                                vertical blanking and line compare
//   0x0A cursor start            bits 0-4 the cursor's first line in the cell; bit 5 cursor off
//   0x0B cursor end              bits 0-4 its last line
//   0x0C/0x0D start address      high / low byte: the address counter at the top left
//   0x0E/0x0F cursor location    high / low byte: the counter value of the cursor's cell
//   0x10 vertical retrace start  the first line of the retrace, bits 0-7 (8-9 in 0x07)
//   0x11 vertical retrace end    bits 0-3: the retrace ends at the first line after its start
//                                whose low four bits are these; bit 7: registers 0-7 are
//                                write-protected (except the line compare bit in 0x07)
//   0x12 vertical display end    displayed scan lines less 1, bits 0-7 (8-9 in 0x07)
//   0x13 offset                  the counter advances by twice this from one character row
//                                to the next
//   0x14 underline location      bit 6: doubleword addressing (counter x 4)
//   0x15/0x16                    vertical blanking (not modelled)
//   0x17 mode control            bit 6 set: byte addressing, clear: word addressing (counter
//                                x 2, with counter bit 13, or bit 15 when bit 5 is set, into
//                                address bit 0); bit 7 timing enabled
//   0x18 line compare            (split screen, not modelled)
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr uint8_t kCrtcRegs = 0x19;   // data accesses at or above this index are ignored (reads 0xFF)

constexpr uint8_t kCrtcHorizontalTotal = 0x00;
constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
constexpr uint8_t kCrtcVerticalTotal = 0x06;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcMaximumScanLine = 0x09;
constexpr uint8_t kCrtcCursorStart = 0x0A;
constexpr uint8_t kCrtcCursorEnd = 0x0B;
constexpr uint8_t kCrtcStartHigh = 0x0C;
constexpr uint8_t kCrtcStartLow = 0x0D;
constexpr uint8_t kCrtcCursorHigh = 0x0E;
constexpr uint8_t kCrtcCursorLow = 0x0F;
constexpr uint8_t kCrtcVerticalRetraceStart = 0x10;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kCrtcVerticalDisplayEnd = 0x12;
constexpr uint8_t kCrtcOffset = 0x13;
constexpr uint8_t kCrtcUnderline = 0x14;
constexpr uint8_t kCrtcModeControl = 0x17;

constexpr uint8_t kOverflowLineCompare8 = 0x10;
constexpr uint8_t kRetraceEndProtect = 0x80;
constexpr uint8_t kMaximumScanLineMask = 0x1F;
constexpr uint8_t kCursorOff = 0x20;

// A 10-bit vertical count: the register's 8 bits and bits 8 and 9 from the overflow
// register's bits `bit8` and `bit9`.
inline int VerticalCount(const VgaState& v, uint8_t index, unsigned bit8, unsigned bit9) {
    const uint8_t ovf = v.crtc[kCrtcOverflow];
    return v.crtc[index] | (((ovf >> bit8) & 1) << 8) | (((ovf >> bit9) & 1) << 9);
}

inline int HorizontalTotal(const VgaState& v) { return v.crtc[kCrtcHorizontalTotal] + 5; }
inline int DisplayedCharacters(const VgaState& v) { return v.crtc[kCrtcHorizontalDisplayEnd] + 1; }

inline int VerticalTotal(const VgaState& v) { return VerticalCount(v, kCrtcVerticalTotal, 0, 5); }
inline int VerticalRetraceStart(const VgaState& v) { return VerticalCount(v, kCrtcVerticalRetraceStart, 2, 7); }
inline int VerticalDisplayEnd(const VgaState& v) { return VerticalCount(v, kCrtcVerticalDisplayEnd, 1, 6); }
inline int VerticalRetraceEnd(const VgaState& v) { return v.crtc[kCrtcVerticalRetraceEnd] & 0x0F; }
// The overflow register `overflow` with the vertical display end's bits 8 and 9 from `end`.
inline uint8_t OverflowWithDisplayEnd(uint8_t overflow, int end) {
    return static_cast<uint8_t>((overflow & ~0x42) | ((end >> 7) & 0x02) | ((end >> 3) & 0x40));
}
inline bool WriteProtected(const VgaState& v) { return (v.crtc[kCrtcVerticalRetraceEnd] & kRetraceEndProtect) != 0; }

inline int MaximumScanLine(const VgaState& v) { return v.crtc[kCrtcMaximumScanLine] & kMaximumScanLineMask; }
inline bool ScanDoubling(const VgaState& v) { return (v.crtc[kCrtcMaximumScanLine] & 0x80) != 0; }

inline bool CursorDisabled(const VgaState& v) { return (v.crtc[kCrtcCursorStart] & kCursorOff) != 0; }
inline int CursorStartLine(const VgaState& v) { return v.crtc[kCrtcCursorStart] & 0x1F; }
inline int CursorEndLine(const VgaState& v) { return v.crtc[kCrtcCursorEnd] & 0x1F; }
inline uint16_t CursorLocation(const VgaState& v) {
    return static_cast<uint16_t>((v.crtc[kCrtcCursorHigh] << 8) | v.crtc[kCrtcCursorLow]);
}
inline uint16_t StartAddress(const VgaState& v) {
    return static_cast<uint16_t>((v.crtc[kCrtcStartHigh] << 8) | v.crtc[kCrtcStartLow]);
}
// Counter advance from one character row to the next.
inline uint32_t RowStep(const VgaState& v) { return 2u * v.crtc[kCrtcOffset]; }

inline bool DoublewordAddressing(const VgaState& v) { return (v.crtc[kCrtcUnderline] & 0x40) != 0; }
inline bool ByteAddressing(const VgaState& v) { return (v.crtc[kCrtcModeControl] & 0x40) != 0; }
// Word addressing: the counter bit that becomes address bit 0 (13, or 15 with bit 5 set).
inline unsigned WordAddressWrapBit(const VgaState& v) { return (v.crtc[kCrtcModeControl] & 0x20) ? 15 : 13; }

void CrtcWriteIndex(uint8_t value);
void CrtcWriteData(uint8_t value);
uint8_t CrtcReadIndex();
uint8_t CrtcReadData();

}  // namespace pc::vga

// The adapter's units as the port and bus layers see them. Each unit keeps its registers in
// the shared VgaState (pc/machine.h) and owns the rules for reading and writing them.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

// Register counts: data accesses with an index at or above these are ignored (reads give 0xFF).
constexpr uint8_t kSeqRegs = 5;
constexpr uint8_t kGcRegs = 9;
constexpr uint8_t kCrtcRegs = 0x19;
constexpr uint8_t kAttrRegs = 0x15;

// Sequencer, 0x3C4/0x3C5.
void ResetSequencer(VgaState& v);
void SeqWriteIndex(uint8_t value);
void SeqWriteData(uint8_t value);
uint8_t SeqReadIndex();
uint8_t SeqReadData();

// Graphics controller, 0x3CE/0x3CF.
void ResetGraphics(VgaState& v);
void GcWriteIndex(uint8_t value);
void GcWriteData(uint8_t value);
uint8_t GcReadIndex();
uint8_t GcReadData();

// CRT controller, 0x3D4/0x3D5 (0x3B4/0x3B5 with monochrome addressing).
void ResetCrtc(VgaState& v);
void CrtcWriteIndex(uint8_t value);
void CrtcWriteData(uint8_t value);
uint8_t CrtcReadIndex();
uint8_t CrtcReadData();

// Attribute controller: 0x3C0 (index and data, alternating), 0x3C1 data read.
void ResetAttribute(VgaState& v);
void AttrWrite(uint8_t value);
uint8_t AttrReadIndex();
uint8_t AttrReadData();
void AttrResetFlipFlop();

// DAC: 0x3C6 pixel mask, 0x3C7 read index / state, 0x3C8 write index, 0x3C9 data.
void ResetDac(VgaState& v);
void DacWriteMask(uint8_t value);
uint8_t DacReadMask();
void DacWriteReadIndex(uint8_t value);
uint8_t DacReadState();
void DacWriteWriteIndex(uint8_t value);
uint8_t DacReadWriteIndex();
void DacWriteData(uint8_t value);
uint8_t DacReadData();

// Miscellaneous output (write 0x3C2, read 0x3CC), input status 0 (0x3C2 read),
// input status 1 (0x3DA / 0x3BA read), feature control.
void ResetGeneral(VgaState& v);
void MiscWrite(uint8_t value);
uint8_t MiscRead();
uint8_t InputStatus0();
uint8_t InputStatus1();           // also resets the attribute flip-flop
bool ColorAddressing();           // misc bit 0: CRTC and status 1 at 0x3Dx (else 0x3Bx)

// Memory decode of the CPU window 0xA0000-0xBFFFF.
struct WindowMap {
    uint32_t base;                // first linear address the adapter answers
    uint32_t size;                // 0 when the processor's access to video memory is off
};
WindowMap CurrentWindow();
// Offsets are relative to the mapped base and lie inside the mapped size.
void WindowWrite(uint32_t offset, const uint8_t* src, uint32_t n);
void WindowRead(uint32_t offset, uint8_t* dst, uint32_t n);

}  // namespace pc::vga

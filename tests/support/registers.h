// Adapter register helpers for tests and benchmarks: single registers through the ports, and
// whole standard modes from the video BIOS's own register sets, loaded without the rest of
// a mode set (the DAC, display memory and the data area stay as they are).
#pragma once

#include <cstdint>

#include "pc/machine.h"
#include "pc/pc.h"

namespace pctest {

// One indexed register: the index to `port`, the value to `port` + 1, in one 16-bit output.
inline void SetReg(uint16_t port, uint8_t index, uint8_t value) {
    PC_OutW(port, static_cast<uint16_t>((value << 8) | index));
}
inline void Seq(uint8_t index, uint8_t value) { SetReg(0x3C4, index, value); }
inline void Gc(uint8_t index, uint8_t value) { SetReg(0x3CE, index, value); }
inline void Crtc(uint8_t index, uint8_t value) { SetReg(0x3D4, index, value); }
inline uint8_t ReadReg(uint16_t port, uint8_t index) {
    PC_OutB(port, index);
    return PC_InB(static_cast<uint16_t>(port + 1));
}
inline uint8_t ReadSeq(uint8_t index) { return ReadReg(0x3C4, index); }
inline uint8_t ReadGc(uint8_t index) { return ReadReg(0x3CE, index); }
inline uint8_t ReadCrtc(uint8_t index) { return ReadReg(0x3D4, index); }

// Writes one attribute controller register (flip-flop reset first), display left on.
inline void SetAttr(uint8_t index, uint8_t value) {
    PC_InB(0x3DA);
    PC_OutB(0x3C0, index);
    PC_OutB(0x3C0, value);
    PC_OutB(0x3C0, 0x20);
}

// The BIOS's register sets: 80x25 colour text (9-dot cells, 16 scan lines per row, 400
// lines) and 320x200 with 256 colours (chain-4, doubleword addressing, rows doubled).
inline const pc::ModeRegisters& kMode3 = *pc::StandardModeRegisters(0x03);
inline const pc::ModeRegisters& kMode13 = *pc::StandardModeRegisters(0x13);

inline void LoadRegisters(const pc::ModeRegisters& m) { pc::LoadModeRegisters(m); }

// Mode 3 with 8-line rows: 80x50, the cursor on lines 6-7.
inline void LoadText80x50() {
    LoadRegisters(kMode3);
    Crtc(0x09, 0x47);
    Crtc(0x0A, 0x06);
    Crtc(0x0B, 0x07);
}

}  // namespace pctest

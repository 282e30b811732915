// Set-up of the machine core tests: the shared fresh-machine fixture, the standard modes
// through the BIOS's register sets, and poll loops on the retrace bit through the ports.
#pragma once

#include <cstdint>

#include "support/machine_fixture.h"

namespace pctest {

using PcCore = FreshMachine;

// Text mode 3: 9-dot cells, 28 MHz clock, odd/even at 0xB8000.
inline void TextMode3() { LoadRegisters(kMode3); }

// Mode 13h: 8-dot, 25 MHz, chain-4 at 0xA0000 (64 KiB).
inline void Mode13() { LoadRegisters(kMode13); }

// Mode 13h unchained (chain-4 and odd/even off): planar access through the map mask.
inline void Unchained() {
    Mode13();
    Seq(4, 0x06);
    Crtc(0x14, 0x00);
    Crtc(0x17, 0xE3);
}

// The 480-line variant: 60 Hz timing.
inline void Unchained240() {
    Unchained();
    PC_OutB(0x3C2, 0xE3);
    PC_OutW(0x3D4, 0x2C11);
    PC_OutW(0x3D4, 0x0D06);
    PC_OutW(0x3D4, 0x3E07);
    PC_OutW(0x3D4, 0xEA10);
    PC_OutW(0x3D4, 0xAC11);
    PC_OutW(0x3D4, 0xDF12);
    PC_OutW(0x3D4, 0xE715);
    PC_OutW(0x3D4, 0x0616);
}

// Poll loops as a program writes them. A cap keeps a broken model from hanging the test:
// they return false when the bit never came.
constexpr long kPollCap = 1000000;

inline bool WaitRetrace() {
    for (long i = 0; i < kPollCap; ++i) {
        if (PC_InB(0x3DA) & 0x08) return true;
    }
    return false;
}

inline bool WaitNoRetrace() {
    for (long i = 0; i < kPollCap; ++i) {
        if (!(PC_InB(0x3DA) & 0x08)) return true;
    }
    return false;
}

// Leaves any retrace in progress, then waits for the next one to begin.
inline bool WaitRealRetrace() { return WaitNoRetrace() && WaitRetrace(); }

}  // namespace pctest

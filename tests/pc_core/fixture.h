// Shared set-up for the machine core tests: a freshly reset PC with no host and no stdout
// echo, and helpers that program registers and poll the retrace bit directly through ports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "pc/machine.h"

namespace pctest {

class PcCore : public ::testing::Test {
protected:
    void SetUp() override {
        pc::SetHost(nullptr);
        pc::SetStdoutEcho(false);
        pc::Reset();
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        pc::SetStdoutEcho(true);
    }
};

inline void Seq(uint8_t index, uint8_t value) { PC_OutW(0x3C4, static_cast<uint16_t>(value << 8 | index)); }
inline void Gc(uint8_t index, uint8_t value) { PC_OutW(0x3CE, static_cast<uint16_t>(value << 8 | index)); }
inline void Crtc(uint8_t index, uint8_t value) { PC_OutW(0x3D4, static_cast<uint16_t>(value << 8 | index)); }
inline uint8_t ReadSeq(uint8_t index) { PC_OutB(0x3C4, index); return PC_InB(0x3C5); }
inline uint8_t ReadGc(uint8_t index) { PC_OutB(0x3CE, index); return PC_InB(0x3CF); }
inline uint8_t ReadCrtc(uint8_t index) { PC_OutB(0x3D4, index); return PC_InB(0x3D5); }

// Writes a whole CRTC set (0x00-0x18), lifting the write protection first.
inline void CrtcSet(const uint8_t (&values)[25]) {
    Crtc(0x11, values[0x11] & 0x7F);
    for (uint8_t i = 0; i < 25; ++i) {
        if (i != 0x11) Crtc(i, values[i]);
    }
    Crtc(0x11, values[0x11]);
}

// Standard register values of the text mode 3 (720x400) and of mode 13h (320x200).
constexpr uint8_t kCrtcMode3[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                    0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                    0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr uint8_t kCrtcMode13[25] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                     0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                     0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

// Timing and memory registers of text mode 3: 9-dot cells, 28 MHz clock, odd/even at 0xB8000.
inline void TextMode3() {
    PC_OutB(0x3C2, 0x67);
    Seq(1, 0x00);
    Seq(2, 0x03);
    Seq(4, 0x02);
    Gc(5, 0x10);
    Gc(6, 0x0E);
    CrtcSet(kCrtcMode3);
}

// Mode 13h: 8-dot, 25 MHz, chain-4 at 0xA0000 (64 KiB).
inline void Mode13() {
    PC_OutB(0x3C2, 0x63);
    Seq(1, 0x01);
    Seq(2, 0x0F);
    Seq(4, 0x0E);
    Gc(5, 0x40);
    Gc(6, 0x05);
    CrtcSet(kCrtcMode13);
}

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

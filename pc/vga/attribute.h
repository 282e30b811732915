// Attribute controller. One port, 0x3C0, takes an index and then a data byte, alternating
// by an internal flip-flop; reading input status 1 puts the flip-flop back to "index"; 0x3C1
// reads the indexed register. The index byte keeps bit 5, the palette address source: while
// it is clear the palette registers take writes and the display shows the overscan colour.
// Registers:
//   0x00-0x0F palette          bits 0-5: the DAC index bits of each 4-bit colour
//   0x10 mode control          bit 0 graphics; bit 2 line graphics (the ninth dot of the
//                              characters 0xC0-0xDF repeats the eighth); bit 3 blink (attribute
//                              bit 7 blinks the character instead of brightening its
//                              background); bit 6 256-colour mode (each pixel a DAC index);
//                              bit 7 palette bits 4-5 come from colour select bits 0-1
//   0x11 overscan              the DAC index of the border
//   0x12 colour plane enable   bits 0-3: the bits of a 4-bit colour that reach the palette
//   0x13 horizontal pixel      bits 0-2: the picture moves left by this many dots (in the
//        panning               256-colour mode by half as many pixels); bit 3 not modelled
//   0x14 colour select         bits 0-1 replace palette bits 4-5 (with mode control bit 7);
//                              bits 2-3 give DAC index bits 6-7
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr uint8_t kAttrRegs = 0x15;   // data accesses at or above this index are ignored (reads 0xFF)

constexpr uint8_t kAttrModeControl = 0x10;
constexpr uint8_t kAttrOverscan = 0x11;
constexpr uint8_t kAttrColourPlaneEnable = 0x12;
constexpr uint8_t kAttrPixelPanning = 0x13;
constexpr uint8_t kAttrColourSelect = 0x14;

constexpr uint8_t kAttrIndexPaletteSource = 0x20;
constexpr uint8_t kModeControlLineGraphics = 0x04;
constexpr uint8_t kModeControlBlink = 0x08;
constexpr uint8_t kModeControl256 = 0x40;
constexpr uint8_t kModeControlPaletteBits54 = 0x80;

// Palette address source set: the display shows the picture through the palette.
inline bool DisplayShowsPalette(const VgaState& v) { return (v.attrIndex & kAttrIndexPaletteSource) != 0; }
inline bool LineGraphics(const VgaState& v) { return (v.attr[kAttrModeControl] & kModeControlLineGraphics) != 0; }
inline bool BlinkEnabled(const VgaState& v) { return (v.attr[kAttrModeControl] & kModeControlBlink) != 0; }
inline bool Colours256(const VgaState& v) { return (v.attr[kAttrModeControl] & kModeControl256) != 0; }
inline uint8_t Overscan(const VgaState& v) { return v.attr[kAttrOverscan]; }
inline unsigned PixelPanning(const VgaState& v) { return v.attr[kAttrPixelPanning] & 0x07; }

// The DAC index of a 4-bit colour of the text and 16-colour modes: masked by the colour
// plane enable, through the palette register, with colour select bits where mode control
// asks for them.
inline uint8_t AttributeToDac(const VgaState& v, uint8_t colour) {
    const uint8_t c = colour & v.attr[kAttrColourPlaneEnable] & 0x0F;
    const uint8_t select = v.attr[kAttrColourSelect];
    uint8_t index = v.attr[c] & 0x3F;
    if (v.attr[kAttrModeControl] & kModeControlPaletteBits54) {
        index = static_cast<uint8_t>((index & 0x0F) | ((select & 0x03) << 4));
    }
    return static_cast<uint8_t>(index | ((select & 0x0C) << 4));
}

void AttrWrite(uint8_t value);
uint8_t AttrReadIndex();
uint8_t AttrReadData();
void AttrResetFlipFlop();

}  // namespace pc::vga

// Video mode set (interrupt 10h AH = 0x00) for the two modes the machine's program uses:
// 3 (80x25 colour text, 720x400, 9-dot cells, 8x16 font) and 0x13 (320x200, 256 colours,
// chained). Each mode is a full set of standard VGA register values; these tables are the
// machine's one copy of them (the power-on state comes from the mode 3 set, and tests load
// them through StandardModeRegisters). The mode set writes them in the order a VGA BIOS
// does (sequencer held in reset while the clock changes), loads the DAC, clears display
// memory unless AL bit 7 is set, loads the text font and fills in the BIOS data area. Any
// other mode is refused and changes nothing.
//
// The VBE modes of the card (0x101 640x480 and 0x103 800x600, 256 colours, through the
// linear frame buffer; set by the VBE service, vbe.cpp) are tables of the same form: the
// VGA registers give the timing and the scan geometry, the extension unit's registers the
// external clock and the linear display (pc/vga/extension.h). Their DAC is loaded as in mode
// 0x13. A VGA mode set after a VBE mode turns the extension off first.
#include <cstring>
#include <iterator>

#include "pc/bios/firmware.h"
#include "pc/fonts/romfonts.h"
#include "pc/vga/attribute.h"
#include "pc/vga/core.h"
#include "pc/vga/crtc.h"
#include "pc/vga/extension.h"
#include "pc/vga/graphics.h"
#include "pc/vga/sequencer.h"

namespace pc::bios {
namespace {

static_assert(sizeof ModeRegisters{}.seq == vga::kSeqRegs && sizeof ModeRegisters{}.crtc == vga::kCrtcRegs &&
              sizeof ModeRegisters{}.gc == vga::kGcRegs && sizeof ModeRegisters{}.attr == vga::kAttrRegs,
              "a register set covers every register of each unit");

struct ModeTable {
    uint8_t mode;
    bool text;
    ModeRegisters registers;
    uint16_t columns;
    uint8_t rows;
    uint8_t charHeight;
    uint16_t pageSize;
    uint8_t modeControl;
    uint16_t cursorShape;   // start line high byte, end line low byte (as AH = 1 takes it)
};

constexpr ModeTable kModes[] = {
    {0x03, true,
     {0x67,
      {0x03, 0x00, 0x03, 0x00, 0x02},
      {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
       0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}},
     80, 25, 16, 0x1000, 0x29, 0x0607},
    {0x13, false,
     {0x63,
      {0x03, 0x01, 0x0F, 0x00, 0x0E},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
       0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
     40, 25, 8, 0xFA00, 0x09, 0x0000},
};

// The VBE modes. The VGA part: the 256-colour pipeline of mode 0x13 (graphics controller and
// attribute controller) with the CRTC of the mode's own timing, counting in doublewords with
// an offset of width / 8, so that a row of the linear display is `width` bytes. Mode 0x101
// has the 640x480 timing of the VGA (25.175 MHz, 800 x 525, 59.94 Hz); mode 0x103 the
// 800x600 one at 60 Hz (40 MHz external clock, 1056 x 628, positive syncs). The data area
// describes an 8x8 character grid (the teletype draws into the frame buffer) and mode
// byte 0xFF, which is no VGA mode.
struct VbeModeTable {
    VbeModeInfo info;
    uint8_t clock;          // the extension unit's clock register
    ModeTable vga;
};

constexpr VbeModeTable kVbeModes[] = {
    {{0x101, 640, 480}, vga::kClockExternal25,
     {0xFF, false,
      {0xE3,
       {0x03, 0x01, 0x0F, 0x00, 0x0E},
       {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
        0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
      80, 60, 8, 0x0000, 0x09, 0x0000}},
    {{0x103, 800, 600}, vga::kClockExternal40,
     {0xFF, false,
      {0x2B,
       {0x03, 0x01, 0x0F, 0x00, 0x0E},
       {0x7F, 0x63, 0x64, 0x83, 0x69, 0x19, 0x72, 0xF0, 0x00, 0x60, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x59, 0x8D, 0x57, 0x64, 0x40, 0x58, 0x73, 0xA3, 0xFF},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
        0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
      100, 75, 8, 0x0000, 0x09, 0x0000}},
};

// The VBE mode in force (its number with bit 14 for the linear frame buffer and bit 15 when
// memory was kept), 0 in a VGA mode.
uint16_t g_vbeMode = 0;

// The DAC contents of the 16-colour text mode: 64 colours with two bits per component
// (bits 2/5 red, 1/4 green, 0/3 blue; the first bit of each pair 2/3 intensity, the
// second 1/3), the other entries black.
void TextPalette(uint8_t out[768]) {
    std::memset(out, 0, 768);
    for (int i = 0; i < 64; ++i) {
        out[i * 3 + 0] = static_cast<uint8_t>(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
        out[i * 3 + 1] = static_cast<uint8_t>(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
        out[i * 3 + 2] = static_cast<uint8_t>((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
    }
}

// The default 256-colour palette: the 16 EGA colours, 16 greys, then nine runs of 24 hues
// (three saturations at each of three intensities), then 8 blacks. Each hue run walks
// blue -> magenta -> red -> yellow -> green -> cyan -> blue over five component levels.
void DefaultPalette(uint8_t out[768]) {
    static constexpr uint8_t kEga[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
    static constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                           0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    static constexpr uint8_t kLevels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    // Level index of red, green, blue for each of the 24 hues.
    static constexpr uint8_t kHues[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    std::memset(out, 0, 768);
    for (int i = 0; i < 16; ++i) std::memcpy(out + i * 3, kEga[i], 3);
    for (int i = 0; i < 16; ++i) std::memset(out + (16 + i) * 3, kGreys[i], 3);
    for (int run = 0; run < 9; ++run) {
        for (int h = 0; h < 24; ++h) {
            const int entry = 32 + run * 24 + h;
            for (int c = 0; c < 3; ++c) out[entry * 3 + c] = kLevels[run][kHues[h][c]];
        }
    }
}

const ModeTable* FindMode(uint8_t mode) {
    for (const ModeTable& t : kModes)
        if (t.mode == mode) return &t;
    return nullptr;
}

void LoadDac(const ModeTable& t) {
    uint8_t palette[768];
    if (t.text) TextPalette(palette);
    else DefaultPalette(palette);
    PC_OutB(0x3C6, 0xFF);
    PC_OutB(0x3C8, 0x00);
    PC_OutsB(0x3C9, palette, sizeof palette);
}

void OutExt(uint8_t index, uint8_t value) {
    PC_OutB(vga::kExtIndexPort, index);
    PC_OutB(vga::kExtDataPort, value);
}

void ClearMemory(const ModeTable& t) {
    if (t.text) {
        // Every cell of the 32 KiB text window: a space in light grey on black.
        PC_BusFill(0xB8000, 0x0720, 2, 0x4000);
        return;
    }
    // All of display memory, each plane whole: the processor's 64 KiB of chained stores
    // reach only every fourth byte of each plane, the rest is cleared with them.
    for (auto& plane : Vga().planes) std::memset(plane, 0, sizeof plane);
    AdvanceNs(0x10000 * core::kWindowByteNs);
}

void FillDataArea(const ModeTable& t, uint8_t al) {
    SetBdaByte(kBdaMode, t.mode);
    SetBdaWord(kBdaColumns, t.columns);
    SetBdaWord(kBdaPageSize, t.pageSize);
    SetBdaWord(kBdaPageStart, 0);
    for (uint32_t page = 0; page < 8; ++page) SetBdaWord(kBdaCursorPos + 2 * page, 0);
    SetBdaByte(kBdaCursorEnd, static_cast<uint8_t>(t.cursorShape & 0xFF));
    SetBdaByte(kBdaCursorStart, static_cast<uint8_t>(t.cursorShape >> 8));
    SetBdaByte(kBdaActivePage, 0);
    SetBdaWord(kBdaCrtcPort, 0x3D4);
    SetBdaByte(kBdaModeControl, t.modeControl);
    SetBdaByte(kBdaRows, static_cast<uint8_t>(t.rows - 1));
    SetBdaWord(kBdaCharHeight, t.charHeight);
    SetBdaByte(kBdaVideoControl, static_cast<uint8_t>(0x60 | (al & 0x80)));
}

}  // namespace

bool SetMode(uint8_t al) {
    const ModeTable* t = FindMode(static_cast<uint8_t>(al & 0x7F));
    if (t == nullptr) return false;
    // Back from a VBE mode: the extension off before the VGA registers take over (a VGA mode
    // set that finds it off writes nothing to it).
    if (vga::ExtensionActive(Vga())) {
        OutExt(vga::kExtLinearMode, 0);
        OutExt(vga::kExtClock, vga::kClockExternal25);
    }
    g_vbeMode = 0;
    LoadModeRegisters(t->registers);
    LoadDac(*t);
    if (!(al & 0x80)) ClearMemory(*t);
    if (t->text) LoadGlyphs(0, 0, 256, 16, fonts::kRom8x16);
    FillDataArea(*t, al);
    return true;
}

const VbeModeInfo* FindVbeMode(uint16_t number) {
    for (const VbeModeTable& t : kVbeModes)
        if (t.info.number == number) return &t.info;
    return nullptr;
}

const VbeModeInfo* VbeModeAt(size_t index) {
    return index < std::size(kVbeModes) ? &kVbeModes[index].info : nullptr;
}

bool SetVbeMode(uint16_t number, bool keepMemory) {
    const VbeModeTable* t = nullptr;
    for (const VbeModeTable& m : kVbeModes)
        if (m.info.number == number) t = &m;
    if (t == nullptr) return false;
    // The clock first, while the display is still the old one; the linear display and the
    // aperture once the VGA registers are in place.
    OutExt(vga::kExtClock, t->clock);
    LoadModeRegisters(t->vga.registers);
    OutExt(vga::kExtLinearMode, vga::kLinearDisplay | vga::kLinearAperture);
    LoadDac(t->vga);
    if (!keepMemory) {
        std::memset(Vga().linear, 0, sizeof Vga().linear);
        AdvanceNs(uint64_t{vga::kLinearMemoryBytes} * core::kApertureByteNs);
    }
    FillDataArea(t->vga, keepMemory ? 0x80 : 0x00);
    g_vbeMode = static_cast<uint16_t>(number | 0x4000 | (keepMemory ? 0x8000 : 0));
    return true;
}

uint16_t CurrentVbeMode() { return g_vbeMode; }

}  // namespace pc::bios

namespace pc {

const ModeRegisters* StandardModeRegisters(uint8_t mode) {
    const bios::ModeTable* t = bios::FindMode(mode);
    return t != nullptr ? &t->registers : nullptr;
}

void LoadModeRegisters(const ModeRegisters& m) {
    using bios::OutCrtc;
    using bios::OutGc;
    using bios::OutSeq;
    // Sequencer held in synchronous reset while the clock and sequencer change.
    OutSeq(vga::kSeqReset, 0x01);
    PC_OutB(0x3C2, m.misc);
    for (uint8_t i = 1; i < vga::kSeqRegs; ++i) OutSeq(i, m.seq[i]);
    OutSeq(vga::kSeqReset, m.seq[0]);
    // CRTC: lift the write protection of registers 0-7 first; register 0x11 takes its
    // table value (protection on again) in order.
    OutCrtc(vga::kCrtcVerticalRetraceEnd,
            static_cast<uint8_t>(m.crtc[vga::kCrtcVerticalRetraceEnd] & ~vga::kRetraceEndProtect));
    for (uint8_t i = 0; i < vga::kCrtcRegs; ++i) OutCrtc(i, m.crtc[i]);
    for (uint8_t i = 0; i < vga::kGcRegs; ++i) OutGc(i, m.gc[i]);
    // Attribute controller: all registers with the palette address source clear, then the
    // display on.
    PC_InB(0x3DA);
    for (uint8_t i = 0; i < vga::kAttrRegs; ++i) {
        PC_OutB(0x3C0, i);
        PC_OutB(0x3C0, m.attr[i]);
    }
    PC_OutB(0x3C0, vga::kAttrIndexPaletteSource);
}

}  // namespace pc

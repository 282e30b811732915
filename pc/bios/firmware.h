// Inside the modelled firmware: what the video BIOS's parts share with each other, with the
// DPMI host (real-mode interrupt 10h) and with the console (teletype). Nothing outside pc/
// includes this.
//
// The BIOS programs the adapter through the same ports the program uses (PC_OutB/PC_OutW),
// so every register change costs modelled time and keeps one path into the adapter; it
// reads register values straight from pc::Vga(). The character generator (plane 2) is
// written directly, as the BIOS's own font loader does with the plane opened for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"
#include "pc/pc.h"

namespace pc::bios {

// ---------------------------------------------------------------------------------------
// BIOS data area fields (linear addresses).
constexpr uint32_t kBdaEquipment = 0x410;     // word: bits 4-5 initial video mode
constexpr uint32_t kBdaMemorySize = 0x413;    // word: conventional memory in KiB
constexpr uint32_t kBdaMode = 0x449;          // byte: current video mode
constexpr uint32_t kBdaColumns = 0x44A;       // word: text columns
constexpr uint32_t kBdaPageSize = 0x44C;      // word: bytes per display page
constexpr uint32_t kBdaPageStart = 0x44E;     // word: offset of the active page
constexpr uint32_t kBdaCursorPos = 0x450;     // 8 words: column (low), row (high) per page
constexpr uint32_t kBdaCursorEnd = 0x460;     // byte: cursor end line
constexpr uint32_t kBdaCursorStart = 0x461;   // byte: cursor start line
constexpr uint32_t kBdaActivePage = 0x462;    // byte
constexpr uint32_t kBdaCrtcPort = 0x463;      // word: 0x3D4 for colour
constexpr uint32_t kBdaModeControl = 0x465;   // byte: CGA mode control value (bit 5 blink)
constexpr uint32_t kBdaRows = 0x484;          // byte: text rows - 1
constexpr uint32_t kBdaCharHeight = 0x485;    // word: scan lines per character
constexpr uint32_t kBdaVideoControl = 0x487;  // byte: bit 7 memory kept at the last mode set
constexpr uint32_t kBdaSwitches = 0x488;      // byte
constexpr uint32_t kBdaVgaFlags = 0x489;      // byte
constexpr uint32_t kBdaDisplayCode = 0x48A;   // byte: display combination code index

inline uint8_t BdaByte(uint32_t at) { return Memory()[at]; }
inline uint16_t BdaWord(uint32_t at) {
    return static_cast<uint16_t>(Memory()[at] | (Memory()[at + 1] << 8));
}
inline void SetBdaByte(uint32_t at, uint8_t v) { Memory()[at] = v; }
inline void SetBdaWord(uint32_t at, uint16_t v) {
    Memory()[at] = static_cast<uint8_t>(v & 0xFF);
    Memory()[at + 1] = static_cast<uint8_t>(v >> 8);
}

// ---------------------------------------------------------------------------------------
// Adapter register writes through the ports (index low byte, value high byte).
inline void OutSeq(uint8_t index, uint8_t value) {
    PC_OutW(0x3C4, static_cast<uint16_t>(value << 8 | index));
}
inline void OutCrtc(uint8_t index, uint8_t value) {
    PC_OutW(0x3D4, static_cast<uint16_t>(value << 8 | index));
}
inline void OutGc(uint8_t index, uint8_t value) {
    PC_OutW(0x3CE, static_cast<uint16_t>(value << 8 | index));
}
// One attribute controller register. Reading input status 1 puts the controller's
// flip-flop to "index"; the index is written with the palette address source bit set
// (display on) except for the palette registers, which only take writes while it is clear,
// after which the display is turned on again.
void OutAttr(uint8_t index, uint8_t value);

// ---------------------------------------------------------------------------------------
// One interrupt 10h call. From protected mode (PC_Int386) ES is the program's flat data
// selector and table addresses in EDX are flat addresses; there is no EBP, so the services
// that take ES:BP are not available that way. From real mode (the DPMI host's service
// 0x0300) ES:DX and ES:BP are segment and offset in conventional memory; a service that
// returns a pointer in ES:BP (0x1130) sets `es` and `ebp`, which the caller hands back.
struct VideoCall {
    PC_Regs& r;
    bool realMode;
    uint16_t es;
    uint32_t ebp;
};
bool Video(VideoCall& call);

// A table at a flat address (a register of a protected-mode call): conventional memory by
// its linear address, a program buffer by the address the machine gave it. nullptr for
// address 0, for a range that leaves conventional memory below 1 MiB (the adapter's window
// and the ROM area are no tables) and for an address that names nothing.
uint8_t* FlatTable(uint32_t flat, uint32_t length);

// The table a service reads (or writes) at ES:offset: a host pointer to `length` bytes of
// conventional memory (or, from protected mode, of a program buffer), or nullptr when the
// address is null, outside conventional memory or reaches into the adapter's window.
uint8_t* TableAt(const VideoCall& call, uint32_t offset, uint32_t length);

// Services, each in its own file. They return false for a service or argument they do not
// handle, having changed nothing.
bool SetMode(uint8_t al);                        // AH = 0x00
bool FontService(VideoCall& call);               // AH = 0x11
bool PaletteService(VideoCall& call);            // AH = 0x10
bool SetCursorShape(uint8_t start, uint8_t end); // AH = 0x01
bool SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // AH = 0x02
void Teletype(uint8_t ch, uint8_t colour);       // AH = 0x0E

// The VBE extension (vbe.cpp, its modes in modes.cpp).
struct VbeModeInfo {
    uint16_t number;
    uint16_t width;     // pixels; also the bytes of a row
    uint16_t height;
};
// The card's VBE modes in the order of the mode list; nullptr past the last.
const VbeModeInfo* VbeModeAt(size_t index);
const VbeModeInfo* FindVbeMode(uint16_t number);
// Sets VBE mode `number` with its linear frame buffer; false for a mode the card lacks.
bool SetVbeMode(uint16_t number, bool keepMemory);
// The VBE mode in force with bit 14 (linear frame buffer) and bit 15 (memory kept at the
// mode set), or 0 in a VGA mode.
uint16_t CurrentVbeMode();
bool VbeService(VideoCall& call);                // AH = 0x4F
// Writes the VBE extension's strings and mode list into the adapter's ROM (start-up).
void CopyVbeTables();

// Loads glyphs into font block `block` (0-7) of plane 2: `count` glyphs of `height` bytes
// from `src`, starting at character `first`, at the 32-byte slot spacing.
void LoadGlyphs(uint8_t block, uint32_t first, uint32_t count, uint8_t height, const uint8_t* src);

// True in the text modes: neither mode 0x13 nor a VBE mode.
bool IsTextMode();
// The hardware cursor's place (CRTC 0x0E/0x0F) from the active page's cursor position.
void UpdateHardwareCursor();

// Power-on state of the data area and the mode set the firmware does at start.
void ResetVideo();
// Puts the ROM fonts into the adapter's ROM area (C000h), where service 0x1130 points.
void CopyRomFonts();

}  // namespace pc::bios

namespace pc {
// Start-up state of the mouse driver, of the DPMI host's memory accounting and of the time
// of day's midnight flag.
void ResetMouseDriver();
void ResetDpmiHost();
void ResetTimer();
}  // namespace pc

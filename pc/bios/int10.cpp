// The video BIOS's entry (interrupt 10h) and the firmware's start-up.
//
// Services: AH = 0x00 mode set (modes 3 and 0x13), 0x01 cursor shape, 0x02 / 0x03 cursor
// position set / get, 0x0E teletype, 0x0F current mode, 0x10 palette (palette.cpp), 0x11
// character generator (fonts.cpp), 0x4F the VBE extension (vbe.cpp). Anything else returns
// false with nothing changed.
#include "pc/bios/firmware.h"
#include "pc/services.h"

namespace pc::bios {
namespace {

constexpr uint32_t kConventionalEnd = PC_WINDOW_START;

uint8_t* ConventionalRange(uint32_t linear, uint32_t length) {
    if (linear == 0 || uint64_t{linear} + length > kConventionalEnd) return nullptr;
    return Memory() + linear;
}

}  // namespace

uint8_t* FlatTable(uint32_t flat, uint32_t length) {
    if (flat < PC_MEMORY_SIZE) return ConventionalRange(flat, length);
    return static_cast<uint8_t*>(PC_HostPointer(flat, length));
}

uint8_t* TableAt(const VideoCall& call, uint32_t offset, uint32_t length) {
    if (call.realMode) return ConventionalRange(uint32_t{call.es} * 16 + (offset & 0xFFFF), length);
    return FlatTable(offset, length);
}

bool Video(VideoCall& call) {
    PC_Regs& r = call.r;
    switch (PC_Hi(r.eax)) {
        case 0x00: return SetMode(PC_Lo(r.eax));
        case 0x01: return SetCursorShape(PC_Hi(r.ecx), PC_Lo(r.ecx));
        case 0x02: return SetCursorPosition(PC_Hi(r.ebx), PC_Hi(r.edx), PC_Lo(r.edx));
        case 0x03: {
            const uint8_t page = PC_Hi(r.ebx);
            if (page > 7) return false;
            PC_SetW(r.edx, BdaWord(kBdaCursorPos + 2u * page));
            PC_SetHi(r.ecx, BdaByte(kBdaCursorStart));
            PC_SetLo(r.ecx, BdaByte(kBdaCursorEnd));
            return true;
        }
        case 0x0E: Teletype(PC_Lo(r.eax), PC_Lo(r.ebx)); return true;
        case 0x0F:
            PC_SetLo(r.eax, static_cast<uint8_t>(BdaByte(kBdaMode) | (BdaByte(kBdaVideoControl) & 0x80)));
            PC_SetHi(r.eax, static_cast<uint8_t>(BdaWord(kBdaColumns)));
            PC_SetHi(r.ebx, BdaByte(kBdaActivePage));
            return true;
        case 0x10: return PaletteService(call);
        case 0x11: return FontService(call);
        case 0x4F: return VbeService(call);
        default: return false;
    }
}

void ResetVideo() {
    // Equipment word: 80x25 colour as the initial video mode; 640 KiB of conventional memory.
    const uint16_t equipment = BdaWord(kBdaEquipment);
    SetBdaWord(kBdaEquipment, static_cast<uint16_t>((equipment & ~0x30) | 0x20));
    SetBdaWord(kBdaMemorySize, 640);
    SetBdaByte(kBdaSwitches, 0x09);
    SetBdaByte(kBdaVgaFlags, 0x11);
    SetBdaByte(kBdaDisplayCode, 0x08);
    CopyRomFonts();
    CopyVbeTables();
    SetMode(0x03);
}

}  // namespace pc::bios

namespace pc {

bool Bios10(PC_Regs& r, PC_SRegs& s) {
    bios::VideoCall call{r, false, s.es, 0};
    return bios::Video(call);
}

void ResetServices() {
    bios::ResetVideo();
    ResetMouseDriver();
    ResetDpmiHost();
    ResetTimer();
}

}  // namespace pc

// The VESA BIOS extension (interrupt 10h AH = 0x4F), VBE 2.0, for the card's two 256-colour
// modes with a linear frame buffer (the mode tables are in modes.cpp):
//
//   AX = 0x4F00  controller information into the block at ES:DI: 256 bytes, or 512 when the
//                caller put "VBE2" in its first four bytes (then the version 2.0 fields and
//                the OEM area are written as well)
//   AX = 0x4F01  mode information of mode CX (bits 0-8) into the 256 bytes at ES:DI
//   AX = 0x4F02  set mode BX: bits 0-8 the mode, bit 14 the linear frame buffer, bit 15
//                keep display memory; a number below 0x100 is a VGA mode (AH = 0x00's)
//   AX = 0x4F03  BX = the mode in force (a VBE mode with bits 14 and 15 as it was set)
//
// Each answers AX = 0x004F when it succeeds and AX = 0x014F (the function is there, the call
// failed) when it refuses: a mode the card lacks, a VBE mode without bit 14 (the modes have
// no banked window), a VGA mode with it, a block that cannot be reached. A refused call
// changes nothing else. The other functions (0x4F04 on) are not provided: they leave AX as
// it was, so AL is not 0x4F, which is how VBE says a function is missing.
//
// From protected mode (PC_Int386) ES:DI is ES:EDI with EDI a flat address, as for the
// palette blocks; from real mode (DPMI 0x0300) it is a segment and an offset. The far
// pointers in the controller information are real-mode pointers into the adapter's ROM at
// segment 0xC000, where the start-up copies the strings and the mode list.
#include <cstring>

#include "pc/bios/firmware.h"
#include "pc/vga/extension.h"

namespace pc::bios {
namespace {

constexpr uint16_t kOk = 0x004F;
constexpr uint16_t kFailed = 0x014F;

constexpr uint16_t kVersion = 0x0200;
constexpr uint16_t kOemSoftwareRevision = 0x0100;
constexpr uint16_t kTotalMemoryBlocks = static_cast<uint16_t>(vga::kLinearMemoryBytes / 0x10000);

constexpr uint16_t kModeLinear = 0x4000;
constexpr uint16_t kModeKeepMemory = 0x8000;
constexpr uint16_t kModeNumberMask = 0x01FF;

// The ROM tables at C000:0100, below the ROM's fonts.
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kRomTables = 0x0100;
constexpr char kOemString[] = "Velquor VGA";
constexpr char kVendorName[] = "Velquor";
constexpr char kProductName[] = "Velquor VBE 2.0 linear";
constexpr char kProductRevision[] = "1.0";

struct RomTables {
    uint16_t oemString, vendorName, productName, productRevision, modeList;
};

constexpr RomTables Layout() {
    RomTables t{};
    uint16_t at = kRomTables;
    t.oemString = at;
    at = static_cast<uint16_t>(at + sizeof kOemString);
    t.vendorName = at;
    at = static_cast<uint16_t>(at + sizeof kVendorName);
    t.productName = at;
    at = static_cast<uint16_t>(at + sizeof kProductName);
    t.productRevision = at;
    at = static_cast<uint16_t>(at + sizeof kProductRevision);
    t.modeList = static_cast<uint16_t>((at + 1) & ~1);
    return t;
}
constexpr RomTables kRom = Layout();

uint32_t FarPointer(uint16_t offset) { return uint32_t{kRomSegment} << 16 | offset; }

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, static_cast<uint16_t>(v & 0xFFFF));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
}

// Byte offsets of the controller information block.
constexpr uint32_t kInfoBytes = 256;
constexpr uint32_t kInfoBytes2 = 512;
namespace info {
constexpr uint32_t kSignature = 0x00, kVersion = 0x04, kOemString = 0x06, kCapabilities = 0x0A,
                   kModeList = 0x0E, kTotalMemory = 0x12, kOemSoftwareRev = 0x14, kVendorName = 0x16,
                   kProductName = 0x1A, kProductRev = 0x1E;
}

// Byte offsets of the mode information block.
constexpr uint32_t kModeInfoBytes = 256;
namespace mode {
constexpr uint32_t kAttributes = 0x00, kBytesPerScanLine = 0x10, kXResolution = 0x12, kYResolution = 0x14,
                   kXCharSize = 0x16, kYCharSize = 0x17, kPlanes = 0x18, kBitsPerPixel = 0x19, kBanks = 0x1A,
                   kMemoryModel = 0x1B, kImagePages = 0x1D, kPhysBasePtr = 0x28;
}
// Supported, optional information present, BIOS output, colour, graphics, not VGA
// compatible (it needs the extension), no banked window, linear frame buffer.
constexpr uint16_t kModeAttributes = 0x00FF;
constexpr uint8_t kPackedPixel = 4;

// The caller's block at ES:DI.
uint8_t* Block(VideoCall& call, uint32_t length) {
    const uint32_t offset = call.realMode ? PC_W(call.r.edi) : call.r.edi;
    return TableAt(call, offset, length);
}

uint16_t ControllerInformation(VideoCall& call) {
    uint8_t* block = Block(call, kInfoBytes);
    if (block == nullptr) return kFailed;
    const bool version2 = std::memcmp(block + info::kSignature, "VBE2", 4) == 0;
    if (version2) {
        block = Block(call, kInfoBytes2);
        if (block == nullptr) return kFailed;
    }
    std::memset(block, 0, version2 ? kInfoBytes2 : kInfoBytes);
    std::memcpy(block + info::kSignature, "VESA", 4);
    Put16(block + info::kVersion, kVersion);
    Put32(block + info::kOemString, FarPointer(kRom.oemString));
    Put32(block + info::kCapabilities, 0);  // a 6-bit DAC, a VGA controller, a plain RAMDAC
    Put32(block + info::kModeList, FarPointer(kRom.modeList));
    Put16(block + info::kTotalMemory, kTotalMemoryBlocks);
    Put16(block + info::kOemSoftwareRev, kOemSoftwareRevision);
    Put32(block + info::kVendorName, FarPointer(kRom.vendorName));
    Put32(block + info::kProductName, FarPointer(kRom.productName));
    Put32(block + info::kProductRev, FarPointer(kRom.productRevision));
    return kOk;
}

uint16_t ModeInformation(VideoCall& call) {
    // The mode number alone: the bits 4F02h takes with it (linear, keep memory) do not count.
    const VbeModeInfo* m = FindVbeMode(PC_W(call.r.ecx) & kModeNumberMask);
    if (m == nullptr) return kFailed;
    uint8_t* block = Block(call, kModeInfoBytes);
    if (block == nullptr) return kFailed;
    const uint32_t frame = uint32_t{m->width} * m->height;
    std::memset(block, 0, kModeInfoBytes);
    Put16(block + mode::kAttributes, kModeAttributes);
    Put16(block + mode::kBytesPerScanLine, m->width);
    Put16(block + mode::kXResolution, m->width);
    Put16(block + mode::kYResolution, m->height);
    block[mode::kXCharSize] = 8;
    block[mode::kYCharSize] = 8;
    block[mode::kPlanes] = 1;
    block[mode::kBitsPerPixel] = 8;
    block[mode::kBanks] = 1;
    block[mode::kMemoryModel] = kPackedPixel;
    block[mode::kImagePages] = static_cast<uint8_t>(vga::kLinearMemoryBytes / frame - 1);
    Put32(block + mode::kPhysBasePtr, vga::kApertureBase);
    return kOk;
}

uint16_t SetModeService(uint16_t bx) {
    const uint16_t number = bx & kModeNumberMask;
    const bool linear = (bx & kModeLinear) != 0;
    const bool keep = (bx & kModeKeepMemory) != 0;
    if (number < 0x100) {
        if (linear) return kFailed;
        return SetMode(static_cast<uint8_t>(number | (keep ? 0x80 : 0x00))) ? kOk : kFailed;
    }
    if (!linear || FindVbeMode(number) == nullptr) return kFailed;
    return SetVbeMode(number, keep) ? kOk : kFailed;
}

uint16_t CurrentModeService(PC_Regs& r) {
    const uint16_t vbe = CurrentVbeMode();
    PC_SetW(r.ebx, vbe != 0 ? vbe : BdaByte(kBdaMode));
    return kOk;
}

bool g_present = true;

}  // namespace

void CopyVbeTables() {
    uint8_t* rom = Memory() + uint32_t{kRomSegment} * 16;
    std::memcpy(rom + kRom.oemString, kOemString, sizeof kOemString);
    std::memcpy(rom + kRom.vendorName, kVendorName, sizeof kVendorName);
    std::memcpy(rom + kRom.productName, kProductName, sizeof kProductName);
    std::memcpy(rom + kRom.productRevision, kProductRevision, sizeof kProductRevision);
    uint16_t at = kRom.modeList;
    for (size_t i = 0; const VbeModeInfo* m = VbeModeAt(i); ++i, at = static_cast<uint16_t>(at + 2)) {
        Put16(rom + at, m->number);
    }
    Put16(rom + at, 0xFFFF);
}

bool VbeService(VideoCall& call) {
    if (!g_present) return false;
    PC_Regs& r = call.r;
    uint16_t status = 0;
    switch (PC_Lo(r.eax)) {
        case 0x00: status = ControllerInformation(call); break;
        case 0x01: status = ModeInformation(call); break;
        case 0x02: status = SetModeService(PC_W(r.ebx)); break;
        case 0x03: status = CurrentModeService(r); break;
        default: return false;
    }
    PC_SetW(r.eax, status);
    return true;
}

}  // namespace pc::bios

namespace pc {

void SetVbeExtension(bool present) { bios::g_present = present; }

}  // namespace pc

// VESA BIOS extension services (int 10h AH = 4Fh), one small function per service, and the
// records they fill. Every service returns the status the BIOS leaves in AX: VESA_OK
// (004Fh) when the call succeeded; AL other than 4Fh when the BIOS lacks the function.
#pragma once

#include <cstdint>

constexpr uint16_t VESA_OK = 0x004F;

// Bits of a mode number given to VESA_SetMode.
constexpr uint16_t VESA_LINEAR = 0x4000;       // use the linear frame buffer
constexpr uint16_t VESA_KEEP_MEMORY = 0x8000;  // do not clear display memory

// Mode attributes (VESA_ModeInfo::uwModeAttributes).
constexpr uint16_t VESA_MODE_SUPPORTED = 0x0001;
constexpr uint16_t VESA_MODE_GRAPHICS = 0x0010;
constexpr uint16_t VESA_MODE_LINEAR = 0x0080;

constexpr uint8_t VESA_MODEL_PACKED = 4;       // memory model: packed pixels

#pragma pack(push, 1)
// The controller information of service 4F00h, in the VBE 2.0 layout. Far pointers are
// real-mode segment (high word) and offset (low word).
struct VESA_ControllerInfo {
    char ubSignature[4];            // "VESA"; "VBE2" on the call asks for the 2.0 fields
    uint16_t uwVersion;             // BCD: 0x0200 is VBE 2.0
    uint32_t ulOemString;
    uint32_t ulCapabilities;
    uint32_t ulModeList;            // mode numbers, 16 bits each, ending with 0xFFFF
    uint16_t uwTotalMemory;         // in 64 KiB blocks
    uint16_t uwOemSoftwareRev;
    uint32_t ulOemVendorName;
    uint32_t ulOemProductName;
    uint32_t ulOemProductRev;
    uint8_t ubReserved[222];
    uint8_t ubOemData[256];
};

// The mode information of service 4F01h, VBE 2.0 layout.
struct VESA_ModeInfo {
    uint16_t uwModeAttributes;
    uint8_t ubWinAAttributes;
    uint8_t ubWinBAttributes;
    uint16_t uwWinGranularity;
    uint16_t uwWinSize;
    uint16_t uwWinASegment;
    uint16_t uwWinBSegment;
    uint32_t ulWinFuncPtr;
    uint16_t uwBytesPerScanLine;
    uint16_t uwXResolution;
    uint16_t uwYResolution;
    uint8_t ubXCharSize;
    uint8_t ubYCharSize;
    uint8_t ubNumberOfPlanes;
    uint8_t ubBitsPerPixel;
    uint8_t ubNumberOfBanks;
    uint8_t ubMemoryModel;
    uint8_t ubBankSize;
    uint8_t ubNumberOfImagePages;
    uint8_t ubReserved;
    uint8_t ubRedMaskSize;
    uint8_t ubRedFieldPosition;
    uint8_t ubGreenMaskSize;
    uint8_t ubGreenFieldPosition;
    uint8_t ubBlueMaskSize;
    uint8_t ubBlueFieldPosition;
    uint8_t ubRsvdMaskSize;
    uint8_t ubRsvdFieldPosition;
    uint8_t ubDirectColorModeInfo;
    uint32_t ulPhysBasePtr;         // physical address of the linear frame buffer
    uint32_t ulOffScreenMemOffset;
    uint16_t uwOffScreenMemSize;
    uint8_t ubReserved2[206];
};
#pragma pack(pop)
static_assert(sizeof(VESA_ControllerInfo) == 512, "the VBE 2.0 controller information is 512 bytes");
static_assert(sizeof(VESA_ModeInfo) == 256, "the mode information is 256 bytes");

// 4F00h: fills `info` (asking for the 2.0 fields).
uint16_t VESA_GetControllerInfo(VESA_ControllerInfo* info);
// 4F01h: fills `info` for `mode`.
uint16_t VESA_GetModeInfo(uint16_t mode, VESA_ModeInfo* info);
// 4F02h: sets `mode` with the VESA_LINEAR and VESA_KEEP_MEMORY bits as given.
uint16_t VESA_SetMode(uint16_t mode);
// 4F03h: the mode in force into `mode`.
uint16_t VESA_GetMode(uint16_t* mode);

// The linear address a real-mode far pointer names.
inline uint32_t VESA_FarToLinear(uint32_t farPointer) {
    return (farPointer >> 16) * 16u + (farPointer & 0xFFFFu);
}
// Whether the mode list at the far pointer `modeList` holds `mode` (at most 256 entries
// are read, none past the first megabyte).
bool VESA_ListHasMode(uint32_t modeList, uint16_t mode);

// The map view's VBE screens (enhanced mode): finding out whether the card has a mode as the
// view needs it, and setting it.
//
// A VBE mode is usable when the BIOS answers as VBE 2.0 or later, lists the mode, describes
// it as a supported graphics mode of 8-bit packed pixels with a linear frame buffer whose
// rows are exactly the width long, and the DPMI host maps that frame buffer. Only then is
// the display touched.
#include <cstring>

#include "COMMON/DPMI.h"
#include "COMMON/INT386.h"
#include "COMMON/VESA.h"
#include "pc/pc.h"
#include "viewer/map_internal.h"

namespace {

constexpr uint16_t kVbe2 = 0x0200;
// Below this the view's rules (a 20 x 12 view at zoom 4) do not hold; above it the view's
// 16-bit counts of cells could not hold a zoom-0 view.
constexpr uint16_t kSmallestWidth = 320, kSmallestHeight = 200;
constexpr uint16_t kLargestSide = 4096;

// The screen key's round.
constexpr uint16_t kRound[] = {MAP_SCREEN_VGA, MAP_SCREEN_640, MAP_SCREEN_800};

}  // namespace

int MapProbeScreen(uint16_t mode, MapScreen* screen) {
    if (mode == MAP_SCREEN_VGA) {
        *screen = MapStandardScreen();
        return 1;
    }
    VESA_ControllerInfo controller;
    if (VESA_GetControllerInfo(&controller) != VESA_OK) return 0;
    if (std::memcmp(controller.ubSignature, "VESA", 4) != 0 || controller.uwVersion < kVbe2) return 0;
    if (!VESA_ListHasMode(controller.ulModeList, mode)) return 0;

    VESA_ModeInfo info;
    if (VESA_GetModeInfo(mode, &info) != VESA_OK) return 0;
    const uint16_t needed = VESA_MODE_SUPPORTED | VESA_MODE_GRAPHICS | VESA_MODE_LINEAR;
    if ((info.uwModeAttributes & needed) != needed) return 0;
    if (info.ubBitsPerPixel != 8 || info.ubNumberOfPlanes != 1 || info.ubMemoryModel != VESA_MODEL_PACKED) return 0;
    const uint16_t width = info.uwXResolution;
    const uint16_t height = info.uwYResolution;
    if (width < kSmallestWidth || height < kSmallestHeight || width > kLargestSide || height > kLargestSide) return 0;
    if (info.uwBytesPerScanLine != width || width % 4 != 0) return 0;

    const uint32_t linear = DPMI_MapPhysicalAddress(info.ulPhysBasePtr, uint32_t{width} * height);
    if (linear == 0) return 0;
    auto* displayed = static_cast<uint8_t*>(PC_Linear(linear));
    if (displayed == nullptr) return 0;

    screen->uwMode = mode;
    screen->uwWidth = width;
    screen->uwHeight = height;
    screen->pubDisplayed = displayed;
    return 1;
}

int MapSetScreenMode(const MapScreen* screen) {
    if (screen->uwMode == MAP_SCREEN_VGA) {
        INT_SetVideoModeClear(0x13);
        return 1;
    }
    return VESA_SetMode(static_cast<uint16_t>(screen->uwMode | VESA_LINEAR)) == VESA_OK ? 1 : 0;
}

int MapNextScreen(uint16_t mode, MapScreen* screen) {
    constexpr size_t kCount = sizeof kRound / sizeof kRound[0];
    size_t at = 0;
    while (at < kCount && kRound[at] != mode) ++at;
    for (size_t step = 1; step < kCount; ++step) {
        const uint16_t next = kRound[(at + step) % kCount];
        if (MapProbeScreen(next, screen)) return 1;
    }
    return 0;
}

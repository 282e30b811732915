// What the PNG and GIF writers of a palette picture share: the checks of their arguments and
// the palette widened from the DAC's 6-bit levels to a file's 8 bits.
#pragma once

#include <cstdint>
#include <string>

namespace pictures {

// True when there is a picture to write (width and height above zero, pixels given); otherwise
// says "PATH: no picture to write (WxH)" in `error` (when set).
bool CheckPicture(const std::string& path, int width, int height, const void* pixels, std::string* error);

// One 6-bit DAC level (0..63; the bits above are ignored) as an 8-bit one, the top bits
// repeated below (0 -> 0, 63 -> 255).
inline uint8_t WidenLevel(uint8_t level6) {
    const unsigned v = level6 & 0x3Fu;
    return static_cast<uint8_t>(v << 2 | v >> 4);
}

// The 256 entries of `palette6` (6-bit red, green, blue, 0..63) as 8-bit levels in `colours`
// (each by WidenLevel). Without a palette, says "PATH: no palette"
// in `error` (when set) and returns false.
bool WidenPalette(const std::string& path, const uint8_t* palette6, uint8_t colours[256 * 3], std::string* error);

}  // namespace pictures

// GIF files through giflib: one picture of at most 256 colours, not interlaced, no
// transparency. A 256-colour display and a 256-colour map are what GIF was made for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/safe_write.h"

namespace hostgif {

// 8-bit palette image: `palette6` holds 256 entries of 6-bit (0..63) red, green, blue, which
// become the colour table, widened to 8 bits as for PNG (0 -> 0, 63 -> 255). Files are
// written safely (pc/safe_write.h): a file takes its name only when complete, a path that
// names something other than a regular file is refused, and a failure leaves nothing behind.
// On failure returns false and says why. GIF holds at most 65535 x 65535 pixels.
bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette6, std::string* error,
                  const safewrite::Options& options = safewrite::Options{});

// An RGB picture of the modelled display. Every colour it shows is one of the adapter's DAC
// entries, so it has at most 256: the colour table holds them, in the order they first occur
// (top row first). A picture of more than 256 colours is refused.
bool WritePicture(const std::string& path, const pc::Picture& picture, std::string* error,
                  const safewrite::Options& options = safewrite::Options{});

// The colour table and pixels WritePicture would write, for tests: false when the picture has
// more than 256 colours or no pixels.
bool IndexPicture(const pc::Picture& picture, std::vector<uint8_t>& pixels, std::vector<uint8_t>& colours);

// Reads the first image of a GIF file as 8-bit RGB on its canvas (pixels the image does not
// cover take the background colour). For tests and tools. Only regular files are read
// (pc/safe_read.h), of at most kMaxReadFileBytes; a canvas of more than kMaxReadPixels pixels
// (8192 x 8192, as for PNG) is refused before any memory is asked for.
constexpr uint64_t kMaxReadPixels = uint64_t{8192} * 8192;
constexpr uint64_t kMaxReadFileBytes = uint64_t{1} << 30;
bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error);

}  // namespace hostgif

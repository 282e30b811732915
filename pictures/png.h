// PNG files through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/safe_write.h"

namespace hostpng {

// 8-bit RGB, width x height x 3 bytes. Files are written safely (pc/safe_write.h): a file
// takes its name only when complete, a path that names something other than a regular file
// is refused, and a failure leaves nothing behind. On failure returns false and says why.
bool WriteRgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string* error,
              const safewrite::Options& options = safewrite::Options{});
bool WritePicture(const std::string& path, const pc::Picture& picture, std::string* error,
                  const safewrite::Options& options = safewrite::Options{});
// 8-bit palette image: `palette` holds 256 entries of 6-bit (0..63) red, green, blue.
bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette6, std::string* error,
                  const safewrite::Options& options = safewrite::Options{});
// Reads a PNG back as 8-bit RGB (for tests and tools): any bit depth and colour type, sample
// values taken as stored (gamma and colour profiles are ignored, so a lossless re-save in
// another bit depth reads the same; 16-bit samples keep their high byte), transparent pixels
// put on black. Refused: only regular files are read (pc/safe_read.h), of at most
// kMaxReadFileBytes; pictures of more than kMaxReadPixels pixels (8192 x 8192; a whole map
// exported at full size is 4096 x 4096), before their memory is asked for; chunks of more than
// kMaxChunkBytes; a palette picture with a pixel past its palette.
// The image data is inflated only as far as the rows need: a compressed stream that goes on
// past them is refused once a little more than its end has been read ("more image data than
// its rows need"), not inflated to its end.
// `expected`, when set, is the only size accepted: a picture of another size is refused by
// its header, before any row is inflated. On failure `rgb` is untouched; `width` and `height`
// are the header's when it was read (and are otherwise untouched).
constexpr uint64_t kMaxReadPixels = uint64_t{8192} * 8192;
constexpr uint64_t kMaxReadFileBytes = uint64_t{1} << 30;
constexpr size_t kMaxChunkBytes = 8000000;
struct Shape {
    uint32_t width = 0, height = 0;  // 0 x 0: any size
};
bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error,
             const Shape& expected = Shape{});

}  // namespace hostpng

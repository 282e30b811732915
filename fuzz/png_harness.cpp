// The PNG and GIF readers the tests and tools use to read pictures back.
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pictures/gif.h"
#include "pictures/png.h"

namespace vfuzz {

namespace {

using ReadRgbFn = bool (*)(const std::string&, int&, int&, std::vector<uint8_t>&, std::string*);

// One picture through `read`: refused with a reason, or read whole (RGB, three bytes a pixel)
// within the reader's own limit of pixels.
Reach ReadPicture(const char* name, ReadRgbFn read, uint64_t maxPixels, const uint8_t* data, size_t size) {
    const std::string path = WriteScratch(name, std::vector<uint8_t>(data, data + size));
    int width = -1;
    int height = -1;
    std::vector<uint8_t> rgb;
    std::string why;
    if (!read(path, width, height, rgb, &why)) {
        if (why.empty()) Broken("a refused picture gave no reason");
        return Reach::Refused;
    }
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        Broken("a " + std::to_string(width) + " x " + std::to_string(height) + " picture came with " +
               std::to_string(rgb.size()) + " bytes");
    }
    return Reach::Through;
}

}  // namespace

Reach FuzzPng(const uint8_t* data, size_t size) {
    const ReadRgbFn read = [](const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb,
                              std::string* why) { return hostpng::ReadRgb(path, width, height, rgb, why); };
    return ReadPicture("input.png", read, hostpng::kMaxReadPixels, data, size);
}

Reach FuzzGif(const uint8_t* data, size_t size) {
    return ReadPicture("input.gif", hostgif::ReadRgb, hostgif::kMaxReadPixels, data, size);
}

}  // namespace vfuzz

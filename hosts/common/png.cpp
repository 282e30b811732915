/*
 * Moves pictures between memory and PNG files through libpng's simplified png_image interface. The
 * writers check size and pointer, describe the pixels in a png_image and pass it to WriteImage,
 * which creates the file, encodes into its stream and commits it last. WritePicture goes by way of
 * WriteRgb after checking that its buffer is long enough. Reading takes two steps, header first
 * and pixels second, so that the size can be judged before memory is taken. Failures return false
 * and put the reason in the error string when the caller gave one.
 */
#include "hosts/common/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostpng {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The writers cast width and height to unsigned 32-bit values, where a negative number would turn
// into a huge one, so they call this first.
bool CheckSize(const std::string& path, int width, int height, const void* data, std::string* error) {
    if (width <= 0 || height <= 0 || data == nullptr) {
        SetError(error, path + ": no picture to write (" + std::to_string(width) + "x" +
                            std::to_string(height) + ")");
        return false;
    }
    return true;
}

// Writes `image` (already described) as the file `path` safely (pc/safe_write.h): it takes
// its name only when complete, and nothing is left behind on failure.
bool WriteImage(const std::string& path, png_image& image, const void* buffer, int rowStride,
                const void* colormap, const safewrite::Options& options, std::string* error) {
    safewrite::NewFile file;
    std::string why;
    if (!file.Create(path, options, &why)) {
        png_image_free(&image);
        SetError(error, why);
        return false;
    }
    FILE* stream = file.Stream();
    if (stream == nullptr) {
        png_image_free(&image);
        SetError(error, path + ": cannot create file: " + std::strerror(errno));
        return false;
    }
    // The return value decides success, not the message: libpng can leave a warning's text in the
    // image although the file was written.
    int ok = png_image_write_to_stdio(&image, stream, 0, buffer, rowStride, colormap);
    std::string pngMessage = image.message;
    png_image_free(&image);
    if (!ok) {
        SetError(error, path + ": cannot write PNG: " + pngMessage);
        return false;
    }
    // A complete encoding is not yet a saved file. Commit can still fail, and then the caller gets
    // false with its reason.
    if (!file.Commit(&why)) {
        SetError(error, why);
        return false;
    }
    return true;
}

}  // namespace

bool WriteRgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string* error,
              const safewrite::Options& options) {
    if (!CheckSize(path, width, height, rgb, error)) return false;
    png_image image;
    // libpng needs the unused fields zero. The null opaque pointer also makes png_image_free
    // harmless when WriteImage fails before encoding begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride is counted in components, one byte each here: 320 pixels make 960.
    return WriteImage(path, image, rgb, width * 3, nullptr, options, error);
}

bool WritePicture(const std::string& path, const pc::Picture& picture, std::string* error,
                  const safewrite::Options& options) {
    // Negative sizes count as 0, so the casts cannot wrap; CheckSize refuses them later. A 320x200
    // picture needs 192000 bytes, and a longer buffer is accepted.
    size_t needed = static_cast<size_t>(picture.width > 0 ? picture.width : 0) *
                    static_cast<size_t>(picture.height > 0 ? picture.height : 0) * 3;
    if (picture.rgb.size() < needed) {
        SetError(error, path + ": picture holds " + std::to_string(picture.rgb.size()) +
                            " bytes, " + std::to_string(needed) + " needed");
        return false;
    }
    return WriteRgb(path, picture.width, picture.height, picture.rgb.empty() ? nullptr : picture.rgb.data(),
                    error, options);
}

bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette6, std::string* error, const safewrite::Options& options) {
    if (!CheckSize(path, width, height, pixels, error)) return false;
    if (palette6 == nullptr) {
        SetError(error, path + ": no palette");
        return false;
    }
    // 6-bit DAC levels to 8 bits: the top bits repeated below, so 0 -> 0 and 63 -> 255.
    uint8_t colormap[256 * 3];
    for (int i = 0; i < 256 * 3; ++i) {
        // The mask keeps v below 64, so v >> 4 is at most 3 and fits the two bits the shift
        // cleared: 32 gives 128 | 2 = 130.
        unsigned v = palette6[i] & 0x3Fu;
        colormap[i] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return WriteImage(path, image, pixels, width, colormap, options, error);
}

bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        SetError(error, path + ": cannot read PNG: " + image.message);
        png_image_free(&image);
        return false;
    }
    // Set after the header is read, this asks libpng to convert whatever the file holds to three
    // bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    // The header alone decides the size of the buffer, and a file of a hundred bytes can
    // announce any size; PNG_IMAGE_SIZE is also computed in 32 bits and wraps. Refuse what no
    // picture of ours comes near before asking for the memory.
    const uint64_t pixelCount = uint64_t{image.width} * image.height;
    if (pixelCount > kMaxReadPixels) {
        SetError(error, path + ": cannot read PNG: " + std::to_string(image.width) + " x " +
                            std::to_string(image.height) + " pixels is more than " +
                            std::to_string(kMaxReadPixels) + " pixels");
        png_image_free(&image);
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(pixelCount) * 3);
    // Transparent pixels are put on black.
    png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, pixels.data(), 0, nullptr)) {
        SetError(error, path + ": cannot read PNG: " + image.message);
        png_image_free(&image);
        return false;
    }
    // The caller's variables change only from here on, so a failed read leaves them as they were.
    // The pixel limit of 67108864 also keeps both sizes within an int.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb = std::move(pixels);
    png_image_free(&image);
    return true;
}

}  // namespace hostpng

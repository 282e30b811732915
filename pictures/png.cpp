#include "pictures/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/safe_read.h"
#include "pictures/indexed.h"

namespace hostpng {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The description of a picture of `width` x `height` in libpng's `format`, for WriteImage.
png_image Describe(int width, int height, png_uint_32 format) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return image;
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
    int ok = png_image_write_to_stdio(&image, stream, 0, buffer, rowStride, colormap);
    std::string pngMessage = image.message;
    png_image_free(&image);
    if (!ok) {
        SetError(error, path + ": cannot write PNG: " + pngMessage);
        return false;
    }
    if (!file.Commit(&why)) {
        SetError(error, why);
        return false;
    }
    return true;
}

}  // namespace

bool WriteRgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string* error,
              const safewrite::Options& options) {
    if (!pictures::CheckPicture(path, width, height, rgb, error)) return false;
    png_image image = Describe(width, height, PNG_FORMAT_RGB);
    return WriteImage(path, image, rgb, width * 3, nullptr, options, error);
}

bool WritePicture(const std::string& path, const pc::Picture& picture, std::string* error,
                  const safewrite::Options& options) {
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
    if (!pictures::CheckPicture(path, width, height, pixels, error)) return false;
    uint8_t colormap[256 * 3];
    if (!pictures::WidenPalette(path, palette6, colormap, error)) return false;
    png_image image = Describe(width, height, PNG_FORMAT_RGB_COLORMAP);
    image.colormap_entries = 256;
    return WriteImage(path, image, pixels, width, colormap, options, error);
}

namespace {

// One read of a PNG file through libpng's full interface, whose limits can be set (the
// simplified one has none). libpng reports errors by a long jump back into Decode.
struct Reader {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    bool readingRows = false;    // set once the header is read and the rows are next
    bool interlaced = false;
    uint32_t height = 0;
    uint64_t readAfterRows = 0;  // bytes of the file libpng asked for once every row was read
    ~Reader() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

void OnPngError(png_structp png, png_const_charp text) {
    static_cast<Reader*>(png_get_error_ptr(png))->message = text;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// What libpng may still read once it has every row: the end of the compressed stream (its
// check value, the end of its last block, at most a chunk header and checksum or two between).
// After the last row libpng inflates whatever the stream still holds, to see that it ends:
// a file that goes on would have it inflate a thousand bytes for every byte read, up to
// gigabytes from a few megabytes.
constexpr uint64_t kMaxReadAfterRows = 4096;

// The file's bytes for libpng. Once the rows are complete (libpng's row counter past the last
// row, or its pass counter past the last pass of an interlaced picture) only the end of the
// stream may follow.
void OnPngRead(png_structp png, png_bytep data, size_t length) {
    Reader& r = *static_cast<Reader*>(png_get_io_ptr(png));
    const bool rowsDone = r.readingRows && (r.interlaced ? png_get_current_pass_number(png) >= 7
                                                         : png_get_current_row_number(png) >= r.height);
    if (rowsDone) {
        r.readAfterRows += length;
        if (r.readAfterRows > kMaxReadAfterRows) png_error(png, "more image data than its rows need");
    }
    if (std::fread(data, 1, length, r.file) != length) png_error(png, "the file ends early");
}

uint8_t OnBlack(unsigned value, unsigned alpha) { return static_cast<uint8_t>((value * alpha + 127) / 255); }

// Reads the picture into `rgb` (and its size), or returns false with the reason in
// r.message. Only objects of the caller are touched after setjmp, so a long jump skips no
// destructor.
bool Decode(Reader& r, const Shape& expected, std::vector<uint8_t>& rgb, std::vector<uint8_t>& image,
            uint32_t& width, uint32_t& height) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r, OnPngRead);
    // A chunk's length is the allocation libpng makes for it: a tiny file's text chunk may
    // announce 2 GB. No chunk of a picture of ours comes near these limits. libpng reports a
    // chunk past the limit as a "benign" error, which a reader only warns of by default and
    // then reads the chunk all the same: such errors stop the read here.
    png_set_benign_errors(r.png, 0);
    png_set_user_limits(r.png, 1000000, 1000000);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_set_chunk_cache_max(r.png, 1000);
    png_read_info(r.png, r.info);
    width = png_get_image_width(r.png, r.info);
    height = png_get_image_height(r.png, r.info);
    // The header alone decides the size of the buffer, and a file of a hundred bytes can
    // announce any size: refuse what no picture of ours comes near before asking for memory.
    if (uint64_t{width} * height > kMaxReadPixels) {
        r.message = std::to_string(width) + " x " + std::to_string(height) + " pixels is more than " +
                    std::to_string(kMaxReadPixels) + " pixels";
        return false;
    }
    // A picture of another size than the caller's is not inflated at all.
    if (expected.width != 0 && (width != expected.width || height != expected.height)) {
        r.message = std::to_string(width) + " x " + std::to_string(height) + " pixels, not " +
                    std::to_string(expected.width) + " x " + std::to_string(expected.height);
        return false;
    }
    const int colorType = png_get_color_type(r.png, r.info);
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    // Sample values are taken as they are stored, whatever gAMA, sRGB or iCCP say: a picture
    // saved again losslessly (in another bit depth, say) reads as the same colours. 16-bit
    // samples keep their high byte, which undoes both usual ways of widening 8 bits to 16.
    png_set_strip_16(r.png);
    png_set_packing(r.png);
    if (!palette) {
        png_set_expand_gray_1_2_4_to_8(r.png);
        png_set_tRNS_to_alpha(r.png);
        png_set_gray_to_rgb(r.png);
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    r.interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    r.height = height;
    r.readingRows = true;
    const size_t pixelBytes = palette ? 1 : 4;
    if (png_get_rowbytes(r.png, r.info) != size_t{width} * pixelBytes) {
        r.message = "an unexpected row layout";
        return false;
    }
    // An interlaced picture is read whole; another a row at a time.
    image.assign(size_t{width} * pixelBytes * (passes > 1 ? height : 1), 0);
    rgb.assign(size_t{width} * height * 3, 0);
    png_colorp colours = nullptr;
    int colourCount = 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (palette) {
        png_get_PLTE(r.png, r.info, &colours, &colourCount);
        png_get_tRNS(r.png, r.info, &alphas, &alphaCount, nullptr);
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            png_bytep row = image.data() + (passes > 1 ? size_t{y} * width * pixelBytes : 0);
            png_read_row(r.png, row, nullptr);
            if (pass + 1 < passes) continue;
            uint8_t* out = rgb.data() + size_t{y} * width * 3;
            for (uint32_t x = 0; x < width; ++x, out += 3) {
                if (palette) {
                    const unsigned index = row[x];
                    if (static_cast<int>(index) >= colourCount) {
                        r.message = "the pixel at x " + std::to_string(x) + ", y " + std::to_string(y) +
                                    " has colour " + std::to_string(index) + ", past the palette's " +
                                    std::to_string(colourCount) + " colours";
                        return false;
                    }
                    const unsigned a = static_cast<int>(index) < alphaCount ? alphas[index] : 255;
                    out[0] = OnBlack(colours[index].red, a);
                    out[1] = OnBlack(colours[index].green, a);
                    out[2] = OnBlack(colours[index].blue, a);
                } else {
                    const uint8_t* px = row + size_t{x} * 4;
                    for (int k = 0; k < 3; ++k) out[k] = OnBlack(px[k], px[3]);
                }
            }
        }
    }
    return true;
}

}  // namespace

bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error,
             const Shape& expected) {
    Reader r;
    std::string why;
    r.file = saferead::OpenStream(path, kMaxReadFileBytes, &why);
    if (r.file == nullptr) {
        SetError(error, why);
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
    r.info = r.png != nullptr ? png_create_info_struct(r.png) : nullptr;
    if (r.info == nullptr) {
        SetError(error, path + ": cannot read PNG: out of memory");
        return false;
    }
    std::vector<uint8_t> pixels, image;
    uint32_t w = 0, h = 0;
    const bool decoded = Decode(r, expected, pixels, image, w, h);
    if (!decoded) {
        SetError(error, path + ": cannot read PNG: " + r.message);
        // The header's size, when it was read and fits an int, for the caller's message.
        if (w != 0 && h != 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF) {
            width = static_cast<int>(w);
            height = static_cast<int>(h);
        }
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    rgb = std::move(pixels);
    return true;
}

}  // namespace hostpng

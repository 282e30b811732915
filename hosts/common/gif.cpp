/*
 * Turns pictures into GIF files and reads them back through giflib. Both writers check the size,
 * reduce their input to one byte per pixel plus a list of 8-bit colour triples, and share one
 * encoder. That encoder builds the complete file in memory before safewrite is given any of it, so
 * a failed encoding never reaches the disk. Failures return false with a message that starts with
 * the path, and callers that want no message may pass a null error pointer.
 */
#include "hosts/common/gif.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace hostgif {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// GifErrorString returns null for a code it does not know, so the number itself is shown then.
std::string GifText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "giflib error " + std::to_string(code);
}

// Write callback for giflib: UserData is the vector handed to EGifOpen. Returning the full length
// reports success, as a smaller count would be taken for a write error.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Encodes a whole GIF into memory. `colours` holds 8-bit red, green, blue triples; their count
// is padded with black to the power of two a GIF colour table needs.
bool Encode(int width, int height, const uint8_t* pixels, const std::vector<uint8_t>& colours,
            std::vector<uint8_t>& out, std::string& why) {
    int count = static_cast<int>(colours.size() / 3);
    // Starts at 1 because the smallest GIF colour table has two entries. Three colours give 2 bits
    // and a table of 4; 256 give 8 bits, the most the format allows, so callers must not pass
    // more.
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    std::vector<GifColorType> table(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < count; ++i) table[i] = GifColorType{colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(1 << bits, table.data());
    if (map == nullptr) {
        why = "cannot make the colour table";
        return false;
    }
    int code = 0;
    out.clear();
    GifFileType* gif = EGifOpen(&out, AppendBytes, &code);
    if (gif == nullptr) {
        GifFreeMapObject(map);
        why = GifText(code);
        return false;
    }
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // EGifPutLine takes a writable buffer, so each row is copied here and the caller's const
    // pixels stay untouched.
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
        std::memcpy(line.data(), pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width));
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    // The error has to be read before EGifCloseFile, which frees gif.
    if (!ok) why = GifText(gif->Error);
    // Closing also writes the end of the file, so it can fail by itself. It runs after an earlier
    // failure too, to release gif, but then the first reason is kept.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        why = GifText(code);
    }
    // giflib works on its own copy of the colour map, so this one is still ours to free.
    GifFreeMapObject(map);
    return ok;
}

bool CheckSize(const std::string& path, int width, int height, const void* data, std::string* error) {
    if (width <= 0 || height <= 0 || data == nullptr) {
        SetError(error, path + ": no picture to write (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return false;
    }
    if (width > 65535 || height > 65535) {
        SetError(error, path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                            " pixels is more than a GIF holds (65535 x 65535)");
        return false;
    }
    return true;
}

bool EncodeAndWrite(const std::string& path, int width, int height, const uint8_t* pixels,
                    const std::vector<uint8_t>& colours, const safewrite::Options& options, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!Encode(width, height, pixels, colours, bytes, why)) {
        SetError(error, path + ": cannot write GIF: " + why);
        return false;
    }
    return safewrite::WriteWhole(path, bytes.data(), bytes.size(), error, options);
}

}  // namespace

// The caller must supply width * height bytes in pixels and 768 in palette6; bare pointers carry
// no size to check.
bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette6, std::string* error, const safewrite::Options& options) {
    if (!CheckSize(path, width, height, pixels, error)) return false;
    if (palette6 == nullptr) {
        SetError(error, path + ": no palette");
        return false;
    }
    std::vector<uint8_t> colours(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) {
        unsigned v = palette6[i] & 0x3Fu;
        // Repeats the top two bits at the bottom so that the full range is reached: 63 becomes 252
        // + 3 = 255, and 32 becomes 128 + 2 = 130. A plain shift would stop at 252.
        colours[i] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
    return EncodeAndWrite(path, width, height, pixels, colours, options, error);
}

// Numbers colours as they first appear, so index n always describes the triple at colours[3 * n].
// A picture refused for too many colours leaves both outputs partly filled; use them only when
// this returns true.
bool IndexPicture(const pc::Picture& picture, std::vector<uint8_t>& pixels, std::vector<uint8_t>& colours) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.rgb.size() < count * 3) return false;
    pixels.resize(count);
    colours.clear();
    std::unordered_map<uint32_t, uint8_t> index;
    // A packed colour uses 24 bits, so this value matches none and the first pixel is sure to be
    // looked up. After that, runs of one colour skip the map.
    uint32_t lastKey = 0xFFFFFFFFu;
    uint8_t last = 0;
    const uint8_t* rgb = picture.rgb.data();
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        const uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
        if (key != lastKey) {
            auto found = index.find(key);
            if (found == index.end()) {
                // Tested only when a new colour turns up: the 256th is still accepted with index
                // 255, and the 257th is refused before its index could wrap to 0.
                if (index.size() == 256) return false;
                found = index.emplace(key, static_cast<uint8_t>(index.size())).first;
                colours.insert(colours.end(), rgb, rgb + 3);
            }
            lastKey = key;
            last = found->second;
        }
        pixels[i] = last;
    }
    return true;
}

bool WritePicture(const std::string& path, const pc::Picture& picture, std::string* error,
                  const safewrite::Options& options) {
    // A negative or zero side counts as 0, so nothing is needed, this test passes and CheckSize
    // reports the bad dimensions instead.
    const size_t needed = static_cast<size_t>(picture.width > 0 ? picture.width : 0) *
                          static_cast<size_t>(picture.height > 0 ? picture.height : 0) * 3;
    if (picture.rgb.size() < needed) {
        SetError(error, path + ": picture holds " + std::to_string(picture.rgb.size()) + " bytes, " +
                            std::to_string(needed) + " needed");
        return false;
    }
    if (!CheckSize(path, picture.width, picture.height, picture.rgb.empty() ? nullptr : picture.rgb.data(), error)) {
        return false;
    }
    std::vector<uint8_t> pixels, colours;
    if (!IndexPicture(picture, pixels, colours)) {
        SetError(error, path + ": the picture has more than 256 colours, more than a GIF holds");
        return false;
    }
    return EncodeAndWrite(path, picture.width, picture.height, pixels.data(), colours, options, error);
}

// The outputs are assigned only after the whole image has been converted, so a failure leaves the
// caller's values as they were.
bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        SetError(error, path + ": cannot read GIF: " + GifText(code));
        return false;
    }
    // The reason arrives as a finished string, so text taken from gif->Error survives the close.
    // Each failure after opening must leave through here, or gif would leak.
    auto fail = [&](const std::string& why) {
        SetError(error, path + ": cannot read GIF: " + why);
        DGifCloseFile(gif, &code);
        return false;
    };
    if (DGifSlurp(gif) != GIF_OK) return fail(GifText(gif->Error));
    if (gif->ImageCount < 1 || gif->SavedImages == nullptr) return fail("it holds no image");
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& d = image.ImageDesc;
    // An image's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (map == nullptr) return fail("it has no colour table");
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) return fail("its canvas is empty");
    // This bounds check is what keeps the pixel writes below inside the canvas buffer.
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > w || d.Top + d.Height > h) {
        return fail("its image lies outside the canvas");
    }
    // The canvas starts black, which remains the background when there is no shared colour table
    // or the background index lies outside it.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3, 0);
    if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        const GifColorType& b = gif->SColorMap->Colors[gif->SBackGroundColor];
        for (size_t i = 0; i < out.size(); i += 3) {
            out[i] = b.Red;
            out[i + 1] = b.Green;
            out[i + 2] = b.Blue;
        }
    }
    for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
            const int v = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
            // A table may be shorter than the pixel values allow: with 4 entries, a pixel of 5
            // would read past its end.
            if (v >= map->ColorCount) return fail("a pixel names a colour past the colour table");
            const GifColorType& c = map->Colors[v];
            // Image coordinates are moved to canvas ones: on a canvas 10 wide, pixel (1, 0) of an
            // image at Left 2, Top 3 is number 33, at byte 99.
            uint8_t* px = out.data() + (static_cast<size_t>(d.Top + y) * w + d.Left + x) * 3;
            px[0] = c.Red;
            px[1] = c.Green;
            px[2] = c.Blue;
        }
    }
    DGifCloseFile(gif, &code);
    width = w;
    height = h;
    rgb = std::move(out);
    return true;
}

}  // namespace hostgif

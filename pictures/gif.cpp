/*
 * Writes pictures as single-image GIF files and reads the first image of a GIF back as RGB, using
 * giflib. Both writers check the size, get one colour index per pixel plus a colour table, encode
 * the whole file into memory and only then pass it to the file writer, so a failed encoding never
 * reaches the path. The reader checks the canvas size before allocating it, then paints the image
 * over the background colour. Failures return false with a reason in the optional error string.
 */
#include "pictures/gif.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "pc/safe_read.h"
#include "pictures/indexed.h"

namespace hostgif {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// GifErrorString gives null for a code it does not know, so the number is reported instead.
std::string GifText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "giflib error " + std::to_string(code);
}

// The write callback of giflib. UserData is the vector Encode passes to EGifOpen, and returning
// the full length tells giflib that all the bytes were taken.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Encodes a whole GIF into memory. `colours` holds 8-bit red, green, blue triples; their count
// is padded with black to the power of two a GIF colour table needs.
bool Encode(int width, int height, const uint8_t* pixels, const std::vector<uint8_t>& colours,
            std::vector<uint8_t>& out, std::string& why) {
    // Three colours give 2 bits and a table of 4 with one black entry; a single colour still gets
    // 1 bit and 2 entries. The callers pass at most 256 colours, which keeps bits within 8.
    int count = static_cast<int>(colours.size() / 3);
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    std::vector<GifColorType> table(static_cast<size_t>(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < count; ++i) table[i] = GifColorType{colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    // GifMakeMapObject copies the table and the screen descriptor copies the map, so this map
    // stays ours and is freed on each way out below.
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
    // The screen descriptor has to come before the image descriptor. The image gets no table of
    // its own and uses the screen's.
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // EGifPutLine takes a non-const pointer, so each row goes through a copy and the caller's
    // pixels stay untouched.
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
        std::memcpy(line.data(), pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width));
        ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    // The error has to be read before the close, which frees gif.
    if (!ok) why = GifText(gif->Error);
    // Closing also writes the trailer, so its failure counts, but it must not replace an earlier
    // reason.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        why = GifText(code);
    }
    GifFreeMapObject(map);
    return ok;
}

bool CheckSize(const std::string& path, int width, int height, const void* data, std::string* error) {
    if (!pictures::CheckPicture(path, width, height, data, error)) return false;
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

bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette6, std::string* error, const safewrite::Options& options) {
    if (!CheckSize(path, width, height, pixels, error)) return false;
    std::vector<uint8_t> colours(256 * 3);
    if (!pictures::WidenPalette(path, palette6, colours.data(), error)) return false;
    return EncodeAndWrite(path, width, height, pixels, colours, options, error);
}

// Numbers the colours in order of first appearance: red, red, blue, red becomes 0, 0, 1, 0 with
// six bytes in colours. It returns false for an empty picture, a short buffer or a 257th colour;
// in the last case both vectors are left partly filled.
bool IndexPicture(const pc::Picture& picture, std::vector<uint8_t>& pixels, std::vector<uint8_t>& colours) {
    if (picture.width <= 0 || picture.height <= 0) return false;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    if (picture.rgb.size() < count * 3) return false;
    pixels.resize(count);
    colours.clear();
    std::unordered_map<uint32_t, uint8_t> index;
    // A key has only 24 bits, so this value matches none and the first pixel is always looked up.
    // After that, runs of one colour skip the map.
    uint32_t lastKey = 0xFFFFFFFFu;
    uint8_t last = 0;
    const uint8_t* rgb = picture.rgb.data();
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        const uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
        if (key != lastKey) {
            auto found = index.find(key);
            if (found == index.end()) {
                // Checked before the insertion, so the highest index given is 255 and the cast
                // below loses nothing.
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
    // Negative dimensions count as 0 here, since converting them to size_t would give huge values.
    // A 320x200 picture needs 192000 bytes.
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

namespace {

// The read callback of giflib; a count below length tells it that the data ended early.
int ReadFromStream(GifFileType* gif, GifByteType* data, int length) {
    return static_cast<int>(std::fread(data, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

// Reads the first image of an opened GIF onto its canvas. Only the canvas, of a size checked
// first, and one row are allocated here: giflib's own whole-file reader would allocate every
// image at the size its descriptor announces.
bool ReadFirstImage(GifFileType* gif, std::vector<uint8_t>& out, std::string& why) {
    const int w = gif->SWidth, h = gif->SHeight;
    if (w <= 0 || h <= 0) {
        why = "its canvas is empty";
        return false;
    }
    // Multiplied in 64 bits because 65535 x 65535 does not fit an int.
    if (uint64_t(w) * static_cast<uint64_t>(h) > kMaxReadPixels) {
        why = std::to_string(w) + " x " + std::to_string(h) + " pixels is more than " + std::to_string(kMaxReadPixels) +
              " pixels";
        return false;
    }
    // A break out of this loop means giflib failed and its error becomes the reason; the direct
    // returns set their own.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        if (type == TERMINATE_RECORD_TYPE) {
            why = "it holds no image";
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
            // The sub-blocks must be read up to the null that ends them, or the next record would
            // start in the middle of the extension. Their contents are dropped, so transparency
            // has no effect.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) break;
            }
            // The break above leaves only the inner loop; this one carries its failure out of the
            // record loop.
            if (gif->Error != 0) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            why = "it has no colour table";
            return false;
        }
        // This keeps the pixel writes below inside the canvas: on a 320-pixel-wide canvas, a
        // 20-pixel-wide image fits at left 300 but not at 301.
        if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > w || d.Top + d.Height > h) {
            why = "its image lies outside the canvas";
            return false;
        }
        // The image may cover only part of the canvas. The rest shows the background colour, or
        // black when the screen table has no such entry.
        out.assign(static_cast<size_t>(w) * h * 3, 0);
        if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
            const GifColorType& b = gif->SColorMap->Colors[gif->SBackGroundColor];
            for (size_t i = 0; i < out.size(); i += 3) {
                out[i] = b.Red;
                out[i + 1] = b.Green;
                out[i + 2] = b.Blue;
            }
        }
        if (d.Width == 0) return true;
        // An interlaced image gives its rows in four passes.
        static const int kFirst[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        // Ten interlaced rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        const int passes = d.Interlace ? 4 : 1;
        std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
        for (int pass = 0; pass < passes; ++pass) {
            const int step = d.Interlace ? kStep[pass] : 1;
            for (int y = d.Interlace ? kFirst[pass] : 0; y < d.Height; y += step) {
                if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
                    why = GifText(gif->Error);
                    return false;
                }
                for (int x = 0; x < d.Width; ++x) {
                    // The decoded index is not bounded by the table's size, so it is checked
                    // before the lookup.
                    if (line[x] >= map->ColorCount) {
                        why = "a pixel names a colour past the colour table";
                        return false;
                    }
                    const GifColorType& c = map->Colors[line[x]];
                    uint8_t* px = out.data() + (static_cast<size_t>(d.Top + y) * w + d.Left + x) * 3;
                    px[0] = c.Red;
                    px[1] = c.Green;
                    px[2] = c.Blue;
                }
            }
        }
        return true;
    }
    why = GifText(gif->Error);
    return false;
}

}  // namespace

bool ReadRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb, std::string* error) {
    std::string why;
    FILE* file = saferead::OpenStream(path, kMaxReadFileBytes, &why);
    if (file == nullptr) {
        SetError(error, why);
        return false;
    }
    int code = 0;
    GifFileType* gif = DGifOpen(file, ReadFromStream, &code);
    if (gif == nullptr) {
        std::fclose(file);
        SetError(error, path + ": cannot read GIF: " + GifText(code));
        return false;
    }
    std::vector<uint8_t> out;
    const bool read = ReadFirstImage(gif, out, why);
    // The size is copied out before the close frees gif.
    const int w = gif->SWidth, h = gif->SHeight;
    DGifCloseFile(gif, &code);
    // giflib sees the stream only through the callback, so closing it is left to this function,
    // after giflib is done.
    std::fclose(file);
    if (!read) {
        SetError(error, path + ": cannot read GIF: " + why);
        return false;
    }
    // The caller's variables change only on success.
    width = w;
    height = h;
    rgb = std::move(out);
    return true;
}

}  // namespace hostgif

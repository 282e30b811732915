// The logo picture turned into text cells: one cell per pixel, a space whose background is the
// pixel's colour, plus the picture's 16 colours in the DAC's 6-bit form.
//
// File layout (big-endian header fields): bytes 8-9 width, 10-11 height, 12-13 colour count
// (must be 16); 48 palette bytes at offset 32 (red, green, blue, 0..255); the pixels from
// offset 80, one byte each, row-major.
#include <cstdint>
#include <cstdio>

#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kPaletteSize = 48;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

int16_t RAWtoASCII(const char* path, TextImage* image) {
    FILE* file = PC_FOpen(path, "rb");
    if (file == nullptr) {
        PC_Printf("\nERROR: Could not open file %s\n", path);
        return 0;
    }

    // A file that ends inside a part it announces is refused at that part: nothing read past
    // the end would be defined.
    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file) != kHeaderSize) {
        PC_Printf("\nERROR: File %s is too short\n", path);
        std::fclose(file);
        return 0;
    }
    const uint16_t width = BigEndian16(header + 8);
    const uint16_t height = BigEndian16(header + 10);
    const uint16_t colours = BigEndian16(header + 12);

    if (colours != 16) {
        PC_Printf("ERROR: The bitmap must be a 16 colors one\n");
        std::fclose(file);
        return 0;
    }

    if (std::fread(image->ubPalette, 1, kPaletteSize, file) != kPaletteSize) {
        PC_Printf("\nERROR: File %s is too short\n", path);
        std::fclose(file);
        return 0;
    }
    for (uint8_t& level : image->ubPalette) level = static_cast<uint8_t>(level >> 2);

    // width x height fits 32 bits; the cells' size, twice that, may not (65535 x 32769 pixels
    // need 4,295,032,830 bytes of cells). Sizes are worked out in 64 bits, and cells that no
    // allocation could hold are refused as a failed allocation is, before the pixels are read.
    const uint32_t pixelCount = static_cast<uint32_t>(width) * height;
    const uint64_t cellBytes = static_cast<uint64_t>(pixelCount) * 2;
    if (cellBytes > UINT32_MAX) {
        PC_Printf("ERROR: Could not allocate %llu bytes\n", static_cast<unsigned long long>(cellBytes));
        std::fclose(file);
        return 0;
    }
    uint8_t* pixels = static_cast<uint8_t*>(ViewerAlloc(pixelCount));
    if (pixels == nullptr) {
        PC_Printf("ERROR: Could not allocate %lu bytes\n", static_cast<unsigned long>(pixelCount));
        std::fclose(file);
        return 0;
    }
    const size_t pixelsRead = std::fread(pixels, 1, pixelCount, file);
    std::fclose(file);
    if (pixelsRead != pixelCount) {
        PC_Printf("\nERROR: File %s is too short\n", path);
        ViewerFree(pixels);
        return 0;
    }

    uint16_t* cells = static_cast<uint16_t*>(ViewerAlloc(static_cast<uint32_t>(cellBytes)));
    if (cells == nullptr) {
        PC_Printf("ERROR: Could not allocate %llu bytes\n", static_cast<unsigned long long>(cellBytes));
        ViewerFree(pixels);
        return 0;
    }

    image->uwWidth = width;
    image->uwHeight = height;
    image->puwCells = cells;
    // A space in foreground colour 0 on the pixel's colour; only the low 4 bits of a pixel
    // fit the background field.
    for (uint32_t i = 0; i < pixelCount; ++i) {
        cells[i] = static_cast<uint16_t>((pixels[i] << 12) | 0x20);
    }

    ViewerFree(pixels);
    return 1;
}

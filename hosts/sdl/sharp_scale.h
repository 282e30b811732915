// Sharp scaling on the CPU, for windows drawn without a GPU: the result of scaling the picture
// up by an integer factor with nearest pixels and then smoothly (bilinear) to the target size,
// computed in one step. Every target pixel is one source pixel or a blend of two neighbours
// along each axis, so edges stay crisp and no pixel is lost or doubled unevenly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdlhost {

// The source is 8-bit RGB (3 bytes a pixel, rows packed); the target is 32-bit pixels with
// red, green and blue at the given shifts (each 0, 8 or 16, all different) and `alpha` or-ed
// into every pixel.
class SharpScaler {
public:
    void Scale(const uint8_t* rgb, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight,
               int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha);

private:
    struct Tap {
        int first;      // source index
        int second;     // its neighbour (== first when no blend)
        uint32_t w;     // weight of `second`, 0..256
    };
    static void BuildTaps(std::vector<Tap>& taps, int srcSize, int dstSize);
    template <int R, int G, int B>
    static void ScaleRow(const uint8_t* in, const Tap* columns, uint32_t* out, size_t w);

    std::vector<Tap> columns_, rows_;
    int colSrc_ = 0, colDst_ = 0, rowSrc_ = 0, rowDst_ = 0;
    std::vector<uint32_t> rowCache_;   // horizontally scaled source rows
    std::vector<int> cachedRow_;       // which source row each of the two cache slots holds
};

}  // namespace sdlhost

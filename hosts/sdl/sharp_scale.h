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
// into every pixel. A blend of two pixels with weight w (0..256) of the second gives each
// channel (first x (256 - w) + second x w) >> 8; rows are blended after columns.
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
    // Source row `y` as 32-bit pixels into `packed_`, then scaled along the row into `out`.
    void ScaleRow(const uint8_t* in, int srcWidth, uint32_t* out, int redShift, int greenShift, int blueShift);

    std::vector<Tap> columns_, rows_;
    int colSrc_ = 0, colDst_ = 0, rowSrc_ = 0, rowDst_ = 0;
    std::vector<int32_t> colFirst_, colSecond_;  // the column taps, one array per field
    std::vector<uint16_t> colWeight_;            // each column's weight, once per byte of a pixel
    std::vector<uint32_t> packed_;               // one source row as 32-bit pixels
    std::vector<uint32_t> rowCache_;             // horizontally scaled source rows
    std::vector<int> cachedRow_;                 // which source row each of the two cache slots holds
};

}  // namespace sdlhost

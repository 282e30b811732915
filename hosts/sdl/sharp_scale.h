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
    // A rectangle of the source or the target, in pixels.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };

    void Scale(const uint8_t* rgb, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight,
               int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha);

    // Computes only the target pixels that source area `part` takes part in, and returns
    // them as a target area (empty when `part` is). The pixels are the same as Scale gives.
    Area ScalePart(const uint8_t* rgb, int srcWidth, int srcHeight, Area part, uint32_t* dst, int dstWidth,
                   int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha);

    // The target area that source area `part` takes part in (for the sizes last scaled).
    Area TargetOf(Area part) const;

private:
    struct Tap {
        int first;      // source index
        int second;     // its neighbour (== first when no blend)
        uint32_t w;     // weight of `second`, 0..256
    };
    static void BuildTaps(std::vector<Tap>& taps, int srcSize, int dstSize);
    void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    // Target indices [first, last) whose taps reach source indices [lo, hi).
    static void Reach(const std::vector<Tap>& taps, int lo, int hi, int& first, int& last);
    // Target columns [x0, x1) of source row `in`, scaled along the row into `out` (indexed by
    // target column; whole groups of four are written).
    void ScaleRow(const uint8_t* in, uint32_t* out, size_t x0, size_t x1, int redShift, int greenShift,
                  int blueShift);

    std::vector<Tap> columns_, rows_;
    int colSrc_ = 0, colDst_ = 0, rowSrc_ = 0, rowDst_ = 0;
    std::vector<int32_t> colFirst_, colSecond_;  // the column taps, one array per field
    std::vector<uint16_t> colWeight_;            // each column's weight, once per byte of a pixel
    std::vector<uint8_t> groupCopies_;           // per group of four columns: 1 when none blends
    std::vector<uint32_t> packed_;               // one source row as 32-bit pixels
    std::vector<uint32_t> rowCache_;             // horizontally scaled source rows
    int cachedRow_[2] = {-1, -1};                // which source row each of the two cache slots holds
};

}  // namespace sdlhost

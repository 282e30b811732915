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

    // Computes the target pixels that source area `part` takes part in, and returns them as a
    // target area (empty when `part` is). The pixels are the same as Scale gives. A few target
    // pixels beside the area may be computed too (whole groups of four columns); where the
    // target held the scaling of a picture that differs only inside `part`, they keep the
    // values they had.
    Area ScalePart(const uint8_t* rgb, int srcWidth, int srcHeight, Area part, uint32_t* dst, int dstWidth,
                   int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha);

    // The same for `count` parts at once, far cheaper than one by one when there are many
    // small ones: parts that reach the same target rows are scaled together, row by row, and
    // the columns between two of them closer than a few pixels are computed too. Appends the
    // target area of each part that reaches any target pixel to `areas`.
    void ScaleParts(const uint8_t* rgb, int srcWidth, int srcHeight, const Area* parts, size_t count, uint32_t* dst,
                    int dstWidth, int dstHeight, int dstPitchPixels, int redShift, int greenShift, int blueShift,
                    uint32_t alpha, std::vector<Area>& areas);

    // The target area that source area `part` takes part in (for the sizes last scaled).
    Area TargetOf(Area part) const;

private:
    struct Tap {
        int first;      // source index
        int second;     // its neighbour (== first when no blend)
        uint32_t w;     // weight of `second`, 0..256
    };
    // Target columns [x0, x1), whole groups of four.
    struct Span {
        size_t x0, x1;
    };
    static void BuildTaps(std::vector<Tap>& taps, int srcSize, int dstSize);
    // For each source index, the first target index whose taps reach it and the first one
    // past those.
    static void BuildReach(const std::vector<Tap>& taps, int srcSize, std::vector<int>& first, std::vector<int>& last);
    void Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    // The group shuffles for a target layout (when the columns' taps allow them).
    void BuildShuffles(int redShift, int greenShift, int blueShift);
    // Source row `in` (`last`: read it from a padded copy) scaled along the row into `out`
    // (indexed by target column) over the target columns of `spans`, with `alpha` or-ed into
    // every pixel.
    void ScaleRow(const uint8_t* in, bool last, uint32_t* out, const Span* spans, size_t count, int redShift,
                  int greenShift, int blueShift, uint32_t alpha);
    // The target rows [y0, y1) over the columns of `spans`, from the source rows they use.
    void ScaleBand(const uint8_t* rgb, int y0, int y1, const std::vector<Span>& spans, uint32_t* dst,
                   int dstPitchPixels, int redShift, int greenShift, int blueShift, uint32_t alpha);

    std::vector<Tap> columns_, rows_;
    int colSrc_ = 0, colDst_ = 0, rowSrc_ = 0, rowDst_ = 0;
    std::vector<int> colReachFirst_, colReachLast_, rowReachFirst_, rowReachLast_;
    std::vector<int32_t> colFirst_, colSecond_;  // the column taps, one array per field
    std::vector<uint16_t> colWeight_;            // each column's weight, once per byte of a pixel
    std::vector<uint8_t> groupCopies_;           // per group of four columns: 1 when none blends
    bool shuffles_ = false;                      // every group reads within five source pixels:
    std::vector<int32_t> groupBase_;             //   the first of them
    std::vector<uint8_t> groupControls_;         //   the byte shuffles giving its first and second pixels
    int controlShifts_ = -1;                     //   for this target layout
    std::vector<uint8_t> lastRow_;               // the last source row, padded for 16-byte loads
    std::vector<uint32_t> packed_;               // one source row as 32-bit pixels
    std::vector<uint32_t> rowCache_;             // horizontally scaled source rows
    int cachedRow_[2] = {-1, -1};                // which source row each of the two cache slots holds
    // Scratch of ScaleParts: the parts' target areas, a band's columns.
    std::vector<Area> work_;
    std::vector<Span> spans_;
};

}  // namespace sdlhost

/*
 * Collects changed rectangles, merges them to save display calls, and converts their pixels from
 * packed RGB to opaque RGBA. Both copy functions share one row loop and differ in where they start
 * and how far apart the rows lie. Rectangles are taken to lie inside the picture, as the pixel
 * loops do no clipping.
 */
#include "hosts/core/changes.h"

#include <algorithm>
#include <cstdint>

namespace hostcore {

void AddChanges(std::vector<pc::Rect>& pending, const std::vector<pc::Rect>& changes, int width, int height,
                size_t limit) {
    if (changes.empty()) return;
    const pc::Rect whole{0, 0, width, height};
    // The whole picture already covers whatever comes, so the list stays at one rectangle.
    if (pending.size() == 1 && pending.front() == whole) return;
    if (pending.size() + changes.size() > limit) {
        pending.assign(1, whole);
        return;
    }
    pending.insert(pending.end(), changes.begin(), changes.end());
}

namespace {

// The rows of `r` as RGBA, `stride` bytes apart in `rgba`.
void RowsToRgba(const pc::Picture& picture, const pc::Rect& r, uint8_t* rgba, size_t stride) {
    for (int y = 0; y < r.h; ++y, rgba += stride) {
        const uint8_t* src = picture.rgb.data() + (static_cast<size_t>(r.y + y) * picture.width + r.x) * 3;
        uint8_t* out = rgba;
        for (int x = 0; x < r.w; ++x) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
            out[3] = 0xFF;
            out += 4;
            src += 3;
        }
    }
}

int64_t Area(const pc::Rect& r) { return static_cast<int64_t>(r.w) * r.h; }

pc::Rect Bounds(const pc::Rect& a, const pc::Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void RectToRgba(const pc::Picture& picture, const pc::Rect& r, uint8_t* rgba) {
    RowsToRgba(picture, r, rgba, static_cast<size_t>(r.w) * 4);
}

void RectIntoRgbaFrame(const pc::Picture& picture, const pc::Rect& r, uint8_t* frame) {
    const size_t stride = static_cast<size_t>(picture.width) * 4;
    // Stepping by the full frame's stride leaves the pixels beside the rectangle untouched.
    RowsToRgba(picture, r, frame + static_cast<size_t>(r.y) * stride + static_cast<size_t>(r.x) * 4, stride);
}

void JoinForDisplay(const std::vector<pc::Rect>& rects, std::vector<pc::Rect>& joined, int perCall) {
    joined.clear();
    int64_t covered = 0;  // pixels of the rectangles inside the last joined one (overlaps counted twice)
    for (const pc::Rect& r : rects) {
        if (r.w <= 0 || r.h <= 0) continue;
        if (!joined.empty()) {
            const pc::Rect both = Bounds(joined.back(), r);
            // With perCall 2048, 100x8 rectangles at y 0 and y 16 have a 100x24 box: 2400 <= 800 +
            // 800 + 2048, so they join and covered becomes 1600. Another at y 60 would need 6800
            // against 1600 + 800 + 2048 = 4448, so it starts a new rectangle.
            if (Area(both) <= covered + Area(r) + perCall) {
                joined.back() = both;
                covered += Area(r);
                continue;
            }
        }
        joined.push_back(r);
        covered = Area(r);
    }
}

// Stops at the first non-zero colour byte; an empty rectangle gives false.
bool RectLit(const pc::Picture& picture, const pc::Rect& r) {
    for (int y = 0; y < r.h; ++y) {
        const uint8_t* src = picture.rgb.data() + (static_cast<size_t>(r.y + y) * picture.width + r.x) * 3;
        for (int i = 0; i < r.w * 3; ++i) {
            if (src[i] != 0) return true;
        }
    }
    return false;
}

}  // namespace hostcore

#include "hosts/core/changes.h"

namespace hostcore {

void AddChanges(std::vector<pc::Rect>& pending, const std::vector<pc::Rect>& changes, int width, int height,
                size_t limit) {
    if (changes.empty()) return;
    const pc::Rect whole{0, 0, width, height};
    if (pending.size() == 1 && pending.front() == whole) return;
    if (pending.size() + changes.size() > limit) {
        pending.assign(1, whole);
        return;
    }
    pending.insert(pending.end(), changes.begin(), changes.end());
}

void RectToRgba(const pc::Picture& picture, const pc::Rect& r, uint8_t* rgba) {
    for (int y = 0; y < r.h; ++y) {
        const uint8_t* src = picture.rgb.data() + (static_cast<size_t>(r.y + y) * picture.width + r.x) * 3;
        for (int x = 0; x < r.w; ++x) {
            rgba[0] = src[0];
            rgba[1] = src[1];
            rgba[2] = src[2];
            rgba[3] = 0xFF;
            rgba += 4;
            src += 3;
        }
    }
}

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

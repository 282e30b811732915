#include "hosts/core/pointer.h"

#include <algorithm>

#include "pc/machine.h"

namespace hostcore {

namespace {

// Beyond any screen, small enough that a difference of two never overflows.
constexpr int kFar = 1 << 20;

}  // namespace

void PointerFeed::MoveTo(int x, int y) {
    x = std::clamp(x, -kFar, kFar);
    y = std::clamp(y, -kFar, kFar);
    if (placed_) pc::MouseMove(x - x_, y - y_);
    placed_ = true;
    x_ = x;
    y_ = y;
    pc::MouseSetPosition(x, y);
}

void PointerFeed::Left(bool down) { pc::MouseSetButtons(down ? 1 : 0); }

void PointerFeed::Wheel(int notchesAway) { pc::MouseWheel(-std::clamp(notchesAway, -kFar, kFar)); }

}  // namespace hostcore

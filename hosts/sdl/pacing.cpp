#include "hosts/sdl/pacing.h"

#include <mutex>

#include "pc/machine.h"

namespace sdlhost {

Clock::time_point Pacer::DueOf(uint64_t frame) const {
    const double frameNs = pc::CurrentTiming().frameNs;
    const double ahead = (static_cast<double>(frame) - static_cast<double>(pc::FrameCount())) * frameNs;
    return origin_ + std::chrono::nanoseconds(pc::NowNs()) + std::chrono::nanoseconds(static_cast<int64_t>(ahead));
}

Clock::time_point Pacer::Pace(bool& behind) {
    frame_ = std::chrono::nanoseconds(static_cast<int64_t>(pc::CurrentTiming().frameNs));
    const auto target = origin_ + std::chrono::nanoseconds(pc::NowNs());
    behind = target <= sleptUntil_;
    if (behind) return target;
    const auto now = Clock::now();
    if (now > target + frame_) {
        origin_ += now - target;
        return now;
    }
    std::unique_lock<std::mutex> lock(shared_.mutex);
    shared_.wake.wait_until(lock, target, [this] { return shared_.closeRequested; });
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    return target;
}

void Pacer::SleepUntilKey(int changePeriod) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    if (!shared_.keys.empty()) return;
    auto ready = [this] { return shared_.closeRequested || !shared_.keys.empty(); };
    if (changePeriod == 0) {
        shared_.wake.wait(lock, ready);
    } else {
        const uint64_t frame = pc::FrameCount();
        const uint64_t next = (frame / changePeriod + 1) * changePeriod;
        shared_.wake.wait_until(lock, DueOf(next - 1), ready);
    }
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    sleptUntil_ = Clock::now();
}

}  // namespace sdlhost

/*
 * Carries out the pacing core's decisions as real waits on the program thread. Start sets the
 * clock's origin before the first Pace; each Pace stores step_ and frameNs_, which ShowsFrame then
 * reads, so its answer concerns the latest Pace. Both waits use the shared mutex and end in
 * pc::Exit once closing is requested.
 */
#include "hosts/sdl/pacing.h"

#include <mutex>

#include "pc/machine.h"

namespace sdlhost {

namespace {

int64_t Ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Clock::time_point At(int64_t ns) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace

void Pacer::Start() { hostcore::StartPacing(clock_, Ns(Clock::now())); }

Clock::time_point Pacer::Pace() {
    frameNs_ = static_cast<int64_t>(pc::CurrentTiming().frameNs);
    // PaceRetrace may move the origin, so the old value is kept to detect that.
    const int64_t origin = clock_.origin;
    step_ = hostcore::PaceRetrace(clock_, static_cast<int64_t>(pc::NowNs()), Ns(Clock::now()), frameNs_);
    // Behind a sleep, or late (the clock was taken up): no wait.
    if (step_.behind || clock_.origin != origin) return At(step_.due);
    std::unique_lock<std::mutex> lock(shared_.mutex);
    // A typed key may signal too, but the predicate ignores it, so input never shortens a frame.
    shared_.wake.wait_until(lock, At(step_.wakeAt), [this] { return shared_.closeRequested; });
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    return At(step_.due);
}

bool Pacer::ShowsFrame() const { return hostcore::ShowsFrame(step_, Ns(Clock::now()), frameNs_); }

void Pacer::SleepUntilKey(int changePeriod) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    // Input already queued means no sleep, so EndIdleSleep is skipped as well.
    if (!shared_.keys.empty() || !shared_.pointer.empty()) return;
    auto ready = [this] { return shared_.closeRequested || !shared_.keys.empty() || !shared_.pointer.empty(); };
    if (changePeriod == 0) {
        shared_.wake.wait(lock, ready);
    } else {
        const uint64_t frame = pc::FrameCount();
        const int64_t due = hostcore::DueOfFrame(clock_, static_cast<int64_t>(pc::NowNs()), frame,
                                                 hostcore::IdleWakeFrame(frame, changePeriod),
                                                 pc::CurrentTiming().frameNs);
        shared_.wake.wait_until(lock, At(due), ready);
    }
    if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    // Reached after input and after the deadline alike.
    hostcore::EndIdleSleep(clock_, Ns(Clock::now()));
}

}  // namespace sdlhost

// The window host's clock on the program thread: modelled time paced to real time.
//
// What to do at a retrace start and in an idle key wait is the core's (hosts/core/pacing.h):
// a frame on time waits for its moment, a late one is shown at once and the clock taken up
// from it (no burst of fast frames), and the frames behind a key-wait sleep are run through at
// once. Here are the waits themselves, on the condition variable the window thread signals
// when a key is typed or the window closes.
#pragma once

#include <chrono>
#include <cstdint>

#include "hosts/core/pacing.h"
#include "hosts/sdl/shared.h"

namespace sdlhost {

class Pacer {
public:
    explicit Pacer(Shared& shared) : shared_(shared) {}

    // Real time of modelled time 0 is now.
    void Start();

    // Sleeps until real time has reached modelled time, and returns that moment. Frames
    // behind a sleep in a key wait are run through at once (modelled time catches up as it
    // would have passed). A late frame takes the clock up from it. Throws pc::Exit when the
    // window is closed during the sleep.
    Clock::time_point Pace();

    // Whether the frame of the last Pace is shown (hostcore::ShowsFrame): not one run through
    // behind a sleep, unless it reaches the present.
    bool ShowsFrame() const;

    // Sleeps until a key is typed, the pointer does something or the window closes (pc::Exit); with `changePeriod` (the
    // frames between changes of a cursor or blinking text, 0: none), at most until a frame
    // before the next change is due, so that it is paced as usual.
    void SleepUntilKey(int changePeriod);

private:
    Shared& shared_;
    hostcore::Pacer clock_;
    hostcore::PaceStep step_{};
    int64_t frameNs_ = 14'000'000;
};

}  // namespace sdlhost

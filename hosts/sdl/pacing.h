// The window host's clock on the program thread: modelled time paced to real time.
//
// At each retrace start the program thread sleeps until real time has reached modelled time.
// A frame that is late because the program (or the machine) was slow is shown at once and the
// clock is taken up from it, so the next frame is due a frame later (no burst of fast frames).
// In a key wait it sleeps until a key is typed, the window closes, or the cursor or blinking
// text is next due to change; modelled time then catches up with real time as it would have
// passed, the frames in between run at once.
#pragma once

#include <chrono>
#include <cstdint>

#include "hosts/sdl/shared.h"

namespace sdlhost {

class Pacer {
public:
    explicit Pacer(Shared& shared) : shared_(shared) {}

    // Real time of modelled time 0 is now.
    void Start() { origin_ = Clock::now(); }

    // Sleeps until real time has reached modelled time, and returns that moment. Frames
    // behind a sleep in a key wait are run through at once (`behind`: modelled time catches up
    // as it would have passed). A late frame takes the clock up from it. Throws pc::Exit when
    // the window is closed during the sleep.
    Clock::time_point Pace(bool& behind);

    // Sleeps until a key is typed or the window closes (pc::Exit); with `changePeriod` (the
    // frames between changes of a cursor or blinking text, 0: none), at most until a frame
    // before the next change is due, so that it is paced as usual.
    void SleepUntilKey(int changePeriod);

    // The length of the current frame, as of the last Pace.
    std::chrono::nanoseconds Frame() const { return frame_; }

private:
    // Real time of retrace `frame`, counted from where the clock was taken up.
    Clock::time_point DueOf(uint64_t frame) const;

    Shared& shared_;
    Clock::time_point origin_;
    Clock::time_point sleptUntil_{};
    std::chrono::nanoseconds frame_{14'000'000};
};

}  // namespace sdlhost

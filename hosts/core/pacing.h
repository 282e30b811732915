// Pacing modelled time to real time, for a host that shows the program as it runs: at each
// retrace start the host waits until real time has reached modelled time; a frame that is late
// because the program (or the machine) was slow is shown at once and the clock is taken up
// from it, so the next frame is due a frame later instead of in a burst; after a sleep in a
// key wait, modelled time runs through the frames that real time has passed meanwhile at once
// (they are not shown), so each key reaches the program at the retrace it would have reached.
//
// All times are nanoseconds of the host's own monotonic clock; modelled time is pc::NowNs().
#pragma once

#include <cstdint>
#include <limits>

namespace hostcore {

struct Pacer {
    int64_t origin = 0;  // real time at modelled time 0 (moves on after a late frame)
    int64_t sleptUntil = std::numeric_limits<int64_t>::min();  // end of the last key-wait sleep
};

// What to do at a retrace start.
struct PaceStep {
    int64_t wakeAt;  // sleep until this real time (nothing to sleep when it has passed)
    int64_t due;     // the real time this retrace stands for (keys typed until then are delivered)
    bool behind;     // a frame modelled time runs through to catch up after a key-wait sleep
};

// Starts the clock: modelled time `modelNs` is real time `nowNs`.
void StartPacing(Pacer& pacer, int64_t nowNs, int64_t modelNs = 0);

// The step at a retrace start at modelled time `modelNs`, real time `nowNs`, with frames of
// `frameNs`. A late frame (more than one frame behind) moves the clock's origin.
PaceStep PaceRetrace(Pacer& pacer, int64_t modelNs, int64_t nowNs, int64_t frameNs);

// Whether the frame of `step` is shown: every frame that is not run through behind a sleep,
// and of those behind one only the frame that reaches the present (no burst of old frames).
bool ShowsFrame(const PaceStep& step, int64_t nowNs, int64_t frameNs);

// The real time of retrace `frame` when the current one, number `frameCount`, is at modelled
// time `modelNs`.
int64_t DueOfFrame(const Pacer& pacer, int64_t modelNs, uint64_t frameCount, uint64_t frame, double frameNs);

// A key wait that has gone idle: the retrace to wake at, when the picture changes by itself
// every `period` frames (the cursor, blinking text): the frame before the next change, so that
// the change itself is paced as usual. 0 when nothing changes by itself (period 0): sleep until
// a key comes.
uint64_t IdleWakeFrame(uint64_t frameCount, int period);

// After the sleep of a key wait ended at `nowNs`: the frames up to it are run through.
void EndIdleSleep(Pacer& pacer, int64_t nowNs);

}  // namespace hostcore

// The window host's figures for --stats: the counters kept in Shared, the report on stderr
// (at the end and at SIGUSR1), and the watch for the first picture with light in it.
#pragma once

#include <cstddef>
#include <vector>

#include "hosts/sdl/shared.h"
#include "pc/machine.h"

namespace sdlhost {

double Seconds(Clock::duration d);
// The CPU time the process has used so far.
double CpuSeconds();

// SIGUSR1 asks for a report while the program runs: `on` installs the handler, off restores
// the default. TakeReportRequest tells whether one was asked for since it was last called.
void WatchReportSignal(bool on);
bool TakeReportRequest();

// Prints and restarts the counters; the caller holds the lock.
void Report(Shared& shared, const char* when);

// Counts a picture presented at `now` whose retrace was at `due`; `lit`: it is the first one
// with light in it. The caller holds the lock.
void CountPresented(Shared& shared, Clock::time_point due, Clock::time_point now, bool intervals, bool lit);

// The pixels of `p` that are not black, counted up to one past `limit`.
size_t LitPixels(const pc::Picture& p, size_t limit);

// Watches the presented pictures for the first one with light in it: more than one pixel in a
// hundred not black. A picture is counted only when the changes since the one presented before
// could have brought it over that mark; the count of the last one counted, plus every changed
// pixel since, bounds the lit pixels from above.
class LitWatch {
public:
    // `changes`: what changed since the picture presented before this one.
    bool Lit(const pc::Picture& p, const std::vector<pc::Rect>& changes) {
        const size_t limit = p.rgb.size() / 3 / 100;
        if (counted_ && p.width == width_ && p.height == height_) {
            for (const pc::Rect& r : changes) bound_ += static_cast<size_t>(r.w) * static_cast<size_t>(r.h);
            if (bound_ <= limit) return false;
        }
        counted_ = true;
        width_ = p.width;
        height_ = p.height;
        bound_ = LitPixels(p, limit);
        return bound_ > limit;
    }

private:
    bool counted_ = false;
    int width_ = 0, height_ = 0;
    size_t bound_ = 0;  // at most this many pixels of the picture presented last are lit
};

}  // namespace sdlhost

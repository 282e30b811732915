/*
 * The counters in shared.stats grow as CountPresented runs; Report turns them into rates and
 * intervals on stderr, then begins a new span. SIGUSR1 only raises a flag, and the printing is
 * left to whoever takes it. The times of the first lit picture are kept outside those counters, so
 * they outlast each restart. LitPixels reads its picture alone and touches none of this state.
 */
#include "hosts/sdl/stats.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace sdlhost {

namespace {

std::atomic<bool> g_reportRequested{false};
// A signal can arrive while the lock is held, so the handler only sets the flag; several signals
// before the next take count as one request.
extern "C" void RequestReport(int) { g_reportRequested.store(true); }

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper middle
// value: 10, 20, 30, 40 gives 30.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void WatchReportSignal(bool on) { std::signal(SIGUSR1, on ? RequestReport : SIG_DFL); }

bool TakeReportRequest() { return g_reportRequested.exchange(false); }

// Prints and restarts the counters; the caller holds the lock.
void Report(Shared& shared, const char* when) {
    Stats& s = shared.stats;
    // Read once, so the next span starts exactly where this one ends and the time spent printing
    // is counted.
    const Clock::time_point now = Clock::now();
    const double span = Seconds(now - s.since);
    const double longest = s.intervals.empty() ? 0 : *std::max_element(s.intervals.begin(), s.intervals.end());
    std::fprintf(stderr,
                 "velquor: stats (%s): %.2f s, %llu retraces (%.2f Hz), %llu pictures changed, %llu presented "
                 "(%.2f a second), %llu dropped, %llu late; between presentations: median %.2f ms, longest %.2f ms\n",
                 when, span, static_cast<unsigned long long>(s.retraces), span > 0 ? s.retraces / span : 0.0,
                 static_cast<unsigned long long>(s.changed), static_cast<unsigned long long>(s.presented),
                 span > 0 ? s.presented / span : 0.0, static_cast<unsigned long long>(s.dropped),
                 static_cast<unsigned long long>(s.late), Median(s.intervals) * 1000, longest * 1000);
    if (shared.lit) {
        std::fprintf(stderr, "velquor: stats: first lit picture presented %.3f s after start, %.3f s of CPU\n",
                     shared.litSeconds, shared.litCpu);
    }
    std::fflush(stderr);
    s = Stats{};
    s.since = now;
}

void CountPresented(Shared& shared, Clock::time_point due, Clock::time_point now, bool intervals, bool lit) {
    Stats& s = shared.stats;
    ++s.presented;
    if (now > due + std::chrono::milliseconds(15)) ++s.late;
    // A zero time point means there is no earlier presentation to measure from.
    if (intervals && s.lastPresent != Clock::time_point{}) s.intervals.push_back(Seconds(now - s.lastPresent));
    s.lastPresent = now;
    if (lit) {
        shared.lit = true;
        shared.litSeconds = Seconds(now - shared.start);
        shared.litCpu = CpuSeconds();
    }
}

// The pictures before the first lit one are black but for a cursor or a few cells, so the
// picture is looked at in blocks of whole pixels, and only the blocks with a byte that is not
// zero are counted pixel by pixel.
size_t LitPixels(const pc::Picture& p, size_t limit) {
    // Drops a trailing partial pixel, so rgb[i + 2] below stays within the data.
    const size_t bytes = p.rgb.size() / 3 * 3;
    const uint8_t* rgb = p.rgb.data();
    // A multiple of both 3 and 8: blocks start on a pixel, and only the last can leave bytes over
    // after the words.
    constexpr size_t kBlock = 3 * 1024;  // 1024 pixels, 384 words of 8 bytes
    size_t lit = 0;
    for (size_t at = 0; at < bytes; at += kBlock) {
        const size_t end = std::min(bytes, at + kBlock);
        uint64_t any = 0;
        size_t i = at;
        for (; i + 8 <= end; i += 8) {
            uint64_t word;
            std::memcpy(&word, rgb + i, sizeof word);
            any |= word;
        }
        for (; i < end; ++i) any |= rgb[i];
        if (any == 0) continue;
        for (i = at; i < end; i += 3) {
            if ((rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0 && ++lit > limit) return lit;
        }
    }
    return lit;
}

}  // namespace sdlhost

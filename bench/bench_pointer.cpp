// A drag against the same scroll by keys, side by side in one run: the enhanced map view of the
// sample BRITANNIA scrolled 57 cells to the right at zoom 4, three times 19 cells, either by
// the key 6 or by dragging the map 16 pixels to the left at a time, each step two retraces
// after the last; and the same map left alone for as long, which both include (loading, the
// fade in, the waits). Prints the CPU time of each run; "scroll_us_per_cell" is a run's time
// above the idle run's over the cells scrolled.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "tools/lib/demo.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 3;
constexpr int kStepsPerRound = 19;  // 19 cells of 16 pixels: from x = 312 to x = 8

enum Way { kIdle, kKeys, kDrag };

// The same timing for all three: the map is up by retrace 150; each round is 19 steps of two
// retraces, with a retrace's pause between rounds.
std::string Script(Way way) {
    std::string script = "@150";
    for (int r = 0; r < kRounds; ++r) {
        if (way == kDrag) script += " mouse:312,100 press";
        for (int s = 0; s < kStepsPerRound; ++s) {
            script += " +2";
            if (way == kKeys) script += " 6";
            if (way == kDrag) script += " mouse:" + std::to_string(312 - 16 * (s + 1)) + ",100";
        }
        script += " +1";
        if (way == kDrag) script += " release";
    }
    return script + " +30 Esc";
}

struct SampleRoot {
    fs::path path;
    SampleRoot() {
        path = fs::temp_directory_path() / ("velquor-bench-pointer-" + std::to_string(::getpid()));
        fs::remove_all(path);
        std::ostringstream out, err;
        vdata::RunDemo(path, vdata::DemoMode::kReplace, out, err);
    }
    ~SampleRoot() { fs::remove_all(path); }
};

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One run of the map view with the script; its CPU seconds.
double RunOnce(const SampleRoot& root, Way way, benchmark::State& state) {
    headless::Options options;
    options.keyScript = Script(way);
    options.dataRoot = root.path.string();
    options.echoStdout = false;
    options.keepFrames = false;
    g_Enhanced = EnhancedSettings{};
    g_Enhanced.enabled = true;
    const double start = CpuSeconds();
    const headless::Result result = headless::Run(options, [] {
        ViewMap("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\ULTIMA4.QVT", 8, 8, 32, 32);
    });
    const double used = CpuSeconds() - start;
    ViewerReleaseAll();
    g_Enhanced = EnhancedSettings{};
    if (result.status != 0) state.SkipWithError(("the run ended with status " + std::to_string(result.status)).c_str());
    return used;
}

void BM_ScrollBy(benchmark::State& state) {
    const Way way = static_cast<Way>(state.range(0));
    SampleRoot root;
    double idle = 0, used = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        idle += RunOnce(root, kIdle, state);
        state.ResumeTiming();
        used += RunOnce(root, way, state);
        ++runs;
    }
    const double cells = kRounds * kStepsPerRound;
    state.counters["cells"] = way == kIdle ? 0 : cells;
    if (way != kIdle && runs > 0) state.counters["scroll_us_per_cell"] = (used - idle) / runs / cells * 1e6;
    state.SetLabel(way == kIdle ? "idle, no scroll" : way == kKeys ? "keys (6)" : "drag (16 px steps)");
}
BENCHMARK(BM_ScrollBy)->Arg(kIdle)->Arg(kKeys)->Arg(kDrag)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

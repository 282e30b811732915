// A drag against the same scroll by keys, side by side in one run: the enhanced map view of the
// sample BRITANNIA scrolled 57 cells to the right at zoom 4, three times 19 cells, either by
// the key 6 or by dragging the map 16 pixels to the left at a time, each step two retraces
// after the last; and the same map left alone for as long, which both include (loading, the
// fade in, the waits). The three runs take turns; before they are timed, the keys and the
// drag are run once more with every frame kept, and must show the same frames. Prints each
// way's CPU time above the idle run's over the cells scrolled ("keys_us_per_cell",
// "drag_us_per_cell") and how much more the drag took, in per cent ("drag_vs_keys_pct";
// negative: less).
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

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

// One run of the map view with the script; its CPU seconds. With `frames`, every retrace's
// picture is kept there (the frames then cannot be skipped: for the check, not for timing).
double RunOnce(const SampleRoot& root, Way way, benchmark::State& state, std::vector<headless::CapturedFrame>* frames) {
    headless::Options options;
    options.keyScript = Script(way);
    options.dataRoot = root.path.string();
    options.echoStdout = false;
    options.keepFrames = frames != nullptr;
    options.captureEvery = frames != nullptr ? 1 : 0;
    g_Enhanced = EnhancedSettings{};
    g_Enhanced.enabled = true;
    const double start = CpuSeconds();
    headless::Result result = headless::Run(options, [] {
        ViewMap("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\ULTIMA4.QVT", 8, 8, 32, 32);
    });
    const double used = CpuSeconds() - start;
    ViewerReleaseAll();
    g_Enhanced = EnhancedSettings{};
    if (result.status != 0) state.SkipWithError(("the run ended with status " + std::to_string(result.status)).c_str());
    if (frames != nullptr) *frames = std::move(result.captured);
    return used;
}

// The two ways must show the same frames, or the comparison is no comparison.
bool SameFrames(const SampleRoot& root, benchmark::State& state) {
    std::vector<headless::CapturedFrame> keys, drag;
    RunOnce(root, kKeys, state, &keys);
    RunOnce(root, kDrag, state, &drag);
    if (keys.size() != drag.size()) return false;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].frame != drag[i].frame || !(keys[i].picture == drag[i].picture)) return false;
    }
    return !keys.empty();
}

// The three runs take turns within each iteration, in a rotating order, so that the machine's
// load and caches weigh on all alike.
void BM_DragAgainstKeys(benchmark::State& state) {
    SampleRoot root;
    if (!SameFrames(root, state)) {
        state.SkipWithError("the drag and the keys showed different frames");
        return;
    }
    double used[3] = {0, 0, 0};
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const Way way = static_cast<Way>((runs + i) % 3);
            used[way] += RunOnce(root, way, state, nullptr);
        }
        ++runs;
    }
    if (runs == 0) return;
    const double cells = kRounds * kStepsPerRound;
    const double keys = (used[kKeys] - used[kIdle]) / runs / cells * 1e6;
    const double drag = (used[kDrag] - used[kIdle]) / runs / cells * 1e6;
    state.counters["cells"] = cells;
    state.counters["idle_ms"] = used[kIdle] / runs * 1e3;
    state.counters["keys_us_per_cell"] = keys;
    state.counters["drag_us_per_cell"] = drag;
    state.counters["drag_vs_keys_pct"] = keys > 0 ? (drag - keys) / keys * 100 : 0;
    state.SetLabel("idle, keys (6) and drag (16 px steps) in turn; same frames");
}
BENCHMARK(BM_DragAgainstKeys)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One way alone, a run an iteration, for a profiler to count (0 idle, 1 keys, 2 drag), e.g.
// valgrind --tool=callgrind --toggle-collect='ViewMap*' bench_pointer
// --benchmark_filter=BM_OneWay/2/ --benchmark_min_time=0
void BM_OneWay(benchmark::State& state) {
    const Way way = static_cast<Way>(state.range(0));
    SampleRoot root;
    for (auto _ : state) RunOnce(root, way, state, nullptr);
    state.SetLabel(way == kIdle ? "idle" : way == kKeys ? "keys (6)" : "drag (16 px steps)");
}
BENCHMARK(BM_OneWay)->Arg(kIdle)->Arg(kKeys)->Arg(kDrag)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

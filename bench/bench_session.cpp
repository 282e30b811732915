// The scripted headless map session of bench/cpu_usage.sh, in process: menu, BRITANNIA,
// scrolling, zooming, a long wait, back and out. Prints modelled seconds per wall second
// ("realtime_x"). The real fourth game's files are used when the shared data has them (imported
// into a scratch data root), the sample maps of velquor-data demo otherwise; both cases run
// where they can.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "tools/lib/demo.h"
#include "tools/lib/importer.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

std::string SessionScript() {
    std::string script = "@80";
    for (int i = 0; i < 13; ++i) script += " +3 Down";
    script += " +3 Enter +300";
    for (int i = 0; i < 20; ++i) script += " +8 6";
    for (int i = 0; i < 20; ++i) script += " +8 2";
    script += " +30 - +60 - +60 + +60 + +700 Esc +200 Esc +5 Enter";
    return script;
}

// A scratch data root with the program's own files, the real maps when asked for (empty when
// they are not shared) and sample maps for the rest; removed at exit.
struct DataRoot {
    fs::path path;
    explicit DataRoot(bool real) {
        path = fs::temp_directory_path() / ("velquor-bench-session-" + std::to_string(::getpid()) + (real ? "-real" : "-demo"));
        fs::remove_all(path);
        fs::create_directories(path / "DATA");
        for (const char* f : {"LOGO.RAW", "LOGO.FNT"}) {
            fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / f, path / "DATA" / f);
        }
        std::ostringstream out, err;
        if (real) {
            const fs::path game = fs::path(VELQUOR_SHARED_DIR) / "realdata" / "ultima4";
            vdata::ImportOptions options;
            options.root = path;
            options.gameDirs = {game};
            if (!fs::is_directory(game) || vdata::RunImport(options, out, err) != 0) {
                fs::remove_all(path);
                path.clear();
                return;
            }
        }
        vdata::RunDemo(path, vdata::DemoMode::kKeepExisting, out, err);
    }
    ~DataRoot() {
        if (!path.empty()) fs::remove_all(path);
    }
};

void BM_ScriptedMapSession(benchmark::State& state) {
    const bool real = state.range(0) != 0;
    DataRoot root(real);
    if (root.path.empty()) {
        state.SkipWithError("no real data (realdata/ultima4 below the shared folder)");
        return;
    }
    headless::Options options;
    options.keyScript = SessionScript();
    options.dataRoot = root.path.string();
    options.echoStdout = false;
    options.keepFrames = false;
    uint64_t frames = 0;
    double modelledSeconds = 0;
    for (auto _ : state) {
        const headless::Result result = headless::Run(options, [] { Introduction(); });
        ViewerReleaseAll();
        if (result.status != 0) {
            state.SkipWithError(("the session ended with status " + std::to_string(result.status) + ": " +
                                 result.message).c_str());
            return;
        }
        frames = result.frames;
        modelledSeconds += static_cast<double>(pc::NowNs()) / 1e9;
    }
    state.counters["retraces"] = static_cast<double>(frames);
    // Modelled seconds over wall seconds: a rate counter divides by the wall time measured.
    state.counters["realtime_x"] = benchmark::Counter(modelledSeconds, benchmark::Counter::kIsRate);
    state.SetLabel(real ? "real BRITANNIA" : "sample map");
}
BENCHMARK(BM_ScriptedMapSession)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

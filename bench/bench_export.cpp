// Whole-map export of a 256 x 256 map at zoom 4 (a 4096 x 4096 picture): the complete
// command (loading, reduced tiles, layout, PNG file) and the layout alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/machine.h"
#include "tools/lib/demo.h"
#include "tools/lib/exporter.h"
#include "viewer/catalogue.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

// The sample data, written once for all benchmarks of this program.
const fs::path& SampleRoot() {
    // The static is initialised on the first call, which both benchmarks make before their timed
    // loop, so writing the sample is never measured.
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("velquor-bench-export-" + std::to_string(::getpid()));
        std::ostringstream out, err;
        vdata::RunDemo(dir, vdata::DemoMode::kReplace, out, err);
        return dir;
    }();
    return root;
}

// Removes the sample directory at program exit. The path is built again here, and must match the
// one in SampleRoot, because the static there is created later and so destroyed before this
// object. The error_code overload keeps a failed removal from throwing out of the destructor.
struct RemoveSample {
    ~RemoveSample() {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("velquor-bench-export-" + std::to_string(::getpid())), ec);
    }
} g_removeSample;

void BM_ExportWorldZoom4(benchmark::State& state) {
    const int row = static_cast<int>(state.range(0));
    pc::Reset();
    pc::SetStdoutEcho(false);
    fs::path png = SampleRoot() / "bench.png";
    for (auto _ : state) {
        std::string error;
        if (!vdata::ExportMap(SampleRoot(), row, 4, png, &error)) state.SkipWithError(error.c_str());
    }
    // Items are pixels: 256 cells of 16 pixels a side give 4096, so one iteration counts
    // 16,777,216.
    state.SetItemsProcessed(state.iterations() * 4096 * 4096);
    state.SetLabel(vdata::MapMenuName(row));
}
BENCHMARK(BM_ExportWorldZoom4)->Arg(13)->Arg(31)->Unit(benchmark::kMillisecond);

void BM_LayoutWorldZoom4(benchmark::State& state) {
    pc::Reset();
    pc::SetStdoutEcho(false);
    // LoadMapAndTiles is given no directory, so the root is set before it.
    pc::SetDataRoot(SampleRoot().string());
    LoadedMap map{};
    uint8_t header[1035];
    if (!LoadMapAndTiles(&g_MapEntries[13], &map, header)) {
        state.SkipWithError("the sample world did not load");
        return;
    }
    // Declared outside the loop so that the buffer's storage can carry over between iterations.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    for (auto _ : state) {
        vdata::RenderMap(map, header, 4, pixels, width, height);
        benchmark::DoNotOptimize(pixels.data());
    }
    FreeLoadedMap(&map);
    // Counts one byte per pixel, with the size the last RenderMap left in width and height.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(width) * height);
}
BENCHMARK(BM_LayoutWorldZoom4)->Unit(benchmark::kMillisecond);

}  // namespace

// Reading a hostile PNG: a file of about a megabyte whose image data inflates to a gigabyte
// (far more than its rows need) is refused once its rows are read, not inflated to its end.
// The figure to watch is the time of one refusal (libpng alone would inflate the whole
// gigabyte first: seconds).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "tests/support/inflating_png.h"

namespace {

namespace fs = std::filesystem;

void BM_RefuseAPngThatInflatesToAGigabyte(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("velquor-bench-pictures-" + std::to_string(::getpid()) + ".png");
    const std::vector<uint8_t> bytes = testsupport::InflatingPng(16, 2, 1024);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        if (hostpng::ReadRgb(path.string(), width, height, rgb, &error, {16, 2})) {
            state.SkipWithError("the picture was read");
            break;
        }
        benchmark::DoNotOptimize(error);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    std::error_code ec;
    fs::remove(path, ec);
}
BENCHMARK(BM_RefuseAPngThatInflatesToAGigabyte)->Unit(benchmark::kMillisecond);

}  // namespace

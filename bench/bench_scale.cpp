// Speed of the window's CPU sharp scaler: a whole 720x400 text picture, and the scattered cells
// a busy menu frame changes (460 random 9x8 cells), into the window of --scale 1, 2 and 3
// (640x480, 1280x960, 1920x1440), with the target pixels computed a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/sdl/sharp_scale.h"

namespace {

using Area = sdlhost::SharpScaler::Area;

constexpr int kWidth = 720, kHeight = 400;

// Text-like dots: cells of 9x8, two colours each, about a quarter of the dots lit.
std::vector<uint8_t> TextPicture() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t x = 1;
    for (int row = 0; row < kHeight / 8; ++row) {
        for (int col = 0; col < kWidth / 9; ++col) {
            x = x * 1664525u + 1013904223u;
            const uint32_t fore = x, back = (x >> 13) * 2654435761u;
            for (int line = 0; line < 8; ++line) {
                for (int dot = 0; dot < 9; ++dot) {
                    x = x * 1664525u + 1013904223u;
                    const uint32_t c = (x >> 24) < 64 ? fore : back;
                    uint8_t* p = &rgb[((static_cast<size_t>(row) * 8 + line) * kWidth + col * 9 + dot) * 3];
                    p[0] = static_cast<uint8_t>(c);
                    p[1] = static_cast<uint8_t>(c >> 8);
                    p[2] = static_cast<uint8_t>(c >> 16);
                }
            }
        }
    }
    return rgb;
}

void Scale(benchmark::State& state, bool cells, bool cold = false) {
    const int scale = static_cast<int>(state.range(0));
    const int dw = 640 * scale, dh = 480 * scale;
    const std::vector<uint8_t> rgb = TextPicture();
    std::vector<uint32_t> dst(static_cast<size_t>(dw) * dh);
    std::vector<Area> parts;
    if (cells) {
        uint32_t x = 5;
        for (int i = 0; i < 460; ++i) {
            x = x * 1664525u + 1013904223u;
            parts.push_back({static_cast<int>((x >> 8) % 80) * 9, static_cast<int>((x >> 16) % 50) * 8, 9, 8});
        }
    } else {
        parts.push_back({0, 0, kWidth, kHeight});
    }
    sdlhost::SharpScaler scaler;
    std::vector<Area> areas;
    scaler.ScaleParts(rgb.data(), kWidth, kHeight, parts.data(), parts.size(), dst.data(), dw, dh, dw, 16, 8, 0,
                      0xFF000000u, areas);
    int64_t pixels = 0;
    for (const Area& a : areas) pixels += static_cast<int64_t>(a.w) * a.h;
    std::vector<uint8_t> evict(cold ? 64u << 20 : 0);
    for (auto _ : state) {
        if (cold) {
            // The target out of the caches, as a window surface the X server read last is.
            state.PauseTiming();
            std::memset(evict.data(), static_cast<int>(state.iterations()), evict.size());
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        areas.clear();
        scaler.ScaleParts(rgb.data(), kWidth, kHeight, parts.data(), parts.size(), dst.data(), dw, dh, dw, 16, 8, 0,
                          0xFF000000u, areas);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["target_pixels"] = static_cast<double>(pixels);
    state.counters["target_pixels_per_s"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ScaleWholeText(benchmark::State& state) { Scale(state, false); }
void BM_ScaleMenuCells(benchmark::State& state) { Scale(state, true); }
void BM_ScaleMenuCellsColdTarget(benchmark::State& state) { Scale(state, true, true); }
BENCHMARK(BM_ScaleWholeText)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_ScaleMenuCells)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_ScaleMenuCellsColdTarget)->Arg(1)->Arg(2)->Arg(3)->Iterations(300);

}  // namespace

// Speed of the modelled adapter's hot paths: the scanout of a whole frame in the two modes
// the program shows, beside a memset of the same number of RGB bytes (the counter
// `x_memset` is the ratio, measured in the same run), the tracker's cost for an unchanged
// frame and for the menu's kind of change, and the frame copy into the window in mode 13h.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "COMMON/MEM.h"
#include "pc/machine.h"
#include "tests/support/registers.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Nanoseconds a memset of `bytes` bytes takes, the best of several rounds.
double MemsetNs(size_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    double best = 1e18;
    for (int round = 0; round < 20; ++round) {
        const auto a = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            std::memset(buffer.data(), round + i, bytes);
            benchmark::ClobberMemory();
        }
        const auto b = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(b - a).count() / 20);
    }
    benchmark::DoNotOptimize(buffer.data());
    return best;
}

// Scans out the adapter's current picture once per iteration; `x_memset` is the time of one
// scanout over the time of a memset of its RGB bytes.
void ScanoutFrames(benchmark::State& state) {
    pc::Picture picture;
    pc::Scanout(picture);
    const double memset = MemsetNs(picture.rgb.size());
    const auto a = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pc::Scanout(picture);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    const auto b = std::chrono::steady_clock::now();
    const double each = std::chrono::duration<double, std::nano>(b - a).count() / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["width"] = picture.width;
    state.counters["height"] = picture.height;
    state.counters["memset_ns"] = memset;
    state.counters["x_memset"] = each / memset;
}

// A memset of the RGB bytes of a picture of range(0) x range(1), for the table.
void BM_MemsetOfThePicture(benchmark::State& state) {
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0) * state.range(1) * 3));
    int v = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++v, buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(BM_MemsetOfThePicture)->Args({720, 400})->Args({320, 200});

void BM_ScanoutText80x50(benchmark::State& state) {
    pc::Reset();
    pctest::LoadText80x50();
    const std::vector<uint8_t> cells = Pattern(8000, 1);
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 8000);
    const std::vector<uint8_t> font = Pattern(8192, 2);
    for (size_t i = 0; i < font.size(); ++i) pc::Vga().planes[2][i] = font[i];
    ScanoutFrames(state);
}
BENCHMARK(BM_ScanoutText80x50);

void BM_ScanoutMode13h(benchmark::State& state) {
    pc::Reset();
    pctest::LoadRegisters(pctest::kMode13);
    const std::vector<uint8_t> frame = Pattern(64000, 3);
    MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
    ScanoutFrames(state);
}
BENCHMARK(BM_ScanoutMode13h);

// The machine in 80x50 text with pattern cells, or in mode 13h with a pattern picture.
void LoadText80x50Cells() {
    pc::Reset();
    pctest::LoadText80x50();
    const std::vector<uint8_t> cells = Pattern(8000, 1);
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 8000);
}

void LoadMode13hPicture() {
    pc::Reset();
    pctest::LoadRegisters(pctest::kMode13);
    const std::vector<uint8_t> frame = Pattern(64000, 3);
    MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
}

// The tracker's cost a frame: one picture made, then at each iteration `change` done to the
// machine and the picture brought up to date.
template <typename Change>
void TrackFrames(benchmark::State& state, Change change) {
    pc::ScanoutTracker tracker;
    pc::Picture picture;
    std::vector<pc::Rect> changed;
    tracker.Update(picture, {}, changed);
    for (auto _ : state) {
        change();
        tracker.Update(picture, {}, changed);
        benchmark::DoNotOptimize(changed.data());
    }
}

// The tracker when nothing changed: the comparison only.
void BM_TrackerUnchangedText80x50(benchmark::State& state) {
    LoadText80x50Cells();
    TrackFrames(state, [] {});
}
BENCHMARK(BM_TrackerUnchangedText80x50);

// The same in mode 13h.
void BM_TrackerUnchangedMode13h(benchmark::State& state) {
    LoadMode13hPicture();
    TrackFrames(state, [] {});
}
BENCHMARK(BM_TrackerUnchangedMode13h);

// The tracker with a tenth of the cells changed each frame.
void BM_TrackerTenthOfTheCellsText80x50(benchmark::State& state) {
    LoadText80x50Cells();
    uint32_t x = 5;
    TrackFrames(state, [&x] {
        for (int i = 0; i < 400; ++i) {
            x = x * 1664525u + 1013904223u;
            pc::Vga().planes[0][((x >> 8) % 4000) * 2] ^= 0x55;
        }
    });
}
BENCHMARK(BM_TrackerTenthOfTheCellsText80x50);

// The tracker when one DAC colour changes each frame (a palette animation) and the cells
// stay as they are: only the cells that use that colour are looked at and drawn again.
void BM_TrackerOneColourText80x50(benchmark::State& state) {
    LoadText80x50Cells();
    uint8_t level = 0;
    TrackFrames(state, [&level] {
        level = static_cast<uint8_t>((level + 1) & 63);
        pc::Vga().dac[pc::Vga().attr[5] & 0x3F][0] = level;  // the colour of attribute colour 5
    });
}
BENCHMARK(BM_TrackerOneColourText80x50);

void BM_MemCpyFrameToMode13hWindow(benchmark::State& state) {
    pc::Reset();
    pctest::LoadRegisters(pctest::kMode13);
    const std::vector<uint8_t> frame = Pattern(64000, 4);
    for (auto _ : state) {
        MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_MemCpyFrameToMode13hWindow);

}  // namespace

// Speed of the modelled adapter's hot paths: the scanout of a whole frame in the two modes
// the program shows, and the frame copy into the window in mode 13h.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "COMMON/MEM.h"
#include "pc/machine.h"
#include "tests/scanout/mode_registers.h"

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

// Scans out the adapter's current picture once per iteration.
void ScanoutFrames(benchmark::State& state) {
    pc::Picture picture;
    for (auto _ : state) {
        pc::Scanout(picture);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["width"] = picture.width;
    state.counters["height"] = picture.height;
}

void BM_ScanoutText80x50(benchmark::State& state) {
    pc::Reset();
    vgatest::LoadText80x50();
    const std::vector<uint8_t> cells = Pattern(8000, 1);
    MEM_MemCpy(PC_Linear(0xB8000), cells.data(), 8000);
    const std::vector<uint8_t> font = Pattern(8192, 2);
    for (size_t i = 0; i < font.size(); ++i) pc::Vga().planes[2][i] = font[i];
    ScanoutFrames(state);
}
BENCHMARK(BM_ScanoutText80x50);

void BM_ScanoutMode13h(benchmark::State& state) {
    pc::Reset();
    vgatest::LoadRegisters(vgatest::kMode13);
    const std::vector<uint8_t> frame = Pattern(64000, 3);
    MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
    ScanoutFrames(state);
}
BENCHMARK(BM_ScanoutMode13h);

void BM_MemCpyFrameToMode13hWindow(benchmark::State& state) {
    pc::Reset();
    vgatest::LoadRegisters(vgatest::kMode13);
    const std::vector<uint8_t> frame = Pattern(64000, 4);
    for (auto _ : state) {
        MEM_MemCpy(PC_Linear(0xA0000), frame.data(), 64000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_MemCpyFrameToMode13hWindow);

}  // namespace

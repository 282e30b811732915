// The map view's costs: DrawMap for a one-cell scroll against a full redraw at each zoom
// level, and building the reduced tiles of 256 and 512 tiles.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "COMMON/INT386.h"
#include "pc/machine.h"
#include "tests/support/held_map.h"
#include "viewer/alloc.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace {

// A map of random cells and tiles, the same on every run, reduced or not.
struct BenchMap : maptest::HeldMap {
    BenchMap(uint16_t width, uint16_t height, uint16_t tileCount, bool reduce)
        : HeldMap(width, height, tileCount, [rng = std::mt19937(42)](size_t count, int limit) mutable {
              std::vector<uint8_t> bytes(count);
              for (auto& b : bytes) b = static_cast<uint8_t>(rng() % static_cast<unsigned>(limit));
              return bytes;
          }) {
        if (reduce) Reduce();
    }
};

void Setup() {
    pc::SetHost(nullptr);
    pc::Reset();
    pc::SetStdoutEcho(false);
    INT_SetVideoModeClear(0x13);
}

ViewState ViewAt(uint8_t zoom, uint16_t x, uint16_t y) {
    return ViewState{x, y, static_cast<uint16_t>(320 >> zoom), static_cast<uint16_t>(200 >> zoom), zoom};
}

// One column to the right and back, alternately: the strip, the block copy from the screen
// and the presentation.
void BM_DrawMapScrollOneCell(benchmark::State& state) {
    Setup();
    const uint8_t zoom = static_cast<uint8_t>(state.range(0));
    BenchMap m(512, 512, 256, true);
    std::vector<uint8_t> frame(64000);
    ViewState a = ViewAt(zoom, 10, 10), b = ViewAt(zoom, 11, 10);
    ViewState first = a;
    first.ubZoom = static_cast<uint8_t>(zoom ^ 1);
    DrawMap(&a, &first, &m.map, frame.data());
    bool right = true;
    for (auto _ : state) {
        if (right) DrawMap(&b, &a, &m.map, frame.data());
        else DrawMap(&a, &b, &m.map, frame.data());
        right = !right;
        benchmark::ClobberMemory();
    }
}

// A zoom change: clear, the whole view from the tiles, the presentation.
void BM_DrawMapFullRedraw(benchmark::State& state) {
    Setup();
    const uint8_t zoom = static_cast<uint8_t>(state.range(0));
    BenchMap m(512, 512, 256, true);
    std::vector<uint8_t> frame(64000);
    ViewState v = ViewAt(zoom, 10, 10);
    ViewState other = v;
    other.ubZoom = static_cast<uint8_t>(zoom ^ 1);
    for (auto _ : state) {
        DrawMap(&v, &other, &m.map, frame.data());
        benchmark::ClobberMemory();
    }
}

void BM_BuildReducedTiles(benchmark::State& state) {
    pc::Reset();
    BenchMap m(1, 1, static_cast<uint16_t>(state.range(0)), false);
    for (auto _ : state) {
        MapBuildReducedTiles(&m.map, m.header.data());
        benchmark::DoNotOptimize(m.map.pubTiles[0]);
        for (int z = 0; z < 4; ++z) {
            ViewerFree(m.map.pubTiles[z]);
            m.map.pubTiles[z] = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_DrawMapScrollOneCell)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawMapFullRedraw)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildReducedTiles)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

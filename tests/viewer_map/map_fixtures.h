// Fixtures of the map view's tests: temporary data trees, map files and tile sets made here,
// a host that types keys when the program waits for one, and an independent picture of a
// view to compare the renderer with.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "viewer/alloc.h"
#include "viewer/types.h"

namespace maptest {

using Bytes = std::vector<uint8_t>;

// A fresh directory below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        static int serial = 0;
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("velquor-map-" + std::to_string(seed()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tile set file: 1035-byte header (its uninterpreted bytes filled with noise), then the
// tiles. `count` is the tile count written in the header; `tiles` may hold fewer or more
// bytes than count x 256 (short files).
inline Bytes MakeTileSet(const Bytes& palette, uint16_t count, const Bytes& tiles) {
    Bytes file(1035, 0);
    for (size_t i = 0; i < 261; ++i) file[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    std::memcpy(file.data() + 261, palette.data(), 768);
    file[1029] = static_cast<uint8_t>(count & 0xFF);
    file[1030] = static_cast<uint8_t>(count >> 8);
    file[1031] = 0xDE;
    file[1032] = 0xAD;
    file[1033] = 0xBE;
    file[1034] = 0xEF;
    file.insert(file.end(), tiles.begin(), tiles.end());
    return file;
}

inline Bytes RandomBytes(std::mt19937& rng, size_t n, int limit = 256) {
    std::uniform_int_distribution<int> d(0, limit - 1);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(d(rng));
    return b;
}

inline Bytes RandomPalette(std::mt19937& rng) { return RandomBytes(rng, 768, 64); }

// A random palette for the enhanced mode's overlays: black at 0, white at 200 (the brightest:
// the overlay's text) and black at 201 (the darkest but 0: its shadow).
inline Bytes OverlayPalette(std::mt19937& rng) {
    Bytes palette = RandomPalette(rng);
    for (int i = 0; i < 3; ++i) {
        palette[3 * 200 + i] = 63;
        palette[3 * 201 + i] = 0;
        palette[i] = 0;
    }
    return palette;
}

// A random 256 x 256 fourth-game world of 40 tile kinds below `root` (data/ultima4/world.map
// and tiles.qvt with `palette`), the tiles' pixels changed by `adjustTiles` (when set) before
// they are written.
inline void WriteRandomWorld(const std::filesystem::path& root, std::mt19937& rng, const Bytes& palette,
                             const std::function<void(Bytes&)>& adjustTiles = nullptr) {
    WriteFile(root / "data/ultima4/world.map", RandomBytes(rng, 65536, 40));
    Bytes tiles = RandomBytes(rng, 40 * 256);
    if (adjustTiles) adjustTiles(tiles);
    WriteFile(root / "data/ultima4/tiles.qvt", MakeTileSet(palette, 40, tiles));
}

// The map file of a grid given row-major (width x height), cut into chunks as the loader
// expects them: chunk rows from the top, chunks from the left, lines from the top.
inline Bytes ChunkFile(const Bytes& grid, uint16_t across, uint16_t down, uint16_t cw, uint16_t ch) {
    const uint32_t width = uint32_t(across) * cw;
    Bytes file;
    for (uint32_t cy = 0; cy < down; ++cy)
        for (uint32_t cx = 0; cx < across; ++cx)
            for (uint32_t k = 0; k < ch; ++k)
                for (uint32_t i = 0; i < cw; ++i) file.push_back(grid[(cy * ch + k) * width + cx * cw + i]);
    return file;
}

// A fresh machine with the data root at `root`, no host, quiet standard output, allocation
// counters at 0.
inline void FreshMachine(const std::filesystem::path& root) {
    pc::SetHost(nullptr);
    pc::Reset();
    pc::SetStdoutEcho(false);
    pc::SetDataRoot(root.string());
    ViewerAllocReset();
}

// Types keys when the program waits for one. Before each key `beforeKey` (if set) runs with
// the number of keys typed so far, to look at the machine. When the keys run out the run ends
// with pc::Exit (status 3). `onRetrace` runs at every retrace start.
class KeyHost : public pc::Host {
public:
    std::deque<uint16_t> keys;
    std::function<void(size_t)> beforeKey;
    std::function<void(uint64_t)> onRetrace;
    size_t typed = 0;

    void OnKeyWait() override {
        if (beforeKey) beforeKey(typed);
        if (keys.empty()) throw pc::Exit{3, "keys used up"};
        pc::PushKey(keys.front());
        keys.pop_front();
        ++typed;
    }
    void OnRetraceStart(uint64_t frame) override {
        if (onRetrace) onRetrace(frame);
    }
};

// BIOS codes for a character key and for an extended key (0 + scan code).
inline uint16_t CharKey(char c) { return static_cast<uint8_t>(c); }
inline uint16_t ExtKey(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

// The frame a view should produce on a screen of `width` x `height` (mode 13h's unless
// given), drawn from nothing: every pixel looked up on its own in the map's tile level,
// index 0 around the centred view.
inline Bytes ExpectedFrame(const LoadedMap& map, const ViewState& v, uint32_t width = 320, uint32_t height = 200) {
    Bytes frame(size_t(width) * height, 0);
    const uint32_t s = 1u << v.ubZoom;
    const uint32_t left = (width - v.uwCols * s) / 2;
    const uint32_t top = (height - v.uwRows * s) / 2;
    const uint8_t* tiles = map.pubTiles[v.ubZoom];
    for (uint32_t py = 0; py < v.uwRows * s; ++py) {
        const uint8_t* cells = map.pubMap + (v.uwFirstRow + py / s) * map.uwWidth + v.uwFirstCol;
        uint8_t* out = frame.data() + (top + py) * width + left;
        for (uint32_t px = 0; px < v.uwCols * s; ++px) {
            out[px] = tiles[cells[px / s] * s * s + (py % s) * s + (px % s)];
        }
    }
    return frame;
}

// What the adapter shows in mode 13h, read back through the video window (or, given a
// linear address and a size, through the frame buffer aperture of a VBE mode).
inline Bytes DisplayedImage(uint32_t linear = 0xA0000, uint32_t bytes = 64000) {
    Bytes image(bytes);
    PC_BusRead(linear, image.data(), bytes);
    return image;
}

inline bool SameView(const ViewState& a, const ViewState& b) {
    return a.uwFirstCol == b.uwFirstCol && a.uwFirstRow == b.uwFirstRow && a.uwCols == b.uwCols &&
           a.uwRows == b.uwRows && a.ubZoom == b.ubZoom;
}

inline std::string Describe(const ViewState& v) {
    return "(" + std::to_string(v.uwFirstCol) + ", " + std::to_string(v.uwFirstRow) + ") " +
           std::to_string(v.uwCols) + "x" + std::to_string(v.uwRows) + " z" + std::to_string(v.ubZoom);
}

}  // namespace maptest

// Shared pieces of the program tests: a temporary DATA tree, fixture pictures and fonts,
// and a host that records what the adapter holds at every retrace start (text cells, DAC)
// and can type keys at chosen frames of the menu.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "COMMON/COLORS.h"
#include "COMMON/COLORS_test.h"
#include "COMMON/INT386.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/types.h"
#include "viewer/viewer.h"

namespace program_test {

namespace fs = std::filesystem;

// BIOS key codes (scan code high byte, character low byte).
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyEsc = 0x011B;
inline uint16_t Typed(char c, uint8_t scan = 0x10) { return static_cast<uint16_t>((scan << 8) | static_cast<uint8_t>(c)); }

// A fresh folder below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        std::random_device device;
        path_ = fs::temp_directory_path() /
                ("velquor-program-" + std::to_string(device()) + "-" + std::to_string(++counter));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// ---------------------------------------------------------------------------------------
// A picture whose every 80 x 50 window can be told apart from the others: the low two bits of
// a cell's colour follow a random code along the columns, the high two bits another along the
// rows. Colour 9, the highlight bar's, never occurs, so the selected item can be found.
struct DriftPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // colour indices, row-major
    uint8_t palette8[48] = {};    // 8-bit levels as in the file

    DriftPicture(int w, int h, uint32_t seed = 12345) : width(w), height(h) {
        std::mt19937 random(seed);
        std::vector<int> columnCode(w), rowCode(h);
        static const int kRowValues[3] = {0, 1, 3};  // never 2: 9 = 1 | 2 << 2
        for (int& c : columnCode) c = static_cast<int>(random() % 4);
        for (int& r : rowCode) r = kRowValues[random() % 3];
        pixels.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(columnCode[x] | (rowCode[y] << 2));
        // Distinct colours, every component a multiple of 4 so the DAC form is exact; colour 15
        // has a red of 252 (63 in the DAC), which rises by one at every step of a fade.
        for (int j = 0; j < 16; ++j) {
            palette8[j * 3 + 0] = static_cast<uint8_t>(j * 16 + 12);
            palette8[j * 3 + 1] = static_cast<uint8_t>(240 - j * 12);
            palette8[j * 3 + 2] = static_cast<uint8_t>((j * 36) % 256 & 0xFC);
        }
    }

    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // The picture file the program reads.
    std::vector<uint8_t> RawFile() const {
        std::vector<uint8_t> out(32, 0);
        out[8] = static_cast<uint8_t>(width >> 8);
        out[9] = static_cast<uint8_t>(width);
        out[10] = static_cast<uint8_t>(height >> 8);
        out[11] = static_cast<uint8_t>(height);
        out[13] = 16;
        out.insert(out.end(), palette8, palette8 + 48);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }

    // The same picture as a TextImage, with cells held in a buffer of exactly the picture's
    // size (so a read outside it is caught by the address sanitizer).
    struct Image {
        TextImage image{};
        std::vector<uint16_t> cells;
    };
    void Fill(Image& out) const {
        out.cells.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) out.cells[i] = static_cast<uint16_t>((pixels[i] << 12) | 0x20);
        out.image.uwWidth = static_cast<uint16_t>(width);
        out.image.uwHeight = static_cast<uint16_t>(height);
        out.image.puwCells = out.cells.data();
        for (int i = 0; i < 48; ++i) out.image.ubPalette[i] = static_cast<uint8_t>(palette8[i] >> 2);
    }
};

// A menu font whose glyphs are easy to recognise: glyph c has c in row 0 and its complement
// in row 1; the space is blank and 0xFE is a checkerboard.
inline std::vector<uint8_t> FixtureFont() {
    std::vector<uint8_t> font(8192, 0);
    for (int c = 0; c < 256; ++c) {
        if (c == 0x20) continue;
        font[c * 32 + 0] = static_cast<uint8_t>(c);
        font[c * 32 + 1] = static_cast<uint8_t>(~c);
    }
    for (int row = 0; row < 8; ++row) font[0xFE * 32 + row] = (row & 1) ? 0x55 : 0xAA;
    return font;
}

// ---------------------------------------------------------------------------------------
// What the screen held at one retrace start.
struct Snapshot {
    uint64_t frame = 0;
    bool graphics = false;                  // graphics controller: graphics mode
    std::vector<uint16_t> cells;            // 80 x 50 text cells from planes 0 and 1
    std::array<uint8_t, 768> dac{};
};

inline Snapshot TakeSnapshot(uint64_t frame) {
    const pc::VgaState& v = pc::Vga();
    Snapshot s;
    s.frame = frame;
    s.graphics = (v.gc[6] & 0x01) != 0;
    s.cells.resize(4000);
    for (int i = 0; i < 4000; ++i) s.cells[i] = static_cast<uint16_t>(v.planes[0][2 * i] | (v.planes[1][2 * i] << 8));
    std::memcpy(s.dac.data(), v.dac, 768);
    return s;
}

// Where the window of `picture` stands in a menu screen: its top-left picture cell. Found
// from the backgrounds of screen row 0 and column 0 (never covered by text or items), then
// checked on every cell except those of the selected item. False when the screen is not a
// menu frame over this picture.
inline bool FindWindow(const DriftPicture& picture, const std::vector<uint16_t>& cells, int& x, int& y) {
    const int cols = std::min(picture.width, 80);
    const int rows = std::min(picture.height, 50);
    auto background = [&](int sc, int sr) { return cells[sr * 80 + sc] >> 12; };
    int found = 0;
    for (int cx = 0; cx <= std::max(0, picture.width - 80); ++cx) {
        bool match = true;
        for (int sc = 0; sc < cols && match; ++sc) match = (background(sc, 0) & 3) == (picture.At(cx + sc, 0) & 3);
        if (match) {
            x = cx;
            ++found;
        }
    }
    if (found != 1) return false;
    found = 0;
    for (int cy = 0; cy <= std::max(0, picture.height - 50); ++cy) {
        bool match = true;
        for (int sr = 0; sr < rows && match; ++sr) match = (background(0, sr) >> 2) == (picture.At(0, cy + sr) >> 2);
        if (match) {
            y = cy;
            ++found;
        }
    }
    if (found != 1) return false;
    for (int sr = 0; sr < rows; ++sr)
        for (int sc = 0; sc < cols; ++sc) {
            const int b = background(sc, sr);
            if (b != picture.At(x + sc, y + sr) && b != 9) return false;
        }
    return true;
}

// The item drawn on the highlight bar, or -1 when none or more than one is.
inline int SelectedItem(const std::vector<uint16_t>& cells) {
    int selected = -1;
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        const MenuItem& item = g_MenuItems[i];
        bool bar = true;
        for (int k = 0; k < 17; ++k) bar = bar && (cells[item.ubRow * 80 + item.ubColumn + k] >> 8) == 0x98;
        if (bar) {
            if (selected >= 0) return -1;
            selected = i;
        }
    }
    return selected;
}

// One menu frame as the recorder saw it.
struct MenuFrame {
    int pass = 0;        // 1 for the first menu pass of the run
    int index = 0;       // 1 for the first frame of its pass
    int x = 0, y = 0;    // window position
    int selected = -1;   // item on the highlight bar
    const Snapshot* snapshot = nullptr;
};

// A host that sits in front of the headless host for the length of one program run: at every
// retrace start it records the screen, follows the menu's passes and frames over a known
// picture, and lets the test act (type keys, remove files) at chosen menu frames. When the
// program waits for a key with none buffered, `onKeyWait` may supply one; otherwise the
// headless host's key script decides.
class Recorder : public pc::Host {
public:
    explicit Recorder(const DriftPicture& picture) : picture_(picture) {}

    // Called at each menu frame as it appears, with its pass and index.
    std::function<void(const MenuFrame&)> onMenuFrame;
    // Called when the program waits for a key and none is buffered.
    std::function<void()> onKeyWait;

    void OnRetraceStart(uint64_t frame) override {
        snapshots_.push_back(TakeSnapshot(frame));
        const Snapshot& s = snapshots_.back();
        int x = 0, y = 0;
        const bool menu = !s.graphics && FindWindow(picture_, s.cells, x, y);
        if (menu) {
            if (!inMenu_) {
                ++pass_;
                index_ = 0;
            }
            MenuFrame m;
            m.pass = pass_;
            m.index = ++index_;
            m.x = x;
            m.y = y;
            m.selected = SelectedItem(s.cells);
            m.snapshot = nullptr;  // filled in by Frames(); snapshots may still move
            frames_.push_back(m);
            frameSnapshot_.push_back(snapshots_.size() - 1);
            if (onMenuFrame) onMenuFrame(m);
        }
        inMenu_ = menu;
        if (inner_ != nullptr) inner_->OnRetraceStart(frame);
    }

    void OnKeyWait() override {
        if (onKeyWait) onKeyWait();
        if (pc::KeysBuffered() > 0) return;
        if (inner_ != nullptr) inner_->OnKeyWait();
    }

    void Attach() {
        inner_ = pc::CurrentHost();
        pc::SetHost(this);
    }
    void Detach() { pc::SetHost(inner_); }

    const std::vector<Snapshot>& Snapshots() const { return snapshots_; }
    // Every menu frame recorded, in order, with its snapshot.
    std::vector<MenuFrame> Frames() const {
        std::vector<MenuFrame> out = frames_;
        for (size_t i = 0; i < out.size(); ++i) out[i].snapshot = &snapshots_[frameSnapshot_[i]];
        return out;
    }
    std::vector<MenuFrame> Pass(int pass) const {
        std::vector<MenuFrame> out;
        for (const MenuFrame& m : Frames())
            if (m.pass == pass) out.push_back(m);
        return out;
    }

private:
    const DriftPicture& picture_;
    pc::Host* inner_ = nullptr;
    std::vector<Snapshot> snapshots_;
    std::vector<MenuFrame> frames_;
    std::vector<size_t> frameSnapshot_;
    bool inMenu_ = false;
    int pass_ = 0;
    int index_ = 0;
};

// Runs `program` on the headless host with the recorder in front of it.
inline headless::Result RunRecorded(Recorder& recorder, const std::string& dataRoot,
                                    const std::function<void()>& program, uint64_t maxFrames = 3000,
                                    bool captureLast = false) {
    headless::Options options;
    options.dataRoot = dataRoot;
    options.maxFrames = maxFrames;
    options.echoStdout = false;
    options.captureLast = captureLast;
    return headless::Run(options, [&] {
        recorder.Attach();
        struct Guard {
            Recorder& r;
            ~Guard() { r.Detach(); }
        } guard{recorder};
        program();
    });
}

// Every test starts with no application memory held and both stepwise fades idle.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ViewerReleaseAll();
        ViewerAllocReset();
        COLORS_TestReset();
    }
    void TearDown() override {
        ViewerReleaseAll();
        ViewerAllocReset();
        COLORS_TestReset();
    }
};

// The pass set-up of the outer loop without the font: what the menu screen expects to find.
inline void SetUpMenuDisplay() {
    INT_SetVideoModeClear(3);
    INT_SetTextMode50();
    COLORS_SetBlackPalette();
    INT_BlinkOff();
    INT_HideCursor();
}

}  // namespace program_test

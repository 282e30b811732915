// Scanout of what changed: after random changes to registers, memory, fonts, the palette, the
// way the CRTC walks memory and the clock, the tracker's picture equals a full scanout, and the
// rectangles it reports cover every pixel that changed. With several pictures in turn (as the
// window host keeps them), a picture brought up to date with its stale parts equals a full
// scanout too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "COMMON/INT386.h"
#include "pc/machine.h"
#include "scanout/picture_helpers.h"

namespace {

using vgatest::SamePicture;

bool Inside(const std::vector<pc::Rect>& rects, int x, int y) {
    for (const pc::Rect& r : rects) {
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    }
    return false;
}

// Every pixel where `after` differs from `before` lies in one of `rects`.
::testing::AssertionResult Covered(const pc::Picture& before, const pc::Picture& after,
                                   const std::vector<pc::Rect>& rects) {
    if (before.width != after.width || before.height != after.height) {
        for (const pc::Rect& r : rects) {
            if (r == pc::Rect{0, 0, after.width, after.height}) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the size changed but the whole picture is not reported";
    }
    const size_t stride = static_cast<size_t>(after.width) * 3;
    for (int y = 0; y < after.height; ++y) {
        if (std::memcmp(&before.rgb[y * stride], &after.rgb[y * stride], stride) == 0) continue;
        for (int x = 0; x < after.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * after.width + x) * 3;
            if (before.rgb[at] == after.rgb[at] && before.rgb[at + 1] == after.rgb[at + 1] &&
                before.rgb[at + 2] == after.rgb[at + 2]) {
                continue;
            }
            if (!Inside(rects, x, y)) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") changed outside "
                                                     << rects.size() << " rectangles";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Random changes of the kinds a program makes, straight into the adapter's state.
class Changes {
public:
    explicit Changes(unsigned seed) : rng_(seed) {}

    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    void Text() {
        pc::VgaState& v = pc::Vga();
        switch (Pick(12)) {
            case 0:
            case 1:
            case 2: {  // a few cells (character and attribute)
                const int n = 1 + Pick(40);
                const int start = Pick(16384);
                for (int i = 0; i < n; ++i) {
                    const int at = ((start + i) * 2) & 0xFFFF;
                    v.planes[0][at] = static_cast<uint8_t>(rng_());
                    v.planes[1][at] = static_cast<uint8_t>(rng_());
                }
                break;
            }
            case 3:  // a glyph line of one character map
                v.planes[2][(Pick(2) ? 0x0000 : 0x4000) + Pick(256) * 32 + Pick(8)] = static_cast<uint8_t>(rng_());
                break;
            case 4: {  // one DAC entry, as a fade step writes them
                uint8_t* e = v.dac[Pick(2) ? Pick(64) : Pick(256)];
                e[Pick(3)] = static_cast<uint8_t>(Pick(64));
                break;
            }
            case 5:  // a palette register
                v.attr[Pick(16)] = static_cast<uint8_t>(Pick(64));
                break;
            case 6:  // blinking, line graphics
                v.attr[0x10] = static_cast<uint8_t>((v.attr[0x10] & ~0x0C) | (Pick(4) << 2));
                break;
            case 7:  // cursor place and shape
                v.crtc[0x0A] = static_cast<uint8_t>(Pick(3) == 0 ? 0x20 : Pick(8));
                v.crtc[0x0B] = static_cast<uint8_t>(Pick(8));
                v.crtc[0x0E] = static_cast<uint8_t>(Pick(16));
                v.crtc[0x0F] = static_cast<uint8_t>(rng_());
                break;
            case 8:  // display start
                v.crtc[0x0C] = static_cast<uint8_t>(Pick(4));
                v.crtc[0x0D] = static_cast<uint8_t>(rng_());
                break;
            case 9:  // character maps A and B
                v.seq[3] = static_cast<uint8_t>(Pick(3) == 0 ? 0x04 : 0x00);
                break;
            case 10:  // frames pass: blink and cursor phases
                for (int i = Pick(20); i > 0; --i) pc::AdvanceToNextRetraceStart();
                break;
            default:  // the pixel mask, colour plane enable, colour select
                if (Pick(2)) {
                    v.dacMask = Pick(4) ? 0xFF : static_cast<uint8_t>(rng_());
                } else if (Pick(2)) {
                    v.attr[0x12] = Pick(4) ? 0x0F : static_cast<uint8_t>(Pick(16));
                } else {
                    v.attr[0x14] = static_cast<uint8_t>(Pick(16));
                }
                break;
        }
    }

    void Colours256() {
        pc::VgaState& v = pc::Vga();
        switch (Pick(6)) {
            case 0:
            case 1: {  // a run of pixels in every plane
                const int n = 1 + Pick(400);
                const int start = Pick(65536);
                for (int i = 0; i < n; ++i) v.planes[Pick(4)][(start + i) & 0xFFFF] = static_cast<uint8_t>(rng_());
                break;
            }
            case 2:
                v.dac[Pick(256)][Pick(3)] = static_cast<uint8_t>(Pick(64));
                break;
            case 3:  // panning
                v.attr[0x13] = static_cast<uint8_t>(Pick(8));
                break;
            case 4:  // display start
                v.crtc[0x0C] = static_cast<uint8_t>(Pick(256));
                v.crtc[0x0D] = static_cast<uint8_t>(rng_());
                break;
            default:
                v.dacMask = Pick(4) ? 0xFF : static_cast<uint8_t>(rng_());
                break;
        }
    }

    // The linear display of the VBE modes.
    void Linear() {
        pc::VgaState& v = pc::Vga();
        switch (Pick(5)) {
            case 0:
            case 1: {  // a run of pixels
                const int n = 1 + Pick(2000);
                const int start = Pick(sizeof v.linear);
                for (int i = 0; i < n; ++i) v.linear[(start + i) % sizeof v.linear] = static_cast<uint8_t>(rng_());
                break;
            }
            case 2:
                v.dac[Pick(256)][Pick(3)] = static_cast<uint8_t>(Pick(64));
                break;
            case 3:  // display start
                v.crtc[0x0C] = static_cast<uint8_t>(Pick(256));
                v.crtc[0x0D] = static_cast<uint8_t>(rng_());
                break;
            default:
                v.dacMask = Pick(4) ? 0xFF : static_cast<uint8_t>(rng_());
                break;
        }
    }

    // How the CRTC walks memory: the display start near the places where the word mode's low
    // bit changes or the plane address wraps (rows that are not evenly spaced in the planes,
    // rows that share bytes after the wrap), row steps shorter than a row (rows sharing
    // bytes), the addressing modes.
    void Walk() {
        pc::VgaState& v = pc::Vga();
        switch (Pick(4)) {
            case 0: {
                static const uint16_t kStarts[] = {0x0000, 0x1FC0, 0x3FD0, 0x7FE0, 0xFFB0};
                const uint16_t start = static_cast<uint16_t>(kStarts[Pick(5)] + Pick(64));
                v.crtc[0x0C] = static_cast<uint8_t>(start >> 8);
                v.crtc[0x0D] = static_cast<uint8_t>(start);
                break;
            }
            case 1:
                v.crtc[0x13] = static_cast<uint8_t>(Pick(2) ? 40 : 1 + Pick(60));
                break;
            case 2:
                v.crtc[0x17] ^= 0x20;  // word mode's low bit from counter bit 13 or 15
                break;
            default:
                if (v.gc[6] & 0x01) {
                    v.crtc[0x14] ^= 0x40;  // doubleword addressing
                } else {
                    v.crtc[0x17] ^= 0x40;  // byte or word mode
                }
                break;
        }
    }

    // Switches between the VBE modes and the VGA's, and the screen off and on.
    void WholeVbe() {
        switch (Pick(5)) {
            case 0: INT_SetVideoModeClear(0x13); break;
            case 1: INT_SetVideoModeClear(3); break;
            case 2: SetVbeMode(0x4101 | (Pick(2) ? 0x8000 : 0)); break;
            case 3: SetVbeMode(0x4103 | (Pick(2) ? 0x8000 : 0)); break;
            default: pc::Vga().seq[1] ^= 0x20; break;
        }
    }

    static void SetVbeMode(uint32_t bx) {
        PC_Regs r{0x4F02, bx, 0, 0, 0, 0, 0, 0};
        PC_Int386(0x10, &r, &r);
    }

    // Switches that change the whole picture: the mode, the cell width, screen off.
    void Whole() {
        pc::VgaState& v = pc::Vga();
        switch (Pick(5)) {
            case 0: INT_SetVideoModeClear(0x13); break;
            case 1:
                INT_SetVideoModeClear(3);
                if (Pick(2)) INT_SetTextMode50();
                break;
            case 2: v.seq[1] ^= 0x01; break;   // 8 or 9 dots (in graphics modes: nothing seen)
            case 3: v.seq[1] ^= 0x20; break;   // screen off and on
            default: INT_SetVideoModeClear(Pick(2) ? 0x12 : 0x01); break;
        }
    }

private:
    std::mt19937 rng_;
};

void NoiseText() {
    pc::VgaState& v = pc::Vga();
    std::mt19937 rng(7);
    for (int i = 0; i < 65536; i += 2) {
        v.planes[0][i] = static_cast<uint8_t>(rng());
        v.planes[1][i] = static_cast<uint8_t>(rng());
    }
    for (int i = 0; i < 0x8000; ++i) v.planes[2][i] = static_cast<uint8_t>(rng());
}

struct TrackerCase {
    const char* name;
    int mode;           // 3: 80x50 text, 0x13: 256 colours, 0x101 / 0x103: a VBE mode
    bool eightDots;
    bool wholeChanges;  // also switch modes, cell widths, the screen
    int steps = 150;    // changes made (fewer on the large screens, where each costs more)
    bool walks = false;          // also change how the CRTC walks memory
    bool narrowVectors = false;  // draw text with 16-byte vectors only
};

class Tracker : public ::testing::TestWithParam<TrackerCase> {
protected:
    void SetUp() override {
        pc::SetHost(nullptr);
        pc::Reset();
        pc::SetStdoutEcho(false);
        const TrackerCase& c = GetParam();
        pc::UseWideVectors(!c.narrowVectors);
        if (c.mode >= 0x100) {
            Changes::SetVbeMode(0x4000u | static_cast<uint32_t>(c.mode));
            std::mt19937 rng(10);
            for (auto& b : pc::Vga().linear) b = static_cast<uint8_t>(rng());
            return;
        }
        INT_SetVideoModeClear(static_cast<uint8_t>(c.mode));
        if (c.mode == 3) {
            INT_SetTextMode50();
            NoiseText();
            if (c.eightDots) pc::Vga().seq[1] |= 0x01;
        } else {
            std::mt19937 rng(9);
            for (auto& plane : pc::Vga().planes) {
                for (auto& b : plane) b = static_cast<uint8_t>(rng());
            }
        }
    }

    void TearDown() override { pc::UseWideVectors(true); }

    void Change(Changes& changes) {
        const TrackerCase& c = GetParam();
        if (c.wholeChanges && changes.Pick(8) == 0) {
            if (c.mode >= 0x100) {
                changes.WholeVbe();
            } else {
                changes.Whole();
            }
            return;
        }
        if (c.walks && changes.Pick(5) == 0) {
            changes.Walk();
            return;
        }
        const bool text = !(pc::Vga().gc[6] & 0x01);
        const bool linear = (pc::Vga().ext[0] & 0x01) != 0;
        for (int n = 1 + changes.Pick(3); n > 0; --n) {
            if (text) changes.Text();
            else if (linear) changes.Linear();
            else changes.Colours256();
        }
    }
};

TEST_P(Tracker, OnePictureEqualsAFullScanoutAfterEveryChange) {
    pc::ScanoutTracker tracker;
    pc::Picture picture, before;
    std::vector<pc::Rect> changed;
    Changes changes(11);
    for (int step = 0; step < GetParam().steps; ++step) {
        tracker.Update(picture, {}, changed);
        const pc::Picture want = pc::Scanout();
        if (!(picture == want)) {
            ASSERT_TRUE(SamePicture(picture, want)) << "step " << step;
        }
        if (step > 0) {
            ASSERT_TRUE(Covered(before, picture, changed)) << "step " << step;
        }
        before = picture;
        Change(changes);
    }
    // Nothing changed: nothing reported.
    tracker.Update(picture, {}, changed);
    tracker.Update(picture, {}, changed);
    EXPECT_TRUE(changed.empty());
}

TEST_P(Tracker, PicturesUsedInTurnWithTheirStalePartsEqualAFullScanout) {
    pc::ScanoutTracker tracker;
    pc::Picture pictures[3];
    std::vector<pc::Rect> stale[3];
    pc::Picture before;
    std::vector<pc::Rect> changed;
    Changes changes(12);
    for (int step = 0; step < GetParam().steps; ++step) {
        // Mostly in turn, sometimes the same picture twice, as a window that has not yet
        // taken the last one hands it back.
        const int k = changes.Pick(4) == 0 ? (step + 2) % 3 : step % 3;
        tracker.Update(pictures[k], stale[k], changed);
        stale[k].clear();
        for (int other = 0; other < 3; ++other) {
            if (other != k) stale[other].insert(stale[other].end(), changed.begin(), changed.end());
        }
        const pc::Picture want = pc::Scanout();
        if (!(pictures[k] == want)) {
            ASSERT_TRUE(SamePicture(pictures[k], want)) << "step " << step << ", picture " << k;
        }
        if (step > 0) {
            ASSERT_TRUE(Covered(before, want, changed)) << "step " << step;
        }
        before = want;
        Change(changes);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Tracker,
                         ::testing::Values(TrackerCase{"Text9Dots", 3, false, false},
                                           TrackerCase{"Text8Dots", 3, true, false},
                                           TrackerCase{"Colours256", 0x13, false, false},
                                           TrackerCase{"TextWithModeSwitches", 3, false, true},
                                           TrackerCase{"Colours256WithModeSwitches", 0x13, false, true},
                                           TrackerCase{"Linear640", 0x101, false, false, 30},
                                           TrackerCase{"LinearWithModeSwitches", 0x103, false, true, 40},
                                           TrackerCase{"TextWithWalks", 3, false, false, 150, true},
                                           TrackerCase{"Colours256WithWalks", 0x13, false, false, 150, true},
                                           TrackerCase{"Text9DotsNarrowVectors", 3, false, false, 150, true, true}),
                         [](const ::testing::TestParamInfo<TrackerCase>& info) { return std::string(info.param.name); });

// The start-up screen fading: the colours of a blank screen change but nothing it shows does,
// apart from the cursor's cell.
TEST(TrackerChanges, AFadeOfABlankScreenChangesOnlyTheCursorCell) {
    pc::SetHost(nullptr);
    pc::Reset();
    pc::ScanoutTracker tracker;
    pc::Picture picture;
    std::vector<pc::Rect> changed;
    tracker.Update(picture, {}, changed);
    for (int i = 0; i < 64; ++i) pc::Vga().dac[i][0] = pc::Vga().dac[i][1] = pc::Vga().dac[i][2] = 20;
    pc::Vga().dac[0][0] = pc::Vga().dac[0][1] = pc::Vga().dac[0][2] = 0;  // the background stays black
    tracker.Update(picture, {}, changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (pc::Rect{0, 0, 9, 16}));
    EXPECT_TRUE(SamePicture(picture, pc::Scanout()));
}

}  // namespace

// Palette fades (blocking and stepwise), the work-table fallback, and colour ramps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "COMMON/COLORS.h"
#include "COMMON/COLORS_test.h"
#include "COMMON/VGA.h"
#include "pc/machine.h"

namespace {

using Palette = std::vector<uint8_t>;

Palette Dac() { return Palette(&pc::Vga().dac[0][0], &pc::Vga().dac[0][0] + 768); }
void SetDac(const Palette& p) { std::memcpy(&pc::Vga().dac[0][0], p.data(), 768); }

// Every amount 0..63 appears in every component position, in a different order per palette.
Palette Amounts(uint32_t seed) {
    Palette p(768);
    for (uint32_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * (2 * seed + 1) + seed) % 64);
    return p;
}

// Where a fade is after k steps.
Palette Up(const Palette& end, uint32_t k) {
    Palette p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(k * end[i] / 63);
    return p;
}
Palette Down(const Palette& start, uint32_t k) {
    Palette p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(start[i] - k * start[i] / 63);
    return p;
}

const Palette kBlack(768, 0);

// Takes the DAC at every retrace start.
class DacRecorder : public pc::Host {
public:
    void OnRetraceStart(uint64_t) override { frames.push_back(Dac()); }
    std::vector<Palette> frames;
};

size_t DacIndexWrites() {
    size_t n = 0;
    for (const pc::PortRecord& r : pc::PortLog())
        if (r.write && r.port == 0x3C8) ++n;
    return n;
}

size_t StatusReads() {
    size_t n = 0;
    for (const pc::PortRecord& r : pc::PortLog())
        if (!r.write && r.port == 0x3DA) ++n;
    return n;
}

class ColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Reset();
        COLORS_TestRefuseWorkTables(false);
        COLORS_TestReset();
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        pc::SetPortLogging(false);
        COLORS_TestRefuseWorkTables(false);
        COLORS_TestReset();
    }
};

// ---------------------------------------------------------------------------------------
// The step rule.

TEST_F(ColorsTest, FadeUpFollowsTheComponentTimeline) {
    const Palette end = Amounts(1);
    COLORS_SetBlackPalette();
    std::vector<Palette> steps{Dac()};
    for (int call = 0; call < 63; ++call) {
        COLORS_FadeOUTStep(end.data());
        steps.push_back(Dac());
    }
    for (uint32_t k = 0; k <= 63; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(steps[k], Up(end, k));
    }

    // The same timeline at the points that show the rule most plainly.
    auto firstWith = [&](uint8_t amount) {
        for (size_t i = 0; i < 768; ++i)
            if (end[i] == amount) return i;
        return size_t{0};
    };
    const struct {
        uint8_t amount;
        uint32_t step;
        uint8_t value;
    } points[] = {
        {63, 1, 1}, {63, 2, 2}, {63, 31, 31}, {63, 62, 62}, {63, 63, 63},  // up every step
        {0, 1, 0}, {0, 63, 0},
        {1, 1, 0}, {1, 62, 0}, {1, 63, 1},                                 // only at step 63
        {32, 1, 0}, {32, 2, 1}, {32, 31, 15}, {32, 32, 16}, {32, 63, 32},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "amount " << int(p.amount) << " step " << p.step);
        EXPECT_EQ(steps[p.step][firstWith(p.amount)], p.value);
    }
}

TEST_F(ColorsTest, FadeDownFollowsTheComponentTimeline) {
    const Palette start = Amounts(2);
    SetDac(start);
    for (uint32_t k = 1; k <= 63; ++k) {
        SCOPED_TRACE(k);
        COLORS_FadeINStep();
        ASSERT_EQ(Dac(), Down(start, k));
    }
    EXPECT_EQ(Dac(), kBlack);
}

// ---------------------------------------------------------------------------------------
// Blocking fades.

// With one frame per step, the DAC seen at each retrace start is the previous step's; a fade
// that cannot have its work table still ramps.
TEST_F(ColorsTest, BlockingFadesWaitBeforeEachWrite) {
    struct Case {
        const char* what;
        bool refuseTable;
        Palette palette;
    };
    const Case cases[] = {{"with a work table", false, Amounts(3)}, {"without a work table", true, Amounts(5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Reset();
        COLORS_TestReset();
        COLORS_SetBlackPalette();
        COLORS_TestRefuseWorkTables(c.refuseTable);
        DacRecorder recorder;
        pc::SetHost(&recorder);
        COLORS_FadeOUT(1, c.palette.data());
        ASSERT_EQ(recorder.frames.size(), 63u);
        for (uint32_t k = 0; k < 63; ++k) ASSERT_EQ(recorder.frames[k], Up(c.palette, k)) << "step " << k;
        EXPECT_EQ(Dac(), c.palette);

        recorder.frames.clear();
        COLORS_FadeIn(1);
        ASSERT_EQ(recorder.frames.size(), 63u);
        for (uint32_t k = 0; k < 63; ++k) ASSERT_EQ(recorder.frames[k], Down(c.palette, k)) << "step " << k;
        EXPECT_EQ(Dac(), kBlack);
        pc::SetHost(nullptr);
        COLORS_TestRefuseWorkTables(false);
    }
}

struct BlockingCase {
    const char* name;
    std::function<void(uint8_t)> fade;
    Palette start, end;
    uint8_t frames;
    bool refuseTable;
};

TEST_F(ColorsTest, BlockingFadesTakeSixtyThreeStepsOfFramesFrames) {
    const Palette p = Amounts(4);
    const auto up = [&p](uint8_t frames) { COLORS_FadeOUT(frames, p.data()); };
    const auto down = [](uint8_t frames) { COLORS_FadeIn(frames); };
    const BlockingCase cases[] = {
        {"FadeOUT frames 0", up, kBlack, p, 0, false},
        {"FadeOUT frames 2", up, kBlack, p, 2, false},
        {"FadeIn frames 0", down, p, kBlack, 0, false},
        {"FadeIn frames 2", down, p, kBlack, 2, false},
        {"FadeIn on black", down, kBlack, kBlack, 1, false},
        // Without a work table a blocking fade still ends at its end palette, on time.
        {"FadeOUT without a work table", up, kBlack, p, 2, true},
        {"FadeIn without a work table", down, p, kBlack, 2, true},
    };
    for (const BlockingCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Reset();
        SetDac(c.start);
        COLORS_TestRefuseWorkTables(c.refuseTable);
        pc::SetPortLogging(true);
        pc::ClearPortLog();
        const uint64_t framesBefore = pc::FrameCount();

        c.fade(c.frames);

        if (c.frames > 0) {
            EXPECT_EQ(pc::FrameCount() - framesBefore, 63u * c.frames);
        } else {
            // The palette writes take modelled time of their own; what matters is that no
            // retrace is awaited.
            EXPECT_EQ(StatusReads(), 0u);
        }
        EXPECT_EQ(DacIndexWrites(), 63u);
        EXPECT_EQ(Dac(), c.end);
        EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);
        pc::SetPortLogging(false);
        COLORS_TestRefuseWorkTables(false);
    }
}

TEST_F(ColorsTest, SetBlackPaletteWritesBlackAtOnce) {
    SetDac(Amounts(6));
    const uint64_t framesBefore = pc::FrameCount();
    COLORS_SetBlackPalette();
    EXPECT_EQ(Dac(), kBlack);
    EXPECT_EQ(pc::FrameCount(), framesBefore);
}

// ---------------------------------------------------------------------------------------
// Stepwise fades.

TEST_F(ColorsTest, FadeOUTStepReturnsOneSixtyTwoTimesThenZero) {
    const Palette p = Amounts(7);
    COLORS_SetBlackPalette();
    for (int call = 1; call <= 62; ++call) {
        ASSERT_EQ(COLORS_FadeOUTStep(p.data()), 1) << "call " << call;
        EXPECT_EQ(COLORS_TestWorkTablesHeld(), 1);
    }
    EXPECT_EQ(COLORS_FadeOUTStep(p.data()), 0);
    EXPECT_EQ(Dac(), p);
    EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);

    // The 64th call starts a new fade from black toward the palette it is given.
    const Palette q = Amounts(8);
    EXPECT_EQ(COLORS_FadeOUTStep(q.data()), 1);
    EXPECT_EQ(Dac(), Up(q, 1));
}

TEST_F(ColorsTest, FadeOUTStepIgnoresAPaletteGivenMidFade) {
    Palette p = Amounts(9);
    const Palette original = p;
    const Palette q = Amounts(10);
    COLORS_SetBlackPalette();
    COLORS_FadeOUTStep(p.data());
    // Neither another palette nor a change to the first one's memory is read again.
    std::memcpy(p.data(), q.data(), 768);
    int last = 1;
    for (int call = 2; call <= 63; ++call) {
        last = COLORS_FadeOUTStep(q.data());
        ASSERT_EQ(Dac(), Up(original, call)) << "call " << call;
    }
    EXPECT_EQ(last, 0);
    EXPECT_EQ(Dac(), original);
}

TEST_F(ColorsTest, FadeDownDuringPendingFadeUpThenFadeUpResumes) {
    // Enter pressed on the menu before its fade up finished.
    const Palette p = Amounts(11);
    COLORS_SetBlackPalette();
    for (int call = 1; call <= 20; ++call) ASSERT_EQ(COLORS_FadeOUTStep(p.data()), 1);
    const Palette reached = Up(p, 20);
    ASSERT_EQ(Dac(), reached);

    // The fade down starts from the DAC as last written; the fade up stays pending.
    for (uint32_t k = 1; k <= 63; ++k) {
        const int more = COLORS_FadeINStep();
        ASSERT_EQ(more, k < 63 ? 1 : 0) << "call " << k;
        ASSERT_EQ(Dac(), Down(reached, k)) << "call " << k;
        if (k == 30) {
            EXPECT_EQ(COLORS_TestWorkTablesHeld(), 2);
        }
    }
    EXPECT_EQ(Dac(), kBlack);
    EXPECT_EQ(COLORS_TestWorkTablesHeld(), 1);

    // The next menu pass: from black straight to step 21, then on to the end.
    const Palette other = Amounts(12);
    for (uint32_t step = 21; step <= 63; ++step) {
        const int more = COLORS_FadeOUTStep(other.data());
        ASSERT_EQ(more, step < 63 ? 1 : 0) << "step " << step;
        ASSERT_EQ(Dac(), Up(p, step)) << "step " << step;
    }
    EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);
}

TEST_F(ColorsTest, FadeINStepReadsTheDacOnlyWhenItStarts) {
    const Palette start = Amounts(13);
    SetDac(start);
    COLORS_FadeINStep();
    // A change by someone else lasts only until the next step.
    VGA_SetColor(5, 63, 63, 63);
    COLORS_FadeINStep();
    EXPECT_EQ(Dac(), Down(start, 2));
}

TEST_F(ColorsTest, StepwiseFadesWithoutWorkTableEndAtTheirEndPalette) {
    // Documented fallback: the palette the fade started from stays until the 63rd call, which
    // writes the end palette.
    const Palette p = Amounts(14);
    const struct {
        const char* name;
        std::function<int()> step;
        Palette start, end;
    } cases[] = {
        {"FadeOUTStep", [&p] { return COLORS_FadeOUTStep(p.data()); }, kBlack, p},
        {"FadeINStep", [] { return COLORS_FadeINStep(); }, p, kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetDac(c.start);
        COLORS_TestRefuseWorkTables(true);
        for (int call = 1; call <= 62; ++call) {
            ASSERT_EQ(c.step(), 1) << "call " << call;
            ASSERT_EQ(Dac(), c.start) << "call " << call;
            // Allowing tables again mid-fade changes nothing for this fade.
            if (call == 30) COLORS_TestRefuseWorkTables(false);
        }
        EXPECT_EQ(c.step(), 0);
        EXPECT_EQ(Dac(), c.end);
        EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);

        // The next fade has its table again and ramps.
        SetDac(c.start);
        EXPECT_EQ(c.step(), 1);
        EXPECT_EQ(Dac(), c.end == kBlack ? Down(c.start, 1) : Up(c.end, 1));
        COLORS_TestReset();
    }
}

// ---------------------------------------------------------------------------------------
// Colour ramps.

std::vector<uint8_t> Ramp(uint8_t start, uint8_t end, uint16_t count, int channel) {
    // The other two channels hold constant ramps, so the channel order shows too.
    std::vector<uint8_t> out(3u * count + 3, 0xEE);
    uint8_t s[3] = {7, 7, 7}, e[3] = {7, 7, 7};
    s[channel] = start;
    e[channel] = end;
    COLORS_MakeGradation(s[0], s[1], s[2], e[0], e[1], e[2], count, out.data());
    std::vector<uint8_t> values;
    for (uint32_t k = 0; k < count; ++k) {
        for (int c = 0; c < 3; ++c)
            if (c != channel) {
                EXPECT_EQ(out[3 * k + c], 7) << "entry " << k << " channel " << c;
            }
        values.push_back(out[3 * k + channel]);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[3u * count + i], 0xEE) << "written past the end";
    return values;
}

std::vector<uint8_t> Values(int from, int to) {
    std::vector<uint8_t> v;
    for (int x = from; x <= to; ++x) v.push_back(static_cast<uint8_t>(x));
    return v;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ColorsTest, MakeGradationRamps) {
    const struct {
        uint8_t start, end;
        uint16_t count;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0, 63, 16, {0, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58}},
        {63, 0, 16, {63, 61, 57, 53, 49, 45, 41, 37, 33, 29, 25, 21, 17, 13, 9, 5}},
        {0, 3, 8, {0, 0, 1, 1, 2, 2, 2, 3}},
        {0, 10, 4, {0, 2, 4, 7}},
        {0, 63, 64, Concat(Values(0, 32), Values(32, 62))},
        {0, 63, 63, Values(0, 62)},
        {40, 40, 5, {40, 40, 40, 40, 40}},
        {12, 50, 1, {12}},
        {50, 12, 1, {50}},
        {12, 50, 0, {}},
    };
    for (const auto& c : cases) {
        for (int channel = 0; channel < 3; ++channel) {
            SCOPED_TRACE(testing::Message() << int(c.start) << " to " << int(c.end) << " over " << c.count
                                            << ", channel " << channel);
            EXPECT_EQ(Ramp(c.start, c.end, c.count, channel), c.expected);
        }
    }
}

TEST_F(ColorsTest, MakeGradationMatchesTheClosedForm) {
    // count > d: start + dir x floor((k d + floor(count / 2)) / count);
    // count <= d: start + dir x ceil((k d - floor(d / 2)) / count) for k >= 1.
    auto closed = [](int start, int end, uint32_t count, uint32_t k) {
        const int dir = end >= start ? 1 : -1;
        const uint64_t d = static_cast<uint64_t>(dir * (end - start));
        if (count > d) return start + dir * static_cast<int>((k * d + count / 2) / count);
        if (k == 0) return start;
        return start + dir * static_cast<int>((k * d - d / 2 + count - 1) / count);
    };
    const uint16_t counts[] = {1, 2, 3, 5, 9, 31, 62, 63, 64, 100, 1000, 65280, 65535};
    for (int start = 0; start <= 63; start += 9) {
        for (int end = 0; end <= 63; end += 7) {
            for (uint16_t count : counts) {
                if (count > 1000 && start != 0 && end != 0) continue;  // a few of the long ramps
                SCOPED_TRACE(testing::Message() << start << " to " << end << " over " << count);
                std::vector<uint8_t> out(3u * count);
                COLORS_MakeGradation(static_cast<uint8_t>(start), static_cast<uint8_t>(end), 0,
                                     static_cast<uint8_t>(end), static_cast<uint8_t>(start), 0, count,
                                     out.data());
                std::vector<uint8_t> expected(3u * count);
                for (uint32_t k = 0; k < count; ++k) {
                    expected[3 * k] = static_cast<uint8_t>(closed(start, end, count, k));
                    expected[3 * k + 1] = static_cast<uint8_t>(closed(end, start, count, k));
                }
                ASSERT_TRUE(out == expected);
            }
        }
    }
}

}  // namespace

namespace {

// Ends the run at a chosen retrace, as a host does when its window is closed.
class StopAtFrame : public pc::Host {
public:
    explicit StopAtFrame(uint64_t frame) : frame_(frame) {}
    void OnRetraceStart(uint64_t frame) override {
        if (frame >= frame_) throw pc::Exit{0, "stopped"};
    }

private:
    uint64_t frame_;
};

TEST_F(ColorsTest, BlockingFadeEndedMidwayGivesItsWorkTableBack) {
    const Palette p = Amounts(3);
    StopAtFrame stop(pc::FrameCount() + 10);
    pc::SetHost(&stop);
    EXPECT_THROW(COLORS_FadeOUT(1, p.data()), pc::Exit);
    EXPECT_THROW(COLORS_FadeIn(1), pc::Exit);
    pc::SetHost(nullptr);
    EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);
}

}  // namespace

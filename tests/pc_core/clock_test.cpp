// The retrace clock: frame shape from the registers, poll loops on input status 1, frame
// counting and the host's retrace callback.
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {

class Clock : public PcCore {};

struct RecordingHost : pc::Host {
    std::vector<uint64_t> frames;
    std::vector<uint64_t> times;
    void OnRetraceStart(uint64_t frame) override {
        frames.push_back(frame);
        times.push_back(pc::NowNs());
    }
};

}  // namespace

TEST_F(Clock, FrameShapeComesFromTheRegisters) {
    struct Case {
        const char* name;
        void (*program)();
        double hz;
        int totalLines, retraceStart, retraceLines;
        double retraceUs;
    };
    const Case cases[] = {
        {"text mode 3", TextMode3, 70.087, 449, 412, 2, 63.55},
        {"mode 13h", Mode13, 70.086, 449, 412, 2, 63.56},
        {"unchained 320x240", Unchained240, 59.71, 527, 490, 2, 63.56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.program();
        const pc::Timing t = pc::CurrentTiming();
        EXPECT_NEAR(t.refreshHz, c.hz, 0.01);
        EXPECT_EQ(t.totalLines, c.totalLines);
        EXPECT_EQ(t.retraceStartLine, c.retraceStart);
        EXPECT_EQ(t.retraceLines, c.retraceLines);
        EXPECT_NEAR(t.retraceNs / 1000.0, c.retraceUs, 0.01);
        EXPECT_NEAR(t.frameNs, 1e9 / t.refreshHz, 1.0);
    }
}

TEST_F(Clock, CharacterClockAndDotClockShapeTheLine) {
    TextMode3();
    const double base = pc::CurrentTiming().frameNs;
    struct Case {
        const char* name;
        uint8_t misc, seq1;
        double ratio;   // frame length relative to mode 3
    };
    const Case cases[] = {
        {"8-dot cells", 0x67, 0x01, 8.0 / 9.0},
        {"25 MHz clock", 0x63, 0x00, 28.322 / 25.175},
        {"halved dot clock", 0x67, 0x08, 2.0},
        {"external clock taken as 25 MHz", 0x6B, 0x00, 28.322 / 25.175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PC_OutB(0x3C2, c.misc);
        Seq(1, c.seq1);
        EXPECT_NEAR(pc::CurrentTiming().frameNs / base, c.ratio, 1e-6);
        PC_OutB(0x3C2, 0x67);
        Seq(1, 0x00);
    }
}

TEST_F(Clock, RetraceEndWrapsOnTheLow4Bits) {
    TextMode3();
    struct Case {
        uint8_t start, end;
        int lines;
    };
    // Start 0x19C (low bits 0xC): end 0xE -> 2 lines, 0x3 -> 7 lines, 0xC -> 16 lines.
    const Case cases[] = {{0x9C, 0x8E, 2}, {0x9C, 0x83, 7}, {0x9C, 0x8C, 16}, {0x9F, 0x80, 1}};
    for (const Case& c : cases) {
        Crtc(0x10, c.start);
        Crtc(0x11, c.end);
        EXPECT_EQ(pc::CurrentTiming().retraceLines, c.lines) << std::hex << int(c.start) << " " << int(c.end);
    }
}

TEST_F(Clock, DegenerateTimingStillGivesARetraceEveryFrame) {
    // Register sets no monitor could follow must not leave a poll loop without an edge.
    struct Case {
        const char* name;
        uint8_t vt, overflow, start, end;
    };
    const Case cases[] = {
        {"retrace start past the total", 0x10, 0x84, 0xFF, 0x8E},
        {"total of two lines", 0x00, 0x00, 0x00, 0x8F},
        {"retrace from line 0 filling the frame", 0x05, 0x00, 0x00, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextMode3();
        Crtc(0x11, 0x0E);
        Crtc(0x06, c.vt);
        Crtc(0x07, c.overflow);
        Crtc(0x10, c.start);
        Crtc(0x11, c.end);
        const pc::Timing t = pc::CurrentTiming();
        EXPECT_GE(t.retraceLines, 1);
        EXPECT_LT(t.retraceLines, t.totalLines);
        const uint64_t f0 = pc::FrameCount();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitRealRetrace());
        EXPECT_EQ(pc::FrameCount() - f0, 3u);
    }
}

TEST_F(Clock, WaitInsideARetraceReturnsAtOnceTwice) {
    TextMode3();
    ASSERT_TRUE(WaitRealRetrace());
    const uint64_t frame = pc::FrameCount();
    const uint64_t t0 = pc::NowNs();
    ASSERT_TRUE(WaitRetrace());
    ASSERT_TRUE(WaitRetrace());
    EXPECT_EQ(pc::NowNs() - t0, 2000u);        // one status read each
    EXPECT_EQ(pc::FrameCount(), frame);
    EXPECT_TRUE(pc::InVerticalRetrace());
}

TEST_F(Clock, RealRetraceWaitsTakeOneFrameEach) {
    for (auto program : {TextMode3, Unchained240}) {
        program();
        const pc::Timing t = pc::CurrentTiming();
        // From outside a retrace and from inside one.
        for (bool inside : {false, true}) {
            if (inside) {
                ASSERT_TRUE(WaitRetrace());
            } else {
                ASSERT_TRUE(WaitRealRetrace());
                pc::AdvanceNs(1000000);
            }
            ASSERT_TRUE(WaitRealRetrace());
            const uint64_t f0 = pc::FrameCount();
            const uint64_t t0 = pc::NowNs();
            for (int n = 0; n < 5; ++n) ASSERT_TRUE(WaitRealRetrace());
            EXPECT_EQ(pc::FrameCount() - f0, 5u);
            EXPECT_NEAR(static_cast<double>(pc::NowNs() - t0), 5 * t.frameNs, 5.0);
        }
    }
}

TEST_F(Clock, CopyLoopMakesOnePassPerRetrace) {
    // Wait for retrace, copy a text screen: the copy outlasts the retrace, so the next wait
    // lands in the next frame.
    TextMode3();
    RecordingHost host;
    pc::SetHost(&host);
    std::vector<uint8_t> screen(8000, 0x20);
    ASSERT_TRUE(WaitRetrace());
    const uint64_t f0 = pc::FrameCount();
    for (int pass = 0; pass < 10; ++pass) {
        ASSERT_TRUE(WaitRetrace());
        EXPECT_EQ(pc::FrameCount(), f0 + pass) << pass;
        PC_BusWrite(0xB8000, screen.data(), 8000);
        EXPECT_FALSE(pc::InVerticalRetrace());
    }
    EXPECT_EQ(pc::FrameCount() - f0, 9u);
    ASSERT_EQ(host.frames.size(), pc::FrameCount());
    for (size_t i = 0; i < host.frames.size(); ++i) EXPECT_EQ(host.frames[i], i + 1);
}

TEST_F(Clock, RetraceStartsAreCountedHoweverTimePasses) {
    TextMode3();
    RecordingHost host;
    pc::SetHost(&host);
    const pc::Timing t = pc::CurrentTiming();
    // Reset puts the beam at the top of the display: the first retrace starts at line 412.
    pc::AdvanceToNextRetraceStart();
    EXPECT_EQ(pc::FrameCount(), 1u);
    EXPECT_NEAR(static_cast<double>(pc::NowNs()), t.frameNs * 412 / 449, 1.0);
    EXPECT_TRUE(pc::InVerticalRetrace());
    // Exactly at a retrace start the next one is a whole frame away.
    pc::AdvanceToNextRetraceStart();
    EXPECT_EQ(pc::FrameCount(), 2u);
    // A long stretch of the program's own work passes several.
    pc::AdvanceNs(static_cast<uint64_t>(t.frameNs * 3.5));
    EXPECT_EQ(pc::FrameCount(), 5u);
    // A long window transfer is split at the retrace start it reaches.
    std::vector<uint8_t> big(0x8000);
    Seq(2, 0x03);
    for (int i = 0; i < 6; ++i) PC_BusWrite(0xB8000, big.data(), 0x8000);   // ~19.7 ms
    EXPECT_EQ(host.frames.size(), pc::FrameCount());
    for (size_t i = 1; i < host.times.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(host.times[i] - host.times[i - 1]), t.frameNs, 100.0) << i;
    }
}

TEST_F(Clock, TimingChangeKeepsTheBeamOnItsLine) {
    TextMode3();
    const double oldLineNs = pc::CurrentTiming().frameNs / 449;
    pc::AdvanceToNextRetraceStart();            // line 412
    pc::AdvanceNs(static_cast<uint64_t>(100.5 * oldLineNs));  // line 63 of the next frame
    const uint64_t frames = pc::FrameCount();
    // Switch to the 480-line timing at once, as a direct state change.
    pc::VgaState& v = pc::Vga();
    v.misc = 0xE3;
    v.seq[1] = 0x01;
    v.crtc[0x06] = 0x0D;
    v.crtc[0x07] = 0x3E;
    v.crtc[0x10] = 0xEA;
    v.crtc[0x11] = 0xAC;
    const pc::Timing t = pc::CurrentTiming();
    ASSERT_EQ(t.totalLines, 527);
    const double lineNs = t.frameNs / t.totalLines;
    const uint64_t t0 = pc::NowNs();
    pc::AdvanceToNextRetraceStart();            // line 490
    EXPECT_NEAR((pc::NowNs() - t0) / lineNs, 490 - 63.5, 0.01);
    EXPECT_EQ(pc::FrameCount(), frames + 1);
    // Back to 449 lines while past the new total: the beam stays in the last line.
    pc::AdvanceNs(static_cast<uint64_t>(30 * lineNs));   // line 520
    v.crtc[0x06] = 0xBF;
    v.crtc[0x07] = 0x1F;
    v.crtc[0x10] = 0x9C;
    v.crtc[0x11] = 0x8E;
    const uint64_t t1 = pc::NowNs();
    pc::AdvanceToNextRetraceStart();
    EXPECT_NEAR((pc::NowNs() - t1) / lineNs, 1 + 412, 1.0);
}

TEST_F(Clock, DirectRegisterChangesAreSeen) {
    TextMode3();
    pc::Vga().misc = 0x63;                      // tests and the BIOS may write the state directly
    EXPECT_NEAR(pc::CurrentTiming().refreshHz, 70.087 * 25.175 / 28.322, 0.01);
}

TEST_F(Clock, StatusReadsShowRetraceAndDisplayDisabled) {
    TextMode3();
    // Walk one frame from the retrace start in steps of one line, reading status 1 mid-line.
    const pc::Timing t = pc::CurrentTiming();
    const double lineNs = t.frameNs / t.totalLines;
    pc::AdvanceToNextRetraceStart();
    const uint64_t start = pc::NowNs();
    for (int k = 0; k < t.totalLines; ++k) {
        const uint64_t at = start + static_cast<uint64_t>((k + 0.5) * lineNs);
        pc::AdvanceNs(at - pc::NowNs() - 1000);  // the read itself takes the last microsecond
        const int line = (412 + k) % t.totalLines;
        const uint8_t expected = line >= 412 && line < 414 ? 0x09 : line >= 400 ? 0x01 : 0x00;
        ASSERT_EQ(PC_InB(0x3DA) & 0x09, expected) << line;
    }
}

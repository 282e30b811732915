// Modelled time and the retrace it drives.
//
// Time is counted in picoseconds. The beam position is kept as an offset into the current
// frame, measured from the first displayed line. The frame's shape comes from the registers
// (their bits are decoded in pc/vga/general.h, extension.h, sequencer.h and crtc.h):
//   line           the horizontal total in characters of 8 or 9 dots at the dot clock,
//                  twice as long when the dot clock is halved
//   frame          the vertical total plus 2 lines
//   retrace start  the vertical retrace start
//   retrace end    the first line after the start whose low 4 bits equal the retrace end
//   display end    the vertical display end plus 1 line
// Values no monitor could sync to are clamped so that every frame has a retrace start and at
// least one line outside the retrace: a poll loop on the status bit always finds an edge.
//
// The shape is cached together with the register bytes it came from; when any of them
// differs (a port write or a direct change through Vga()), it is recomputed and the beam
// keeps its line number (clamped to the new frame) and its place within the line.
#include <algorithm>
#include <cstring>

#include "pc/machine.h"
#include "pc/vga/core.h"
#include "pc/vga/crtc.h"
#include "pc/vga/extension.h"
#include "pc/vga/general.h"
#include "pc/vga/sequencer.h"

namespace pc {
namespace {

struct Shape {
    uint8_t key[9];            // misc, seq 1, CRTC 0x00, 0x06, 0x07, 0x10, 0x11, 0x12, extension clock
    uint64_t linePs;
    uint64_t framePs;
    int totalLines;
    int retraceStartLine;
    int retraceLines;
    int displayLines;
    uint64_t retraceStartPs;
    uint64_t retraceEndPs;
    uint64_t displayEndPs;
};

struct Clock {
    uint64_t nowPs = 0;
    uint64_t posPs = 0;        // offset into the current frame, [0, framePs)
    uint64_t frames = 0;
    bool suppressFrames = false;
    // Poll detection on input status 1.
    bool polling = false;
    uint8_t lastStatus = 0;
    int sameReads = 0;
    Shape shape{};
    bool haveShape = false;
};

Clock g_clock;

constexpr int kIdenticalPollReads = 4;

void ShapeKey(uint8_t key[9]) {
    const VgaState& v = Vga();
    key[0] = v.misc;
    key[1] = v.seq[vga::kSeqClockingMode];
    key[2] = v.crtc[vga::kCrtcHorizontalTotal];
    key[3] = v.crtc[vga::kCrtcVerticalTotal];
    key[4] = v.crtc[vga::kCrtcOverflow];
    key[5] = v.crtc[vga::kCrtcVerticalRetraceStart];
    key[6] = v.crtc[vga::kCrtcVerticalRetraceEnd];
    key[7] = v.crtc[vga::kCrtcVerticalDisplayEnd];
    key[8] = v.ext[vga::kExtClock];
}

Shape ComputeShape() {
    Shape s{};
    ShapeKey(s.key);
    const VgaState& v = Vga();
    const uint64_t hz = vga::DotClockHz(v);
    const uint64_t dots = static_cast<uint64_t>(vga::DotsPerCharacter(v));
    const uint64_t divide = static_cast<uint64_t>(vga::DotClockDivisor(v));
    const uint64_t chars = static_cast<uint64_t>(vga::HorizontalTotal(v));
    s.linePs = (chars * dots * divide * 1000000000000ull + hz / 2) / hz;

    const int vt = vga::VerticalTotal(v);
    const int vrs = vga::VerticalRetraceStart(v);
    const int vde = vga::VerticalDisplayEnd(v);
    s.totalLines = vt + 2;
    s.retraceStartLine = std::min(vrs, s.totalLines - 1);
    int length = (vga::VerticalRetraceEnd(v) - (vrs & 0x0F)) & 0x0F;
    if (length == 0) length = 16;
    length = std::min(length, s.totalLines - s.retraceStartLine);
    if (s.retraceStartLine == 0) length = std::min(length, s.totalLines - 1);
    s.retraceLines = length;
    s.displayLines = std::min(vde + 1, s.totalLines);

    s.framePs = s.linePs * static_cast<uint64_t>(s.totalLines);
    s.retraceStartPs = s.linePs * static_cast<uint64_t>(s.retraceStartLine);
    s.retraceEndPs = s.retraceStartPs + s.linePs * static_cast<uint64_t>(s.retraceLines);
    s.displayEndPs = s.linePs * static_cast<uint64_t>(s.displayLines);
    return s;
}

// The current shape, recomputed when a register behind it changed.
const Shape& CurrentShape() {
    Clock& c = g_clock;
    uint8_t key[9];
    ShapeKey(key);
    if (c.haveShape && std::memcmp(key, c.shape.key, sizeof key) == 0) return c.shape;
    const Shape next = ComputeShape();
    if (c.haveShape) {
        const uint64_t line = c.posPs / c.shape.linePs;
        const uint64_t within = c.posPs % c.shape.linePs;
        const uint64_t newLine = std::min<uint64_t>(line, static_cast<uint64_t>(next.totalLines - 1));
        c.posPs = newLine * next.linePs + within * next.linePs / c.shape.linePs;
    } else {
        c.posPs = 0;
    }
    c.shape = next;
    c.haveShape = true;
    return c.shape;
}

uint8_t StatusAt(const Shape& s, uint64_t pos) {
    const bool retrace = pos >= s.retraceStartPs && pos < s.retraceEndPs;
    const bool blank = retrace || pos >= s.displayEndPs;
    return static_cast<uint8_t>((retrace ? vga::kStatusVerticalRetrace : 0) | (blank ? vga::kStatusDisplayDisabled : 0));
}

uint64_t ToNextRetraceStart(const Shape& s, uint64_t pos) {
    return pos < s.retraceStartPs ? s.retraceStartPs - pos : s.framePs - pos + s.retraceStartPs;
}

// Picoseconds from the current position to the next change of the status bits.
uint64_t ToNextStatusChange() {
    const Shape& s = CurrentShape();
    const uint8_t now = StatusAt(s, g_clock.posPs);
    const uint64_t edges[4] = {s.displayEndPs, s.retraceStartPs, s.retraceEndPs, s.framePs};
    uint64_t pos = g_clock.posPs;
    uint64_t travelled = 0;
    // The retrace bit changes at least twice a frame, so a few frames always find an edge.
    for (int step = 0; step < 16; ++step) {
        uint64_t next = s.framePs;
        for (uint64_t e : edges) {
            if (e > pos && e < next) next = e;
        }
        travelled += next - pos;
        pos = next == s.framePs ? 0 : next;
        if (StatusAt(s, pos) != now) return travelled;
    }
    return ToNextRetraceStart(s, g_clock.posPs);
}

}  // namespace

namespace core {

void AdvancePs(uint64_t ps) {
    Clock& c = g_clock;
    while (ps > 0) {
        const Shape& s = CurrentShape();
        const uint64_t toStart = ToNextRetraceStart(s, c.posPs);
        if (ps < toStart) {
            c.nowPs += ps;
            c.posPs += ps;
            if (c.posPs >= s.framePs) c.posPs -= s.framePs;
            return;
        }
        ps -= toStart;
        c.nowPs += toStart;
        c.posPs = s.retraceStartPs;
        if (c.suppressFrames) continue;
        ++c.frames;
        if (Host* host = CurrentHost()) host->OnRetraceStart(c.frames);
    }
}

bool AdvanceWithinFrame(uint64_t ps) {
    Clock& c = g_clock;
    if (!c.haveShape || ps >= ToNextRetraceStart(c.shape, c.posPs)) return false;
    c.nowPs += ps;
    c.posPs += ps;
    if (c.posPs >= c.shape.framePs) c.posPs -= c.shape.framePs;
    return true;
}

void NoteActivity() { g_clock.polling = false; }

void NotePollRead(uint8_t value) {
    Clock& c = g_clock;
    if (c.polling && value == c.lastStatus) {
        ++c.sameReads;
    } else {
        c.sameReads = 1;
    }
    c.polling = true;
    c.lastStatus = value;
    if (c.sameReads >= kIdenticalPollReads) {
        c.sameReads = 0;
        c.polling = false;
        AdvancePs(ToNextStatusChange());
    }
}

// The shape is fetched first: recomputing it may move the beam position.
uint64_t PsToNextRetraceStart() {
    const Shape& s = CurrentShape();
    return ToNextRetraceStart(s, g_clock.posPs);
}

uint8_t RetraceStatusBits() {
    const Shape& s = CurrentShape();
    return StatusAt(s, g_clock.posPs);
}

void ResetClock() {
    Clock& c = g_clock;
    const bool suppress = c.suppressFrames;
    c = Clock{};
    c.suppressFrames = suppress;
    CurrentShape();
    c.posPs = 0;
}

void SuppressFrames(bool on) { g_clock.suppressFrames = on; }

}  // namespace core

uint64_t NowNs() { return g_clock.nowPs / 1000; }

void AdvanceNs(uint64_t ns) {
    core::NoteActivity();
    core::AdvancePs(ns * 1000);
}

uint64_t FrameCount() { return g_clock.frames; }

bool InVerticalRetrace() { return (core::RetraceStatusBits() & vga::kStatusVerticalRetrace) != 0; }

void AdvanceToNextRetraceStart() {
    core::NoteActivity();
    core::AdvancePs(core::PsToNextRetraceStart());
}

void SkipRetraces(uint64_t n) {
    core::NoteActivity();
    Clock& c = g_clock;
    for (; n > 0; --n) {
        const Shape& s = CurrentShape();
        const uint64_t toStart = ToNextRetraceStart(s, c.posPs);
        c.nowPs += toStart;
        c.posPs = s.retraceStartPs;
        if (!c.suppressFrames) ++c.frames;
    }
}

Timing CurrentTiming() {
    const Shape& s = CurrentShape();
    Timing t{};
    t.frameNs = static_cast<double>(s.framePs) / 1000.0;
    t.retraceNs = static_cast<double>(s.retraceEndPs - s.retraceStartPs) / 1000.0;
    t.refreshHz = 1e12 / static_cast<double>(s.framePs);
    t.totalLines = s.totalLines;
    t.retraceStartLine = s.retraceStartLine;
    t.retraceLines = s.retraceLines;
    return t;
}

}  // namespace pc

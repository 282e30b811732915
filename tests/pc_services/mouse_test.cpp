// The mouse driver: reset, position and limits, buttons and their press and release data,
// motion counters, pointer shape, the wheel extension; the time of day and the time slice
// release that a program polling the mouse uses.
#include <vector>

#include "fixture.h"

namespace svctest {
namespace {

using Mouse = Firmware;

PC_Regs Int33(uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) { return Int(0x33, ax, bx, cx, dx); }

// Reads the position through function 3, as a program would, so this is itself an Int 33h call;
// check LastHandled() for an earlier call before using it.
void ExpectPosition(uint16_t x, uint16_t y) {
    const PC_Regs r = Int33(0x0003);
    EXPECT_EQ(PC_W(r.ecx), x);
    EXPECT_EQ(PC_W(r.edx), y);
}

// Position, motion counters and horizontal limits are all disturbed first, so each later check
// shows that function 0 undid something. The centre is that of the default 640 x 200 area: 640 / 2
// = 320, 200 / 2 = 100.
TEST_F(Mouse, ResetReportsADriverWithTwoButtonsAndCentresThePointer) {
    pc::MouseSetPosition(10, 10);
    pc::MouseMove(4, 4);
    Int33(0x0007, 0, 100, 200);
    const PC_Regs r = Int33(0x0000);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(PC_W(r.eax), 0xFFFF);
    EXPECT_EQ(PC_W(r.ebx), 2);
    ExpectPosition(320, 100);
    const PC_Regs counters = Int33(0x000B);
    EXPECT_EQ(PC_W(counters.ecx), 0);
    EXPECT_EQ(PC_W(counters.edx), 0);
    // The default area is back: 0..639 x 0..199.
    pc::MouseSetPosition(5000, 5000);
    ExpectPosition(639, 199);
    pc::MouseSetPosition(-5, -5);
    ExpectPosition(0, 0);
}

TEST_F(Mouse, PositionStaysInsideTheLimits) {
    Int33(0x0007, 0, 10, 329);   // x 10..329
    Int33(0x0008, 0, 199, 20);   // y 20..199, given the other way round
    struct Case {
        bool host;               // placed by the host, or by function 4
        int x, y;
        uint16_t wantX, wantY;
    };
    const Case kCases[] = {
        {true, 100, 100, 100, 100}, {true, 0, 0, 10, 20},       {true, 400, 300, 329, 199},
        {true, 329, 20, 329, 20},   {false, 5, 250, 10, 199},   {false, 200, 50, 200, 50},
        {false, -1, -1, 10, 20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        if (c.host) pc::MouseSetPosition(c.x, c.y);
        else Int33(0x0004, 0, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y));
        ExpectPosition(c.wantX, c.wantY);
    }
    // New limits pull a pointer outside them in; equal limits pin it.
    Int33(0x0007, 0, 50, 50);
    // The last case left the pointer at (10, 20): x is pulled up to 50, y keeps its value because
    // only the horizontal limits changed.
    ExpectPosition(50, 20);
}

TEST_F(Mouse, ButtonsAreReportedAsTheHostHoldsThem) {
    for (uint16_t buttons : {0, 1, 2, 3}) {
        pc::MouseSetButtons(buttons);
        EXPECT_EQ(PC_W(Int33(0x0003).ebx), buttons);
    }
    pc::MouseSetButtons(0xFFFF);
    EXPECT_EQ(PC_W(Int33(0x0003).ebx), 3) << "two buttons";
}

TEST_F(Mouse, MotionCountersAreSigned16BitAndClearedOnRead) {
    struct Case {
        int dx, dy;
        uint16_t wantX, wantY;
    };
    // Values too large for 16 bits wrap instead of saturating: 40000 is 0x9C40, and -40000 becomes
    // 65536 - 40000 = 25536, 0x63C0.
    const Case kCases[] = {{5, -3, 5, 0xFFFD}, {0, 0, 0, 0}, {-32768, 32767, 0x8000, 0x7FFF}, {40000, -40000, 0x9C40, 0x63C0}};
    for (const Case& c : kCases) {
        pc::MouseMove(c.dx, c.dy);
        const PC_Regs r = Int33(0x000B);
        EXPECT_EQ(PC_W(r.ecx), c.wantX) << c.dx;
        EXPECT_EQ(PC_W(r.edx), c.wantY) << c.dy;
        // The second read must give 0, which also keeps one case's motion out of the next.
        EXPECT_EQ(PC_W(Int33(0x000B).ecx), 0);
    }
    // Motion accumulates between reads; the position is the host's own business.
    pc::MouseMove(3, 1);
    pc::MouseMove(4, 1);
    EXPECT_EQ(PC_W(Int33(0x000B).ecx), 7);
    ExpectPosition(320, 100);
}

TEST_F(Mouse, PointerFunctionsAndRefusals) {
    Int33(0x0001);
    EXPECT_TRUE(LastHandled());
    Int33(0x0002);
    EXPECT_TRUE(LastHandled());

    std::vector<uint16_t> shape(32, 0xFFFF);
    Int33(0x0009, 0x0105, 0x0003, PC_Flat(shape.data()));
    EXPECT_TRUE(LastHandled());
    Int33(0x0009, 1, 1, 0);
    EXPECT_FALSE(LastHandled()) << "a null shape";
    Int33(0x0009, 1, 1, 0xA0000);
    EXPECT_FALSE(LastHandled()) << "a shape in the adapter's window";

    for (uint32_t ax : {0x000Cu, 0x0010u, 0x0012u, 0x0021u, 0x0024u}) {
        Int33(ax);
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
    }
}

TEST_F(Mouse, PressesAndReleasesAreCountedWhereThePointerWas) {
    pc::MouseSetPosition(10, 20);
    pc::MouseSetButtons(1);   // left down at 10,20
    pc::MouseSetPosition(30, 40);
    pc::MouseSetButtons(0);   // up at 30,40
    pc::MouseSetPosition(50, 60);
    pc::MouseSetButtons(1);   // down again at 50,60: a second press
    pc::MouseSetButtons(3);   // right down, left held: no new left press

    PC_Regs press = Int33(0x0005, 0);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(PC_W(press.ebx), 2);
    EXPECT_EQ(PC_W(press.ecx), 50);
    EXPECT_EQ(PC_W(press.edx), 60);
    EXPECT_EQ(PC_Lo(press.eax), 3) << "AL: the buttons now";
    EXPECT_EQ(PC_W(Int33(0x0005, 0).ebx), 0) << "the read cleared the count";

    const PC_Regs release = Int33(0x0006, 0);
    EXPECT_EQ(PC_W(release.ebx), 1);
    EXPECT_EQ(PC_W(release.ecx), 30);
    EXPECT_EQ(PC_W(release.edx), 40);

    press = Int33(0x0005, 1);
    EXPECT_EQ(PC_W(press.ebx), 1) << "the right button counts apart";
    const PC_Regs other = Int33(0x0005, 2);
    EXPECT_EQ(PC_W(other.ebx), 0) << "a third button the driver lacks";

    // A reset clears the counts but not what the hand holds.
    pc::MouseSetButtons(0);
    Int33(0x0000);
    EXPECT_EQ(PC_W(Int33(0x0006, 0).ebx), 0);
    pc::MouseSetButtons(1);
    pc::MouseSetButtons(0);
    Int33(0x0000);
    EXPECT_EQ(PC_W(Int33(0x0005, 0).ebx), 0);
}

TEST_F(Mouse, TheWheelIsReportedOnceAskedFor) {
    pc::MouseWheel(3);
    EXPECT_EQ(PC_Hi(Int33(0x0003).ebx), 0) << "not before function 11h";

    const PC_Regs check = Int33(0x0011);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(PC_W(check.eax), 0x574D);
    EXPECT_EQ(PC_W(check.ecx) & 1, 1);
    EXPECT_EQ(PC_Hi(Int33(0x0003).ebx), 3) << "the turns from before are reported now";

    struct Case {
        int notches;
        uint8_t bh;
    };
    const Case kCases[] = {{-1, 0xFF}, {2, 2}, {0, 0}, {500, 127}, {-500, 0x80}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.notches);
        pc::MouseSetButtons(1);
        pc::MouseWheel(c.notches);
        const PC_Regs r = Int33(0x0003);
        EXPECT_EQ(PC_Hi(r.ebx), c.bh);
        EXPECT_EQ(PC_Lo(r.ebx), 1) << "BL keeps the buttons";
        EXPECT_EQ(PC_Hi(Int33(0x0003).ebx), 0) << "the read cleared the count";
        pc::MouseSetButtons(0);
    }

    // Button -1 of functions 5 and 6: the 16-bit count and where the wheel moved; AH carries
    // the 8-bit count in every call of them and only the wheel read clears it.
    pc::MouseSetPosition(7, 8);
    pc::MouseWheel(-300);
    pc::MouseSetPosition(9, 9);
    EXPECT_EQ(PC_Hi(Int33(0x0005, 0).eax), 0x80);
    const PC_Regs wheel = Int33(0x0006, 0xFFFF);
    EXPECT_EQ(static_cast<int16_t>(PC_W(wheel.ebx)), -300);
    EXPECT_EQ(PC_W(wheel.ecx), 7);
    EXPECT_EQ(PC_W(wheel.edx), 8);
    EXPECT_EQ(PC_W(Int33(0x0005, 0xFFFF).ebx), 0);

    // A reset turns the report off again and clears the count.
    pc::MouseWheel(1);
    Int33(0x0000);
    Int33(0x0011);
    EXPECT_EQ(PC_Hi(Int33(0x0003).ebx), 0);
    Int33(0x0000);
    pc::MouseWheel(1);
    EXPECT_EQ(PC_Hi(Int33(0x0003).ebx), 0);
}

TEST_F(Mouse, TimeOfDayCountsTicksOfModelledTime) {
    const PC_Regs start = Int(0x1A, 0x0000);
    EXPECT_TRUE(LastHandled());
    const uint32_t t0 = static_cast<uint32_t>(PC_W(start.ecx)) << 16 | PC_W(start.edx);
    pc::AdvanceNs(1'000'000'000);  // one second: 18.2 ticks
    const PC_Regs later = Int(0x1A, 0x0000);
    const uint32_t t1 = static_cast<uint32_t>(PC_W(later.ecx)) << 16 | PC_W(later.edx);
    EXPECT_GE(t1 - t0, 18u);
    EXPECT_LE(t1 - t0, 19u);
    EXPECT_EQ(PC_Lo(later.eax), 0);
    // Past midnight the count starts again and AL says so once.
    pc::AdvanceNs(86'400ull * 1'000'000'000);
    const PC_Regs nextDay = Int(0x1A, 0x0000);
    EXPECT_EQ(PC_Lo(nextDay.eax), 1);
    EXPECT_LT(static_cast<uint32_t>(PC_W(nextDay.ecx)) << 16 | PC_W(nextDay.edx), 0x1800B0u);
    EXPECT_EQ(PC_Lo(Int(0x1A, 0x0000).eax), 0);
    Int(0x1A, 0x0100);
    EXPECT_FALSE(LastHandled()) << "setting the time is not provided";
}

// A host that counts what a program giving up its time slice tells it, and can deliver input.
class CountingHost : public pc::Host {
public:
    void OnKeyWait() override { ++waits; }
    void OnKeyIdle() override { ++idles; }
    int waits = 0, idles = 0;
};

TEST_F(Mouse, ReleasingTheTimeSliceLetsTheHostIdleOnlyWhenNothingHappened) {
    CountingHost host;
    pc::SetHost(&host);
    const uint64_t frame = pc::FrameCount();
    const PC_Regs r = Int(0x2F, 0x1680);
    EXPECT_TRUE(LastHandled());
    EXPECT_EQ(PC_Lo(r.eax), 0);
    EXPECT_EQ(pc::FrameCount(), frame + 1) << "to the next retrace start";
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(host.idles, 0) << "the first call: the picture may have changed";

    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 1) << "nothing since the last call";

    pc::MouseSetButtons(1);  // input in between: no idling over it
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 1);
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 2);

    pc::AdvanceToNextRetraceStart();  // the program drew (a retrace passed): shown first
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 2);

    pc::PushKey(0x1C0D);  // a key waiting: no idling either
    Int(0x2F, 0x1680);
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 2);
    pc::ClearKeys();
    pc::SetHost(nullptr);

    // Without a host nothing can arrive: the second quiet call ends the run.
    Int(0x2F, 0x1680);
    EXPECT_THROW(Int(0x2F, 0x1680), pc::Exit);
    Int(0x2F, 0x1681);
    EXPECT_FALSE(LastHandled());
}

// The window and the page hand over input at a retrace start, inside the call's run to the
// retrace. What the program draws in answer (without waiting for a retrace) must reach the
// screen at the next retrace before the host idles: the next call may not idle.
class KeyAtRetraceHost : public CountingHost {
public:
    void OnRetraceStart(uint64_t) override {
        if (keyDue) pc::PushKey(0x1F73);
        keyDue = false;
    }
    bool keyDue = false;
};

TEST_F(Mouse, InputHandedOverAtTheRetraceIsShownBeforeTheHostIdles) {
    KeyAtRetraceHost host;
    pc::SetHost(&host);
    Int(0x2F, 0x1680);
    Int(0x2F, 0x1680);
    ASSERT_EQ(host.idles, 1);

    host.keyDue = true;
    Int(0x2F, 0x1680);  // idles, then the key comes at the retrace it runs to
    ASSERT_EQ(pc::KeysBuffered(), 1u);
    EXPECT_EQ(host.idles, 2);
    EXPECT_EQ(Int(0x16, 0x1000).eax & 0xFFFF, 0x1F73u);  // the program reads it and draws, with no retrace between
    const uint64_t frame = pc::FrameCount();
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 2) << "the answer to the key is not on the screen yet";
    EXPECT_EQ(pc::FrameCount(), frame + 1);
    Int(0x2F, 0x1680);
    EXPECT_EQ(host.idles, 3) << "shown at that retrace: now the host may idle";
    pc::SetHost(nullptr);
}

}  // namespace
}  // namespace svctest

// The mouse driver: reset, position and limits, buttons, motion counters, pointer shape.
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

    // A shape is 32 words: 16 rows of screen mask, then 16 rows of cursor mask.
    std::vector<uint16_t> shape(32, 0xFFFF);
    Int33(0x0009, 0x0105, 0x0003, PC_Flat(shape.data()));
    EXPECT_TRUE(LastHandled());
    Int33(0x0009, 1, 1, 0);
    EXPECT_FALSE(LastHandled()) << "a null shape";
    Int33(0x0009, 1, 1, 0xA0000);
    EXPECT_FALSE(LastHandled()) << "a shape in the adapter's window";

    // Unsupported functions must be reported as unhandled, not silently accepted.
    for (uint32_t ax : {0x0005u, 0x000Cu, 0x0021u, 0x0024u}) {
        Int33(ax);
        EXPECT_FALSE(LastHandled()) << std::hex << ax;
    }
}

}  // namespace
}  // namespace svctest

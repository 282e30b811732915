// Reset: whatever the machine went through, it comes back powered on.
#include <algorithm>

#include "fixture.h"

using namespace pctest;

namespace {

class Machine : public PcCore {};

struct CountingHost : pc::Host {
    int retraces = 0;
    void OnRetraceStart(uint64_t) override { ++retraces; }
};

}  // namespace

TEST_F(Machine, ResetGivesAPoweredOnMachine) {
    // Dirty every part.
    Mode13();
    const uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (uint32_t a = 0; a < PC_WINDOW_START; a += 4) std::copy(mark, mark + 4, pc::Memory() + a);
    PC_BusFill(0xA0000, 0x77, 1, 64000);
    pc::SetPortLogging(true);
    PC_OutB(0x3C8, 1);
    PC_Regs r{};
    PC_Int386(0x21, &r, &r);
    PC_Printf("text");
    pc::PushKey(0x1E61);
    pc::AdvanceNs(100000000);
    static uint8_t host[4];
    const uint32_t flat = PC_Flat(host);
    pc::SetDataRoot("/some/root");

    CountingHost counting;
    pc::SetHost(&counting);
    pc::Reset();
    EXPECT_EQ(counting.retraces, 0);           // the firmware's start-up is not a frame
    pc::SetHost(nullptr);

    EXPECT_EQ(pc::NowNs(), 0u);
    EXPECT_EQ(pc::FrameCount(), 0u);
    EXPECT_FALSE(pc::InVerticalRetrace());     // the beam starts at the top of the display
    // Memory was cleared (the firmware may since have set up its own areas, but none of the
    // old contents is left).
    int marks = 0;
    for (uint32_t a = 0; a < PC_WINDOW_START; a += 4) marks += std::equal(mark, mark + 4, pc::Memory() + a);
    EXPECT_EQ(marks, 0);
    EXPECT_TRUE(pc::PortLog().empty());
    PC_OutB(0x3C8, 1);
    EXPECT_TRUE(pc::PortLog().empty());        // logging is off again
    EXPECT_TRUE(pc::IntLog().empty());
    EXPECT_TRUE(pc::StdoutText().empty());
    EXPECT_EQ(pc::KeysBuffered(), 0u);
    EXPECT_EQ(PC_HostPointer(flat, 1), nullptr);
    EXPECT_EQ(pc::DataRoot(), "/some/root");   // host configuration survives
    pc::SetDataRoot("");

    // Text mode 3 as the machine boots: its refresh and its window at 0xB8000.
    EXPECT_NEAR(pc::CurrentTiming().refreshHz, 70.087, 0.01);
    EXPECT_EQ(pc::Vga().misc & 0x01, 0x01);
    EXPECT_EQ((pc::Vga().gc[6] >> 2) & 3, 3);
    EXPECT_EQ(PC_BusReadB(0xA0000), 0xFF);
}

// Reset: whatever the machine went through, it comes back powered on.
#include <algorithm>
#include <vector>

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

namespace {

// Everything of the machine that a program or a host can observe, taken whole.
struct Observed {
    std::vector<uint8_t> memory;
    std::vector<uint8_t> vga;
    uint64_t now, frames;
    bool retrace;
    size_t ports, ints, stdoutBytes, keys;
    uint32_t mouseX, mouseY, dosSegment;
    pc::Picture picture;
};

Observed Observe() {
    Observed o;
    o.memory.assign(pc::Memory(), pc::Memory() + PC_MEMORY_SIZE);
    const auto* vga = reinterpret_cast<const uint8_t*>(&pc::Vga());
    o.vga.assign(vga, vga + sizeof(pc::VgaState));
    o.now = pc::NowNs();
    o.frames = pc::FrameCount();
    o.retrace = pc::InVerticalRetrace();
    o.ports = pc::PortLog().size();
    o.ints = pc::IntLog().size();
    o.stdoutBytes = pc::StdoutText().size();
    o.keys = pc::KeysBuffered();
    o.picture = pc::Scanout();
    // The drivers answer from their own state: the mouse position and the first DOS block.
    PC_Regs r{};
    r.eax = 3;
    PC_Int386(0x33, &r, &r);
    o.mouseX = r.ecx & 0xFFFF;
    o.mouseY = r.edx & 0xFFFF;
    r = PC_Regs{};
    r.eax = 0x0100;
    r.ebx = 16;
    PC_Int386(0x31, &r, &r);
    o.dosSegment = r.eax & 0xFFFF;
    return o;
}

// Dirties every part that a run can touch.
void Dirty() {
    Mode13();
    for (uint32_t a = 0x500; a < PC_WINDOW_START; a += 7) pc::Memory()[a] = static_cast<uint8_t>(a);
    PC_BusFill(0xA0000, 0x5A, 1, 64000);
    PC_OutB(0x3C8, 9);
    PC_OutB(0x3C9, 63);
    pc::SetPortLogging(true);
    PC_Regs r{};
    r.eax = 0x0100;
    r.ebx = 64;
    PC_Int386(0x31, &r, &r);          // a DOS block held
    r = PC_Regs{};
    r.eax = 4;
    r.ecx = 17;
    r.edx = 33;
    PC_Int386(0x33, &r, &r);          // the mouse moved
    PC_Printf("text");
    pc::PushKey(0x1E61);
    pc::AdvanceNs(123456789);
    static uint8_t host[4];
    PC_Flat(host);
}

}  // namespace

TEST_F(Machine, QuickResetGivesTheMachineResetGives) {
    pc::QuickReset();   // the first call may be the one that keeps the power-on image
    Dirty();
    pc::Reset();
    const Observed reset = Observe();
    for (int round = 0; round < 2; ++round) {
        Dirty();
        CountingHost counting;
        pc::SetHost(&counting);
        pc::QuickReset();
        pc::SetHost(nullptr);
        EXPECT_EQ(counting.retraces, 0);
        const Observed quick = Observe();
        EXPECT_TRUE(quick.memory == reset.memory);
        EXPECT_TRUE(quick.vga == reset.vga);
        EXPECT_EQ(quick.now, reset.now);
        EXPECT_EQ(quick.frames, reset.frames);
        EXPECT_EQ(quick.retrace, reset.retrace);
        EXPECT_EQ(quick.ports, 0u);
        EXPECT_EQ(quick.ints, reset.ints);
        EXPECT_EQ(quick.stdoutBytes, 0u);
        EXPECT_EQ(quick.keys, 0u);
        EXPECT_EQ(quick.mouseX, reset.mouseX);
        EXPECT_EQ(quick.mouseY, reset.mouseY);
        EXPECT_EQ(quick.dosSegment, reset.dosSegment);
        EXPECT_TRUE(quick.picture == reset.picture);
    }
}

// Software interrupts: dispatch, the log, and what an unknown service does (nothing).
#include <algorithm>
#include <cstring>
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {
class Interrupts : public PcCore {};
}  // namespace

TEST_F(Interrupts, UnknownInterruptIsLoggedAndChangesNothing) {
    PC_Regs in{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 1, 1};
    PC_Regs out{};
    PC_Int386(0x21, &in, &out);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    ASSERT_EQ(pc::IntLog().size(), 1u);
    const pc::IntRecord& rec = pc::IntLog()[0];
    EXPECT_EQ(rec.intno, 0x21);
    EXPECT_EQ(rec.in.ecx, 0x33333333u);
    EXPECT_FALSE(rec.handled);
    EXPECT_FALSE(rec.explicitSregs);
    EXPECT_EQ(rec.sregs.ds, PC_DataSelector());
    EXPECT_EQ(rec.sregs.es, PC_DataSelector());

    // The same block as input and output.
    PC_Int386(0x99, &in, &in);
    EXPECT_EQ(in.eax, 0x11111111u);
    EXPECT_EQ(pc::IntLog().size(), 2u);
    // Reset empties the log too (Machine.ResetGivesAPoweredOnMachine).
    pc::ClearIntLog();
    EXPECT_TRUE(pc::IntLog().empty());
}

TEST_F(Interrupts, ExplicitSegmentsAreLoggedAndKeptWhenUnknown) {
    PC_Regs in{};
    in.eax = 0xFFFF;
    PC_SRegs s{0x1234, 0x0010, 0x0018, 0x5678, 0, 0};
    PC_Regs out{};
    PC_Int386x(0x2F, &in, &out, &s);
    EXPECT_EQ(s.es, 0x1234);
    EXPECT_EQ(s.ds, 0x5678);
    const pc::IntRecord& rec = pc::IntLog().back();
    EXPECT_TRUE(rec.explicitSregs);
    EXPECT_EQ(rec.sregs.es, 0x1234);
    EXPECT_FALSE(rec.handled);
}

TEST_F(Interrupts, KnownServiceIsMarkedHandled) {
    pc::PushKey(0x1E61);
    PC_Regs r{};
    r.eax = 0x0100;
    PC_Int386(0x16, &r, &r);
    EXPECT_TRUE(pc::IntLog().back().handled);
    EXPECT_EQ(pc::IntLog().back().in.eax, 0x0100u);  // the log keeps the input
    EXPECT_EQ(PC_W(r.eax), 0x1E61);
}

// The log keeps at least the newest 65536 calls. A call whose service runs while other calls
// are logged (a host issuing interrupts while the program waits for a key) is still the one
// marked handled when the oldest records were dropped meanwhile.
TEST_F(Interrupts, LogKeepsTheNewestCallsAndMarksTheRightOne) {
    struct BusyHost : pc::Host {
        void OnKeyWait() override {
            PC_Regs r{};
            for (int i = 0; i < 8000; ++i) PC_Int386(0x21, &r, &r);
            pc::PushKey(0x1E61);
        }
    } host;
    PC_Regs r{};
    for (int i = 0; i < 65536; ++i) PC_Int386(0x21, &r, &r);
    pc::SetHost(&host);
    r.eax = 0x0000;  // blocking key read: the host is asked while the buffer is empty
    PC_Int386(0x16, &r, &r);
    pc::SetHost(nullptr);
    EXPECT_EQ(PC_W(r.eax), 0x1E61);

    const std::vector<pc::IntRecord>& log = pc::IntLog();
    EXPECT_GE(log.size(), 65536u);
    EXPECT_LE(log.size(), 65536u + 4096u);
    size_t keyboard = 0, handled = 0;
    for (const pc::IntRecord& rec : log) {
        if (rec.intno == 0x16) ++keyboard;
        if (rec.handled) ++handled;
    }
    EXPECT_EQ(keyboard, 1u);
    EXPECT_EQ(handled, 1u);
    const auto key = std::find_if(log.begin(), log.end(), [](const pc::IntRecord& rec) { return rec.intno == 0x16; });
    ASSERT_NE(key, log.end());
    EXPECT_TRUE(key->handled);
    EXPECT_EQ(log.end() - key, 8001);  // the host's calls came after it
}

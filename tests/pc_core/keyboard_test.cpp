// The key buffer and the console calls on it, and the int 16h services.
#include <chrono>
#include <thread>
#include <vector>

#include "COMMON/VGA.h"
#include "fixture.h"

using namespace pctest;

namespace {

class Keyboard : public PcCore {};

// Pushes a queue of keys one per key wait; throws Exit when it runs dry.
struct ScriptHost : pc::Host {
    std::vector<uint16_t> keys;
    size_t next = 0;
    int waits = 0;
    void OnKeyWait() override {
        ++waits;
        if (next == keys.size()) throw pc::Exit{7, "script used up"};
        pc::PushKey(keys[next++]);
    }
};

uint16_t Int16(uint8_t ah, uint32_t* zflag = nullptr) {
    PC_Regs r{};
    PC_SetHi(r.eax, ah);
    PC_Int386(0x16, &r, &r);
    if (zflag) *zflag = r.zflag;
    return PC_W(r.eax);
}

}  // namespace

TEST_F(Keyboard, ExtendedKeysGiveZeroThenTheScanCode) {
    // 'a', Up (0x48 with 0x00), Home on the grey block (0x47 with 0xE0), Enter.
    for (uint16_t k : {0x1E61, 0x4800, 0x47E0, 0x1C0D}) pc::PushKey(k);
    const int expected[] = {'a', 0, 0x48, 0, 0x47, '\r'};
    for (int e : expected) {
        EXPECT_NE(PC_KbHit(), 0);              // the scan code half counts as waiting
        EXPECT_EQ(PC_GetCh(), e);
    }
    EXPECT_EQ(PC_KbHit(), 0);
}

TEST_F(Keyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 20; ++i) pc::PushKey(static_cast<uint16_t>(0x1000 + 'A' + i));
    EXPECT_EQ(pc::KeysBuffered(), 15u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(PC_GetCh(), 'A' + i);
    EXPECT_EQ(pc::KeysBuffered(), 0u);
}

TEST_F(Keyboard, WaitWithoutAHostEndsTheRunAfterAFrame) {
    TextMode3();
    const uint64_t frames = pc::FrameCount();
    try {
        PC_GetCh();
        FAIL() << "PC_GetCh returned with an empty buffer";
    } catch (const pc::Exit& e) {
        EXPECT_NE(e.status, 0);
        EXPECT_FALSE(e.message.empty());
    }
    EXPECT_EQ(pc::FrameCount(), frames + 1);
    EXPECT_TRUE(pc::InVerticalRetrace());
}

TEST_F(Keyboard, WaitAsksTheHostOncePerFrame) {
    TextMode3();
    struct LateHost : pc::Host {
        int waits = 0;
        void OnKeyWait() override {
            if (++waits == 3) pc::PushKey(0x011B);
        }
    } host;
    pc::SetHost(&host);
    const uint64_t frames = pc::FrameCount();
    EXPECT_EQ(PC_GetCh(), 0x1B);
    EXPECT_EQ(host.waits, 3);
    EXPECT_EQ(pc::FrameCount(), frames + 3);   // the key arrives with the frame after the ask
    // A key already buffered costs no wait.
    pc::PushKey(0x3920);
    EXPECT_EQ(PC_GetCh(), ' ');
    EXPECT_EQ(host.waits, 3);
}

TEST_F(Keyboard, HostExitPropagatesOutOfTheWait) {
    ScriptHost host;
    host.keys = {0x1E61};
    pc::SetHost(&host);
    EXPECT_EQ(PC_GetCh(), 'a');
    try {
        PC_GetCh();
        FAIL();
    } catch (const pc::Exit& e) {
        EXPECT_EQ(e.status, 7);
    }
}

TEST_F(Keyboard, Int16ReadsAndPeeks) {
    pc::PushKey(0x4BE0);                       // grey Left
    pc::PushKey(0x0534);                       // '4'
    uint32_t zf = 9;
    EXPECT_EQ(Int16(0x01, &zf), 0x4B00);       // peek: standard service shows 0x00, not 0xE0
    EXPECT_EQ(zf, 0u);
    EXPECT_EQ(Int16(0x11, &zf), 0x4BE0);       // the enhanced peek keeps 0xE0
    EXPECT_EQ(pc::KeysBuffered(), 2u);         // peeking removes nothing
    EXPECT_EQ(Int16(0x10), 0x4BE0);
    EXPECT_EQ(Int16(0x00), 0x0534);
    EXPECT_EQ(Int16(0x01, &zf), 0x0100);       // empty: AX untouched, zero flag set
    EXPECT_EQ(zf, 1u);
    // Store a key (AH=5, CX = key), then read it back.
    PC_Regs r{};
    PC_SetHi(r.eax, 0x05);
    r.ecx = 0x2C7A;
    PC_Int386(0x16, &r, &r);
    EXPECT_EQ(PC_Lo(r.eax), 0);
    EXPECT_EQ(Int16(0x00), 0x2C7A);
    // An unknown function is logged as such and changes nothing.
    PC_Regs in{};
    in.eax = 0x7700;
    in.ebx = 0x1234;
    PC_Regs out{};
    PC_Int386(0x16, &in, &out);
    EXPECT_EQ(out.eax, in.eax);
    EXPECT_EQ(out.ebx, in.ebx);
    EXPECT_FALSE(pc::IntLog().back().handled);
}

TEST_F(Keyboard, Int16WaitBlocksLikeGetCh) {
    ScriptHost host;
    host.keys = {0x0736};
    pc::SetHost(&host);
    EXPECT_EQ(Int16(0x00), 0x0736);
    EXPECT_EQ(host.waits, 1);
    EXPECT_THROW(Int16(0x00), pc::Exit);
    ASSERT_FALSE(pc::IntLog().empty());
    EXPECT_EQ(pc::IntLog().back().intno, 0x16);  // the call that ended the run is logged
}

TEST_F(Keyboard, ResetEmptiesTheBufferAndAHalfReadKey) {
    pc::PushKey(0x4800);
    EXPECT_EQ(PC_GetCh(), 0);
    pc::PushKey(0x1E61);
    pc::Reset();
    EXPECT_EQ(PC_KbHit(), 0);
    EXPECT_EQ(pc::KeysBuffered(), 0u);
}

// A host that sleeps while the program waits (OnKeyIdle) and one that does not see the same
// frames: the key comes at the same retrace and the frame count goes on the same way. The
// idle call comes only once a retrace has passed in the wait.
TEST_F(Keyboard, SleepingInAKeyWaitChangesNoFrame) {
    struct KeyAtFrame : pc::Host {
        bool sleeps = false;
        int idles = 0;
        uint64_t firstIdleFrame = 0;
        void OnRetraceStart(uint64_t frame) override {
            if (frame == 50) pc::PushKey(0x1C0D);
        }
        void OnKeyIdle() override {
            if (idles++ == 0) firstIdleFrame = pc::FrameCount();
            if (sleeps) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    uint64_t frames[2][2];
    for (int run = 0; run < 2; ++run) {
        pc::Reset();
        TextMode3();
        KeyAtFrame host;
        host.sleeps = run == 1;
        pc::SetHost(&host);
        const uint64_t start = pc::FrameCount();
        EXPECT_EQ(PC_GetCh(), '\r');
        frames[run][0] = pc::FrameCount();
        for (int i = 0; i < 10; ++i) VGA_WaitRealVRT();
        frames[run][1] = pc::FrameCount();
        EXPECT_EQ(host.firstIdleFrame, start + 1) << "the idle call before a retrace passed in the wait";
        EXPECT_EQ(host.idles, static_cast<int>(50 - start - 1));
        pc::SetHost(nullptr);
    }
    EXPECT_EQ(frames[0][0], 50u);
    EXPECT_EQ(frames[1][0], frames[0][0]);
    EXPECT_EQ(frames[1][1], frames[0][1]);
}

// Skipped retraces count as frames, take a frame of modelled time each, and reach no host.
TEST_F(Keyboard, SkippedRetracesCountWithoutTheHost) {
    TextMode3();
    struct Counting : pc::Host {
        int calls = 0;
        void OnRetraceStart(uint64_t) override { ++calls; }
    } host;
    pc::SetHost(&host);
    pc::AdvanceToNextRetraceStart();
    const uint64_t frames = pc::FrameCount();
    const uint64_t now = pc::NowNs();
    pc::SkipRetraces(100);
    EXPECT_EQ(pc::FrameCount(), frames + 100);
    EXPECT_NEAR(static_cast<double>(pc::NowNs() - now), 100 * pc::CurrentTiming().frameNs, 100.0);
    EXPECT_TRUE(pc::InVerticalRetrace());
    EXPECT_EQ(host.calls, 1);
    pc::SetHost(nullptr);
}

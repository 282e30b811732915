/*
 * Polls retrace from reset and checks frame counts and refresh rate.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"

TEST(Smoke, RetraceWaitsAndCopy) {
    pc::Reset();
    while (!(PC_InB(0x3DA) & 8)) {}
    const uint64_t f = pc::FrameCount();
    EXPECT_EQ(f, 1u);
    uint8_t buf[8000] = {};
    for (int i = 0; i < 10; ++i) {
        while (!(PC_InB(0x3DA) & 8)) {}
        PC_BusWrite(0xB8000, buf, 8000);
    }
    // The first pass finds retrace still active, so ten copies span nine new frames.
    EXPECT_EQ(pc::FrameCount(), f + 9);
    auto t = pc::CurrentTiming();
    EXPECT_NEAR(t.refreshHz, 70.09, 0.01);
}

// The fixture of the tests that drive the modelled PC directly: a freshly reset machine (the
// BIOS has set mode 3) with no host and no echo of standard output.
#pragma once

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/registers.h"

namespace pctest {

class FreshMachine : public ::testing::Test {
protected:
    void SetUp() override {
        pc::SetHost(nullptr);
        pc::SetStdoutEcho(false);
        pc::Reset();
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        pc::SetStdoutEcho(true);
    }
};

}  // namespace pctest

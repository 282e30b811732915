// The fuzz harnesses in the ordinary builds: every kept crash input (fuzz/regressions/TARGET/)
// runs through its target's entry point as the fuzzer ran it and must now pass cleanly (in the
// sanitizer build any report fails the test), and every generated seed must get through its
// target's whole path without a message, or the fuzzers would start from inputs the code
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "pc/machine.h"

// The fuzz programs' allocation rule, so that a kept input asking for a huge block meets the
// same refusal here as it did there (see fuzz/target.cpp).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }
#endif

namespace {

namespace fs = std::filesystem;

class FuzzTarget : public ::testing::TestWithParam<vfuzz::Target> {};

std::vector<fs::path> KeptInputs(const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(VELQUOR_SOURCE_DIR) / "fuzz" / "regressions" / target;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST_P(FuzzTarget, KeptCrashInputsRunCleanly) {
    const vfuzz::Target& target = GetParam();
    const std::vector<fs::path> inputs = KeptInputs(target.name);
    for (const fs::path& path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target.run(bytes.data(), bytes.size());
    }
    RecordProperty("inputs", static_cast<int>(inputs.size()));
}

TEST_P(FuzzTarget, EverySeedGetsThrough) {
    const vfuzz::Target& target = GetParam();
    const std::vector<vfuzz::Seed> seeds = vfuzz::MakeSeeds(target.name);
    ASSERT_FALSE(seeds.empty());
    for (const vfuzz::Seed& seed : seeds) {
        pc::ClearStdoutText();
        EXPECT_EQ(target.run(seed.bytes.data(), seed.bytes.size()), vfuzz::Reach::Through) << seed.name;
        // Nothing of a seed is refused on the way, not even a line of a place file or the
        // hand-drawn tiles of the enhanced view.
        EXPECT_EQ(pc::StdoutText().find("ERROR"), std::string::npos) << seed.name << ": " << pc::StdoutText();
        EXPECT_EQ(pc::StdoutText().find("WARNING"), std::string::npos) << seed.name << ": " << pc::StdoutText();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzTarget, ::testing::ValuesIn(vfuzz::kTargets, vfuzz::kTargets + vfuzz::kTargetCount),
                         [](const ::testing::TestParamInfo<vfuzz::Target>& info) { return std::string(info.param.name); });

}  // namespace

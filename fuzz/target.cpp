// One libFuzzer program: built once per target with VELQUOR_FUZZ_TARGET set to the name of
// its entry in vfuzz::kTargets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"

#ifndef VELQUOR_FUZZ_TARGET
#error "VELQUOR_FUZZ_TARGET names the entry of vfuzz::kTargets"
#endif

// The sanitizer settings every run of these programs needs, whoever starts them. An
// allocation above 256 MiB fails as it would on a machine with that much free memory, so
// the program's own answer to a failed allocation is what gets tested (libFuzzer would
// otherwise report any allocation above its limit as a crash).
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1";
}

namespace {
vfuzz::Reach (*g_run)(const uint8_t*, size_t) = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (size_t i = 0; i < vfuzz::kTargetCount; ++i) {
        if (std::strcmp(vfuzz::kTargets[i].name, VELQUOR_FUZZ_TARGET) == 0) g_run = vfuzz::kTargets[i].run;
    }
    if (g_run == nullptr) {
        std::fprintf(stderr, "no fuzz target named %s\n", VELQUOR_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_run(data, size);
    return 0;
}

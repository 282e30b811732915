// The application's one source of memory. Every block handed out is recorded, so that a test
// can ask how many are held, make the k-th allocation fail, or sweep up after a run that was
// cut short (a key script that ran dry ends the program with an exception, skipping the frees).
//
// Counting rules: ViewerAllocCount() counts allocations that succeeded, ViewerFreeCount() the
// blocks given back through ViewerFree. The failure hook counts attempts: with
// ViewerAllocFailAt(k) the k-th call to ViewerAlloc from now returns nullptr (and is not
// counted as an allocation), after which the hook is disarmed. So a run with the hook armed at
// k ends, if the program releases what it holds, with k - 1 allocations and k - 1 frees.
// ViewerReleaseAll frees what is left without counting it as a release by the program.
#include "viewer/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace {

std::unordered_set<void*>& LiveBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

uint32_t g_allocCount = 0;
uint32_t g_freeCount = 0;
uint32_t g_failAt = 0;  // attempts left until the armed failure; 0: none armed

}  // namespace

void* ViewerAlloc(uint32_t size) {
    if (g_failAt != 0) {
        if (--g_failAt == 0) return nullptr;
    }
    // A zero-byte request still gets a block of its own, so it can be told apart from failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    LiveBlocks().insert(p);
    ++g_allocCount;
    return p;
}

void ViewerFree(void* p) {
    if (p == nullptr) return;
    if (LiveBlocks().erase(p) == 0) {
        // Freeing what was never handed out (or twice) is a fault of the caller; stop here
        // rather than corrupt the heap.
        std::fprintf(stderr, "ViewerFree: %p is not a live block\n", p);
        std::abort();
    }
    std::free(p);
    ++g_freeCount;
}

void ViewerAllocFailAt(uint32_t k) { g_failAt = k; }

uint32_t ViewerAllocCount() { return g_allocCount; }

uint32_t ViewerFreeCount() { return g_freeCount; }

uint32_t ViewerLiveBlocks() { return static_cast<uint32_t>(LiveBlocks().size()); }

void ViewerAllocReset() {
    g_allocCount = 0;
    g_freeCount = 0;
    g_failAt = 0;
}

void ViewerReleaseAll() {
    for (void* p : LiveBlocks()) std::free(p);
    LiveBlocks().clear();
}

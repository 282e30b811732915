// Every buffer of the application is obtained here, so that a test can make the k-th
// allocation fail and count what is held.
#pragma once

#include <cstdint>

void* ViewerAlloc(uint32_t size);   // nullptr on failure
void ViewerFree(void* p);           // nullptr is ignored

// Test and host hooks.
void ViewerAllocFailAt(uint32_t k);  // the k-th allocation from now fails (1 = the next); 0: never
uint32_t ViewerAllocCount();         // allocations made since the last reset
uint32_t ViewerFreeCount();
uint32_t ViewerLiveBlocks();         // held now
void ViewerAllocReset();             // counters to 0, no failure armed (live blocks untouched)
void ViewerReleaseAll();             // frees every block still held (after a run was cut short)

// Test hooks of the MEM module; the program itself never calls these.
#pragma once

#include <cstdint>

// Bytes MEM_MemCpy has copied since the last MEM_TestResetCopyCounts: between two places in
// ordinary memory, and through the bus (source or destination touching the adapter's window).
// They tell a test how much a drawing copied and from where, which its picture cannot.
uint64_t MEM_TestPlainBytesCopied();
uint64_t MEM_TestBusBytesCopied();
void MEM_TestResetCopyCounts();

// Bulk fill and copy on linear memory, video memory included. Destination first; counts are
// in elements of the operation's own width. A range that touches the adapter's window
// (0xA0000-0xBFFFF) goes through the bus in ascending address order.
#pragma once

#include <cstdint>

void MEM_MemSetB(void* destination, uint32_t value, uint32_t count);
void MEM_MemSetW(void* destination, uint32_t value, uint32_t count);
void MEM_MemSetL(void* destination, uint32_t value, uint32_t count);
void MEM_MemCpy(void* destination, const void* source, uint32_t count);

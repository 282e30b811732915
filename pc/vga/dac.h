// The DAC: 256 entries of three 6-bit components (red, green, blue). Ports:
//   0x3C6 pixel mask     ANDed with every index the display looks up
//   0x3C7 read index     (write) the entry the next data reads come from; (read) the state:
//                        3 after a read-index write, 0 after a write-index write
//   0x3C8 write index    the entry the next data writes go to
//   0x3C9 data           three accesses per entry, red first; the index advances after the
//                        third, wrapping at 256
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

void DacWriteMask(uint8_t value);
uint8_t DacReadMask();
void DacWriteReadIndex(uint8_t value);
uint8_t DacReadState();
void DacWriteWriteIndex(uint8_t value);
uint8_t DacReadWriteIndex();
void DacWriteData(uint8_t value);
uint8_t DacReadData();

}  // namespace pc::vga

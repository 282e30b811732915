// The LZW variant of the fifth game's TILES.16: codes packed least significant bit first,
// 9 bits wide at the start, one bit wider each time the next free dictionary code reaches
// 0x200, 0x400 and 0x800 (12 bits at most); 0x100 clears the dictionary (back to 9 bits,
// next free code 0x102), 0x101 ends the stream. The dictionary holds at most 4096 codes;
// once full it stops growing until the next clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdata {

constexpr uint16_t kLzwClear = 0x100;
constexpr uint16_t kLzwEnd = 0x101;
constexpr uint16_t kLzwFirstFree = 0x102;
constexpr int kLzwMaxCodes = 4096;

// Decodes a code stream that must produce exactly `expected` bytes. Fails (with a reason)
// on a code that is not defined yet, on a stream that runs out or ends early, and on one
// that would produce more than `expected` bytes.
bool LzwDecodeStream(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out,
                     std::string* error);

// A whole compressed file: a 32-bit little-endian uncompressed size, then the code stream.
bool LzwDecodeFile(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string* error);

}  // namespace vdata

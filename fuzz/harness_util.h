// Pieces the harnesses share: cutting an input into its parts, the scratch folder their
// files are written to, and stopping on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vfuzz {

// Reads an input front to back; past its end every number is 0 and every part empty, so
// any input is some valid layout.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Number24() {
        uint32_t v = Byte();
        v |= static_cast<uint32_t>(Byte()) << 8;
        v |= static_cast<uint32_t>(Byte()) << 16;
        return v;
    }
    // Up to `n` bytes (fewer when the input ends first).
    std::vector<uint8_t> Take(size_t n) {
        const size_t k = n < size_ - at_ ? n : size_ - at_;
        std::vector<uint8_t> part(data_ + at_, data_ + at_ + k);
        at_ += k;
        return part;
    }
    std::vector<uint8_t> Rest() { return Take(size_ - at_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The harnesses' own folder below $TMPDIR (else /dev/shm, else /tmp), made on first use and
// removed when the process ends normally.
const std::string& ScratchRoot();

// Writes `bytes` to the DOS-style path `dosPath` ("DATA\\ULTIMA4\\COVE.ULT") below the
// scratch root, making its folders; returns the host path. Stops the process when the file
// cannot be written, as a harness that cannot set up its input tests nothing.
std::string WriteScratch(const std::string& dosPath, const std::vector<uint8_t>& bytes);

// A promise of the code under test was broken: says which on standard error and aborts, so
// libFuzzer keeps the input as a crash.
[[noreturn]] void Broken(const std::string& what);

}  // namespace vfuzz

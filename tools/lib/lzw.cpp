/*
 * Unpacks an LZW stream into a byte vector whose exact length is known beforehand. LzwDecodeFile
 * takes that length from the four bytes in front and hands the rest to LzwDecodeStream, which
 * pulls codes from a BitReader and grows a table of strings as it goes. Every failure leaves `out`
 * empty and gives a reason when `error` is not null.
 */
#include "tools/lib/lzw.h"

#include <cstdio>

namespace vdata {

namespace {

// Reads codes of a given width from a little-endian bit stream.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(static_cast<uint64_t>(size) * 8) {}

    // Fewer than `width` remaining bits count as the end of input, so padding after the last code
    // is left unread. The lowest bit comes first: bytes 0x00 0x03 at width 9 give 0x100, and the
    // next code starts at bit 1 of the second byte.
    bool Read(int width, uint32_t& code) {
        if (position_ + static_cast<uint64_t>(width) > bits_) return false;
        code = 0;
        for (int i = 0; i < width; ++i) {
            uint64_t bit = position_ + static_cast<uint64_t>(i);
            code |= static_cast<uint32_t>((data_[bit >> 3] >> (bit & 7)) & 1u) << i;
        }
        position_ += static_cast<uint64_t>(width);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t position_ = 0;
};

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(v));
    return text;
}

}  // namespace

bool LzwDecodeStream(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out,
                     std::string* error) {
    out.clear();
    out.reserve(expected);

    // Each dictionary code is a previous code plus one byte; `first` is the string's
    // first byte and `length` its length, so a string is unrolled without recursion.
    uint16_t prefix[kLzwMaxCodes];
    uint8_t suffix[kLzwMaxCodes];
    uint8_t first[kLzwMaxCodes];
    uint16_t length[kLzwMaxCodes];
    for (int c = 0; c < 256; ++c) {
        prefix[c] = 0;
        suffix[c] = static_cast<uint8_t>(c);
        first[c] = static_cast<uint8_t>(c);
        length[c] = 1;
    }

    BitReader reader(data, size);
    int width = 9;
    uint32_t next = kLzwFirstFree;
    int32_t previous = -1;   // no previous string right after the start or a clear
    uint64_t codes = 0;
    bool ended = false;

    // The message is built before `out` is cleared, since it quotes the number of bytes decoded so
    // far.
    auto fail = [&](const std::string& why) {
        if (error) *error = why + " (code number " + std::to_string(codes) + ", " + std::to_string(out.size()) +
                            " bytes decoded)";
        out.clear();
        return false;
    };

    uint8_t scratch[kLzwMaxCodes];
    for (;;) {
        uint32_t code;
        if (!reader.Read(width, code)) break;
        ++codes;
        if (code == kLzwClear) {
            width = 9;
            next = kLzwFirstFree;
            previous = -1;
            continue;
        }
        if (code == kLzwEnd) {
            ended = true;
            break;
        }

        uint32_t stringCode;
        bool extendsPrevious = false;   // the code being defined by this very step
        if (previous < 0) {
            if (code > 0xFF) return fail("code " + Hex(code) + " after a clear is not a byte");
            stringCode = code;
        } else if (code < 256 || (code >= kLzwFirstFree && code < next)) {
            stringCode = code;
        } else if (code == next && next < static_cast<uint32_t>(kLzwMaxCodes)) {
            // The code is the one this step will define, so its string is the previous one plus
            // that string's own first byte: after a clear, 0x41 and then 0x102 give A, then AA.
            stringCode = static_cast<uint32_t>(previous);
            extendsPrevious = true;
        } else {
            return fail("code " + Hex(code) + " is not defined yet (next free code " + Hex(next) + ")");
        }

        // Tested before anything is appended, so `out` never grows past the `expected` bytes
        // reserved.
        size_t produced = static_cast<size_t>(length[stringCode]) + (extendsPrevious ? 1 : 0);
        if (out.size() + produced > expected)
            return fail("the stream decodes to more than the " + std::to_string(expected) + " bytes announced");

        // Unroll the string backwards into scratch, then append it.
        uint32_t n = length[stringCode];
        uint32_t c = stringCode;
        // scratch is large enough: a new code adds one byte to an older string and at most 3838
        // codes can be defined, so the longest string has 3839 bytes.
        for (uint32_t i = n; i-- > 0;) {
            scratch[i] = suffix[c];
            c = prefix[c];
        }
        out.insert(out.end(), scratch, scratch + n);
        uint8_t firstByte = first[stringCode];
        if (extendsPrevious) out.push_back(firstByte);

        // The first code after a clear defines nothing, having no previous string. The width grows
        // right after a definition: the 255th code after a clear defines 0x1FF, `next` becomes
        // 0x200, and the 256th code is read with 10 bits.
        if (previous >= 0 && next < static_cast<uint32_t>(kLzwMaxCodes)) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = firstByte;
            first[next] = first[previous];
            length[next] = static_cast<uint16_t>(length[previous] + 1);
            ++next;
            if (width < 12 && next == (1u << width)) ++width;
        }
        previous = static_cast<int32_t>(code);
    }

    // The byte count decides, not the end code: a stream that runs out without 0x101 passes if it
    // gave exactly `expected` bytes.
    if (out.size() != expected) {
        std::string why = ended ? "the stream ends after " : "the stream is cut short after ";
        return fail(why + std::to_string(out.size()) + " of " + std::to_string(expected) + " bytes");
    }
    return true;
}

bool LzwDecodeFile(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string* error) {
    if (size < 4) {
        if (error) *error = "shorter than its 4-byte size field";
        out.clear();
        return false;
    }
    uint32_t expected = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                        (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    // The limit of 67108864 bytes is applied before the stream decoder reserves the announced
    // amount of memory.
    if (expected > (64u << 20)) {
        if (error) *error = "announces " + std::to_string(expected) + " bytes, far more than a tile file holds";
        out.clear();
        return false;
    }
    return LzwDecodeStream(data + 4, size - 4, expected, out, error);
}

}  // namespace vdata

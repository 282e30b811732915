// PNG files made chunk by chunk for the reader's limits: black 8-bit grey pictures whose
// compressed image data is given piece by piece, and one whose data goes on far past its
// rows (a megabyte of file that inflates to a gigabyte).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline void PutPng32(std::vector<uint8_t>& to, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<uint8_t>(v >> shift));
}

inline void PutPngChunk(std::vector<uint8_t>& file, const std::string& type, const std::vector<uint8_t>& data) {
    PutPng32(file, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    PutPng32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A width x height 8-bit grey picture (interlaced if asked) whose zlib stream is `stream`,
// in IDAT chunks of at most `idatBytes` bytes each.
inline std::vector<uint8_t> GreyPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& stream,
                                    size_t idatBytes = 65536, bool interlaced = false) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutPng32(header, width);
    PutPng32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
    PutPngChunk(file, "IHDR", header);
    for (size_t at = 0; at < stream.size(); at += idatBytes) {
        const size_t n = std::min(idatBytes, stream.size() - at);
        PutPngChunk(file, "IDAT", std::vector<uint8_t>(stream.begin() + at, stream.begin() + at + n));
    }
    PutPngChunk(file, "IEND", {});
    return file;
}

// A zlib stream of `mebibytes` MiB of zero bytes, made without compressing them all: one MiB
// compressed once and flushed so that it stands alone, repeated, then an empty last block
// and the check value.
inline std::vector<uint8_t> ZerosStream(uint32_t mebibytes) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    z_stream z{};
    deflateInit(&z, 9);
    auto piece = [&] {
        std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(zeros.size())) + 64);
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    std::vector<uint8_t> stream = piece();  // with the zlib header
    const std::vector<uint8_t> again = piece();
    deflateEnd(&z);
    for (uint32_t i = 1; i < mebibytes; ++i) stream.insert(stream.end(), again.begin(), again.end());
    stream.insert(stream.end(), {0x03, 0x00});  // an empty last block of fixed codes
    // Adler-32 of n zero bytes: the first sum stays 1, the second is n.
    const uint64_t n = uint64_t{mebibytes} << 20;
    PutPng32(stream, static_cast<uint32_t>((n % 65521) << 16 | 1));
    return stream;
}

// A black width x height grey picture (its rows need height * (width + 1) bytes, which must
// be at most `mebibytes` MiB) whose image data inflates to `mebibytes` MiB.
inline std::vector<uint8_t> InflatingPng(uint32_t width, uint32_t height, uint32_t mebibytes,
                                         bool interlaced = false) {
    return GreyPng(width, height, ZerosStream(mebibytes), 65536, interlaced);
}

}  // namespace testsupport

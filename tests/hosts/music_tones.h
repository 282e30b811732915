// Helpers of the music tests: generated tone files, and what a stretch of written audio holds.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace musictest {

// A mono 16-bit WAV file holding a sine tone of `hz`, at half of full scale.
inline void WriteTone(const std::string& path, double hz, double seconds = 1.0, int rate = 22050) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);                                   // PCM
    u16(1);                                   // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate);
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
}

// One stretch of audio: its loudness (RMS of the left channel, full scale 32767) and its pitch
// from the zero crossings.
struct Stretch {
    double rms = 0;
    double hz = 0;
};

// Cuts interleaved signed 16-bit stereo samples (as SDL's disk driver writes the device's
// format) into stretches of `seconds`.
inline std::vector<Stretch> Stretches(const std::string& raw, int rate, double seconds = 0.05) {
    std::vector<Stretch> out;
    const size_t frames = raw.size() / 4;
    const size_t length = static_cast<size_t>(rate * seconds);
    auto left = [&](size_t i) {
        const auto lo = static_cast<uint8_t>(raw[i * 4]);
        const auto hi = static_cast<uint8_t>(raw[i * 4 + 1]);
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    };
    for (size_t start = 0; start + length <= frames; start += length) {
        double sum = 0;
        int crossings = 0;
        for (size_t i = start; i < start + length; ++i) {
            const double v = left(i);
            sum += v * v;
            if (i > start && (left(i - 1) < 0) != (v < 0)) ++crossings;
        }
        out.push_back({std::sqrt(sum / static_cast<double>(length)), crossings / (2.0 * seconds)});
    }
    return out;
}

// True for a stretch that is loud and close to `hz`.
inline bool Loud(const Stretch& s, double hz) { return s.rms > 2000 && std::abs(s.hz - hz) < hz * 0.15; }

}  // namespace musictest

// Standard output: kept as text since reset (code page 437 bytes), optionally echoed to the
// host's stdout (as UTF-8), and handed to the console for teletype onto the modelled screen.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
namespace {
// PC_VPrintf does the work and PC_Printf wraps it. Formatted bytes join g_text first, whatever the
// echo flag says; then, unless a StdoutAside is alive, they go to the host and to the modelled
// screen. These plain globals are shared without locking.
std::string g_text;
bool g_echo = true;
int g_aside = 0;  // StdoutAside objects alive

// Code page 437, characters 0x80-0xFF, as Unicode: the program prints DOS text, the host's
// terminal expects UTF-8.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string ToUtf8(const std::string& dos) {
    std::string out;
    out.reserve(dos.size());
    // The unsigned type matters: where char is signed, bytes from 0x80 up would turn negative,
    // pass the ASCII test and miss the table.
    for (unsigned char c : dos) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const uint16_t u = kCp437High[c - 0x80];
        // Code points below 0x800 take two bytes, the rest three; no table entry needs four. Byte
        // 0x80 maps to 0x00C7 and gives C3 87; byte 0xB0 maps to 0x2591 and gives E2 96 91.
        if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}
}  // namespace

// The reference is to the live buffer, so later prints and clears show through it; copy it to keep
// a snapshot.
const std::string& StdoutText() { return g_text; }
void ClearStdoutText() { g_text.clear(); }
void SetStdoutEcho(bool echo) { g_echo = echo; }

StdoutAside::StdoutAside() : kept_(g_text) { ++g_aside; }
// Nested objects must end in reverse order of creation, since each puts back the text kept at its
// own start.
StdoutAside::~StdoutAside() {
    --g_aside;
    g_text = std::move(kept_);
}

}  // namespace pc

int PC_VPrintf(const char* fmt, va_list ap) {
    if (fmt == nullptr) return 0;
    va_list again;
    // The first vsnprintf uses up ap, so a second pass needs its own copy, released on both paths.
    va_copy(again, ap);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(again);
        return n;
    }
    std::string text;
    // n leaves out the terminator: 511 characters still fit, while 512 need the second pass with
    // 513 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        text.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    pc::g_text += text;
    if (pc::g_aside > 0) return n;
    if (pc::g_echo) {
        const std::string shown = pc::ToUtf8(text);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fflush(stdout);
    }
    // The screen gets the original code page 437 bytes, not the UTF-8 form.
    pc::ConsoleTeletype(text.data(), text.size());
    return n;
}

int PC_Printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = PC_VPrintf(fmt, ap);
    va_end(ap);
    return n;
}

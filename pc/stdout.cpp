// Standard output: kept as text since reset, optionally echoed to the host's stdout, and
// handed to the console for teletype onto the modelled screen.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/services.h"

namespace pc {
namespace {
std::string g_text;
bool g_echo = true;
}  // namespace

const std::string& StdoutText() { return g_text; }
void ClearStdoutText() { g_text.clear(); }
void SetStdoutEcho(bool echo) { g_echo = echo; }

}  // namespace pc

int PC_VPrintf(const char* fmt, va_list ap) {
    if (fmt == nullptr) return 0;
    va_list again;
    va_copy(again, ap);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(again);
        return n;
    }
    std::string text;
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        text.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(again);
    pc::g_text += text;
    if (pc::g_echo) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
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

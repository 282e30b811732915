// The headless host's key scripts (--keys, --keys-file): the parser, and what it promises of
// its result.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "hosts/headless/headless.h"

namespace vfuzz {

namespace {

constexpr uint64_t kLastScriptFrame = 1000000000000ull;  // the largest retrace a script may name

}  // namespace

Reach FuzzKeyScript(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<headless::ScriptKey> keys = {{7, 7}};  // must be emptied on failure
    std::string error = "stale";
    if (!headless::ParseKeyScript(text, keys, error)) {
        if (!keys.empty()) Broken("a refused script left " + std::to_string(keys.size()) + " keys");
        // The message names a line of the script.
        const std::string lead = "key script line ";
        if (error.rfind(lead, 0) != 0) Broken("message without its line: " + error);
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        const unsigned long line = std::stoul(error.substr(lead.size()));
        if (line < 1 || line > lines) Broken("message names line " + std::to_string(line) + " of " + std::to_string(lines));
        return Reach::Refused;
    }
    if (!error.empty()) Broken("a script that parsed left the message: " + error);
    for (const headless::ScriptKey& key : keys) {
        if (key.frame < 1 || key.frame > kLastScriptFrame) Broken("a key at retrace " + std::to_string(key.frame));
    }
    return Reach::Through;
}

}  // namespace vfuzz

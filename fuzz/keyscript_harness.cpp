// The headless host's key scripts (--keys, --keys-file): the parser, and what it promises of
// its result.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "hosts/core/pointer.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"

namespace vfuzz {

namespace {

constexpr uint64_t kLastScriptFrame = 1000000000000ull;  // the largest retrace a script may name
constexpr int32_t kPointerLimit = 1000000;                // mouse:X,Y and wheel:N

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
        const bool pointer = key.event != headless::ScriptEvent::kKey;
        if (pointer && key.code != 0) Broken("a mouse event with a key code");
        for (const int32_t v : {key.x, key.y, key.notches}) {
            if (v < -kPointerLimit || v > kPointerLimit) Broken("a mouse number " + std::to_string(v));
        }
        if (key.event != headless::ScriptEvent::kMouseTo && (key.x != 0 || key.y != 0)) Broken("a position on a non-move");
        if (key.event != headless::ScriptEvent::kWheel && key.notches != 0) Broken("notches on a non-wheel event");
    }
    // Delivered to a machine, whatever the events, nothing breaks and no key is lost: the
    // buffer holds what was pushed up to its 15.
    const bool mouse = std::any_of(keys.begin(), keys.end(),
                                   [](const headless::ScriptKey& k) { return k.event != headless::ScriptEvent::kKey; });
    if (mouse && keys.size() <= 4096) {
        pc::SetHost(nullptr);
        pc::QuickReset();
        hostcore::PointerFeed feed;
        size_t pushed = 0;
        for (const headless::ScriptKey& key : keys) {
            headless::Deliver(key, feed);
            if (key.event == headless::ScriptEvent::kKey) ++pushed;
        }
        const size_t want = pushed < 15 ? pushed : 15;
        if (pc::KeysBuffered() != want) Broken("the key buffer holds " + std::to_string(pc::KeysBuffered()) + " keys");
    }
    return Reach::Through;
}

}  // namespace vfuzz

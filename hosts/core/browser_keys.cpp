#include "hosts/core/browser_keys.h"

#include "hosts/common/keycodes.h"

namespace hostcore {

namespace {

struct PlaceCode {
    std::string_view code;
    uint16_t bios;
};

// Keys whatever NumLock says.
constexpr PlaceCode kFixed[] = {
    {"Enter", hostkeys::kEnter},      {"NumpadEnter", hostkeys::kEnter}, {"Escape", hostkeys::kEsc},
    {"Backspace", hostkeys::kBackspace}, {"ArrowUp", hostkeys::kUp},    {"ArrowDown", hostkeys::kDown},
    {"ArrowLeft", hostkeys::kLeft},   {"ArrowRight", hostkeys::kRight},  {"Home", hostkeys::kHome},
    {"End", hostkeys::kEnd},          {"PageUp", hostkeys::kPgUp},       {"PageDown", hostkeys::kPgDn},
    {"Insert", hostkeys::kInsert},    {"Delete", hostkeys::kDelete},
};

// The keypad with NumLock off: the cursor block. With NumLock on its keys type digits.
constexpr PlaceCode kKeypad[] = {
    {"Numpad8", hostkeys::kUp},     {"Numpad2", hostkeys::kDown},  {"Numpad4", hostkeys::kLeft},
    {"Numpad6", hostkeys::kRight},  {"Numpad7", hostkeys::kHome},  {"Numpad1", hostkeys::kEnd},
    {"Numpad9", hostkeys::kPgUp},   {"Numpad3", hostkeys::kPgDn},  {"Numpad0", hostkeys::kInsert},
    {"NumpadDecimal", hostkeys::kDelete},
};

}  // namespace

uint16_t BrowserKeyDown(std::string_view code, std::string_view key, unsigned mods) {
    const bool ctrl = (mods & kModCtrl) != 0;
    const bool alt = (mods & kModAlt) != 0;
    if (code == "Tab") return (mods & kModShift) != 0 ? 0x0F00 : hostkeys::kTab;
    for (const PlaceCode& p : kFixed) {
        if (code == p.code) return p.bios;
    }
    if ((mods & kModNumLock) == 0) {
        for (const PlaceCode& p : kKeypad) {
            if (code == p.code) return p.bios;
        }
    }
    // F1-F10: scan codes 3Bh-44h.
    if (code.size() >= 2 && code[0] == 'F' && code.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
        int n = 0;
        for (char c : code.substr(1)) n = n * 10 + (c - '0');
        if (n >= 1 && n <= 10) return static_cast<uint16_t>((0x3B + n - 1) << 8);
        return 0;
    }
    // Ctrl with a letter gives the control character (Ctrl+A = 1): the letter is the one the
    // layout puts on the key, its scan code the US key of that letter.
    if (ctrl && !alt && key.size() == 1) {
        char letter = key[0];
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
        if (letter >= 'a' && letter <= 'z') {
            const uint16_t typed = hostkeys::TypedKey(static_cast<unsigned char>(letter));
            return static_cast<uint16_t>((typed & 0xFF00) | (letter - 'a' + 1));
        }
    }
    return 0;
}

uint16_t BrowserKey(std::string_view code, std::string_view key, unsigned mods) {
    const uint16_t down = BrowserKeyDown(code, key, mods);
    if (down != 0) return down;
    if ((mods & (kModCtrl | kModAlt)) != 0 || key.size() != 1) return 0;
    return hostkeys::TypedKey(static_cast<unsigned char>(key[0]));
}

}  // namespace hostcore

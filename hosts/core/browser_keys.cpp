/*
 * Turns a browser key press into a BIOS key code in two stages. The key's place is first mapped to
 * a HostKey and looked up in the shared key table together with the layout's letter; when that
 * yields 0, a single typed character is translated instead. A result of 0 means there is nothing
 * to pass on.
 */
#include "hosts/core/browser_keys.h"

#include "hosts/common/keycodes.h"

namespace hostcore {

namespace {

struct PlaceKey {
    std::string_view code;
    HostKey key;
};

// KeyboardEvent.code of the keys the key table tells apart (function keys below).
constexpr PlaceKey kPlaces[] = {
    {"Enter", HostKey::kEnter},         {"NumpadEnter", HostKey::kEnter},   {"Escape", HostKey::kEscape},
    {"Backspace", HostKey::kBackspace}, {"Tab", HostKey::kTab},             {"ArrowUp", HostKey::kUp},
    {"ArrowDown", HostKey::kDown},      {"ArrowLeft", HostKey::kLeft},      {"ArrowRight", HostKey::kRight},
    {"Home", HostKey::kHome},           {"End", HostKey::kEnd},             {"PageUp", HostKey::kPageUp},
    {"PageDown", HostKey::kPageDown},   {"Insert", HostKey::kInsert},       {"Delete", HostKey::kDelete},
    {"Numpad8", HostKey::kPad8},        {"Numpad2", HostKey::kPad2},        {"Numpad4", HostKey::kPad4},
    {"Numpad6", HostKey::kPad6},        {"Numpad7", HostKey::kPad7},        {"Numpad1", HostKey::kPad1},
    {"Numpad9", HostKey::kPad9},        {"Numpad3", HostKey::kPad3},        {"Numpad0", HostKey::kPad0},
    {"NumpadDecimal", HostKey::kPadDecimal},
};

}  // namespace

HostKey BrowserHostKey(std::string_view code) {
    for (const PlaceKey& p : kPlaces) {
        if (code == p.code) return p.key;
    }
    // F followed by its number.
    if (code.size() >= 2 && code[0] == 'F' && code.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
        // "F5" gives 5 and kF5; "F12" gives 12, which FunctionKey turns into kOtherFunction.
        int n = 0;
        for (char c : code.substr(1)) n = n * 10 + (c - '0');
        return FunctionKey(n);
    }
    // Letter keys end here too; the key table can still answer them through the letter when Ctrl
    // is held.
    return HostKey::kOther;
}

uint16_t BrowserKeyDown(std::string_view code, std::string_view key, unsigned mods) {
    // The layout's letter on the key, for Ctrl+letter.
    char letter = 0;
    // Named keys such as "Shift" are longer than one character and leave the letter at 0.
    if (key.size() == 1) {
        letter = key[0];
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    }
    return KeyDownCode(BrowserHostKey(code), letter, mods);
}

uint16_t BrowserKey(std::string_view code, std::string_view key, unsigned mods) {
    const uint16_t down = BrowserKeyDown(code, key, mods);
    if (down != 0) return down;
    // Ctrl+letter has already returned above, so what is left with Ctrl or Alt held, such as
    // Ctrl+1, types nothing. Keypad digits with NumLock on get past this test and are typed from
    // `key`.
    if ((mods & (kModCtrl | kModAlt)) != 0 || key.size() != 1) return 0;
    return hostkeys::TypedKey(static_cast<unsigned char>(key[0]));
}

}  // namespace hostcore

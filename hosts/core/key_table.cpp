/*
 * Looks up the BIOS code for a key by its place, trying the cases in a fixed order: Tab, the keys
 * that ignore NumLock, the keypad, the function keys, and last Ctrl with a letter. The first match
 * wins, so modifiers do not alter the codes of the earlier groups, apart from Shift on Tab.
 * Whatever falls through gives 0, which callers can take as a cue to look for typed text.
 */
#include "hosts/core/key_table.h"

#include "hosts/common/keycodes.h"

namespace hostcore {

namespace {

struct KeyCode {
    HostKey key;
    uint16_t bios;
};

// Keys whatever NumLock says.
constexpr KeyCode kFixed[] = {
    {HostKey::kEnter, hostkeys::kEnter},     {HostKey::kEscape, hostkeys::kEsc},
    {HostKey::kBackspace, hostkeys::kBackspace}, {HostKey::kUp, hostkeys::kUp},
    {HostKey::kDown, hostkeys::kDown},       {HostKey::kLeft, hostkeys::kLeft},
    {HostKey::kRight, hostkeys::kRight},     {HostKey::kHome, hostkeys::kHome},
    {HostKey::kEnd, hostkeys::kEnd},         {HostKey::kPageUp, hostkeys::kPgUp},
    {HostKey::kPageDown, hostkeys::kPgDn},   {HostKey::kInsert, hostkeys::kInsert},
    {HostKey::kDelete, hostkeys::kDelete},
};

// The keypad with NumLock off: the cursor block. With NumLock on its keys type digits.
constexpr KeyCode kKeypad[] = {
    {HostKey::kPad8, hostkeys::kUp},     {HostKey::kPad2, hostkeys::kDown},   {HostKey::kPad4, hostkeys::kLeft},
    {HostKey::kPad6, hostkeys::kRight},  {HostKey::kPad7, hostkeys::kHome},   {HostKey::kPad1, hostkeys::kEnd},
    {HostKey::kPad9, hostkeys::kPgUp},   {HostKey::kPad3, hostkeys::kPgDn},   {HostKey::kPad0, hostkeys::kInsert},
    {HostKey::kPadDecimal, hostkeys::kDelete},
};

}  // namespace

HostKey FunctionKey(int n) {
    if (n < 1 || n > 10) return HostKey::kOtherFunction;
    // Relies on kF1 to kF10 standing next to each other in HostKey, as does the range test in
    // KeyDownCode.
    return static_cast<HostKey>(static_cast<int>(HostKey::kF1) + n - 1);
}

uint16_t KeyDownCode(HostKey key, char letter, unsigned mods) {
    if (key == HostKey::kTab) return (mods & kModShift) != 0 ? 0x0F00 : hostkeys::kTab;
    for (const KeyCode& k : kFixed) {
        if (key == k.key) return k.bios;
    }
    // With NumLock on, a keypad key matches nothing further down and gives 0, so its digit can
    // arrive as text.
    if ((mods & kModNumLock) == 0) {
        for (const KeyCode& k : kKeypad) {
            if (key == k.key) return k.bios;
        }
    }
    // F1-F10: scan codes 3Bh-44h.
    if (key >= HostKey::kF1 && key <= HostKey::kF10) {
        // F5 is four past kF1: 0x3B + 4 = 0x3F, giving 0x3F00 with character code 0.
        return static_cast<uint16_t>((0x3B + static_cast<int>(key) - static_cast<int>(HostKey::kF1)) << 8);
    }
    if (key == HostKey::kOtherFunction) return 0;
    // Ctrl with a letter gives the control character (Ctrl+A = 1).
    const bool ctrl = (mods & kModCtrl) != 0;
    const bool alt = (mods & kModAlt) != 0;
    if (ctrl && !alt && letter >= 'a' && letter <= 'z') {
        const uint16_t typed = hostkeys::TypedKey(static_cast<unsigned char>(letter));
        // Keeps the letter's scan code and swaps its character: 'c' is 0x2E63, so Ctrl+C becomes
        // 0x2E03.
        return static_cast<uint16_t>((typed & 0xFF00) | (letter - 'a' + 1));
    }
    return 0;
}

}  // namespace hostcore

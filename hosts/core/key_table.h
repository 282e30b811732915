// The one table from a host's key presses to the codes the BIOS keyboard service gives a DOS
// program. A host names the key by its place in a host-neutral way (HostKey), with the letter
// the layout puts on it and the modifiers held; the window host (SDL scan codes) and the page
// (KeyboardEvent.code) each only say which HostKey their key is.
#pragma once

#include <cstdint>

namespace hostcore {

// Modifiers held with a key press.
enum KeyModifier : unsigned {
    kModShift = 1,
    kModCtrl = 2,
    kModAlt = 4,
    kModNumLock = 8,
};

// A key by its place on a PC keyboard, as far as the program's codes tell keys apart. Keys
// that type printable characters are kOther (they arrive as text); so are the modifiers.
enum class HostKey : uint8_t {
    kOther,
    kEnter,  // the main block's and the keypad's
    kEscape,
    kBackspace,
    kTab,
    kUp,
    kDown,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kPageUp,
    kPageDown,
    kInsert,
    kDelete,
    // The keypad's keys that are the cursor block with NumLock off.
    kPad0,
    kPad1,
    kPad2,
    kPad3,
    kPad4,
    kPad6,
    kPad7,
    kPad8,
    kPad9,
    kPadDecimal,
    // F1-F10 (in order), and any other function key, which the program cannot get.
    kF1,
    kF2,
    kF3,
    kF4,
    kF5,
    kF6,
    kF7,
    kF8,
    kF9,
    kF10,
    kOtherFunction,
};

// F1 to F10 for n = 1 to 10, kOtherFunction for any other number.
HostKey FunctionKey(int n);

// The BIOS code of a key press that types no text by itself: Enter, ESC, Tab (Shift+Tab),
// Backspace, the cursor block, the keypad with NumLock off, F1-F10, and Ctrl with a letter
// (`letter`: the lower-case letter the layout puts on the key, 0 when none; its scan code is
// the US key of that letter). 0 for anything else: printable keys, modifiers, the keypad's 5
// with NumLock off, F11, F12 and keys the program cannot get.
uint16_t KeyDownCode(HostKey key, char letter, unsigned mods);

}  // namespace hostcore

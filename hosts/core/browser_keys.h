// The page's keyboard: a browser key press (KeyboardEvent.code, the key's place; .key, what
// the layout gives; the modifier state) turned into the code the BIOS keyboard service gives a
// DOS program, through the key table the window host uses too (key_table.h): the keys that type
// no text by their place (Enter, ESC, Tab, Backspace, the cursor block, the keypad with NumLock
// off, F1-F10), Ctrl with a letter as the layout names it, and printable characters as typed.
#pragma once

#include <cstdint>
#include <string_view>

#include "hosts/core/key_table.h"

namespace hostcore {

// The key table's name for the key at KeyboardEvent.code `code` ("Enter", "Numpad8", "F5").
HostKey BrowserHostKey(std::string_view code);

// The BIOS code of a key press that types no text by itself, from its place and the layout's
// letter (for Ctrl+letter); 0 for printable keys, modifiers, the keypad's 5 with NumLock off,
// F11, F12 and keys the program cannot get.
// `mods`: the key table's KeyModifier bits, as the page passes them.
uint16_t BrowserKeyDown(std::string_view code, std::string_view key, unsigned mods);

// The BIOS code for a key press as a whole: BrowserKeyDown, else the typed character (`key`
// of one printable ASCII character, without Ctrl or Alt); 0 when the program gets nothing.
uint16_t BrowserKey(std::string_view code, std::string_view key, unsigned mods);

}  // namespace hostcore

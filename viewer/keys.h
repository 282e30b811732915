// The key codes the program reads with PC_GetCh, as the keyboard BIOS hands them over: the
// character code of an ordinary key, or, for an extended key (arrows, Home, End, PgUp, PgDn,
// the keypad with NumLock off), a 0 and then its scan code. The program compares the byte
// alone, so a scan code also matches the character with the same value (72 is "H").
#pragma once

#include <cstdint>

// Character codes.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

// Scan codes of the extended keys.
constexpr uint8_t kKeyHome = 71;
constexpr uint8_t kKeyUp = 72;
constexpr uint8_t kKeyPgUp = 73;
constexpr uint8_t kKeyLeft = 75;
constexpr uint8_t kKeyRight = 77;
constexpr uint8_t kKeyEnd = 79;
constexpr uint8_t kKeyDown = 80;
constexpr uint8_t kKeyPgDn = 81;

// BIOS key codes as the keyboard service hands them to a program: scan code in the high byte,
// character code in the low byte. Extended keys (arrows, Home, End, PgUp, PgDn, the keypad
// with NumLock off) have character code 0. Shared by the headless host's key scripts and the
// window host's keyboard translation.
#pragma once

#include <cstdint>
#include <string>

namespace hostkeys {

constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPgUp = 0x4900;
constexpr uint16_t kPgDn = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;

// The code a US keyboard gives for a typed printable ASCII character (0x20-0x7E), shifted or
// not; 0 for any other byte.
uint16_t TypedKey(unsigned char c);

// The code of a named key ("Enter", "Esc", "Up", ... matched without regard to case); 0 when
// the name is not known.
uint16_t NamedKey(const std::string& name);

}  // namespace hostkeys

/*
 * Turns typed characters and key names into BIOS key codes by searching two constant tables from
 * the top. No table entry has code 0, so 0 can stand for "not found".
 */
#include "hosts/common/keycodes.h"

#include <cctype>

namespace hostkeys {

namespace {

// Scan codes of the US layout's main block, indexed by the unshifted and the shifted
// character of each key.
struct KeyPair {
    uint8_t scan;
    char plain;
    char shifted;
};

constexpr KeyPair kMainKeys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct NamedCode {
    const char* name;
    uint16_t code;
};

// Names must be in lower case here, since NamedKey lowers only what it is asked for. Aliases
// repeat a code, and the function keys carry character code 0.
constexpr NamedCode kNames[] = {
    {"enter", kEnter},   {"return", kEnter},   {"esc", kEsc},         {"escape", kEsc},
    {"up", kUp},         {"down", kDown},      {"left", kLeft},       {"right", kRight},
    {"home", kHome},     {"end", kEnd},        {"pgup", kPgUp},       {"pageup", kPgUp},
    {"pgdn", kPgDn},     {"pagedown", kPgDn},  {"space", kSpace},     {"tab", kTab},
    {"backspace", kBackspace}, {"ins", kInsert}, {"insert", kInsert}, {"del", kDelete},
    {"delete", kDelete}, {"f1", 0x3B00},       {"f2", 0x3C00},        {"f3", 0x3D00},
    {"f4", 0x3E00},      {"f5", 0x3F00},       {"f6", 0x4000},        {"f7", 0x4100},
    {"f8", 0x4200},      {"f9", 0x4300},       {"f10", 0x4400},
};

}  // namespace

// Both characters of a key share its scan code and differ in the low byte: 'a' gives 0x1E61 and
// 'A' gives 0x1E41. Space gives 0x3920, the same as kSpace.
uint16_t TypedKey(unsigned char c) {
    for (const KeyPair& k : kMainKeys) {
        if (k.plain == static_cast<char>(c) || k.shifted == static_cast<char>(c)) {
            return static_cast<uint16_t>(k.scan << 8 | c);
        }
    }
    return 0;
}

uint16_t NamedKey(const std::string& name) {
    std::string lower;
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold for non-ASCII bytes.
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const NamedCode& n : kNames) {
        if (lower == n.name) return n.code;
    }
    return 0;
}

}  // namespace hostkeys

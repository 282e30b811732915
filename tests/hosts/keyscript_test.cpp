// Key scripts of the headless host, and the window host's keyboard translation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/keycodes.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "viewer/keys.h"

namespace {

using headless::ScriptKey;

// Runs key scripts through ParseKeyScript and checks the keys, mouse events and delivery points
// that come out, or the message for a bad script. Describe turns a parsed and an expected list
// into text so that both can be compared and printed in one go. The later tests check the key
// codes themselves: typed characters and named keys as 16-bit values, then the bytes a program
// reads after such a value has been pushed into the modelled PC's keyboard.
struct ScriptCase {
    const char* name;
    std::string script;
    std::vector<ScriptKey> expected;
};

std::string Describe(const std::vector<ScriptKey>& keys) {
    std::string s;
    for (const ScriptKey& k : keys) {
        char buf[64];
        // The longest text is 30 characters, with 20 digits for the frame and 8 for the code, so
        // 64 bytes are enough.
        std::snprintf(buf, sizeof buf, "@%llu:%04X", static_cast<unsigned long long>(k.frame), k.code);
        s += buf;
        // Only the fields that belong to the event are added: a position for a mouse move, notches
        // for the wheel. Thus an entry {5, 0x0736} needs to give just its frame and code, and the
        // remaining fields do not enter the comparison.
        switch (k.event) {
            case headless::ScriptEvent::kKey: break;
            case headless::ScriptEvent::kMouseTo: s += "/to" + std::to_string(k.x) + "," + std::to_string(k.y); break;
            case headless::ScriptEvent::kPress: s += "/press"; break;
            case headless::ScriptEvent::kRelease: s += "/release"; break;
            case headless::ScriptEvent::kWheel: s += "/wheel" + std::to_string(k.notches); break;
        }
        s += " ";
    }
    return s;
}

TEST(KeyScript, ParsesTokens) {
    // A delivery point holds for the tokens after it until the next one. In "@10 a +5 b c +0 d @3
    // e" b and c come at 10 + 5 = 15, +0 leaves d at 15 and @3 goes back for e. The list keeps the
    // script's order and is not sorted by retrace. With no point given the count starts at 1, so
    // "+4 Enter" is delivered at 5.
    const std::vector<ScriptCase> cases = {
        {"empty", "", {}},
        {"only blanks and a comment", "  \n\t # nothing here\n", {}},
        {"named keys default to retrace 1", "Enter Esc", {{1, 0x1C0D}, {1, 0x011B}}},
        {"cursor block is extended",
         "Up Down Left Right Home End PgUp PgDn",
         {{1, 0x4800}, {1, 0x5000}, {1, 0x4B00}, {1, 0x4D00}, {1, 0x4700}, {1, 0x4F00}, {1, 0x4900}, {1, 0x5100}}},
        {"names in any case and aliases", "ENTER escape pageup PageDown", {{1, 0x1C0D}, {1, 0x011B}, {1, 0x4900}, {1, 0x5100}}},
        {"space tab backspace", "Space Tab Backspace", {{1, 0x3920}, {1, 0x0F09}, {1, 0x0E08}}},
        {"single characters with US scan codes",
         "+ - 8 H h 0 =",
         {{1, 0x0D2B}, {1, 0x0C2D}, {1, 0x0938}, {1, 0x2348}, {1, 0x2368}, {1, 0x0B30}, {1, 0x0D3D}}},
        {"@ and + alone are characters", "@ +", {{1, 0x0340}, {1, 0x0D2B}}},
        {"absolute and relative delivery points",
         "@10 a +5 b c +0 d @3 e",
         {{10, 0x1E61}, {15, 0x3062}, {15, 0x2E63}, {15, 0x2064}, {3, 0x1265}}},
        {"relative from the start", "+4 Enter", {{5, 0x1C0D}}},
        {"quoted text with spaces and escapes",
         "\"a b\\\"\\\\\"",
         {{1, 0x1E61}, {1, 0x3920}, {1, 0x3062}, {1, 0x2822}, {1, 0x2B5C}}},
        {"hash inside quotes is typed", "\"#\"", {{1, 0x0423}}},
        {"hash after a token starts a comment", "a # b c\nd", {{1, 0x1E61}, {1, 0x2064}}},
        {"raw codes", "0x4800 0X1c0d 0xff", {{1, 0x4800}, {1, 0x1C0D}, {1, 0x00FF}}},
        {"line breaks separate like blanks", "@2\nEnter\n\n+1\r\nEsc", {{2, 0x1C0D}, {3, 0x011B}}},
        {"the mouse among keys, in order and in any case",
         "@5 mouse:160,100 PRESS Mouse:-3,1000000 release 6 +2 wheel:-2 WHEEL:1000000",
         {{5, 0, headless::ScriptEvent::kMouseTo, 160, 100},
          {5, 0, headless::ScriptEvent::kPress},
          {5, 0, headless::ScriptEvent::kMouseTo, -3, 1000000},
          {5, 0, headless::ScriptEvent::kRelease},
          {5, 0x0736},
          {7, 0, headless::ScriptEvent::kWheel, 0, 0, -2},
          {7, 0, headless::ScriptEvent::kWheel, 0, 0, 1000000}}},
    };
    for (const ScriptCase& c : cases) {
        std::vector<ScriptKey> keys;
        std::string error;
        EXPECT_TRUE(headless::ParseKeyScript(c.script, keys, error)) << c.name << ": " << error;
        EXPECT_EQ(Describe(keys), Describe(c.expected)) << c.name;
    }
}

TEST(KeyScript, RejectsBadScriptsNamingTheLine) {
    struct ErrorCase {
        std::string script;
        std::string needle;  // part of the message
    };
    // Retraces count from 1, so @0 is refused. The limit also holds for sums: 999999999999 + 2 is
    // the same 1000000000001 that is refused as an absolute point. Mouse and wheel values may
    // reach 1000000, as the test above shows, but not 1000001. An unclosed quote is reported on
    // the line where it opens, since quoted text cannot run over a line break.
    const std::vector<ErrorCase> cases = {
        {"@0 a", "line 1"},
        {"a\n@x", "line 2"},
        {"+5x", "line 1"},
        {"Enter\n\nEnterr", "line 3: unknown key 'Enterr'"},
        {"0x", "unknown key '0x'"},  // no digits: not a raw code
        {"0x12345", "hex digits"},
        {"0xZZ", "hex digits"},
        {"\"abc", "not closed"},
        {"x \"abc\ndef", "line 1: quoted text is not closed"},
        {"\"a\\nb\"", "unknown escape"},
        {"\"ab\"c", "followed by a space"},
        {"\"\xC3\xA9\"", "cannot type"},
        {"\x01", "cannot type"},
        {"@1000000000001", "retrace number"},
        {"@999999999999 +2", "may not pass"},
        {"mouse:1", "mouse: needs X,Y"},
        {"mouse:1,", "mouse: needs X,Y"},
        {"mouse:1,2,3", "mouse: needs X,Y"},
        {"mouse:1000001,0", "mouse: needs X,Y"},
        {"mouse:-,0", "mouse: needs X,Y"},
        {"mouse:0x10,5", "mouse: needs X,Y"},
        {"a\nwheel:", "line 2: 'wheel:': wheel: needs"},
        {"wheel:--1", "wheel: needs"},
        {"wheel:99999999", "wheel: needs"},
        {"presses", "unknown key 'presses'"},
    };
    for (const ErrorCase& c : cases) {
        // The list starts with an entry in it to show that a failed parse empties it, so that no
        // stale or half-read keys are left for a caller.
        std::vector<ScriptKey> keys = {{7, 7}};
        std::string error;
        EXPECT_FALSE(headless::ParseKeyScript(c.script, keys, error)) << c.script;
        EXPECT_TRUE(keys.empty()) << c.script;
        EXPECT_NE(error.find(c.needle), std::string::npos) << c.script << " -> " << error;
    }
}

TEST(KeyCodes, TypedCharactersCoverPrintableAscii) {
    for (int c = 0x20; c < 0x7F; ++c) {
        uint16_t code = hostkeys::TypedKey(static_cast<unsigned char>(c));
        // The low byte is the character itself and the high byte a scan code that is never 0,
        // which sets typed characters apart from raw codes such as 0x00FF.
        EXPECT_EQ(code & 0xFF, c) << c;
        EXPECT_NE(code >> 8, 0) << c;
    }
    EXPECT_EQ(hostkeys::TypedKey('1'), 0x0231);
    // The same key with Shift: 1 and ! share scan code 0x02 and differ only in the character, just
    // as P and p share 0x19.
    EXPECT_EQ(hostkeys::TypedKey('!'), 0x0221);
    EXPECT_EQ(hostkeys::TypedKey('P'), 0x1950);
    EXPECT_EQ(hostkeys::TypedKey('p'), 0x1970);
    EXPECT_EQ(hostkeys::TypedKey(' '), 0x3920);
    // Enter is not a typed character here but a named key, so the carriage return gives 0, as do
    // codes outside 0x20 to 0x7E.
    EXPECT_EQ(hostkeys::TypedKey('\r'), 0);
    EXPECT_EQ(hostkeys::TypedKey(0x7F), 0);
    EXPECT_EQ(hostkeys::TypedKey(0xE9), 0);
}

// What the hosts push for each key the program knows reaches it as the byte it compares: the
// character code, or a 0 and then the scan code for an extended key.
TEST(KeyCodes, HostCodesGiveTheProgramsKeyCodes) {
    struct Case {
        const char* name;
        uint16_t host;
        // The one byte the program compares: the character for a plain key, the scan code for an
        // extended one.
        uint8_t program;
        bool extended;
    };
    const Case cases[] = {
        {"Enter", hostkeys::kEnter, kKeyEnter, false}, {"Esc", hostkeys::kEsc, kKeyEsc, false},
        {"Backspace", hostkeys::kBackspace, kKeyBackspace, false},
        {"Home", hostkeys::kHome, kKeyHome, true},     {"Up", hostkeys::kUp, kKeyUp, true},
        {"PgUp", hostkeys::kPgUp, kKeyPgUp, true},     {"Left", hostkeys::kLeft, kKeyLeft, true},
        {"Right", hostkeys::kRight, kKeyRight, true},  {"End", hostkeys::kEnd, kKeyEnd, true},
        {"Down", hostkeys::kDown, kKeyDown, true},     {"PgDn", hostkeys::kPgDn, kKeyPgDn, true},
    };
    pc::SetHost(nullptr);
    // Starts from a fresh machine, as a key left in the buffer would be read in place of the one
    // pushed.
    pc::Reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hostkeys::NamedKey(c.name), c.host);
        // The key has to be in the buffer before the read. One push of 0x4800 for Up gives two
        // reads, first 0 and then 0x48, while 0x1C0D for Enter gives just 13.
        pc::PushKey(c.host);
        if (c.extended) {
            EXPECT_EQ(PC_GetCh(), 0);
        }
        EXPECT_EQ(PC_GetCh(), c.program);
        // Nothing may be left over: a plain key must not leave its scan code behind, and an
        // extended one is used up after its second byte.
        EXPECT_EQ(PC_KbHit(), 0);
    }
}

}  // namespace

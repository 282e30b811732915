// The page's key table gives the codes the window host gives, for every key the window maps.
#if __has_include(<SDL.h>)
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/core/browser_keys.h"
#include "hosts/sdl/sdl_host.h"

namespace {

struct Place {
    SDL_Scancode scancode;
    std::string code;  // KeyboardEvent.code of the same key
    char plain;        // what it types on a US layout (0: nothing)
    char shifted;
};

std::vector<Place> EveryKey() {
    std::vector<Place> keys = {
        {SDL_SCANCODE_RETURN, "Enter", 0, 0},        {SDL_SCANCODE_KP_ENTER, "NumpadEnter", 0, 0},
        {SDL_SCANCODE_ESCAPE, "Escape", 0, 0},       {SDL_SCANCODE_BACKSPACE, "Backspace", 0, 0},
        {SDL_SCANCODE_TAB, "Tab", 0, 0},             {SDL_SCANCODE_UP, "ArrowUp", 0, 0},
        {SDL_SCANCODE_DOWN, "ArrowDown", 0, 0},      {SDL_SCANCODE_LEFT, "ArrowLeft", 0, 0},
        {SDL_SCANCODE_RIGHT, "ArrowRight", 0, 0},    {SDL_SCANCODE_HOME, "Home", 0, 0},
        {SDL_SCANCODE_END, "End", 0, 0},             {SDL_SCANCODE_PAGEUP, "PageUp", 0, 0},
        {SDL_SCANCODE_PAGEDOWN, "PageDown", 0, 0},   {SDL_SCANCODE_INSERT, "Insert", 0, 0},
        {SDL_SCANCODE_DELETE, "Delete", 0, 0},       {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal", '.', '.'},
        {SDL_SCANCODE_KP_PLUS, "NumpadAdd", '+', '+'}, {SDL_SCANCODE_KP_MINUS, "NumpadSubtract", '-', '-'},
        {SDL_SCANCODE_KP_5, "Numpad5", '5', '5'},    {SDL_SCANCODE_SPACE, "Space", ' ', ' '},
        {SDL_SCANCODE_MINUS, "Minus", '-', '_'},     {SDL_SCANCODE_EQUALS, "Equal", '=', '+'},
        {SDL_SCANCODE_LSHIFT, "ShiftLeft", 0, 0},    {SDL_SCANCODE_LCTRL, "ControlLeft", 0, 0},
        {SDL_SCANCODE_F11, "F11", 0, 0},             {SDL_SCANCODE_F12, "F12", 0, 0},
    };
    const SDL_Scancode pad[] = {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                                SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
    const char shiftedDigits[] = ")!@#$%^&*(";
    for (int d = 0; d <= 9; ++d) {
        if (d != 5) keys.push_back({pad[d], "Numpad" + std::to_string(d), static_cast<char>('0' + d), static_cast<char>('0' + d)});
        const SDL_Scancode digit = d == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + d - 1);
        keys.push_back({digit, "Digit" + std::to_string(d), static_cast<char>('0' + d), shiftedDigits[d]});
    }
    for (int f = 1; f <= 10; ++f) {
        keys.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + f - 1), "F" + std::to_string(f), 0, 0});
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        keys.push_back({static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), std::string("Key") + char(c - 32), c,
                        static_cast<char>(c - 32)});
    }
    return keys;
}

// The window's code for a key press with `mods`: its key-down code, else the text it types
// (SDL sends text for printable keys without Ctrl; the keypad types only with NumLock on).
uint16_t WindowCode(const Place& k, SDL_Keycode keycode, uint16_t mods, char typed) {
    const uint16_t down = sdlhost::TranslateKeyDown(k.scancode, keycode, mods);
    if (down != 0 || typed == 0 || (mods & (KMOD_CTRL | KMOD_ALT)) != 0) return down;
    uint16_t text[4] = {};
    const char utf8[2] = {typed, 0};
    return sdlhost::TranslateText(utf8, text, 4) == 1 ? text[0] : 0;
}

TEST(WebKeys, EveryKeyOfTheWindowGivesTheSameCode) {
    struct Mods {
        uint16_t sdl;
        unsigned web;
    };
    const Mods mods[] = {
        {0, 0},
        {KMOD_LSHIFT, hostcore::kModShift},
        {KMOD_LCTRL, hostcore::kModCtrl},
        {KMOD_LALT, hostcore::kModAlt},
        {KMOD_NUM, hostcore::kModNumLock},
        {KMOD_NUM | KMOD_LSHIFT, hostcore::kModNumLock | hostcore::kModShift},
        {KMOD_LCTRL | KMOD_LSHIFT, hostcore::kModCtrl | hostcore::kModShift},
    };
    for (const Place& k : EveryKey()) {
        const bool keypad = k.code.rfind("Numpad", 0) == 0 && k.code != "NumpadAdd" && k.code != "NumpadSubtract" &&
                            k.code != "NumpadEnter";
        for (const Mods& m : mods) {
            const bool shift = (m.web & hostcore::kModShift) != 0;
            // The keypad's digits and point type only with NumLock on (otherwise they are the
            // cursor block, and the browser names them so).
            char typed = shift ? k.shifted : k.plain;
            if (keypad && (m.web & hostcore::kModNumLock) == 0) typed = 0;
            const std::string key = typed != 0 ? std::string(1, typed) : std::string("Unidentified");
            const SDL_Keycode keycode = k.plain >= 'a' && k.plain <= 'z' ? static_cast<SDL_Keycode>(k.plain)
                                                                          : SDL_GetKeyFromScancode(k.scancode);
            EXPECT_EQ(hostcore::BrowserKey(k.code, key, m.web), WindowCode(k, keycode, m.sdl, typed))
                << k.code << " mods " << m.web;
        }
    }
}

// Ctrl with a letter goes by the letter the layout puts on the key, in both hosts.
TEST(WebKeys, CtrlLetterFollowsTheLayout) {
    EXPECT_EQ(hostcore::BrowserKey("KeyQ", "a", hostcore::kModCtrl),
              sdlhost::TranslateKeyDown(SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL));
    EXPECT_EQ(hostcore::BrowserKey("KeyQ", "a", hostcore::kModCtrl), 0x1E01);
}

}  // namespace
#endif

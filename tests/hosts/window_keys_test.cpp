// The window host's keyboard translation (no display needed).
#if __has_include(<SDL.h>)
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "hosts/sdl/sdl_host.h"

namespace {

// The window host's key presses: what a DOS program would have read for each.
TEST(WindowKeys, KeyPressesAsTheBiosGaveThem) {
    struct KeyCase {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint16_t mods;
        uint16_t expected;
    };
    const uint16_t num = KMOD_NUM;
    const std::vector<KeyCase> cases = {
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, num, 0x1C0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B},
        {SDL_SCANCODE_UP, SDLK_UP, num, 0x4800},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0x5100},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 0x4700},
        // Keypad, NumLock off: the cursor block; on: digits come as text, nothing here.
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0x4800},
        {SDL_SCANCODE_KP_3, SDLK_KP_3, 0, 0x5100},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, 0, 0x4700},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 0},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, num, 0},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, 0},  // "+" comes as text
        // Printable keys come as text input.
        {SDL_SCANCODE_A, SDLK_a, 0, 0},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LSHIFT, 0},
        // Modifiers and the host's own keys give nothing.
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 0},
        {SDL_SCANCODE_F12, SDLK_F12, 0, 0},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 0x3B00},
        {SDL_SCANCODE_F10, SDLK_F10, 0, 0x4400},
        // Ctrl+letter as the layout names the letter.
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
        {SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, 0x1E01},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(sdlhost::TranslateKeyDown(c.scancode, c.keycode, c.mods), c.expected)
            << SDL_GetScancodeName(c.scancode) << " mods " << c.mods;
    }
}

TEST(WindowKeys, TextInputByCharacterCode) {
    uint16_t out[8] = {};
    // "+" and "-" whichever key typed them, digits from a keypad with NumLock on, a letter
    // typed on any layout: the character decides; characters outside ASCII are dropped.
    EXPECT_EQ(sdlhost::TranslateText("+-8", out, 8), 3);
    EXPECT_EQ(out[0], 0x0D2B);
    EXPECT_EQ(out[1], 0x0C2D);
    EXPECT_EQ(out[2], 0x0938);
    EXPECT_EQ(sdlhost::TranslateText("\xC3\xA9P", out, 8), 1);
    EXPECT_EQ(out[0], 0x1950);
    EXPECT_EQ(sdlhost::TranslateText("abc", out, 2), 2);
}

}  // namespace
#endif

// The window host's keyboard: SDL key presses and text input turned into the codes the BIOS
// keyboard service gives a DOS program.
#include <SDL.h>

#include "hosts/common/keycodes.h"
#include "hosts/sdl/sdl_host.h"

namespace sdlhost {

uint16_t TranslateKeyDown(int scancode, int keycode, uint16_t mods) {
    const bool numLock = (mods & KMOD_NUM) != 0;
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    const bool alt = (mods & KMOD_ALT) != 0;

    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
        return hostkeys::kEnter;
    case SDL_SCANCODE_ESCAPE:
        return hostkeys::kEsc;
    case SDL_SCANCODE_BACKSPACE:
        return hostkeys::kBackspace;
    case SDL_SCANCODE_TAB:
        return shift ? 0x0F00 : hostkeys::kTab;
    case SDL_SCANCODE_UP:
        return hostkeys::kUp;
    case SDL_SCANCODE_DOWN:
        return hostkeys::kDown;
    case SDL_SCANCODE_LEFT:
        return hostkeys::kLeft;
    case SDL_SCANCODE_RIGHT:
        return hostkeys::kRight;
    case SDL_SCANCODE_HOME:
        return hostkeys::kHome;
    case SDL_SCANCODE_END:
        return hostkeys::kEnd;
    case SDL_SCANCODE_PAGEUP:
        return hostkeys::kPgUp;
    case SDL_SCANCODE_PAGEDOWN:
        return hostkeys::kPgDn;
    case SDL_SCANCODE_INSERT:
        return hostkeys::kInsert;
    case SDL_SCANCODE_DELETE:
        return hostkeys::kDelete;
    default:
        break;
    }

    // The keypad: with NumLock on its digit keys type digits (they come as text input); with
    // NumLock off they are the cursor block.
    if (!numLock) {
        switch (scancode) {
        case SDL_SCANCODE_KP_8: return hostkeys::kUp;
        case SDL_SCANCODE_KP_2: return hostkeys::kDown;
        case SDL_SCANCODE_KP_4: return hostkeys::kLeft;
        case SDL_SCANCODE_KP_6: return hostkeys::kRight;
        case SDL_SCANCODE_KP_7: return hostkeys::kHome;
        case SDL_SCANCODE_KP_1: return hostkeys::kEnd;
        case SDL_SCANCODE_KP_9: return hostkeys::kPgUp;
        case SDL_SCANCODE_KP_3: return hostkeys::kPgDn;
        case SDL_SCANCODE_KP_0: return hostkeys::kInsert;
        case SDL_SCANCODE_KP_PERIOD: return hostkeys::kDelete;
        default: break;
        }
    }

    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return static_cast<uint16_t>((0x3B + (scancode - SDL_SCANCODE_F1)) << 8);
    }

    // Ctrl with a letter gives the control character (Ctrl+A = 1); the letter is the one the
    // layout puts on the key, its scan code the US key of that letter.
    if (ctrl && !alt && keycode >= 'a' && keycode <= 'z') {
        uint16_t letter = hostkeys::TypedKey(static_cast<unsigned char>(keycode));
        return static_cast<uint16_t>((letter & 0xFF00) | (keycode - 'a' + 1));
    }
    return 0;
}

int TranslateText(const char* utf8, uint16_t* out, int capacity) {
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0 && n < capacity; ++p) {
        if (*p >= 0x80) continue;  // bytes of a character outside ASCII: the program cannot get it
        uint16_t code = hostkeys::TypedKey(*p);
        if (code != 0) out[n++] = code;
    }
    return n;
}

}  // namespace sdlhost

// The window host's keyboard: SDL key presses and text input turned into the codes the BIOS
// keyboard service gives a DOS program. Which code a key gives is the core's key table
// (hosts/core/key_table.h); here only which of its keys an SDL scan code is.
#include <SDL.h>

#include "hosts/common/keycodes.h"
#include "hosts/core/key_table.h"
#include "hosts/sdl/sdl_host.h"

namespace sdlhost {

namespace {

using hostcore::HostKey;

HostKey KeyOfScancode(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return HostKey::kEnter;
    case SDL_SCANCODE_ESCAPE: return HostKey::kEscape;
    case SDL_SCANCODE_BACKSPACE: return HostKey::kBackspace;
    case SDL_SCANCODE_TAB: return HostKey::kTab;
    case SDL_SCANCODE_UP: return HostKey::kUp;
    case SDL_SCANCODE_DOWN: return HostKey::kDown;
    case SDL_SCANCODE_LEFT: return HostKey::kLeft;
    case SDL_SCANCODE_RIGHT: return HostKey::kRight;
    case SDL_SCANCODE_HOME: return HostKey::kHome;
    case SDL_SCANCODE_END: return HostKey::kEnd;
    case SDL_SCANCODE_PAGEUP: return HostKey::kPageUp;
    case SDL_SCANCODE_PAGEDOWN: return HostKey::kPageDown;
    case SDL_SCANCODE_INSERT: return HostKey::kInsert;
    case SDL_SCANCODE_DELETE: return HostKey::kDelete;
    case SDL_SCANCODE_KP_8: return HostKey::kPad8;
    case SDL_SCANCODE_KP_2: return HostKey::kPad2;
    case SDL_SCANCODE_KP_4: return HostKey::kPad4;
    case SDL_SCANCODE_KP_6: return HostKey::kPad6;
    case SDL_SCANCODE_KP_7: return HostKey::kPad7;
    case SDL_SCANCODE_KP_1: return HostKey::kPad1;
    case SDL_SCANCODE_KP_9: return HostKey::kPad9;
    case SDL_SCANCODE_KP_3: return HostKey::kPad3;
    case SDL_SCANCODE_KP_0: return HostKey::kPad0;
    case SDL_SCANCODE_KP_PERIOD: return HostKey::kPadDecimal;
    default: break;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return hostcore::FunctionKey(scancode - SDL_SCANCODE_F1 + 1);
    }
    return HostKey::kOther;
}

}  // namespace

uint16_t TranslateKeyDown(int scancode, int keycode, uint16_t mods) {
    unsigned held = 0;
    if ((mods & KMOD_SHIFT) != 0) held |= hostcore::kModShift;
    if ((mods & KMOD_CTRL) != 0) held |= hostcore::kModCtrl;
    if ((mods & KMOD_ALT) != 0) held |= hostcore::kModAlt;
    if ((mods & KMOD_NUM) != 0) held |= hostcore::kModNumLock;
    // SDL names a letter key by its lower-case letter on the layout.
    const char letter = keycode >= 'a' && keycode <= 'z' ? static_cast<char>(keycode) : 0;
    return hostcore::KeyDownCode(KeyOfScancode(scancode), letter, held);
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

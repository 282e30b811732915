// Standard output's screen half: each character through the video BIOS's teletype at the
// cursor, as DOS writes to the console. DOS turns a line feed into carriage return + line
// feed and expands a tab to the next multiple of 8 columns; in mode 0x13 characters are
// drawn in colour 15. (The copy to the host's stdout is made by the caller.)
#include "pc/bios/firmware.h"
#include "pc/services.h"

namespace pc {

void ConsoleTeletype(const char* text, size_t n) {
    if (text == nullptr) return;
    constexpr uint8_t kGraphicsColour = 15;
    for (size_t i = 0; i < n; ++i) {
        const auto ch = static_cast<uint8_t>(text[i]);
        if (ch == '\n') {
            bios::Teletype('\r', kGraphicsColour);
            bios::Teletype('\n', kGraphicsColour);
        } else if (ch == '\t') {
            const uint8_t page = bios::BdaByte(bios::kBdaActivePage) & 7;
            const uint8_t column = bios::BdaByte(bios::kBdaCursorPos + 2u * page);
            const int spaces = 8 - column % 8;
            for (int k = 0; k < spaces; ++k) bios::Teletype(' ', kGraphicsColour);
        } else {
            bios::Teletype(ch, kGraphicsColour);
        }
    }
}

}  // namespace pc

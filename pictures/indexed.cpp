/*
 * Refuses unusable arguments and widens the palette using only the caller's memory, so a writer
 * can call both before it creates a file.
 */
#include "pictures/indexed.h"

namespace pictures {

bool CheckPicture(const std::string& path, int width, int height, const void* pixels, std::string* error) {
    if (width > 0 && height > 0 && pixels != nullptr) return true;
    if (error) *error = path + ": no picture to write (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    return false;
}

bool WidenPalette(const std::string& path, const uint8_t* palette6, uint8_t colours[256 * 3], std::string* error) {
    if (palette6 == nullptr) {
        if (error) *error = path + ": no palette";
        return false;
    }
    // Reads all 768 bytes of `palette6`, whichever colours the pixels use; level 32 becomes 128 |
    // 2 = 130.
    for (int i = 0; i < 256 * 3; ++i) colours[i] = WidenLevel(palette6[i]);
    return true;
}

}  // namespace pictures

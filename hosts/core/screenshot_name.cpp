/*
 * Builds numbered screenshot names and asks the caller's `exists` whether either format already
 * has a number.
 */
#include "hosts/core/screenshot_name.h"

#include <cstdio>

namespace hostcore {

std::string ScreenshotName(int number, const std::string& extension) {
    if (number < 1 || number > kMaxScreenshotNumber) return {};
    // The range check keeps this large enough: 13 characters and the terminator.
    char stem[16];
    std::snprintf(stem, sizeof stem, "velquor-%04d.", number);
    return stem + extension;
}

bool ScreenshotNumberUsed(int number, const std::function<bool(const std::string& name)>& exists) {
    return exists(ScreenshotName(number, "png")) || exists(ScreenshotName(number, "gif"));
}

}  // namespace hostcore

// The name of a screenshot: velquor-NNNN.EXT, numbered from 0001 to 9999.
#pragma once

#include <functional>
#include <string>

namespace hostcore {

constexpr int kMaxScreenshotNumber = 9999;

// "velquor-0007.png" for 7 and "png"; empty for a number outside 1-9999.
std::string ScreenshotName(int number, const std::string& extension);

// Whether number `number` is used in a folder where `exists` tells which names are there: a
// number is used when a screenshot of either format (png, gif) has it, so that the numbers
// keep the order the shots were taken in whatever their format.
bool ScreenshotNumberUsed(int number, const std::function<bool(const std::string& name)>& exists);

}  // namespace hostcore

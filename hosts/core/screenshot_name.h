// The name of a screenshot: velquor-NNNN.EXT, numbered from 0001 to 9999.
#pragma once

#include <string>

namespace hostcore {

constexpr int kMaxScreenshotNumber = 9999;

// "velquor-0007.png" for 7 and "png"; empty for a number outside 1-9999.
std::string ScreenshotName(int number, const std::string& extension);

}  // namespace hostcore

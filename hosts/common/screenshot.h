// Screenshots of the modelled display: velquor-NNNN.png or velquor-NNNN.gif in a folder, at
// the display's own resolution.
#pragma once

#include <string>

#include "pc/machine.h"

namespace hostshot {

enum class Format { kPng, kGif };

const char* Extension(Format format);  // "png" or "gif"

// Saves `picture` in `dir` (empty: the current directory) under the first number NNNN (0001 to
// 9999) for which neither velquor-NNNN.png nor velquor-NNNN.gif exists, so the numbers keep
// the order the shots were taken in whatever their format. Returns true with the path in
// `saved`, or false with the reason in `error`.
bool Save(const std::string& dir, const pc::Picture& picture, Format format, std::string* saved, std::string* error);

}  // namespace hostshot

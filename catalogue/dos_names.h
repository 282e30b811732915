// Spelling of DOS-style names: the upper case that comparisons ignoring case use, and the
// split of a "\"-separated path into its folder and its last component. Below both the hosts
// and the tools.
#pragma once

#include <string>

namespace vdata {

// ASCII upper case of a file name, for comparisons that ignore case.
std::string UpperAscii(const std::string& text);

// Splits a DOS-style path into its directory part and its last component.
void SplitDosPath(const std::string& dosPath, std::string& directory, std::string& name);

}  // namespace vdata

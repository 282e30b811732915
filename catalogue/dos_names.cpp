/*
 * Helpers for DOS-style names that work on the text alone and never touch the disk.
 */
#include "catalogue/dos_names.h"

namespace vdata {

std::string UpperAscii(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void SplitDosPath(const std::string& dosPath, std::string& directory, std::string& name) {
    size_t cut = dosPath.find_last_of("\\/");
    if (cut == std::string::npos) {
        directory.clear();
        name = dosPath;
    } else {
        // The separator goes to neither part: "DATA\WORLD.MAP" gives "DATA" and "WORLD.MAP".
        directory = dosPath.substr(0, cut);
        name = dosPath.substr(cut + 1);
    }
}

}  // namespace vdata

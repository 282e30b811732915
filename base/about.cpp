/*
 * Builds the version text at run time from one piece only, the program's name; the rest is a
 * single literal that the compiler joins around the version macro.
 */
#include "base/about.h"

#ifndef VELQUOR_VERSION
// Has to be a string literal, since VersionText relies on adjacent literals being joined.
#define VELQUOR_VERSION "unknown"
#endif

namespace hostabout {

std::string VersionText(const std::string& program) {
    return program + " (Velquor) " VELQUOR_VERSION "\n"
           "Copyright (C) 2026 the Velquor developers\n"
           "License MIT <https://opensource.org/license/mit>; the fonts of the modelled BIOS\n"
           "are under the SIL Open Font License 1.1 (share/doc/velquor/copyright has both).\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace hostabout

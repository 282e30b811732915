// velquor-data: prepares the DATA files of the Velquor map viewer (see `velquor-data help`).
#include <iostream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tools/lib/command_line.h"

int main(int argc, char** argv) {
    // The converters and the map loader run on the modelled PC: their files are opened
    // through it (relative paths below the current directory) and their messages printed
    // through its standard output.
    pc::Reset();
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = vdata::RunVelquorData(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}

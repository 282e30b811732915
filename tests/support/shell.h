// Commands run through the shell by tests, with what they printed. Words of a command line are
// quoted with hostpaths::ShellWord, the program's own.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/locations.h"

namespace testsupport {

using hostpaths::ShellWord;

struct Outcome {
    int status = -1;  // the exit status, -1 when the command did not exit by itself
    std::string out;  // standard output and standard error together
};

// Runs `command` with standard input from /dev/null and standard error into the output.
inline Outcome RunShell(const std::string& command) {
    Outcome o;
    FILE* p = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!p) return o;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    const int ws = pclose(p);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return o;
}

}  // namespace testsupport

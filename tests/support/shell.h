// Commands run through the shell by tests, with what they printed. Words of a command line are
// quoted with hostpaths::ShellWord, the program's own, except for control characters: the
// program writes them as $'...' for the shells people type into, which /bin/sh (dash) does not
// read, so here they stay raw inside single quotes, as POSIX allows.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "base/locations.h"

namespace testsupport {

inline std::string ShellWord(const std::string& text) {
    const std::string word = hostpaths::ShellWord(text);
    if (word.find("$'") == std::string::npos) return word;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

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

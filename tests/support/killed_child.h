// Ending a process in the middle of writing, as `kill -9` would.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace testsupport {

// Runs `work` in a child process that the system kills (SIGXFSZ) as soon as it writes more
// than `limit` bytes into a file. True when the child ended that way.
template <typename Work>
bool KilledWhileWriting(rlim_t limit, Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

}  // namespace testsupport

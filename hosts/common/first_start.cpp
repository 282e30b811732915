#include "hosts/common/first_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/locations.h"
#include "pc/safe_read.h"
#include "pc/safe_write.h"

extern char** environ;

namespace firststart {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "# Velquor: data roots without maps for which the first start's offer was declined\n";
constexpr size_t kMaxOutput = 64 * 1024;
// The file holds a few data roots; a path is at most PATH_MAX (4096) bytes, twice that escaped.
constexpr size_t kMaxStateBytes = 64 * 1024;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// One path a line: a backslash and a line break in a path are written as \\ and \n.
std::string Escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The entry a line holds, or false when the line is not one: an absolute path, its
// backslashes and line breaks written as above, no other escape and no NUL.
bool Unescape(const std::string& line, std::string& out) {
    out.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\0') return false;
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        if (++i == line.size()) return false;
        if (line[i] == 'n') out += '\n';
        else if (line[i] == '\\') out += '\\';
        else return false;
    }
    return !out.empty() && out[0] == '/';
}

// What the state file holds. `usable` is false when it is there but cannot be taken as ours:
// something other than a regular file (a FIFO would block the read, a device never end it),
// larger than kMaxStateBytes, unreadable, or a file that does not begin with kHeader. Lines
// that are not entries are left out.
struct State {
    bool usable = true;
    std::string error;
    std::vector<std::string> roots;
};

State ReadState(const std::string& stateFile) {
    State state;
    std::string text;
    const saferead::Result read = saferead::ReadWhole(stateFile, kMaxStateBytes, text);
    if (!read) {
        struct stat st {};
        if (read.failure == saferead::Failure::Open && ::stat(stateFile.c_str(), &st) != 0 && errno == ENOENT) {
            return state;  // not written yet
        }
        state.usable = false;
        state.error = read.error;
        return state;
    }
    if (text.empty()) return state;
    if (text.compare(0, std::strlen(kHeader), kHeader) != 0) {
        state.usable = false;
        state.error = hostpaths::ForMessage(stateFile) + ": not a state file of Velquor (its first line is not \"" +
                      std::string(kHeader, std::strlen(kHeader) - 1) + "\")";
        return state;
    }
    std::stringstream lines(text.substr(std::strlen(kHeader)));
    std::string line, root;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (Unescape(line, root)) state.roots.push_back(root);
    }
    return state;
}

}  // namespace

std::string StateFile(const std::string& xdgStateHome, const std::string& home) {
    // The XDG base directory rules: a relative XDG_STATE_HOME is ignored.
    fs::path base = xdgStateHome;
    if (base.empty() || !base.is_absolute()) base = fs::path(home) / ".local" / "state";
    return (base / "velquor" / "first-start").lexically_normal().string();
}

std::string StateFile() {
    return StateFile(Variable("XDG_STATE_HOME"), hostpaths::ProcessEnvironment().home);
}

bool Declined(const std::string& stateFile, const std::string& dataRoot) {
    for (const std::string& root : ReadState(stateFile).roots) {
        if (root == dataRoot) return true;
    }
    return false;
}

bool SetDeclined(const std::string& stateFile, const std::string& dataRoot, bool declined, std::string* error) {
    const State state = ReadState(stateFile);
    if (!state.usable) {
        if (error != nullptr) *error = state.error + "; it is left as it is";
        return false;
    }
    const std::vector<std::string>& roots = state.roots;
    std::vector<std::string> kept;
    for (const std::string& root : roots) {
        if (root != dataRoot) kept.push_back(root);
    }
    const bool there = kept.size() != roots.size();
    if (there == declined) return true;
    if (declined) kept.push_back(dataRoot);
    // The file stays small enough to be read again: the roots declined longest ago go first
    // (their offer comes again), the one just declined is always kept.
    const auto size = [&] {
        size_t n = std::strlen(kHeader);
        for (const std::string& root : kept) n += Escape(root).size() + 1;
        return n;
    };
    while (kept.size() > 1 && size() > kMaxStateBytes) kept.erase(kept.begin());
    std::error_code ec;
    // The XDG rules ask for a folder only its owner can enter where they make one.
    const fs::path folder = fs::path(stateFile).parent_path();
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            if (error != nullptr) *error = "cannot make the folder " + hostpaths::ForMessage(folder.string()) + ": " + ec.message();
            return false;
        }
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    std::string text = kHeader;
    for (const std::string& root : kept) text += Escape(root) + "\n";
    return safewrite::WriteWhole(stateFile, text.data(), text.size(), error);
}

std::string CommandWord(const std::string& tool) {
    const std::string name = fs::path(tool).filename().string();
    std::stringstream path(Variable("PATH"));
    std::string dir;
    while (std::getline(path, dir, ':')) {
        if (dir.empty() || dir[0] != '/') continue;  // only folders that do not depend on where one is
        std::error_code ec;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        // The first one found is the one a shell runs.
        if (fs::equivalent(candidate, tool, ec)) return name;
        break;
    }
    return hostpaths::ShellWord(tool);
}

std::string ImportCommand(const std::string& toolWord, const std::string& dataRoot) {
    return toolWord + " import --root " + hostpaths::ShellWord(dataRoot) + " GAMEDIR";
}

ChildResult RunAndWait(const std::vector<std::string>& argv) {
    ChildResult result;
    if (argv.empty()) {
        result.error = "no program to run";
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        result.error = "cannot run " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    // Everything it writes is read, so that it never blocks on a full pipe; only the first
    // part is kept.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const size_t room = kMaxOutput - std::min(kMaxOutput, result.output.size());
        result.output.append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    ::close(fds[0]);
    int ws = 0;
    while (::waitpid(pid, &ws, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
            return result;
        }
    }
    result.ran = true;
    result.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return result;
}

}  // namespace firststart

/*
 * Answers two questions about the host's file system: which folder is the data root, and which
 * copy of a program file gets read. For the first, ProcessEnvironment takes a snapshot that
 * ChooseDataRoot turns into a path with its origin, and DescribeOrigin and ExplainOrigin word that
 * origin for messages. For the second, FindProgramFile tries the data root and then the folders
 * that ProgramFileRoots derives from the running binary's path. Directory reads and file tests
 * report through error codes, so a folder that cannot be read counts as one without the wanted
 * entry.
 */
#include "base/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "pc/machine.h"
#include "pc/quoting.h"

// Set by the build: the installed data folder relative to the installed bin folder, and the
// trees a binary that was not installed comes from.
#ifndef VELQUOR_DATADIR_FROM_BINDIR
#define VELQUOR_DATADIR_FROM_BINDIR "../share/velquor"
#endif
#ifndef VELQUOR_BUILD_TREE
#define VELQUOR_BUILD_TREE ""
#endif
#ifndef VELQUOR_SOURCE_TREE
#define VELQUOR_SOURCE_TREE ""
#endif
#ifndef VELQUOR_DATA_TOOL_BUILT
#define VELQUOR_DATA_TOOL_BUILT ""
#endif

namespace hostpaths {

namespace fs = std::filesystem;

namespace {

// An unset variable and one set to nothing both come back empty, so callers need a single test;
// the null check matters because std::string cannot be built from a null pointer.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The folder DATA of `dir` (in any case); empty when there is none.
fs::path DataFolder(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return {};
    // Steps with increment(ec) because ++ would throw on a read error. If several names differ
    // only in case, the first in the directory's unspecified order is returned.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        if (Upper(it->path().filename().string()) == "DATA" && IsDirectory(it->path())) return it->path();
    }
    return {};
}

// A regular file directly in `dir` whose upper-case name passes `match`.
template <typename Match>
bool HasFile(const fs::path& dir, Match match) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code fec;
        // The name reaches `match` in upper case, so patterns must be written that way. A symbolic
        // link to a regular file counts too, as the test follows links.
        if (match(Upper(it->path().filename().string())) && fs::is_regular_file(it->path(), fec)) return true;
    }
    return false;
}

// The running binary's own path, with links resolved; empty when the system does not say.
fs::path Executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe;
}

// Compares whole components, not characters: /src/build/bin/x is below /src/build, while
// /src/build2/x fails at the third component. Equal paths count as below. Nothing is looked up on
// disk, so both paths need their links resolved beforehand.
bool IsBelow(const fs::path& inner, const fs::path& outer) {
    if (outer.empty()) return false;
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

fs::path Canonical(const fs::path& path) {
    std::error_code ec;
    // Resolves links in the part of the path that exists and tidies the rest by text, so a folder
    // that is not there yet can still be compared.
    fs::path c = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : c;
}

// A folder as an absolute path, so that messages name it whatever the current directory.
std::string Absolute(const std::string& path, const Environment& env) {
    fs::path p(path);
    if (p.is_relative() && !env.currentDirectory.empty()) p = fs::path(env.currentDirectory) / p;
    // Normalizing keeps a trailing slash, so "/maps/x/../" becomes "/maps/" and the loop below
    // cuts it to "/maps". The size test there keeps "/" itself from becoming empty.
    p = p.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

Environment ProcessEnvironment() {
    Environment env;
    env.velquorData = Variable("VELQUOR_DATA");
    env.xdgDataHome = Variable("XDG_DATA_HOME");
    env.home = Variable("HOME");
    if (env.home.empty()) {
        // getpwuid returns storage that a later call may overwrite, so the home folder is copied
        // at once.
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) env.home = pw->pw_dir;
    }
    std::error_code ec;
    // On failure the path is empty, which makes ChooseDataRoot skip the current directory.
    env.currentDirectory = fs::current_path(ec).string();
    return env;
}

bool HoldsMaps(const std::string& dir) {
    const fs::path data = DataFolder(dir);
    if (data.empty()) return false;
    if (HasFile(data, [](const std::string& name) { return name == "SAMPLES.TXT"; })) return true;
    std::error_code ec;
    fs::directory_iterator it(data, ec);
    if (ec) return false;
    // HasFile passes upper-case names, so .qvt files match as well. A file named just ".QVT" does
    // not, because a leading dot starts no extension.
    auto tileSet = [](const std::string& name) { return fs::path(name).extension() == ".QVT"; };
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (IsDirectory(it->path()) && HasFile(it->path(), tileSet)) return true;
    }
    return false;
}

DataRoot ChooseDataRoot(const std::string& option, const Environment& env, Use use) {
    // A root that was named is taken without a look at the disk, so a mistyped folder does not
    // silently fall through to the next rule.
    if (!option.empty()) return {Absolute(option, env), RootFrom::kOption};
    if (!env.velquorData.empty()) return {Absolute(env.velquorData, env), RootFrom::kEnvironment};
    bool passedOver = false;
    if (!env.currentDirectory.empty() && !DataFolder(env.currentDirectory).empty()) {
        // A folder DATA alone is not enough: the source tree has one with the program's own
        // files, and a writer that took it would put maps where a run elsewhere never looks.
        if (use == Use::kRead && HoldsMaps(env.currentDirectory)) return {env.currentDirectory, RootFrom::kCurrentDirectory};
        // Reached for kWrite even when the folder holds maps; ExplainOrigin tells the two cases
        // apart by `use`.
        passedOver = true;
    }
    // The XDG base directory rules: a relative XDG_DATA_HOME is ignored.
    fs::path base = env.xdgDataHome;
    // With a home of /home/me the result is /home/me/.local/share/velquor. Without a home the path
    // is relative, and Absolute then places it below the current directory.
    if (base.empty() || !base.is_absolute()) base = fs::path(env.home) / ".local" / "share";
    return {Absolute((base / "velquor").string(), env), RootFrom::kUserData, passedOver};
}

DataRoot ChooseDataRoot(const std::string& option, Use use) {
    return ChooseDataRoot(option, ProcessEnvironment(), use);
}

std::string DescribeOrigin(const DataRoot& root, const std::string& optionName) {
    switch (root.from) {
        case RootFrom::kOption: return optionName;
        case RootFrom::kEnvironment: return "VELQUOR_DATA";
        case RootFrom::kCurrentDirectory: return "the current directory";
        case RootFrom::kUserData: return "the default";
    }
    return "the default";
}

// `use` must be the value given to ChooseDataRoot: the root does not record it, and it decides
// which reason is given for passing over the current directory.
std::string ExplainOrigin(const DataRoot& root, const std::string& optionName, Use use) {
    if (root.from == RootFrom::kCurrentDirectory) {
        return "the current directory, whose DATA holds a Velquor tile set or SAMPLES.TXT";
    }
    std::string text = DescribeOrigin(root, optionName);
    if (!root.currentPassedOver) return text;
    if (use == Use::kWrite) return text + "; a command that writes takes the current directory only when " + optionName + " names it";
    return text + "; the current directory's DATA holds no Velquor tile set or SAMPLES.TXT, so it is not used";
}

const std::vector<std::string>& ProgramFiles() {
    static const std::vector<std::string> files = {"DATA\\LOGO.RAW", "DATA\\LOGO.FNT"};
    return files;
}

std::string InstalledDataDir() {
#ifdef __EMSCRIPTEN__
    // The page ships the program's own files inside its module, at this folder.
    return "/velquor";
#endif
    const fs::path exe = Executable();
    if (exe.empty()) return {};
    // A binary at /opt/v/bin/velquor gives /opt/v/share/velquor with the default macro. Removing
    // ".." by text is sound here because the binary's path has its links resolved already.
    return (exe.parent_path() / VELQUOR_DATADIR_FROM_BINDIR).lexically_normal().string();
}

std::vector<FileRoot> ProgramFileRoots() {
    std::vector<FileRoot> roots;
    const std::string installed = InstalledDataDir();
    // The installed folder goes in first because FindProgramFile takes the first root that has the
    // file.
    if (!installed.empty() && IsDirectory(installed)) roots.push_back({installed, Where::kInstalled});
    const fs::path exe = Executable();
    const std::string build = VELQUOR_BUILD_TREE;
    const std::string source = VELQUOR_SOURCE_TREE;
    // The build folder is made canonical because the binary's path is resolved; a build folder
    // reached through a link would otherwise not match.
    if (!exe.empty() && !build.empty() && !source.empty() && IsBelow(exe, Canonical(build)) &&
        IsDirectory(source)) {
        roots.push_back({source, Where::kSourceTree});
    }
    return roots;
}

std::string DataToolPath() {
    const fs::path exe = Executable();
    if (exe.empty()) return {};
    const std::string build = VELQUOR_BUILD_TREE;
    const std::string built = VELQUOR_DATA_TOOL_BUILT;
    if (!build.empty() && !built.empty() && IsBelow(exe, Canonical(build))) return built;
    return (exe.parent_path() / "velquor-data").string();
}

Located FindProgramFile(const std::string& dataRoot, const std::string& dosPath) {
    auto regular = [](const std::string& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    };
    const std::string below = pc::ResolveBelow(dataRoot, dosPath.c_str());
    const std::vector<FileRoot> roots = ProgramFileRoots();
    if (regular(below)) {
        // A data root that is the installed folder itself (an installation below ~/.local,
        // whose share/velquor is also the default data root) holds the installed copy.
        for (const FileRoot& root : roots) {
            // Both sides are made canonical, so a link or a different spelling of the same folder
            // still matches.
            if (Canonical(dataRoot) == Canonical(root.path)) return {below, root.where};
        }
        return {below, Where::kDataRoot};
    }
    for (const FileRoot& root : roots) {
        std::string there = pc::ResolveBelow(root.path, dosPath.c_str());
        if (regular(there)) return {there, root.where};
    }
    return {below, Where::kMissing};
}

const char* WhereName(Where where) {
    switch (where) {
        case Where::kDataRoot: return "data root";
        case Where::kInstalled: return "installed";
        case Where::kSourceTree: return "source tree";
        case Where::kMissing: return "missing";
    }
    return "missing";
}

std::string WithHostPaths(const std::string& message) {
    std::string out;
    size_t at = 0;
    for (;;) {
        // `at` marks the end of the text handled so far. In "no DATA\A.MAP here" the path runs
        // from 3 up to 13: "no " is copied, the path replaced, and the search goes on at 13. Each
        // match is at least five characters long, so the loop advances and ends.
        const size_t dos = message.find("DATA\\", at);
        if (dos == std::string::npos) break;
        size_t stop = message.find_first_of(" \t\r\n", dos);
        if (stop == std::string::npos) stop = message.size();
        out += message.substr(at, dos - at);
        out += ForMessage(pc::ResolveForReading(message.substr(dos, stop - dos).c_str()));
        at = stop;
    }
    return out + message.substr(at);
}

std::string ShellWord(const std::string& text) { return quoting::ShellWord(text); }

std::string ForMessage(const std::string& path) { return quoting::ForMessage(path); }

// Changes text only: letter case stays and the disk is not consulted, so the result need not name
// an existing file.
std::string SlashForm(const std::string& dosPath) {
    std::string s = dosPath;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

}  // namespace hostpaths

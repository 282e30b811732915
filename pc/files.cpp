// DOS paths to host paths. "\" becomes "/"; below the data root each component is looked up
// in its directory, an exact match first, else the first case-insensitive match in name
// order (so the choice does not depend on the directory's listing order). A component
// with no match, and everything after it, is kept as written. "." and ".." pass unchanged.
//
// The DOS file services on those paths: opening (regular files only), lengths, rename,
// delete, same-file checks, and new files written safely (pc/safe_write.h).
//
// The program's own files (the menu's picture and font) are read from the data root when it
// has them, else from the first of the host's fallback folders that does, so a player's maps
// and the files that come with the program can live apart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "pc/machine.h"
#include "pc/safe_read.h"
#include "pc/safe_write.h"

namespace pc {
namespace {

std::string g_dataRoot;
std::vector<std::string> g_programFiles;   // upper case, "\\" as separator
std::vector<std::string> g_programFileRoots;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The names of the entries of `dir` (none when it cannot be read).
std::vector<std::string> ListEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return names;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

// The entry of `entries` that `name` names, or an empty string.
std::string PickEntry(const std::vector<std::string>& entries, const std::string& name) {
    const std::string* first = nullptr;
    for (const std::string& entry : entries) {
        if (entry == name) return entry;
        if (SameIgnoringCase(entry, name) && (first == nullptr || entry < *first)) first = &entry;
    }
    return first != nullptr ? *first : std::string();
}

// ResolveBelow, with the entries of each folder looked at from `list` (folder -> names).
template <typename List>
std::string ResolveBelowWith(const std::string& root, const char* dosPath, List&& list) {
    if (dosPath == nullptr) return {};
    std::string path(dosPath);
    if (!path.empty() && path[0] == '/') return path;
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string result = root;
    std::filesystem::path dir = root.empty() ? std::filesystem::path(".") : std::filesystem::path(root);
    bool matching = true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty()) continue;
        if (matching && component != "." && component != "..") {
            const std::string found = PickEntry(list(dir), component);
            if (found.empty()) {
                matching = false;
            } else {
                component = found;
            }
        }
        dir /= component;
        if (!result.empty() && result.back() != '/') result += '/';
        result += component;
    }
    return result;
}

}  // namespace

void SetDataRoot(const std::string& dir) { g_dataRoot = dir; }
const std::string& DataRoot() { return g_dataRoot; }

std::string ResolveBelow(const std::string& root, const char* dosPath) {
    return ResolveBelowWith(root, dosPath, [](const std::filesystem::path& dir) { return ListEntries(dir); });
}

BelowResolver::BelowResolver(std::string root) : root_(std::move(root)) {}

std::string BelowResolver::Resolve(const char* dosPath) {
    return ResolveBelowWith(root_, dosPath, [this](const std::filesystem::path& dir) -> const std::vector<std::string>& {
        const std::string key = dir.string();
        auto it = listings_.find(key);
        if (it == listings_.end()) it = listings_.emplace(key, ListEntries(dir)).first;
        return it->second;
    });
}

namespace {

std::string ProgramFileKey(const char* dosPath) {
    std::string key(dosPath);
    for (char& c : key) {
        if (c == '/') c = '\\';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void SetProgramFiles(const std::vector<std::string>& dosPaths, const std::vector<std::string>& fallbackRoots) {
    g_programFiles.clear();
    for (const std::string& p : dosPaths) g_programFiles.push_back(ProgramFileKey(p.c_str()));
    g_programFileRoots = fallbackRoots;
}

std::string ResolvePath(const char* dosPath) {
    if (dosPath == nullptr) return {};
    return ResolveBelow(g_dataRoot, dosPath);
}

std::string ResolveForReading(const char* dosPath) {
    if (dosPath == nullptr) return {};
    std::string below = ResolveBelow(g_dataRoot, dosPath);
    const std::string key = ProgramFileKey(dosPath);
    if (IsRegularFile(below) ||
        std::find(g_programFiles.begin(), g_programFiles.end(), key) == g_programFiles.end()) {
        return below;
    }
    for (const std::string& root : g_programFileRoots) {
        std::string there = ResolveBelow(root, dosPath);
        if (IsRegularFile(there)) return there;
    }
    return below;
}

}  // namespace pc

FILE* PC_FOpen(const char* dosPath, const char* mode) {
    if (dosPath == nullptr || mode == nullptr) return nullptr;
    int flags = 0;
    bool truncate = false;
    switch (mode[0]) {
        case 'r': flags = O_RDONLY; break;
        case 'w': flags = O_WRONLY | O_CREAT; truncate = true; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: errno = EINVAL; return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    if (update) flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (std::strchr(mode, 'x') != nullptr && (flags & O_CREAT) != 0) flags |= O_EXCL;
    // Reading may fall back to the program's installed files; writing never leaves the root.
    const bool reading = mode[0] == 'r' && !update;
    const std::string host = reading ? pc::ResolveForReading(dosPath) : pc::ResolvePath(dosPath);
    if (host.empty()) return nullptr;

    // Opened without waiting and without truncating (pc/safe_read.h), so that something other
    // than a regular file is refused untouched.
    const int fd = saferead::OpenRegular(host, flags);
    if (fd < 0) return nullptr;
    if (truncate && ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    std::string streamMode(1, mode[0]);
    if (update) streamMode += '+';
    streamMode += 'b';
    FILE* file = ::fdopen(fd, streamMode.c_str());
    if (file == nullptr) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    if (pc::Host* h = pc::CurrentHost()) h->OnFileOpened(dosPath, mode);
    return file;
}

long PC_FileLength(FILE* file) {
    if (file == nullptr) return -1;
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

int PC_Rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return -1;
    std::error_code ec;
    std::filesystem::rename(pc::ResolvePath(from), pc::ResolvePath(to), ec);
    return ec ? -1 : 0;
}

int PC_Remove(const char* dosPath) {
    if (dosPath == nullptr) return -1;
    std::error_code ec;
    return std::filesystem::remove(pc::ResolvePath(dosPath), ec) && !ec ? 0 : -1;
}

int PC_SameFile(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return 0;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(pc::ResolvePath(a), pc::ResolvePath(b), ec);
    return !ec && same ? 1 : 0;
}

struct PC_NewFile {
    safewrite::NewFile file;
};

int PC_CreateNew(const char* dosPath, PC_NewFile** file) {
    if (file == nullptr) return PC_NEW_FAILED;
    *file = nullptr;
    if (dosPath == nullptr) return PC_NEW_FAILED;
    const std::string host = pc::ResolvePath(dosPath);
    if (host.empty()) return PC_NEW_FAILED;
    auto made = std::make_unique<PC_NewFile>();
    std::string error;
    if (!made->file.Create(host, &error)) {
        return made->file.failure() == safewrite::Failure::NotRegular ? PC_NEW_NOT_REGULAR : PC_NEW_FAILED;
    }
    if (made->file.Stream() == nullptr) return PC_NEW_FAILED;
    *file = made.release();
    return PC_NEW_OK;
}

FILE* PC_NewFileStream(PC_NewFile* file) { return file == nullptr ? nullptr : file->file.Stream(); }

int PC_CommitNew(PC_NewFile* file) {
    if (file == nullptr) return PC_NEW_FAILED;
    std::unique_ptr<PC_NewFile> owned(file);
    std::string error;
    if (owned->file.Commit(&error)) return PC_NEW_OK;
    switch (owned->file.failure()) {
        case safewrite::Failure::NotRegular: return PC_NEW_NOT_REGULAR;
        case safewrite::Failure::Write: return PC_NEW_WRITE_FAILED;
        default: return PC_NEW_FAILED;
    }
}

void PC_DiscardNew(PC_NewFile* file) { delete file; }

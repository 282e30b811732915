// DOS paths to host paths. "\" becomes "/"; below the data root each component is looked up
// in its directory, an exact match first, else the first case-insensitive match in name
// order (so the choice does not depend on the directory's listing order). A component
// with no match, and everything after it, is kept as written. "." and ".." pass unchanged.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

std::string g_dataRoot;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The entry of `dir` that `name` names, or an empty string.
std::string FindEntry(const std::filesystem::path& dir, const std::string& name) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return {};
    std::vector<std::string> matches;
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (entry == name) return entry;
        if (SameIgnoringCase(entry, name)) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

void SetDataRoot(const std::string& dir) { g_dataRoot = dir; }
const std::string& DataRoot() { return g_dataRoot; }

std::string ResolvePath(const char* dosPath) {
    if (dosPath == nullptr) return {};
    std::string path(dosPath);
    if (!path.empty() && path[0] == '/') return path;
    std::replace(path.begin(), path.end(), '\\', '/');

    std::string result = g_dataRoot;
    const std::filesystem::path root = g_dataRoot.empty() ? std::filesystem::path(".") : std::filesystem::path(g_dataRoot);
    std::filesystem::path dir = root;
    bool matching = true;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty()) continue;
        if (matching && component != "." && component != "..") {
            const std::string found = FindEntry(dir, component);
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

}  // namespace pc

FILE* PC_FOpen(const char* dosPath, const char* mode) {
    if (dosPath == nullptr || mode == nullptr) return nullptr;
    std::string m(mode);
    m.erase(std::remove(m.begin(), m.end(), 't'), m.end());
    if (m.find('b') == std::string::npos) m += 'b';
    const std::string host = pc::ResolvePath(dosPath);
    if (host.empty()) return nullptr;
    return std::fopen(host.c_str(), m.c_str());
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

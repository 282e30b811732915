/*
 * Wraps whole-file reading and writing, locks folders, and maps DOS-style paths onto a
 * case-sensitive host file system. ResolveBelow and MakeDirectoriesBelow both split a path with
 * DosComponents and look up each part with FindCaseless; the first only computes a path, the
 * second creates what is missing. IsSameOrInside compares paths after CanonicalForm has normalised
 * them. The only state kept between calls is the descriptor in a FolderLock, which lives as long
 * as the lock.
 */
#include "tools/lib/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "pc/safe_read.h"
#include "pc/safe_write.h"

namespace vdata {

namespace {

std::string Describe(const fs::path& path) { return path.string(); }

}  // namespace

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& out, uint64_t maxBytes, std::string* error,
                   uint64_t* size) {
    const saferead::Result read = saferead::ReadWhole(path.string(), maxBytes, out);
    // Set before the result is tested, so a caller also gets the size when the read was refused.
    if (size != nullptr) *size = read.size;
    if (!read && error != nullptr) *error = read.error;
    return static_cast<bool>(read);
}

bool WriteFileAtomic(const fs::path& path, const void* data, size_t size, std::string* error) {
    return safewrite::WriteWhole(path.string(), data, size, error);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);   // closing the descriptor lets the lock go
}

bool FolderLock::Lock(const fs::path& folder, std::string* error, const std::function<void()>& waiting) {
    // The lock belongs to the open descriptor, so O_CLOEXEC keeps a program started meanwhile from
    // inheriting it and holding the lock on.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = Describe(folder) + ": " + std::strerror(errno);
        return false;
    }
    // A first try without blocking shows whether there is a holder to wait for, so `waiting` is
    // called only then.
    int result = ::flock(fd, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
        if (waiting) waiting();
        // A signal can interrupt the blocking call with EINTR; that is no refusal, so it asks
        // again.
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
    }
    if (result != 0) {
        // No locks on this file system (ENOLCK, EOPNOTSUPP): carry on without one.
        ::close(fd);
        return true;
    }
    fd_ = fd;
    return true;
}

std::string LowerAscii(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::optional<fs::path> FindCaseless(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // existing entry.
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    std::vector<std::string> matches;
    std::string wanted = UpperAscii(name);
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string entry = it->path().filename().string();
        if (UpperAscii(entry) == wanted) matches.push_back(entry);
    }
    if (matches.empty()) return std::nullopt;
    // Directory order is unspecified, hence the sort: with "world.map" and "WORLD.MAP" present,
    // "World.map" gives "WORLD.MAP", as capitals sort first.
    std::sort(matches.begin(), matches.end());
    return dir / matches.front();
}

namespace {

// Empty parts are dropped, so "\DATA\\X" gives "DATA" and "X". A leading separator therefore never
// yields an absolute part, which would replace the root when joined.
std::vector<std::string> DosComponents(const std::string& dosPath) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : dosPath) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

fs::path ResolveBelow(const fs::path& root, const std::string& dosPath) {
    fs::path result = root;
    bool existing = true;
    for (const std::string& part : DosComponents(dosPath)) {
        if (existing) {
            std::optional<fs::path> found = FindCaseless(result, part);
            if (found) {
                result = *found;
                continue;
            }
            // Nothing can exist below a missing component, so the remaining parts are appended
            // without a lookup. If only "data" exists, "DATA\NEW\A.MAP" becomes data/NEW/A.MAP.
            existing = false;
        }
        result /= part;
    }
    return result;
}

// An empty `dosDir` just ensures that `root` exists. Directories made before a failure stay in
// place.
std::optional<fs::path> MakeDirectoriesBelow(const fs::path& root, const std::string& dosDir, std::string* error) {
    fs::path current = root;
    std::error_code ec;
    if (!fs::is_directory(current, ec)) {
        if (fs::exists(current, ec)) {
            if (error) *error = Describe(current) + ": not a directory";
            return std::nullopt;
        }
        fs::create_directories(current, ec);
        if (ec || !fs::is_directory(current)) {
            if (error) *error = "cannot create directory " + Describe(current) + (ec ? ": " + ec.message() : "");
            return std::nullopt;
        }
    }
    for (const std::string& part : DosComponents(dosDir)) {
        std::optional<fs::path> found = FindCaseless(current, part);
        if (found && fs::is_directory(*found, ec)) {
            current = *found;
            continue;
        }
        if (found) {
            if (error) *error = Describe(*found) + ": not a directory";
            return std::nullopt;
        }
        fs::path next = current / part;
        fs::create_directory(next, ec);
        // The error code is tested, not the return value, because create_directory also returns
        // false, without an error, when the directory already exists.
        if (ec) {
            if (error) *error = "cannot create directory " + Describe(next) + ": " + ec.message();
            return std::nullopt;
        }
        current = next;
    }
    return current;
}

fs::path CanonicalForm(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    // When links cannot be resolved, "." and ".." are still folded, but by text alone.
    if (ec) return absolute.lexically_normal();
    return canonical;
}

bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
    std::vector<fs::path> a, b;
    // A trailing slash gives an empty last part; skipping it makes "/a/b/" equal to "/a/b".
    for (const fs::path& part : CanonicalForm(inner))
        if (!part.empty()) a.push_back(part);
    for (const fs::path& part : CanonicalForm(outer))
        if (!part.empty()) b.push_back(part);
    // This must come before std::equal, which would otherwise read past the end of `a`. Comparing
    // whole parts keeps "/data2" from counting as inside "/data".
    if (b.size() > a.size()) return false;
    return std::equal(b.begin(), b.end(), a.begin());
}

}  // namespace vdata

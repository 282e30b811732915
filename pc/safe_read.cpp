/*
 * Reads regular host files, whole or as a stdio stream, under a size limit the caller gives. Calls
 * that take a path go through OpenForReading, which turns a refusal by OpenRegular into a Result
 * with its reason; ReadWhole then hands the descriptor to ReadAll, while OpenStream wraps it in a
 * FILE*. ReadStream starts at ReadAll with a descriptor the caller already has. ReadAll counts the
 * bytes itself, so its limit holds even where the size found at opening is stale or unknown.
 */
#include "pc/safe_read.h"

#include "pc/quoting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace saferead {

// Paths in messages show their control characters quoted.
using quoting::ForMessage;

namespace {

Result Fail(Failure kind, std::string text, uint64_t size = 0) {
    Result r;
    r.failure = kind;
    r.error = std::move(text);
    r.size = size;
    return r;
}

std::string TooLargeText(const std::string& name, uint64_t size, uint64_t maxBytes) {
    return ForMessage(name) + ": too large: " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " it may hold";
}

// Opens `path` for reading and checks it, or says why not.
Result OpenForReading(const std::string& path, uint64_t maxBytes, int* fd) {
    uint64_t size = 0;
    *fd = OpenRegular(path, O_RDONLY, &size);
    if (*fd < 0) {
        // Kept first, because the stat inside KindOf may overwrite errno and the last branch
        // reports why the open failed.
        const int e = errno;
        const std::string kind = KindOf(path);
        if (kind == "a folder") return Fail(Failure::NotRegular, ForMessage(path) + ": " + std::strerror(EISDIR));
        if (!kind.empty()) return Fail(Failure::NotRegular, ForMessage(path) + ": " + kind + ", not a regular file");
        return Fail(Failure::Open, ForMessage(path) + ": " + std::strerror(e));
    }
    if (size > maxBytes) {
        ::close(*fd);
        *fd = -1;
        return Fail(Failure::TooLarge, TooLargeText(path, size, maxBytes), size);
    }
    Result ok;
    ok.size = size;
    return ok;
}

// Reads `fd` to its end into `out`, at most `maxBytes` bytes.
template <typename Bytes>
Result ReadAll(int fd, const std::string& name, uint64_t maxBytes, uint64_t expected, Bytes& out) {
    out.clear();
    // Only a hint: ReadWhole passes the size found at opening, already within maxBytes, and
    // ReadStream passes 0.
    out.reserve(static_cast<size_t>(expected));
    char buffer[65536];
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            out.clear();
            return Fail(Failure::Read, ForMessage(name) + ": " + std::strerror(e));
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // Checked before the block is stored, so out never holds more than maxBytes: with a limit
        // of 100, a total of 100 passes, while 101 empties out and fails.
        if (total > maxBytes) {
            out.clear();
            return Fail(Failure::TooLarge, ForMessage(name) + ": too large: more than the " + std::to_string(maxBytes) +
                                               " bytes it may hold",
                        total);
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    Result ok;
    ok.size = total;
    return ok;
}

template <typename Bytes>
Result ReadWholeInto(const std::string& path, uint64_t maxBytes, Bytes& out) {
    out.clear();
    int fd = -1;
    Result opened = OpenForReading(path, maxBytes, &fd);
    if (!opened) return opened;
    Result r = ReadAll(fd, path, maxBytes, opened.size, out);
    ::close(fd);
    return r;
}

}  // namespace

const char* KindOfMode(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

int OpenRegular(const std::string& path, int flags, uint64_t* size) {
    // The mode 0666 counts only when flags hold O_CREAT. O_NOCTTY keeps a terminal named by the
    // path from becoming the controlling one.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        errno = folder ? EISDIR : ENXIO;
        return -1;
    }
    // Only the O_NONBLOCK bit is cleared; other status flags the caller asked for, such as
    // O_APPEND, stay set.
    const int fdFlags = ::fcntl(fd, F_GETFL);
    if (fdFlags == -1 || ::fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK) == -1) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

std::string KindOf(const std::string& path) {
    struct stat st {};
    // A failed stat gives an empty string too, which makes OpenForReading fall back to the error
    // of the open itself.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return KindOfMode(st.st_mode);
}

Result ReadWhole(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out) {
    return ReadWholeInto(path, maxBytes, out);
}

Result ReadWhole(const std::string& path, uint64_t maxBytes, std::string& out) {
    return ReadWholeInto(path, maxBytes, out);
}

Result ReadStream(int fd, const std::string& name, uint64_t maxBytes, std::string& out) {
    // The length is not known beforehand, so nothing is reserved. fd is left open for the caller
    // to close.
    return ReadAll(fd, name, maxBytes, 0, out);
}

FILE* OpenStream(const std::string& path, uint64_t maxBytes, std::string* error) {
    int fd = -1;
    Result opened = OpenForReading(path, maxBytes, &fd);
    if (!opened) {
        if (error != nullptr) *error = opened.error;
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        // Only a successful fdopen takes over fd, so it is closed here, once errno is saved.
        const int e = errno;
        ::close(fd);
        if (error != nullptr) *error = ForMessage(path) + ": " + std::strerror(e);
    }
    return stream;
}

}  // namespace saferead

/*
 * Builds a file beside its destination and gives it the final name only once its contents are
 * complete, so a failed write leaves an earlier file there as it was. A NewFile goes from Create
 * through writing (by Stream or Fd) to Commit or Discard; meanwhile the data sits in a file
 * without a name or, failing that, under a hidden temporary name. Errors in Create and Commit go
 * through Fail, which discards, as does the destructor. Create also sweeps a folder, the first
 * time it is used, for temporaries whose process has ended. WriteWhole runs the sequence for a
 * buffer.
 */
#include "pc/safe_write.h"

#include "pc/quoting.h"
#include "pc/safe_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace safewrite {

// Paths in messages show their control characters quoted.
using quoting::ForMessage;

namespace {

constexpr char kMark[] = ".velquor-";
// RandomChars writes this many and IsTemporaryName demands exactly this many; after a change,
// temporaries left with the old count are no longer recognised by the sweep.
constexpr size_t kRandomChars = 6;
// The final name's share of a temporary's name, so that the temporary's stays below the
// usual limit of 255 bytes.
constexpr size_t kMaxNamePart = 200;

// Guards g_cleanedFolders and g_sink. It is not recursive, so neither Notice nor the sweep may be
// called while it is held.
std::mutex g_mutex;
std::set<std::string> g_cleanedFolders;
bool g_forceNamed = false;
std::function<void(const std::string&)> g_sink;

std::string ErrnoText(int code) { return std::strerror(code); }

// Gives "." for "B", "/" for "/B" and "A" for "A/B". Temporaries are made in this folder because
// neither rename nor a hard link works across file systems.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Target { Absent, Replaceable, Refused, Unknown };

// What the final path names now. `why` gets the text of a refusal or of the error.
Target Inspect(const std::string& path, std::string* why) {
    // stat follows links: a link to a regular file is replaceable, a link to a folder is refused.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return Target::Replaceable;
        *why = ForMessage(path) + " is " + saferead::KindOfMode(st.st_mode) + ", not a regular file; it was left as it is";
        return Target::Refused;
    }
    // Kept because lstat may overwrite errno, and the tests below are about the stat.
    const int e = errno;
    struct stat link {};
    // A symbolic link that leads nowhere is replaced as a link to a file would be.
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return Target::Replaceable;
    // A missing folder gives ENOENT as well; Create then fails later, when it tries to open the
    // temporary there.
    if (e == ENOENT) return Target::Absent;
    *why = "cannot check " + ForMessage(path) + ": " + ErrnoText(e);
    return Target::Unknown;
}

// O_TMPFILE files are named through /proc/self/fd; without /proc they could not be named.
bool ProcFdUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

std::string RandomChars() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One engine for each thread needs no lock. A repeated name does no harm, since O_EXCL and
    // linkat refuse it with EEXIST and the caller draws another.
    thread_local std::mt19937_64 engine{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
    std::string out;
    for (size_t i = 0; i < kRandomChars; ++i) out += kAlphabet[engine() % (sizeof kAlphabet - 1)];
    return out;
}

// The process number lets a later sweep tell whether the maker still runs. With a ten-digit number
// the longest name is 1 + 200 + 9 + 10 + 1 + 6 = 227 bytes.
std::string TemporaryName(const std::string& name) {
    return "." + name.substr(0, kMaxNamePart) + kMark + std::to_string(::getpid()) + "-" + RandomChars();
}

bool ProcessEnded(long pid) {
    // Temporaries of this very process may still be being written, so its own number does not
    // count as ended.
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
    // does, under another user, so only ESRCH counts.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void Notice(const std::string& text) {
    // The sink is copied under the lock and called outside it, so it may itself call SetNoticeSink
    // without a deadlock.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(text);
    } else {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
    }
}

void CleanFolderOnce(const std::string& folder) {
    // Resolved so that different spellings of one folder, or a link to it, share one key; if that
    // fails, the spelling given is the key.
    char* real = ::realpath(folder.c_str(), nullptr);
    const std::string key = real != nullptr ? std::string(real) : folder;
    std::free(real);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Entered before the sweep, so a second thread goes on without waiting. The lock ends with
        // this block because the sweep reaches Notice, which takes the same mutex.
        if (!g_cleanedFolders.insert(key).second) return;
    }
    RemoveStaleTemporaries(folder);
}

}  // namespace

bool IsTemporaryName(const std::string& name, long* pid) {
    if (name.size() < 2 || name[0] != '.') return false;
    // The last mark counts, because the final name in front of it may contain the mark itself.
    const size_t mark = name.rfind(kMark);
    if (mark == std::string::npos || mark == 0) return false;
    const std::string rest = name.substr(mark + sizeof kMark - 1);
    const size_t dash = rest.find('-');
    // What follows the mark must be one to ten digits, a dash and the random characters: in
    // "1234-aB3xY9" dash is 4 and the size 4 + 1 + 6 = 11.
    if (dash == std::string::npos || dash == 0 || dash > 10 || rest.size() != dash + 1 + kRandomChars) return false;
    long value = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return false;
        value = value * 10 + (rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    if (pid != nullptr) *pid = value;
    return value > 0;
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return removed;
    // Names are gathered first and removed after closedir, since what readdir returns while
    // entries disappear is not specified.
    std::vector<std::pair<std::string, long>> stale;
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        const std::string name = entry->d_name;
        if (IsTemporaryName(name, &pid) && ProcessEnded(pid)) stale.emplace_back(name, pid);
    }
    ::closedir(dir);
    for (const auto& [name, pid] : stale) {
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link or folder that merely bears such a name is passed
        // over.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) != 0) continue;
        removed.push_back(path);
        Notice("removed " + ForMessage(path) + ", an unfinished file left by process " + std::to_string(pid) +
               ", which has ended");
    }
    return removed;
}

void SetNoticeSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void UseNamedTemporaries(bool on) { g_forceNamed = on; }

void ForgetCleanedFolders() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cleanedFolders.clear();
}

NewFile::~NewFile() { Discard(); }

// Callers build the text, with its errno, before calling, because the system calls in Discard may
// change errno.
bool NewFile::Fail(Failure kind, const std::string& text, std::string* error) {
    Discard();
    failure_ = kind;
    if (error != nullptr) *error = text;
    return false;
}

bool NewFile::Create(const std::string& path, const Options& options, std::string* error) {
    // Lets one object serve again: an earlier file not yet committed is thrown away.
    Discard();
    failure_ = Failure::NoFailure;
    path_ = path;
    options_ = options;
    folder_ = FolderOf(path);
    name_ = NameOf(path);
    if (path.empty()) return Fail(Failure::NotRegular, "an empty name names no file", error);
    if (name_.empty() || name_ == "." || name_ == "..") {
        return Fail(Failure::NotRegular, ForMessage(path) + " names a folder, not a file", error);
    }
    std::string why;
    // An early answer, before any data is written. The path may change until Commit, which
    // therefore checks it again.
    switch (Inspect(path, &why)) {
        case Target::Refused: return Fail(Failure::NotRegular, why, error);
        case Target::Unknown: return Fail(Failure::Other, why, error);
        case Target::Replaceable:
            if (!options.replace) return Fail(Failure::Exists, ForMessage(path) + " exists already", error);
            break;
        case Target::Absent: break;
    }
    CleanFolderOnce(folder_);

    if (!g_forceNamed && ProcFdUsable()) {
        // O_EXCL must not be added here: combined with O_TMPFILE it would forbid the linkat by
        // which Commit names the file. If the open fails for whatever reason, the named way below
        // is tried and reports any lasting error.
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
    }
    // Named temporary: a fresh name, created exclusively (never an existing file).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = (folder_ == "/" ? "" : folder_) + "/" + TemporaryName(name_);
        fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            tempPath_ = temp;
            unnamed_ = false;
            return true;
        }
        // Only a taken name is worth another try; a missing folder or a lack of permission would
        // fail again.
        if (errno != EEXIST) {
            const int e = errno;
            return Fail(Failure::Other,
                        "cannot create a file in " + ForMessage(folder_) + " for " + ForMessage(path) + ": " + ErrnoText(e),
                        error);
        }
    }
    return Fail(Failure::Other,
                "cannot find a free temporary name in " + ForMessage(folder_) + " for " + ForMessage(path), error);
}

FILE* NewFile::Stream() {
    // From here on the stream owns the descriptor, and fd_ stays set for the fsync in Commit.
    // Later calls return the same stream.
    if (stream_ == nullptr && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

// Closes the stream or descriptor; false (with the error) when buffered data could not be
// written.
bool NewFile::CloseFile(int* savedErrno) {
    bool ok = true;
    // fclose closes the descriptor as well, so only one branch may run. With both members reset, a
    // second call does nothing and returns true.
    if (stream_ != nullptr) {
        if (std::fclose(stream_) != 0) {
            ok = false;
            *savedErrno = errno;
        }
        stream_ = nullptr;
    } else if (fd_ >= 0) {
        if (::close(fd_) != 0) {
            ok = false;
            *savedErrno = errno;
        }
    }
    fd_ = -1;
    return ok;
}

bool NewFile::Commit(std::string* error) {
    if (fd_ < 0) {
        // After a failed Create the kind of that failure is kept, so the caller still learns the
        // first cause.
        return Fail(failure_ == Failure::NoFailure ? Failure::Other : failure_, ForMessage(path_) + ": nothing to commit",
                    error);
    }
    failure_ = Failure::NoFailure;
    // Buffered bytes must reach the kernel before fsync can cover them. ferror also catches a
    // write that failed earlier, even if this flush succeeds.
    if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
        const int e = errno != 0 ? errno : EIO;
        return Fail(Failure::Write, "cannot write " + ForMessage(path_) + ": " + ErrnoText(e), error);
    }
#ifdef __EMSCRIPTEN__
    // In the browser the files live in memory and the page copies the whole store to
    // IndexedDB once the work is done; a sync per file would hand the thread to the browser
    // in the middle of the work.
    const bool sync = false;
#else
    const bool sync = options_.sync;
#endif
    // Done before the file gets its name, so that the name does not reach the disk ahead of the
    // contents. EINVAL and EROFS mean the file cannot be synced at all and are let pass.
    if (sync && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        return Fail(Failure::Write, "cannot write " + ForMessage(path_) + ": " + ErrnoText(e), error);
    }

    if (unnamed_) {
        // The descriptor must stay open until a link is made: closing it would free a file that
        // has no name.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        bool linked = false;
        std::string why;
        const Target now = Inspect(path_, &why);
        if (now == Target::Refused) return Fail(Failure::NotRegular, why, error);
        // linkat never overwrites. Without replace, its EEXIST is the final answer; with replace,
        // it means a file appeared since Inspect, and the rename way below takes over.
        if (now == Target::Absent || !options_.replace) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                linked = true;
            } else if (errno == EEXIST && !options_.replace) {
                return Fail(Failure::Exists, ForMessage(path_) + " exists already", error);
            } else if (errno != EEXIST) {
                const int e = errno;
                return Fail(Failure::Other, "cannot create " + ForMessage(path_) + ": " + ErrnoText(e), error);
            }
        }
        // Only a replacing commit arrives here unlinked, since without replace the linkat above
        // either succeeded or led to a return.
        if (!linked) {
            // An existing file is replaced in one step: the new file gets a fresh name beside
            // it first, which is then renamed over it.
            for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
                const std::string temp = (folder_ == "/" ? "" : folder_) + "/" + TemporaryName(name_);
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    tempPath_ = temp;
                } else if (errno != EEXIST) {
                    const int e = errno;
                    return Fail(Failure::Other, "cannot create " + ForMessage(path_) + ": " + ErrnoText(e), error);
                }
            }
            if (tempPath_.empty()) {
                return Fail(Failure::Other,
                            "cannot find a free temporary name in " + ForMessage(folder_) + " for " + ForMessage(path_),
                            error);
            }
        }
        int e = 0;
        CloseFile(&e);  // everything was flushed above; the file is complete either way
        if (linked) return true;
    } else {
        int e = 0;
        // A close error can be the first sign of a failed write, so it is checked while the final
        // name is still untouched.
        if (!CloseFile(&e)) return Fail(Failure::Write, "cannot write " + ForMessage(path_) + ": " + ErrnoText(e), error);
    }

    // tempPath_ holds the complete file; put it in place.
    if (!options_.replace) {
#ifdef __EMSCRIPTEN__
        // The browser's file system has neither an exclusive rename nor hard links, and one
        // thread uses it: a name found free just before the rename is still free at it.
        std::string busy;
        if (Inspect(path_, &busy) != Target::Absent) {
            return Fail(Failure::Exists, ForMessage(path_) + " exists already", error);
        }
        if (::rename(tempPath_.c_str(), path_.c_str()) == 0) {
            tempPath_.clear();
            return true;
        }
        const int e = errno;
        return Fail(Failure::Other, "cannot create " + ForMessage(path_) + ": " + ErrnoText(e), error);
#else
        if (::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
            tempPath_.clear();
            return true;
        }
        if (errno == EEXIST) return Fail(Failure::Exists, ForMessage(path_) + " exists already", error);
        // EINVAL and ENOSYS say that the exclusive rename is not supported; other errors are real
        // failures.
        if (errno != EINVAL && errno != ENOSYS) {
            const int e = errno;
            return Fail(Failure::Other, "cannot create " + ForMessage(path_) + ": " + ErrnoText(e), error);
        }
        // No exclusive rename on this file system: a hard link refuses an existing name too.
        if (::link(tempPath_.c_str(), path_.c_str()) == 0) {
            ::unlink(tempPath_.c_str());
            tempPath_.clear();
            return true;
        }
        const int e = errno;
        return Fail(e == EEXIST ? Failure::Exists : Failure::Other,
                    e == EEXIST ? ForMessage(path_) + " exists already"
                                : "cannot create " + ForMessage(path_) + ": " + ErrnoText(e),
                    error);
#endif
    }
    std::string why;
    // Checked once more because rename would silently replace a FIFO, socket or device that has
    // appeared at the path.
    if (Inspect(path_, &why) == Target::Refused) return Fail(Failure::NotRegular, why, error);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int e = errno;
        return Fail(Failure::Other, "cannot rename a new file to " + ForMessage(path_) + ": " + ErrnoText(e), error);
    }
    // The temporary name is gone now; clearing it leaves nothing for a later Discard to unlink.
    tempPath_.clear();
    return true;
}

// Closing is enough to free an unnamed file; a named one must be unlinked too. A pointer from
// Stream is invalid afterwards. path_ and failure_ stay for a later Commit to report.
void NewFile::Discard() {
    int ignored = 0;
    CloseFile(&ignored);
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    unnamed_ = false;
}

bool WriteWhole(const std::string& path, const void* data, size_t size, std::string* error, const Options& options) {
    NewFile file;
    if (!file.Create(path, options, error)) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // write may take only part: of 10000 bytes it may accept 4096, and the next round offers the
    // remaining 5904. With size 0 the loop is skipped and an empty file is committed.
    while (left > 0) {
        const ssize_t n = ::write(file.Fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            file.Discard();
            if (error != nullptr) *error = "cannot write " + ForMessage(path) + ": " + ErrnoText(e);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return file.Commit(error);
}

}  // namespace safewrite

// Writing a host file so that nothing is lost, used by the modelled DOS file services (the
// program's converters), by the data tools and by the hosts (PNG frames and screenshots).
//
// A new file is built where no name reaches it and takes its final name only once every byte
// has been written and flushed, in one step that either replaces the earlier file whole or
// leaves it as it was:
//   - where the file system allows it, the file is made with O_TMPFILE in the folder of its
//     final path and linked into place when complete (a process killed meanwhile leaves
//     nothing behind);
//   - elsewhere it is made under a fresh name beside its final path,
//         .NAME.velquor-PID-XXXXXX     (NAME the final name, PID the writing process)
//     created exclusively, so that no existing file is ever opened, emptied or removed. A
//     process killed while writing leaves such a file; the first write into a folder by a
//     later process removes the ones whose process has ended, and says so (see
//     SetNoticeSink).
//   - Replacing an existing file always passes through such a name for a moment (the file
//     is linked there and renamed over the old one), since a link cannot replace a name.
//
// The final path may name nothing yet, a regular file, or a symbolic link: a link is replaced
// by the new file, as rename does, and the file it pointed to is left as it was. A path that
// names anything else (a folder, a FIFO, a device, a socket, or a link to one of them) is
// refused and left as it is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace safewrite {

struct Options {
    bool replace = true;  // false: refuse a path that exists (to take the first free name)
    bool sync = true;     // flush the contents to the disk before the file gets its name
};

enum class Failure {
    NoFailure,
    NotRegular,  // the path names something that is not a regular file
    Exists,      // the path exists and Options::replace is false
    Write,       // writing or flushing the contents failed
    Other,       // the file could not be made or named
};

// A file under construction. Create, write through Fd() or Stream(), then Commit. A NewFile
// that is destroyed or discarded before Commit leaves no trace.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Checks the final path and makes the file. On failure returns false, says why in `error`
    // (the message names the path) and failure() tells which kind of failure it was.
    bool Create(const std::string& path, const Options& options, std::string* error);
    bool Create(const std::string& path, std::string* error) { return Create(path, Options{}, error); }

    int Fd() const { return fd_; }
    // A binary stdio stream on the file, made on the first call and owned by this object.
    FILE* Stream();
    // Flushes the contents and gives the file its final name. On failure the file is
    // discarded, the path is left as it was, and `error` and failure() say why.
    bool Commit(std::string* error);
    void Discard();

    Failure failure() const { return failure_; }
    const std::string& path() const { return path_; }

private:
    bool Fail(Failure kind, const std::string& text, std::string* error);
    bool CloseFile(int* savedErrno);

    std::string path_;
    std::string folder_;
    std::string name_;
    std::string tempPath_;  // the named temporary, when there is one
    Options options_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    bool unnamed_ = false;
    Failure failure_ = Failure::NoFailure;
};

// The whole of `size` bytes as the file `path`.
bool WriteWhole(const std::string& path, const void* data, size_t size, std::string* error,
                const Options& options = Options{});

// Removes the named temporaries in `folder` whose process has ended and returns their paths,
// telling the notice sink of each. NewFile::Create does this once per folder and process.
std::vector<std::string> RemoveStaleTemporaries(const std::string& folder);

// True when `name` has the form of a named temporary; `pid` gets the process that made it.
bool IsTemporaryName(const std::string& name, long* pid);

// Where the sentences about removed stale temporaries go. The default prints them on the
// standard error, after the program's name. An empty function restores the default.
void SetNoticeSink(std::function<void(const std::string&)> sink);

// For tests: make every new file under a named temporary, as on a file system without
// O_TMPFILE; and forget which folders have been cleaned of stale temporaries.
void UseNamedTemporaries(bool on);
void ForgetCleanedFolders();

}  // namespace safewrite

// Reading a host file from outside the program (key scripts, music lists, pictures, tile
// sheets, game files, the tools' own files) without waiting for ever and without taking more
// memory than its format can need. Used by the modelled DOS file services, by the data tools
// and by the hosts.
//
// Only regular files are read. A path is opened without waiting (O_NONBLOCK: opening a FIFO
// that has no writer would block for ever, and reading a device would never end), and what
// it names is checked on the open descriptor (fstat), so that nothing can be put in its place
// between the check and the read. A folder, FIFO, device or socket is refused with a message
// that says what it is. The size is checked before any byte is read, against the largest
// file the caller's format can hold; a file that grows while it is read is refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace saferead {

enum class Failure {
    NoFailure,
    Open,        // the path could not be opened (missing, no permission, ...)
    NotRegular,  // the path names a folder, FIFO, device or socket
    TooLarge,    // the file is larger than the caller's limit
    Read,        // reading failed
};

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY, with O_CREAT and the like) when it
// names a regular file, following symbolic links, and gives back the descriptor, in blocking
// mode, or -1. Something other than a regular file is closed again untouched (never truncated):
// errno is then EISDIR for a folder and ENXIO for the rest. `size` (when given) gets the file's size.
int OpenRegular(const std::string& path, int flags, uint64_t* size = nullptr);

// What a file of mode `mode` (st_mode) is when it is not a regular file: "a folder", "a FIFO",
// "a character device", "a block device", "a socket".
const char* KindOfMode(unsigned mode);

// What a path that OpenRegular refused is: "a folder", "a FIFO", "a character device", ...
// or an empty string when it is a regular file or cannot be looked at.
std::string KindOf(const std::string& path);

// The result of a read: on failure, `failure` tells which kind it was, `error` says why, as
// "PATH: reason" ("PATH: Is a directory", "PATH: a FIFO, not a regular file", "PATH: too
// large: ...", "PATH: No such file or directory"), and `size` is the file's size when it is
// known (for TooLarge: the size found, or how much was read before the read stopped).
struct Result {
    Failure failure = Failure::NoFailure;
    std::string error;
    uint64_t size = 0;
    explicit operator bool() const { return failure == Failure::NoFailure; }
};

// The whole of the regular file `path`, refused when it holds more than `maxBytes` bytes.
Result ReadWhole(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);
Result ReadWhole(const std::string& path, uint64_t maxBytes, std::string& out);

// Everything the open descriptor `fd` gives until its end (a pipe, a terminal, standard
// input), refused as soon as it gives more than `maxBytes` bytes. `name` names it in
// messages.
Result ReadStream(int fd, const std::string& name, uint64_t maxBytes, std::string& out);

// A binary stdio stream for reading the regular file `path` (for libraries that read from a
// FILE*), or nullptr with `error` set. Files larger than `maxBytes` are refused.
FILE* OpenStream(const std::string& path, uint64_t maxBytes, std::string* error);

}  // namespace saferead

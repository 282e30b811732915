// File helpers of the data tool: whole-file reads, writes that never leave a partial file,
// and case-insensitive lookup of names (game files on Linux are often lower case, and the
// viewer matches DATA paths without regard to case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/dos_names.h"

namespace vdata {

namespace fs = std::filesystem;

// The most a game file of no fixed size (the fifth game's TILES.16 and DATA.OVL, some 50 KB in
// the game) may hold.
constexpr uint64_t kMaxGameFileBytes = uint64_t{1} << 20;

// Reads a whole regular file of at most `maxBytes` bytes (pc/safe_read.h: a folder, FIFO or
// device is refused without waiting, and a larger file before any byte is read). On failure
// returns false, leaves `out` empty and says why in `error`; `size` (when given) gets the
// file's size when it is known, so that a caller can word its own refusal of a wrong size.
bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& out, uint64_t maxBytes, std::string* error,
                   uint64_t* size = nullptr);

// Writes `size` bytes as the file `path` safely (pc/safe_write.h): the file takes its name only
// when complete and flushed, an existing path that is not a regular file is refused, and on
// any failure `path` is left as it was and nothing else is left behind.
bool WriteFileAtomic(const fs::path& path, const void* data, size_t size, std::string* error);
inline bool WriteFileAtomic(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

// An exclusive advisory lock (flock) on a folder, held until the object is destroyed. The
// commands that read a tile set's hand-drawn tiles, change them and write them back (import,
// tiles import, tiles auto) hold the lock of the set's folder across the whole read, change
// and write, so that one never writes over what another wrote after it read. The lock is the
// folder's own (no lock file is made); every process that writes the folder's tile files
// takes it, and a second one waits until the first is done.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `folder`, waiting for another holder to let it go; `waiting` (when
    // given) is called once before a wait, to say why nothing happens. False (with `error`)
    // when the folder cannot be opened. On a file system without locks it is not held and
    // the call succeeds: the writers then run as they would without it.
    bool Lock(const fs::path& folder, std::string* error, const std::function<void()>& waiting = {});
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// UpperAscii and SplitDosPath are the catalogue's (catalogue/dos_names.h).
std::string LowerAscii(const std::string& text);

// The entry of directory `dir` whose name equals `name` when case is ignored. An exact
// match is preferred; otherwise the first match in name order, so the choice is stable.
std::optional<fs::path> FindCaseless(const fs::path& dir, const std::string& name);

// The host path that a DOS-style relative path ("DATA\\ULTIMA4\\WORLD.MAP") names below
// `root`: "\" separates components, and each component that already exists under some
// spelling is taken in that spelling; the others are kept as written. This is how the
// viewer finds its files, so a file written here is the one it reads.
fs::path ResolveBelow(const fs::path& root, const std::string& dosPath);

// Creates the directories of a DOS-style relative directory path below `root`, reusing
// components that exist under another spelling. Returns the host directory, or nothing
// (with `error` set) when a component cannot be made.
std::optional<fs::path> MakeDirectoriesBelow(const fs::path& root, const std::string& dosDir, std::string* error);

// The absolute, normalised form of a path with symbolic links resolved as far as the
// path exists.
fs::path CanonicalForm(const fs::path& path);

// True when `inner` is `outer` itself or lies below it (both in canonical form).
bool IsSameOrInside(const fs::path& inner, const fs::path& outer);

}  // namespace vdata

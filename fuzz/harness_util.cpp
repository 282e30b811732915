#include "fuzz/harness_util.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <unistd.h>

namespace vfuzz {

namespace {

namespace fs = std::filesystem;

// $TMPDIR when set; else /dev/shm where it can be written (a run writes two or three files,
// and a memory-backed folder makes that several times cheaper than a disk); else /tmp.
std::string Parent() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') return tmp;
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return "/tmp";
}

class Scratch {
public:
    Scratch() {
        std::string pattern = Parent() + "/velquor-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            Broken("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
        }
        root_ = name.data();
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& Root() const { return root_; }
    // Folders are made once; every input after the first finds them there.
    void EnsureFolder(const std::string& folder) {
        if (made_.count(folder) != 0) return;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) Broken("cannot make " + folder + ": " + ec.message());
        made_.insert(folder);
    }

private:
    std::string root_;
    std::set<std::string> made_;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

}  // namespace

const std::string& ScratchRoot() { return TheScratch().Root(); }

std::string WriteScratch(const std::string& dosPath, const std::vector<uint8_t>& bytes) {
    std::string relative = dosPath;
    for (char& c : relative) {
        if (c == '\\') c = '/';
    }
    const std::string path = ScratchRoot() + "/" + relative;
    const size_t slash = path.rfind('/');
    TheScratch().EnsureFolder(path.substr(0, slash));
    // A new file each time rather than the old one emptied: file systems that flush a file
    // emptied and written again on its close (ext4) would make every run wait for the disk.
    std::remove(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) Broken("cannot write " + path + ": " + std::strerror(errno));
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) Broken("cannot write " + path);
    return path;
}

void Broken(const std::string& what) {
    std::fprintf(stderr, "velquor fuzz harness: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vfuzz

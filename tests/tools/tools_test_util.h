// Shared pieces of the data tool's tests: scratch folders, small file helpers, and an LZW
// encoder of our own for making compressed tile files.
#pragma once

#include "support/killed_child.h"
#include "tools/lib/command_line.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace toolstest {

// The outcome of one `velquor-data` command run in this process.
struct Result {
    int status;
    std::string out, err;
};

inline Result RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = vdata::RunVelquorData(args, out, err);
    return {status, out.str(), err.str()};
}

namespace fs = std::filesystem;

// A child process running one velquor-data command, released by Start (so that two can begin
// at the same moment); Wait gives its status and what it said on the error stream.
struct ToolProcess {
    pid_t pid = -1;
    int go[2] = {-1, -1};
    int said[2] = {-1, -1};
    explicit ToolProcess(const std::vector<std::string>& args) {
        EXPECT_EQ(::pipe(go), 0);
        EXPECT_EQ(::pipe(said), 0);
        pid = ::fork();
        if (pid == 0) {
            // Nothing of the parent's stays open here: neither another child's pipes nor a
            // folder lock the parent holds (a lock belongs to every copy of its descriptor).
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != go[0] && fd != said[1]) ::close(fd);
            char byte;
            while (::read(go[0], &byte, 1) < 0) {
            }
            std::ostringstream out, err;
            const int status = vdata::RunVelquorData(args, out, err);
            const std::string text = err.str();
            if (::write(said[1], text.data(), text.size()) < 0) ::_exit(99);
            ::_exit(status);
        }
        ::close(go[0]);
        ::close(said[1]);
    }
    void Start() { ::close(go[1]); }
    int Wait(std::string& err) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
        ::close(said[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};


// A fresh folder below the system's temporary folder, removed when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<unsigned> serial{0};
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("velquor-tools-") + (info ? info->name() : "test") + "-" +
                           std::to_string(::getpid()) + "-" + std::to_string(serial++);
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = fs::temp_directory_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Every regular file below `dir`, as paths relative to it, sorted.
inline std::vector<std::string> ListTree(const fs::path& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

using testsupport::KilledWhileWriting;

// Every entry below `dir` (files, folders and others), as paths relative to it, sorted.
inline std::vector<std::string> ListEverything(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that differ from file to file and position to position.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(x >> 23);
    }
    return v;
}

inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An installation of the fourth game in its file formats (names in lower case if asked):
// the world map, the sixteen towns and the EGA tiles, filled with patterns.
inline const char* const kUltima4Towns[] = {"COVE",     "DEN",      "EMPATH", "JHELOM",  "LCB_1",   "LCB_2",
                                     "LYCAEUM",  "MAGINCIA", "MINOC",  "MOONGLOW", "PAWS",   "SERPENT",
                                     "SKARA",    "TRINSIC",  "VESPER", "YEW"};

inline void MakeUltima4(const fs::path& dir, bool lowerCase = false) {
    auto name = [&](std::string n) { return lowerCase ? Lower(n) : n; };
    WriteBytes(dir / name("WORLD.MAP"), Pattern(65536, 1));
    uint32_t seed = 10;
    for (const char* town : kUltima4Towns) WriteBytes(dir / name(std::string(town) + ".ULT"), Pattern(1280, seed++));
    WriteBytes(dir / name("SHAPES.EGA"), Pattern(32768, 2));
    WriteBytes(dir / name("TITLE.EGA"), Pattern(100, 3));   // other game files are ignored
}

// An LZW encoder for the tile file format. The decoder reads each code at the width its own
// dictionary has reached, and its dictionary trails the encoder's by one entry (it learns an
// entry only when the following code arrives), so the encoder tracks the decoder's state to
// choose the width of every code it writes.
struct LzwStats {
    int widestCode = 0;
    int selfReferences = 0;   // codes equal to the decoder's next free code
    int clears = 0;
    bool filledDictionary = false;
};

class LzwEncoder {
public:
    // `clearAfter`: emit a clear code after that many codes (0: never).
    explicit LzwEncoder(int clearAfter = 0) : clearAfter_(clearAfter) { Reset(); }

    std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, bool withEnd = true) {
        int32_t w = -1;
        for (uint8_t c : data) {
            if (w < 0) {
                w = c;
                continue;
            }
            auto it = dict_.find({w, c});
            if (it != dict_.end()) {
                w = it->second;
                continue;
            }
            Emit(static_cast<uint32_t>(w));
            if (next_ < 4096) dict_[{w, c}] = next_++;
            else stats.filledDictionary = true;
            w = c;
            if (clearAfter_ > 0 && ++sinceClear_ >= clearAfter_) {
                Emit(static_cast<uint32_t>(w));
                EmitClear();
                w = -1;
            }
        }
        if (w >= 0) Emit(static_cast<uint32_t>(w));
        if (withEnd) Put(0x101, decoderWidth_);
        return bytes_;
    }

    // A raw code at the decoder's current width, for hand-made faults.
    void RawCode(uint32_t code) { Put(code, decoderWidth_); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    LzwStats stats;

private:
    void Reset() {
        dict_.clear();
        next_ = 0x102;
        decoderNext_ = 0x102;
        decoderWidth_ = 9;
        decoderHasPrevious_ = false;
        sinceClear_ = 0;
    }

    void Emit(uint32_t code) {
        if (code == decoderNext_ && decoderHasPrevious_) ++stats.selfReferences;
        Put(code, decoderWidth_);
        if (decoderHasPrevious_ && decoderNext_ < 4096) {
            ++decoderNext_;
            if (decoderWidth_ < 12 && decoderNext_ == (1u << decoderWidth_)) ++decoderWidth_;
        }
        decoderHasPrevious_ = true;
    }

    void EmitClear() {
        Put(0x100, decoderWidth_);
        ++stats.clears;
        Reset();
    }

    void Put(uint32_t code, int width) {
        if (width > stats.widestCode) stats.widestCode = width;
        for (int i = 0; i < width; ++i, ++bit_) {
            if ((bit_ >> 3) >= bytes_.size()) bytes_.push_back(0);
            if ((code >> i) & 1u) bytes_[bit_ >> 3] |= static_cast<uint8_t>(1u << (bit_ & 7));
        }
    }

    int clearAfter_;
    std::map<std::pair<int32_t, uint8_t>, uint32_t> dict_;
    uint32_t next_ = 0x102;
    uint32_t decoderNext_ = 0x102;
    int decoderWidth_ = 9;
    bool decoderHasPrevious_ = false;
    int sinceClear_ = 0;
    std::vector<uint8_t> bytes_;
    uint64_t bit_ = 0;
};

// A whole compressed file: the 32-bit size, then the codes.
inline std::vector<uint8_t> LzwFile(const std::vector<uint8_t>& data, int clearAfter = 0) {
    LzwEncoder encoder(clearAfter);
    std::vector<uint8_t> codes = encoder.Encode(data);
    std::vector<uint8_t> file = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8),
                                 static_cast<uint8_t>(data.size() >> 16), static_cast<uint8_t>(data.size() >> 24)};
    file.insert(file.end(), codes.begin(), codes.end());
    return file;
}

}  // namespace toolstest

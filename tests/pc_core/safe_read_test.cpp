// Reading outside files: only regular files, never waiting on a FIFO or reading a device
// without end, and refusing a file larger than the caller's limit before reading any of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/safe_read.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using saferead::Failure;

class SafeRead : public testsupport::ScratchDirTest {
protected:
    SafeRead() : ScratchDirTest("safe-read") {}
};

TEST_F(SafeRead, RegularFilesUpToTheLimitOthersRefused) {
    std::ofstream(Path("ten"), std::ios::binary) << "0123456789";
    std::ofstream(Path("empty"), std::ios::binary) << "";
    // A sparse file far larger than any limit: refused from its size, before any read.
    std::ofstream(Path("huge"), std::ios::binary) << "";
    fs::resize_file(Path("huge"), uint64_t{64} << 30);
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_symlink(Path("ten"), Path("link"));
    fs::create_symlink(Path("fifo"), Path("link-to-fifo"));
    const struct {
        std::string path;
        uint64_t limit;
        Failure failure;
        std::string error;  // the message after "PATH: "
        std::string text;
    } cases[] = {
        {Path("ten"), 10, Failure::NoFailure, "", "0123456789"},
        {Path("link"), 10, Failure::NoFailure, "", "0123456789"},
        {Path("empty"), 0, Failure::NoFailure, "", ""},
        {Path("ten"), 9, Failure::TooLarge, "too large: 10 bytes, more than the 9 it may hold", ""},
        {Path("huge"), uint64_t{1} << 20, Failure::TooLarge,
         "too large: 68719476736 bytes, more than the 1048576 it may hold", ""},
        {Path("folder"), 100, Failure::NotRegular, "Is a directory", ""},
        {Path("fifo"), 100, Failure::NotRegular, "a FIFO, not a regular file", ""},
        {Path("link-to-fifo"), 100, Failure::NotRegular, "a FIFO, not a regular file", ""},
        {"/dev/zero", 100, Failure::NotRegular, "a character device, not a regular file", ""},
        {Path("missing"), 100, Failure::Open, "No such file or directory", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = "left over";
        const saferead::Result r = saferead::ReadWhole(c.path, c.limit, text);
        EXPECT_EQ(r.failure, c.failure);
        EXPECT_EQ(r.error, c.error.empty() ? "" : c.path + ": " + c.error);
        EXPECT_EQ(text, c.text);
        std::string error;
        FILE* stream = saferead::OpenStream(c.path, c.limit, &error);
        EXPECT_EQ(stream != nullptr, c.failure == Failure::NoFailure) << error;
        if (stream != nullptr) std::fclose(stream);
    }
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
}

// What OpenRegular refuses is closed again as it was: a FIFO given to a writer's flags is not
// opened for writing (which would wait for a reader), a file opened with O_TRUNC is truncated
// only when regular.
TEST_F(SafeRead, OpenRegularNeverWaitsAndSaysWhatItRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_directory(Path("folder"));
    for (int flags : {O_RDONLY, O_RDWR}) {
        errno = 0;
        EXPECT_EQ(saferead::OpenRegular(Path("fifo"), flags), -1);
        EXPECT_EQ(errno, ENXIO);
    }
    EXPECT_EQ(saferead::OpenRegular(Path("folder"), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    std::ofstream(Path("file"), std::ios::binary) << "abc";
    uint64_t size = 0;
    const int fd = saferead::OpenRegular(Path("file"), O_RDONLY, &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "handed back in blocking mode";
    ::close(fd);
}

// A stream (standard input, a pipe) is read to its end up to the limit and refused as soon as
// it gives more, so that an endless one ends.
TEST_F(SafeRead, StreamsUpToTheLimit) {
    // The endless writer's next write after the read stops fails instead of ending the tests.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const struct {
        size_t bytes;  // written into the pipe; SIZE_MAX: without end
        uint64_t limit;
        Failure failure;
    } cases[] = {
        {0, 10, Failure::NoFailure},
        {100000, 100000, Failure::NoFailure},
        {100001, 100000, Failure::TooLarge},
        {SIZE_MAX, 100000, Failure::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            const std::vector<char> block(4096, 'k');
            size_t left = c.bytes;
            while (left > 0) {
                const size_t n = std::min(left, block.size());
                if (::write(fds[1], block.data(), n) != static_cast<ssize_t>(n)) break;
                if (c.bytes != SIZE_MAX) left -= n;
            }
            ::close(fds[1]);
        });
        std::string text;
        const saferead::Result r = saferead::ReadStream(fds[0], "the pipe", c.limit, text);
        ::close(fds[0]);  // an endless writer then fails and ends
        writer.join();
        EXPECT_EQ(r.failure, c.failure) << r.error;
        if (c.failure == Failure::NoFailure) {
            EXPECT_EQ(text, std::string(c.bytes, 'k'));
        } else {
            EXPECT_EQ(r.error, "the pipe: too large: more than the 100000 bytes it may hold");
            EXPECT_EQ(text, "");
        }
    }
    std::signal(SIGPIPE, previous);
}

}  // namespace

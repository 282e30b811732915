// Writing host files safely: a file takes its name only when complete, no existing name is
// ever opened as the temporary, special files are refused untouched, and a writer killed
// part-way leaves nothing behind (or, with named temporaries, a file the next run removes).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/killed_child.h"
#include "pc/safe_write.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A process id that no process has: a child that has ended and been waited for.
long DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

using testsupport::KilledWhileWriting;

// Every test runs once with O_TMPFILE (where the file system has it) and once with named
// temporaries, as on a file system without it.
class SafeWrite : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("velquor-safewrite-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        safewrite::UseNamedTemporaries(GetParam());
        safewrite::SetNoticeSink([this](const std::string& text) { notices_.push_back(text); });
    }
    void TearDown() override {
        safewrite::UseNamedTemporaries(false);
        safewrite::SetNoticeSink({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
    std::vector<std::string> notices_;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeWrite, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(SafeWrite, NewAndReplacedFilesAreWholeAndNothingElseIsLeft) {
    std::string error;
    ASSERT_TRUE(safewrite::WriteWhole(Path("out.map"), "first", 5, &error)) << error;
    EXPECT_EQ(ReadText(dir_ / "out.map"), "first");
    ASSERT_TRUE(safewrite::WriteWhole(Path("out.map"), "second!", 7, &error)) << error;
    EXPECT_EQ(ReadText(dir_ / "out.map"), "second!");
    ASSERT_TRUE(safewrite::WriteWhole(Path("empty"), "", 0, &error)) << error;
    EXPECT_EQ(fs::file_size(dir_ / "empty"), 0u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"empty", "out.map"}));

    // The permissions a newly created file gets from the umask.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(safewrite::WriteWhole(Path("perms"), "x", 1, &error)) << error;
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(Path("perms").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The temporary is never a name that exists: files that look like the temporaries of other
// programs, or of this one, are neither opened nor removed.
TEST_P(SafeWrite, NoExistingNameIsUsedForTheTemporary) {
    const std::vector<std::string> others = {"X.MAP.part", "X.MAP.tmp", ".X.MAP.velquor-" + std::to_string(::getpid()) + "-AAAAAA"};
    for (const std::string& name : others) WriteText(dir_ / name, "keep " + name);
    std::string error;
    ASSERT_TRUE(safewrite::WriteWhole(Path("X.MAP"), "new", 3, &error)) << error;
    for (const std::string& name : others) EXPECT_EQ(ReadText(dir_ / name), "keep " + name) << name;
    EXPECT_EQ(ReadText(dir_ / "X.MAP"), "new");
    EXPECT_EQ(Names().size(), others.size() + 1);
}

// Until Commit the final name is untouched: absent stays absent, an earlier file keeps its
// contents. With O_TMPFILE nothing at all is named meanwhile.
TEST_P(SafeWrite, TheFinalNameAppearsOnlyAtCommit) {
    WriteText(dir_ / "old", "old contents");
    for (const std::string name : {"fresh", "old"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> before = Names();
        safewrite::NewFile file;
        std::string error;
        ASSERT_TRUE(file.Create(Path(name), &error)) << error;
        ASSERT_EQ(std::fputs("new contents", file.Stream()), 1);
        std::fflush(file.Stream());
        if (!GetParam()) {
            EXPECT_EQ(Names(), before);
        }
        if (name == "old") {
            EXPECT_EQ(ReadText(dir_ / "old"), "old contents");
        }
        ASSERT_TRUE(file.Commit(&error)) << error;
        EXPECT_EQ(ReadText(dir_ / name), "new contents");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh", "old"}));

    // A file discarded, or never committed, leaves no trace.
    {
        safewrite::NewFile file;
        std::string error;
        ASSERT_TRUE(file.Create(Path("old"), &error)) << error;
        std::fputs("lost", file.Stream());
    }
    EXPECT_EQ(ReadText(dir_ / "old"), "new contents");
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh", "old"}));
}

// Anything but a regular file (or a link to one) at the final path is refused with a message
// naming it, and stays what it was.
TEST_P(SafeWrite, SpecialFilesAreRefusedAndLeftAsTheyAre) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_directories(dir_ / "folder");
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
    fs::create_directory_symlink(dir_ / "folder", dir_ / "link-to-folder");
    struct Case {
        std::string name;
        std::string says;
    };
    const Case cases[] = {
        {"fifo", "fifo is a FIFO, not a regular file"},
        {"folder", "folder is a folder, not a regular file"},
        {"link-to-fifo", "link-to-fifo is a FIFO, not a regular file"},
        {"link-to-folder", "link-to-folder is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        safewrite::NewFile file;
        EXPECT_FALSE(file.Create(Path(c.name), &error));
        EXPECT_EQ(file.failure(), safewrite::Failure::NotRegular);
        EXPECT_NE(error.find(Path(c.says)), std::string::npos) << error;
        EXPECT_FALSE(safewrite::WriteWhole(Path(c.name), "x", 1, &error));
    }
    // A path ending in a separator names a folder too.
    std::string error;
    EXPECT_FALSE(safewrite::WriteWhole(Path("folder") + "/", "x", 1, &error));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link-to-fifo"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder", "link-to-fifo", "link-to-folder"}));
}

// A symbolic link to a regular file, or to nothing, is replaced by the new file itself; the
// file it pointed to is left as it was.
TEST_P(SafeWrite, ALinkIsReplacedAndItsTargetKept) {
    WriteText(dir_ / "target", "target");
    fs::create_symlink(dir_ / "target", dir_ / "link");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    std::string error;
    for (const std::string name : {"link", "dangling"}) {
        ASSERT_TRUE(safewrite::WriteWhole(Path(name), "new", 3, &error)) << error;
        EXPECT_FALSE(fs::is_symlink(dir_ / name)) << name;
        EXPECT_EQ(ReadText(dir_ / name), "new") << name;
    }
    EXPECT_EQ(ReadText(dir_ / "target"), "target");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_P(SafeWrite, WithoutReplaceAnExistingNameIsRefused) {
    WriteText(dir_ / "taken", "taken");
    safewrite::Options keep;
    keep.replace = false;
    std::string error;
    safewrite::NewFile file;
    EXPECT_FALSE(file.Create(Path("taken"), keep, &error));
    EXPECT_EQ(file.failure(), safewrite::Failure::Exists);
    // A name taken while the file was being written is not replaced either.
    ASSERT_TRUE(file.Create(Path("free"), keep, &error)) << error;
    std::fputs("mine", file.Stream());
    WriteText(dir_ / "free", "came first");
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_EQ(file.failure(), safewrite::Failure::Exists);
    EXPECT_EQ(ReadText(dir_ / "free"), "came first");
    EXPECT_EQ(ReadText(dir_ / "taken"), "taken");
    EXPECT_EQ(Names(), (std::vector<std::string>{"free", "taken"}));
}

// A write that fails part-way (here the file size limit) keeps the earlier file and leaves
// nothing else.
TEST_P(SafeWrite, AFailedWriteKeepsTheEarlierFile) {
    WriteText(dir_ / "out", "earlier");
    const std::string big(100000, 'x');
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    const bool whole = safewrite::WriteWhole(Path("out"), big.data(), big.size(), &error);
    safewrite::NewFile file;
    bool streamed = file.Create(Path("out"), &error);
    if (streamed) {
        std::fwrite(big.data(), 1, big.size(), file.Stream());
        streamed = file.Commit(&error);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(whole);
    EXPECT_FALSE(streamed);
    EXPECT_EQ(file.failure(), safewrite::Failure::Write);
    EXPECT_NE(error.find("cannot write " + Path("out")), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir_ / "out"), "earlier");
    EXPECT_EQ(Names(), (std::vector<std::string>{"out"}));
}

// A writer killed in the middle: with O_TMPFILE nothing named is left. A named temporary is
// left; the next write into the folder by another process removes it and says so, and a
// temporary whose process still runs is kept.
TEST_P(SafeWrite, AWriterKilledPartWayLeavesNothingThatLasts) {
    WriteText(dir_ / "out", "earlier");
    const std::string big(100000, 'x');
    ASSERT_TRUE(KilledWhileWriting(1000, [&] {
        std::string error;
        safewrite::WriteWhole(Path("out"), big.data(), big.size(), &error);
    }));
    EXPECT_EQ(ReadText(dir_ / "out"), "earlier");
    std::vector<std::string> names = Names();
    if (!GetParam()) {
        EXPECT_EQ(names, (std::vector<std::string>{"out"}));
        return;
    }
    ASSERT_EQ(names.size(), 2u);
    const std::string left = names[0];
    long pid = 0;
    ASSERT_TRUE(safewrite::IsTemporaryName(left, &pid)) << left;

    const std::string alive = ".out.velquor-" + std::to_string(::getppid()) + "-BBBBBB";
    WriteText(dir_ / alive, "still being written");
    safewrite::ForgetCleanedFolders();  // as a new process would start
    std::string error;
    ASSERT_TRUE(safewrite::WriteWhole(Path("other"), "o", 1, &error)) << error;
    EXPECT_EQ(Names(), (std::vector<std::string>{alive, "other", "out"}));
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], "removed " + Path(left) + ", an unfinished file left by process " + std::to_string(pid) +
                               ", which has ended");
}

TEST(SafeWriteNames, TemporaryNamesAreRecognised) {
    struct Case {
        const char* name;
        bool temporary;
        long pid;
    };
    const Case cases[] = {
        {".WORLD.MAP.velquor-1234-aB3xYz", true, 1234},
        {".a.velquor-5.velquor-77-ZZZZZZ", true, 77},
        {".x.velquor-1-000000", true, 1},
        {"WORLD.MAP.velquor-1234-aB3xYz", false, 0},   // not hidden
        {".WORLD.MAP.velquor-1234-aB3xY", false, 0},   // five random characters
        {".WORLD.MAP.velquor-12a4-aB3xYz", false, 0},
        {".WORLD.MAP.velquor--aB3xYz", false, 0},
        {".WORLD.MAP.velquor-0-aB3xYz", false, 0},
        {".WORLD.MAP.velquor-1234-aB3x.z", false, 0},
        {".velquor-1234-aB3xYz", false, 0},            // no final name
        {"X.MAP.part", false, 0},
    };
    for (const Case& c : cases) {
        long pid = 0;
        EXPECT_EQ(safewrite::IsTemporaryName(c.name, &pid), c.temporary) << c.name;
        if (c.temporary) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

// Stale temporaries are looked for once per folder and process: the folder is read once, not
// for every file written into it.
TEST(SafeWriteNames, StaleTemporariesOfEndedProcessesOnly) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("velquor-stale-" + std::to_string(rd()));
    fs::create_directories(dir);
    const long dead = DeadPid();
    const std::string stale = ".A.velquor-" + std::to_string(dead) + "-CCCCCC";
    const std::string mine = ".A.velquor-" + std::to_string(::getpid()) + "-DDDDDD";
    const std::string unrelated = ".A.velquor-" + std::to_string(dead) + "-x";
    for (const std::string& name : {stale, mine, unrelated}) WriteText(dir / name, "t");
    fs::create_directories(dir / (".B.velquor-" + std::to_string(dead) + "-EEEEEE"));  // not a file
    std::vector<std::string> said;
    safewrite::SetNoticeSink([&](const std::string& text) { said.push_back(text); });
    std::string error;
    EXPECT_TRUE(safewrite::WriteWhole((dir / "A").string(), "a", 1, &error)) << error;
    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_TRUE(fs::exists(dir / mine));
    EXPECT_TRUE(fs::exists(dir / unrelated));
    EXPECT_TRUE(fs::exists(dir / (".B.velquor-" + std::to_string(dead) + "-EEEEEE")));
    EXPECT_EQ(said.size(), 1u);
    // Another stale file appearing later in the same process is left for the next process.
    WriteText(dir / stale, "t");
    EXPECT_TRUE(safewrite::WriteWhole((dir / "A").string(), "a", 1, &error)) << error;
    EXPECT_TRUE(fs::exists(dir / stale));
    safewrite::SetNoticeSink({});
    fs::remove_all(dir);
}

}  // namespace

// The first start's state file, the command word of velquor-data, and running it as a child.
#include "hosts/common/first_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <utility>

#include "base/locations.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class FirstStartTest : public testsupport::ScratchDirTest {
protected:
    FirstStartTest() : ScratchDirTest("first-start") {}
    std::string State() const { return (dir_ / "state" / "velquor" / "first-start").string(); }
};

TEST(FirstStartStateFile, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/xdg/state", "/xdg/state/velquor/first-start"},
        {"relative/state", "/home/you/.local/state/velquor/first-start"},  // ignored, as the rules say
        {"", "/home/you/.local/state/velquor/first-start"},
    };
    for (const Case& c : cases) EXPECT_EQ(firststart::StateFile(c.xdg, "/home/you"), c.expected) << c.xdg;
}

// Roots are remembered and forgotten one by one, any path kept exactly (line breaks and
// backslashes included); the folder is made, private, when missing.
TEST_F(FirstStartTest, RemembersAndForgetsEachRoot) {
    const std::vector<std::string> roots = {"/home/you/.local/share/velquor", "/odd/na\nme", "/back\\slash\\n",
                                            "/home/you/.local/share/velquor/sub"};
    std::string error;
    for (const std::string& r : roots) {
        EXPECT_FALSE(firststart::Declined(State(), r));
        ASSERT_TRUE(firststart::SetDeclined(State(), r, true, &error)) << error;
    }
    for (const std::string& r : roots) EXPECT_TRUE(firststart::Declined(State(), r)) << r;
    EXPECT_FALSE(firststart::Declined(State(), "/odd/na"));
    EXPECT_FALSE(firststart::Declined(State(), "/home/you/.local/share"));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "state" / "velquor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(firststart::SetDeclined(State(), roots[1], false, &error)) << error;
    EXPECT_FALSE(firststart::Declined(State(), roots[1]));
    for (const std::string& r : {roots[0], roots[2], roots[3]}) EXPECT_TRUE(firststart::Declined(State(), r)) << r;
    // Asking again for what is already so writes nothing.
    const auto written = fs::last_write_time(State());
    fs::last_write_time(State(), written - std::chrono::hours(1));
    ASSERT_TRUE(firststart::SetDeclined(State(), roots[0], true, &error)) << error;
    ASSERT_TRUE(firststart::SetDeclined(State(), roots[1], false, &error)) << error;
    EXPECT_EQ(fs::last_write_time(State()), written - std::chrono::hours(1));
}

TEST_F(FirstStartTest, AStateFileThatCannotBeWrittenIsReported) {
    std::ofstream(dir_ / "state") << "a file where the folder should be";
    std::string error;
    EXPECT_FALSE(firststart::SetDeclined(State(), "/root", true, &error));
    EXPECT_NE(error.find((dir_ / "state").string()), std::string::npos) << error;
    EXPECT_FALSE(firststart::Declined(State(), "/root"));
}

// What is at the state file's path but cannot be taken as the list is neither read as one
// (nothing declined; a FIFO does not block, a device or a huge file is not read to its end)
// nor replaced on "Continue": the error says what it is, and it stays as it was.
TEST_F(FirstStartTest, WhatIsNotAStateFileIsNeitherReadNorReplaced) {
    const fs::path folder = dir_ / "state" / "velquor";
    const fs::path state = State();
    const std::string header = "# Velquor: data roots without maps for which the first start's offer was declined\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); }, "a FIFO"},
        {"link to a device", [&] { fs::create_symlink("/dev/zero", state); }, "a character device"},
        {"folder", [&] { fs::create_directory(state); }, "Is a directory"},
        {"link to another program's file",
         [&] {
             std::ofstream(dir_ / "passwd") << "root:x:0:0:root:/root:/bin/sh\n/home/you\n";
             fs::create_symlink(dir_ / "passwd", state);
         },
         "not a state file of Velquor"},
        {"too large",
         [&] { std::ofstream(state) << header << "/" << std::string(70 * 1024, 'a') << "\n"; }, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make();
        const auto before = fs::symlink_status(state).type();
        const uintmax_t sizeBefore = fs::symlink_status(state).type() == fs::file_type::regular ? fs::file_size(state) : 0;
        // Should a read block after all, the FIFO gets a writer that ends it, so that the test
        // fails instead of hanging.
        std::string error;
        auto asked = std::async(std::launch::async, [&] {
            return std::make_pair(firststart::Declined(state.string(), "/home/you"),
                                  firststart::SetDeclined(state.string(), "/home/you", true, &error));
        });
        if (asked.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the state file's read blocked";
            do {
                const int fd = ::open(state.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            } while (asked.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
        }
        const auto [declined, written] = asked.get();
        EXPECT_FALSE(declined);
        EXPECT_FALSE(written);
        EXPECT_NE(error.find(state.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(state).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(state), sizeBefore);
        }
    }
    std::ifstream passwd(dir_ / "passwd");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(passwd), {}), "root:x:0:0:root:/root:/bin/sh\n/home/you\n");
}

// Lines of the state file that are not entries (a relative path, an escape this program does
// not write) are not taken as declined roots and not copied when the file is written again;
// the file never outgrows what is read back, losing the roots declined longest ago first.
TEST_F(FirstStartTest, OnlyEntriesAreKeptAndTheFileStaysSmall) {
    fs::create_directories(dir_ / "state" / "velquor");
    const std::string header = "# Velquor: data roots without maps for which the first start's offer was declined\n";
    std::ofstream(State()) << header << "relative/root\n/bad\\qescape\n\n# a remark\n/kept\n/trailing\\\n";
    EXPECT_TRUE(firststart::Declined(State(), "/kept"));
    for (const char* r : {"relative/root", "/badqescape", "/bad\\qescape", "/trailing", "/trailing\\"}) {
        EXPECT_FALSE(firststart::Declined(State(), r)) << r;
    }
    std::string error;
    ASSERT_TRUE(firststart::SetDeclined(State(), "/new", true, &error)) << error;
    std::ifstream in(State());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), header + "/kept\n/new\n");

    std::vector<std::string> roots;
    for (int i = 0; i < 40; ++i) {
        roots.push_back("/" + std::to_string(i) + std::string(4000, 'r'));
        ASSERT_TRUE(firststart::SetDeclined(State(), roots.back(), true, &error)) << error;
        ASSERT_TRUE(firststart::Declined(State(), roots.back())) << i;
    }
    EXPECT_LE(fs::file_size(State()), 64u * 1024);
    EXPECT_FALSE(firststart::Declined(State(), "/kept"));
    EXPECT_FALSE(firststart::Declined(State(), roots.front()));
    EXPECT_TRUE(firststart::Declined(State(), roots[roots.size() - 2]));
}

// The command shows the plain name only when PATH finds that very program first.
TEST_F(FirstStartTest, CommandWordIsThePlainNameOnlyWhenPathFindsThatProgram) {
    for (const char* d : {"bin", "other", "my dir"}) fs::create_directories(dir_ / d);
    for (const char* d : {"bin", "other", "my dir"}) {
        std::ofstream(dir_ / d / "velquor-data") << "#!/bin/sh\n";
        fs::permissions(dir_ / d / "velquor-data", fs::perms::owner_all);
    }
    const std::string tool = (dir_ / "bin" / "velquor-data").string();
    const char* saved = std::getenv("PATH");
    const std::string oldPath = saved != nullptr ? saved : "";
    struct Case {
        std::string path;
        std::string tool;
        std::string expected;
    } cases[] = {
        {(dir_ / "bin").string() + ":/usr/bin", tool, "velquor-data"},
        {"/usr/bin:" + (dir_ / "bin").string(), tool, "velquor-data"},  // none in /usr/bin
        {(dir_ / "other").string() + ":" + (dir_ / "bin").string(), tool, tool},  // another one comes first
        {"", tool, tool},
        {(dir_ / "bin").string(), (dir_ / "my dir" / "velquor-data").string(),
         hostpaths::ShellWord((dir_ / "my dir" / "velquor-data").string())},
    };
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(firststart::CommandWord(c.tool), c.expected) << c.path;
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(firststart::ImportCommand("velquor-data", "/home/you/it's mine"),
              "velquor-data import --root '/home/you/it'\\''s mine' GAMEDIR");
}

// The program gets its arguments as they are (no shell), its output is collected, and its
// status, a signal or a failure to start are told apart.
TEST_F(FirstStartTest, RunsAProgramWithItsArgumentsAsTheyAre) {
    const firststart::ChildResult echo =
        firststart::RunAndWait({"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$(x)", ";"});
    ASSERT_TRUE(echo.ran) << echo.error;
    EXPECT_EQ(echo.status, 3);
    EXPECT_EQ(echo.output, "a b|$(x)|;|err\n");

    const firststart::ChildResult killed = firststart::RunAndWait({"/bin/sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(killed.ran);
    EXPECT_EQ(killed.status, -1);

    const firststart::ChildResult missing = firststart::RunAndWait({(dir_ / "no-such-program").string()});
    EXPECT_FALSE(missing.ran);
    EXPECT_NE(missing.error.find("no-such-program"), std::string::npos) << missing.error;

    // A program that writes more than is kept is read to its end, not blocked on the pipe.
    const firststart::ChildResult lots = firststart::RunAndWait({"/bin/sh", "-c", "head -c 300000 /dev/zero; exit 0"});
    ASSERT_TRUE(lots.ran);
    EXPECT_EQ(lots.status, 0);
    EXPECT_EQ(lots.output.size(), 64u * 1024u);
}

}  // namespace

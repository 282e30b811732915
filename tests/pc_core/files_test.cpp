// DOS paths below the data root: separators, case-insensitive components, and files opened
// through them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"

using namespace pctest;
namespace fs = std::filesystem;

namespace {

class Files : public PcCore {
protected:
    void SetUp() override {
        PcCore::SetUp();
        std::random_device rd;
        root_ = fs::temp_directory_path() / ("velquor_pc_core_" + std::to_string(rd()));
        fs::create_directories(root_ / "Data" / "ultima4");
        fs::create_directories(root_ / "Data" / "ULTIMA5");
        Write(root_ / "Data" / "ultima4" / "World.Map", "world");
        Write(root_ / "Data" / "LOGO.RAW", std::string("\r\n\x1a\0x", 5));
        savedRoot_ = pc::DataRoot();
        pc::SetDataRoot(root_.string());
    }
    void TearDown() override {
        pc::SetProgramFiles({}, {});
        pc::SetDataRoot(savedRoot_);
        std::error_code ec;
        fs::remove_all(root_, ec);
        PcCore::TearDown();
    }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string Under(const std::string& rest) const { return root_.string() + "/" + rest; }

    fs::path root_;
    std::string savedRoot_;
};

}  // namespace

TEST_F(Files, ResolvesEachComponentIgnoringCase) {
    struct Case {
        const char* dos;
        std::string host;
    };
    const Case cases[] = {
        {"DATA\\ULTIMA4\\WORLD.MAP", Under("Data/ultima4/World.Map")},
        {"data/Ultima4/world.map", Under("Data/ultima4/World.Map")},
        {"DATA\\ULTIMA5", Under("Data/ULTIMA5")},
        // Missing parts are kept as written, and nothing after them is matched.
        {"DATA\\ULTIMA3\\WORLD.MAP", Under("Data/ULTIMA3/WORLD.MAP")},
        {"DATA\\ULTIMA4\\TOWNE.ULT", Under("Data/ultima4/TOWNE.ULT")},
        // Doubled separators collapse; "." and ".." pass through.
        {"DATA\\\\LOGO.RAW", Under("Data/LOGO.RAW")},
        {".\\DATA\\ULTIMA4\\..\\LOGO.RAW", Under("./Data/ultima4/../LOGO.RAW")},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::ResolvePath(c.dos), c.host) << c.dos;
}

TEST_F(Files, ExactSpellingWinsOverOtherCases) {
    Write(root_ / "Data" / "logo.raw", "lower");
    EXPECT_EQ(pc::ResolvePath("DATA\\logo.raw"), Under("Data/logo.raw"));
    EXPECT_EQ(pc::ResolvePath("DATA\\LOGO.RAW"), Under("Data/LOGO.RAW"));
    // Neither spelling exact: the choice is the same on every run (first in name order).
    EXPECT_EQ(pc::ResolvePath("DATA\\Logo.Raw"), Under("Data/LOGO.RAW"));
}

// One resolver for many paths reads each folder once and keeps its names: it names the same
// files as ResolveBelow, whatever the order of the paths that went through a folder before.
TEST_F(Files, ABatchResolverNamesWhatResolveBelowNames) {
    Write(root_ / "Data" / "logo.raw", "lower");
    const char* paths[] = {
        "DATA\\ULTIMA4\\WORLD.MAP", "data/Ultima4/world.map", "DATA\\ULTIMA5", "DATA\\ULTIMA3\\WORLD.MAP",
        "DATA\\ULTIMA4\\TOWNE.ULT", "DATA\\\\LOGO.RAW", ".\\DATA\\ULTIMA4\\..\\LOGO.RAW", "DATA\\logo.raw",
        "DATA\\Logo.Raw", "DATA\\LOGO.RAW", "/absolute/path", "", "DATA\\ULTIMA4\\WORLD.MAP",
    };
    pc::BelowResolver below(root_.string());
    for (const char* path : paths) EXPECT_EQ(below.Resolve(path), pc::ResolveBelow(root_.string(), path)) << path;
    EXPECT_EQ(below.Resolve("DATA\\Logo.Raw"), Under("Data/LOGO.RAW"));
    EXPECT_EQ(below.Resolve(nullptr), "");
}

TEST_F(Files, AbsoluteHostPathsAreTakenAsTheyAre) {
    const std::string abs = Under("Data/LOGO.RAW");
    EXPECT_EQ(pc::ResolvePath(abs.c_str()), abs);
}

TEST_F(Files, EmptyRootMeansTheCurrentDirectory) {
    pc::SetDataRoot("");
    const fs::path cwd = fs::current_path();
    fs::current_path(root_);
    const std::string resolved = pc::ResolvePath("DATA\\ULTIMA4\\WORLD.MAP");
    fs::current_path(cwd);
    EXPECT_EQ(resolved, "Data/ultima4/World.Map");
}

TEST_F(Files, OpenReadsBinaryWhateverTheMode) {
    for (const char* mode : {"r", "rb", "rt"}) {
        FILE* f = PC_FOpen("data\\logo.raw", mode);
        ASSERT_NE(f, nullptr) << mode;
        char buf[8] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u) << mode;
        EXPECT_EQ(std::string(buf, 5), std::string("\r\n\x1a\0x", 5)) << mode;
        std::fclose(f);
    }
    EXPECT_EQ(PC_FOpen("DATA\\NOPE.MAP", "rb"), nullptr);
    EXPECT_EQ(PC_FOpen(nullptr, "rb"), nullptr);
    // Writing creates the file under the name as written where nothing matches.
    FILE* w = PC_FOpen("DATA\\ULTIMA5\\NEW.MAP", "wb");
    ASSERT_NE(w, nullptr);
    std::fputs("x", w);
    std::fclose(w);
    EXPECT_TRUE(fs::exists(root_ / "Data" / "ULTIMA5" / "NEW.MAP"));
}

TEST_F(Files, DataRootSurvivesReset) {
    pc::Reset();
    EXPECT_EQ(pc::DataRoot(), root_.string());
}

namespace {

TEST_F(Files, RenameRemoveAndSameFileResolveDosPaths) {
    EXPECT_NE(PC_SameFile("DATA\\ULTIMA4\\WORLD.MAP", "data\\Ultima4\\world.map"), 0);
    EXPECT_EQ(PC_SameFile("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\LOGO.RAW"), 0);
    EXPECT_EQ(PC_SameFile("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\MISSING.MAP"), 0);

    // A rename replaces an existing target, in the directory the DOS path names.
    ASSERT_EQ(PC_Rename("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\LOGO.RAW"), 0);
    EXPECT_FALSE(fs::exists(root_ / "Data" / "ultima4" / "World.Map"));
    std::ifstream in(root_ / "Data" / "LOGO.RAW", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "world");

    EXPECT_EQ(PC_Remove("data\\logo.raw"), 0);
    EXPECT_FALSE(fs::exists(root_ / "Data" / "LOGO.RAW"));
    EXPECT_NE(PC_Remove("DATA\\LOGO.RAW"), 0);
    EXPECT_NE(PC_Rename("DATA\\NOPE", "DATA\\OTHER"), 0);
}

}  // namespace

// Only regular files open, at once: a FIFO with no writer (which would block a read open for
// ever), a folder, a device. They fail as a missing file does, and a FIFO or folder opened for
// writing is left as it was.
TEST_F(Files, OnlyRegularFilesOpen) {
    ASSERT_EQ(::mkfifo((root_ / "Data" / "LOGO.FNT").c_str(), 0644), 0);
    struct Case {
        const char* path;
        const char* mode;
    };
    const Case cases[] = {
        {"DATA\\LOGO.FNT", "rb"}, {"DATA\\LOGO.FNT", "wb"}, {"DATA\\LOGO.FNT", "r+b"}, {"DATA\\LOGO.FNT", "ab"},
        {"DATA\\ULTIMA5", "rb"},  {"DATA\\ULTIMA5", "wb"},  {"/dev/zero", "rb"},       {"/dev/null", "wb"},
    };
    ::alarm(20);  // a hang ends the test program instead of the whole run
    for (const Case& c : cases) {
        FILE* f = PC_FOpen(c.path, c.mode);
        EXPECT_EQ(f, nullptr) << c.path << " " << c.mode;
        if (f != nullptr) std::fclose(f);
    }
    ::alarm(0);
    EXPECT_TRUE(fs::is_fifo(root_ / "Data" / "LOGO.FNT"));
    EXPECT_TRUE(fs::is_directory(root_ / "Data" / "ULTIMA5"));
}

// The host hears of every file the program opened, with the path and mode as the program gave
// them, and of nothing that failed to open.
TEST_F(Files, TheHostIsToldOfEachFileOpened) {
    struct Recorder : pc::Host {
        void OnFileOpened(const char* dosPath, const char* mode) override {
            opened.push_back(std::string(dosPath) + " " + mode);
        }
        std::vector<std::string> opened;
    } recorder;
    pc::SetHost(&recorder);
    for (const char* path :
         {"data\\ULTIMA4\\world.map", "DATA\\ULTIMA4\\MISSING.MAP", "DATA\\ULTIMA5", "DATA\\NEW.BIN"}) {
        FILE* f = PC_FOpen(path, std::string(path) == "DATA\\NEW.BIN" ? "wb" : "rb");
        if (f != nullptr) std::fclose(f);
    }
    pc::SetHost(nullptr);
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{"data\\ULTIMA4\\world.map rb", "DATA\\NEW.BIN wb"}));
}

TEST_F(Files, LengthsComeFromTheFileSystem) {
    FILE* f = PC_FOpen("DATA\\ULTIMA4\\WORLD.MAP", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PC_FileLength(f), 5);
    std::fgetc(f);
    EXPECT_EQ(PC_FileLength(f), 5);  // wherever the position is
    EXPECT_EQ(std::fgetc(f), 'o');   // and without moving it
    std::fclose(f);
    EXPECT_EQ(PC_FileLength(nullptr), -1);
}

// New files through the file services: named only at commit, in the folder the DOS path
// resolves to, replacing an earlier file of any case; special files refused.
TEST_F(Files, NewFilesTakeTheirNameAtCommit) {
    PC_NewFile* file = nullptr;
    ASSERT_EQ(PC_CreateNew("data\\ultima4\\world.map", &file), PC_NEW_OK);
    std::fputs("replaced", PC_NewFileStream(file));
    std::fflush(PC_NewFileStream(file));
    std::ifstream before(root_ / "Data" / "ultima4" / "World.Map", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>()), "world");
    EXPECT_EQ(PC_CommitNew(file), PC_NEW_OK);
    std::ifstream after(root_ / "Data" / "ultima4" / "World.Map", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), "replaced");

    ASSERT_EQ(PC_CreateNew("DATA\\NEW.DAT", &file), PC_NEW_OK);
    PC_DiscardNew(file);
    EXPECT_FALSE(fs::exists(root_ / "Data" / "NEW.DAT"));

    ASSERT_EQ(::mkfifo((root_ / "Data" / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(PC_CreateNew("DATA\\FIFO", &file), PC_NEW_NOT_REGULAR);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(PC_CreateNew("DATA\\ULTIMA5", &file), PC_NEW_NOT_REGULAR);
    EXPECT_EQ(PC_CreateNew("DATA\\NOWHERE\\NEW.DAT", &file), PC_NEW_FAILED);
    EXPECT_TRUE(fs::is_fifo(root_ / "Data" / "fifo"));
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(root_ / "Data")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4u);  // LOGO.RAW, fifo, ultima4, ULTIMA5
}

TEST_F(Files, ProgramFilesComeFromTheRootFirstThenTheFallbacksInOrder) {
    // Two installed copies: only the second has the font; the root has its own picture.
    const fs::path first = root_ / "first", second = root_ / "second";
    fs::create_directories(first / "DATA");
    fs::create_directories(second / "data");
    Write(first / "DATA" / "LOGO.RAW", "first picture");
    Write(second / "data" / "logo.fnt", "second font");
    Write(second / "data" / "logo.raw", "second picture");
    pc::SetProgramFiles({"DATA\\LOGO.RAW", "DATA\\LOGO.FNT"}, {first.string(), second.string()});

    EXPECT_EQ(pc::ResolveForReading("DATA\\LOGO.RAW"), Under("Data/LOGO.RAW")) << "the root's own copy wins";
    EXPECT_EQ(pc::ResolveForReading("data/logo.fnt"), (second / "data" / "logo.fnt").string());
    fs::remove(root_ / "Data" / "LOGO.RAW");
    EXPECT_EQ(pc::ResolveForReading("DATA\\LOGO.RAW"), (first / "DATA" / "LOGO.RAW").string());
    FILE* f = PC_FOpen("DATA\\LOGO.FNT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 11u);
    std::fclose(f);
    EXPECT_EQ(std::string(buf), "second font");

    // Maps never come from elsewhere, and writing never leaves the root.
    Write(second / "data" / "WORLD.MAP", "not mine");
    EXPECT_EQ(pc::ResolveForReading("DATA\\WORLD.MAP"), Under("Data/WORLD.MAP"));
    EXPECT_EQ(PC_FOpen("DATA\\WORLD.MAP", "rb"), nullptr);
    FILE* w = PC_FOpen("DATA\\LOGO.FNT", "wb");
    ASSERT_NE(w, nullptr);
    std::fclose(w);
    EXPECT_TRUE(fs::exists(root_ / "Data" / "LOGO.FNT"));
    EXPECT_EQ(fs::file_size(second / "data" / "logo.fnt"), 11u);

    // None of them has it: the root's name, as without fallbacks.
    pc::SetProgramFiles({"DATA\\LOGO.RAW"}, {root_.string() + "/nowhere"});
    EXPECT_EQ(pc::ResolveForReading("DATA\\LOGO.RAW"), Under("Data/LOGO.RAW"));
}

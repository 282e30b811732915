// DOS paths below the data root: separators, case-insensitive components, and files opened
// through them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

// Shared pieces of the install and package tests: running an installed tree's programs from
// a folder of their own, with game files imported by the installed velquor-data, and the
// menu frame they should show.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "hosts/headless/headless.h"
#include "support/shell.h"
#include "tests/tools/tools_test_util.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"

namespace installtest {

namespace fs = std::filesystem;

using testsupport::Outcome;
using testsupport::RunShell;
using testsupport::ShellWord;

inline bool OnPath(const std::string& tool) { return RunShell("command -v " + ShellWord(tool)).status == 0; }

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The key script of the runs: the menu is shown at retrace 150, ESC and Enter quit.
constexpr const char* kQuitKeys = "@200 Esc @210 Enter";
constexpr uint64_t kMenuFrame = 150;

// The menu frame as this build's program shows it, with the source tree's DATA.
inline pc::Picture ReferenceMenu() {
    headless::Options o;
    o.dataRoot = VELQUOR_SOURCE_DIR;
    o.keyScript = kQuitKeys;
    o.captureFrames = {kMenuFrame};
    o.echoStdout = false;
    headless::Result r = headless::Run(o, [] { Introduction(); });
    ViewerReleaseAll();
    EXPECT_EQ(r.status, 0) << r.message;
    return r.captured.empty() ? pc::Picture{} : r.captured.front().picture;
}

// A scratch folder with an unrelated current directory, a home and a game installation.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velquor-install-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "elsewhere");
        fs::create_directories(dir_ / "home");
        toolstest::MakeUltima4(dir_ / "ULTIMA4");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Runs an installed program in dir_/elsewhere, with no display and a home of its own.
    Outcome RunInstalled(const fs::path& program, const std::vector<std::string>& args,
                         const std::string& env = "") {
        std::string command = "cd " + ShellWord((dir_ / "elsewhere").string()) +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY -u VELQUOR_DATA -u XDG_DATA_HOME HOME=" +
                              ShellWord((dir_ / "home").string()) + " " + env + " " + ShellWord(program.string());
        for (const std::string& a : args) command += " " + ShellWord(a);
        return RunShell(command);
    }

    // The installed velquor-data imports the game into the default data root (below the home),
    // and the installed velquor shows the menu from there and quits: the program's own files
    // come from the installation, the maps from the data root, which has nothing else.
    void ImportAndView(const fs::path& bin) {
        Outcome imported = RunInstalled(bin / "velquor-data", {"import", (dir_ / "ULTIMA4").string()});
        ASSERT_EQ(imported.status, 0) << imported.out;
        const fs::path root = dir_ / "home" / ".local" / "share" / "velquor";
        EXPECT_NE(imported.out.find(" files written below " + root.string() + "\n"), std::string::npos) << imported.out;
        for (const std::string& f : toolstest::ListTree(root)) {
            EXPECT_EQ(f.rfind("DATA/ULTIMA4/", 0), 0u) << "the data root holds only imported maps: " << f;
        }

        Outcome listed = RunInstalled(bin / "velquor-data", {"list"});
        EXPECT_EQ(listed.status, 0) << listed.out;
        EXPECT_NE(listed.out.find("data root: " + root.string() + " (the default)"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("36 maps: 17 imported, 0 sample, 19 missing, 0 damaged"), std::string::npos)
            << listed.out;
        EXPECT_NE(listed.out.find("installed"), std::string::npos) << listed.out;

        Outcome run = RunInstalled(bin / "velquor", {"--headless", "--keys", kQuitKeys, "--capture",
                                                     std::to_string(kMenuFrame), "--out", (dir_ / "frames").string()});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Ehancements wished:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("velquor: 19 of the 36 maps are missing below " + root.string()), std::string::npos)
            << run.out;

        // The menu in the program's own colours: the frame is the reference frame exactly.
        const pc::Picture reference = ReferenceMenu();
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(kMenuFrame));
        ASSERT_TRUE(hostpng::ReadRgb((dir_ / "frames" / name).string(), w, h, rgb, &error)) << error;
        EXPECT_EQ(w, reference.width);
        EXPECT_EQ(h, reference.height);
        EXPECT_TRUE(rgb == reference.rgb) << "the installed program's menu differs from this build's";
        size_t lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 16;
        EXPECT_GT(lit, rgb.size() / 6) << "the menu is shown, not a black screen";
    }

    fs::path dir_;
};

}  // namespace installtest

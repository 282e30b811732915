// The `velquor` command line: options, their errors, and headless runs of the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/common/png.h"
#include "tools/lib/demo.h"
#include "viewer/runes.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;  // standard output and standard error together
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        binary_ = fs::path(VELQUOR_BINARY_DIR) / "hosts" / "velquor";
        if (!fs::exists(binary_)) GTEST_SKIP() << binary_ << " is not built";
        dir_ = fs::temp_directory_path() / ("velquor-cli-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs velquor in the test's folder, with no display, so nothing can open a window.
    Outcome Run(const std::vector<std::string>& args) {
        std::string command = "cd " + Quote(dir_.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                              Quote(binary_.string());
        for (const std::string& a : args) command += " " + Quote(a);
        command += " 2>&1 </dev/null";
        Outcome o;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return o;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
        int ws = pclose(p);
        o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        return o;
    }

    bool HaveData() const {
        fs::path data = fs::path(VELQUOR_SOURCE_DIR) / "DATA";
        return fs::exists(data / "LOGO.RAW") && fs::exists(data / "LOGO.FNT");
    }

    fs::path binary_;
    fs::path dir_;
};

TEST_F(CliTest, HelpListsEveryOptionAndVersion) {
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--data", "--headless", "--keys", "--keys-file", "--capture", "--capture-every",
                               "--capture-last", "--out", "--max-frames", "--fullscreen", "--scale",
                               "--screenshot-dir", "--screenshot-format", "--music", "--help", "--version", "F12", "Shift+F12",
                               "Alt+Enter"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Velquor 1.2.0\n");
}

TEST_F(CliTest, BadOptionsExitWithStatusTwoAndSayWhy) {
    std::ofstream(dir_ / "bad.keys") << "Enter\n@0 Esc\n";
    struct Case {
        std::vector<std::string> args;
        std::string needle;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"MAP.DAT"}, "unexpected argument 'MAP.DAT'"},
        {{"--data"}, "--data needs a folder"},
        {{"--data", "/no/such/folder"}, "no such folder"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
        {{"--scale", "17"}, "from 1 to 16"},
        {{"--scale=x2"}, "--scale"},
        {{"--help=yes"}, "takes no value"},
        {{"--keys", "Enter"}, "--keys works with --headless only"},
        {{"--capture-last"}, "--headless only"},
        {{"--headless", "--fullscreen"}, "--fullscreen is for the window"},
        {{"--headless", "--scale", "2"}, "--scale is for the window"},
        {{"--headless", "--keys", "Enter Entr"}, "key script line 1: unknown key 'Entr'"},
        {{"--headless", "--keys-file", "bad.keys"}, "key script line 2"},
        {{"--headless", "--keys-file", "missing.keys"}, "cannot read the key script file missing.keys"},
        {{"--headless", "--capture", "1,,3"}, "'' is not a retrace number"},
        {{"--headless", "--capture", "5,"}, "--capture needs retrace numbers"},
        {{"--headless", "--capture-every", "0"}, "--capture-every needs"},
        {{"--headless", "--max-frames", "-1"}, "--max-frames needs"},
    };
    for (const Case& c : cases) {
        Outcome o = Run(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(o.status, 2) << shown << "\n" << o.out;
        EXPECT_NE(o.out.find(c.needle), std::string::npos) << shown << "\n" << o.out;
        EXPECT_NE(o.out.find("velquor --help"), std::string::npos) << shown;
    }
}

TEST_F(CliTest, NoDisplaySuggestsHeadless) {
    Outcome o = Run({"--data", dir_.string()});
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.out.find("--headless"), std::string::npos) << o.out;
}

TEST_F(CliTest, HeadlessRunOfTheProgramToItsClosingText) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    // ESC selects QUIT, Enter confirms; the run ends with the closing text, status 0. The
    // script comes from a file and the command line together.
    std::ofstream(dir_ / "quit.keys") << "# leave at once\n@200 Esc\n";
    Outcome o = Run({"--headless", "--data", VELQUOR_SOURCE_DIR, "--keys-file", "quit.keys", "--keys", "@210 Enter",
                     "--capture", "150", "--capture-last", "--out", "frames"});
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Ehancements wished:"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame-000150.png"));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "frames")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);

    // The menu in frame 150: 80x50 text at 720x400, not black.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(hostpng::ReadRgb((dir_ / "frames" / "frame-000150.png").string(), w, h, rgb, &error)) << error;
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 16;
    EXPECT_GT(lit, static_cast<size_t>(w) * h / 2);
}

TEST_F(CliTest, HeadlessRunsStaySilent) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    // A music folder below the data root, with a list full of mistakes: a headless run does not
    // read it (no warning) and opens no audio device.
    fs::create_directories(dir_ / "root" / "DATA");
    fs::create_directories(dir_ / "root" / "music");
    for (const char* name : {"LOGO.RAW", "LOGO.FNT"}) {
        fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / name, dir_ / "root" / "DATA" / name);
    }
    std::ofstream(dir_ / "root" / "music" / "music.txt") << "menu = missing.ogg\nno equals sign\n";
    Outcome o = Run({"--headless", "--data", (dir_ / "root").string(), "--max-frames", "90"});
    EXPECT_EQ(o.status, 4) << o.out;
    EXPECT_EQ(o.out.find("music"), std::string::npos) << o.out;
}

TEST_F(CliTest, HeadlessRunsThatDoNotFinish) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    // The menu polls the keyboard: without keys it runs to the frame limit.
    Outcome limited = Run({"--headless", "--data", VELQUOR_SOURCE_DIR, "--max-frames", "90"});
    EXPECT_EQ(limited.status, 4) << limited.out;
    EXPECT_NE(limited.out.find("frame limit 90 reached"), std::string::npos) << limited.out;

    // Missing files: the program prints its messages and ends; velquor's status is 0, as the
    // program sets none.
    Outcome missing = Run({"--headless", "--data", dir_.string()});
    EXPECT_EQ(missing.status, 0) << missing.out;
    EXPECT_NE(missing.out.find("ERROR: "), std::string::npos) << missing.out;
}

TEST_F(CliTest, EnhancedOpenGoesStraightToThePlace) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(dir_, false, out, err), 0) << err.str();
    for (const char* f : {"LOGO.RAW", "LOGO.FNT"}) fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / f, dir_ / "DATA" / f);

    // The map comes up without the menu, centred on the place, and waits for keys.
    Outcome o = Run({"--headless", "--enhanced", "--data", dir_.string(), "--open", "u4/britannia", "--goto",
                     "amberfold", "--zoom", "3", "--capture-last", "--out", "frames"});
    EXPECT_EQ(o.status, 3) << o.out;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    fs::path frame;
    for (const auto& e : fs::directory_iterator(dir_ / "frames")) frame = e.path();
    ASSERT_TRUE(hostpng::ReadRgb(frame.string(), w, h, rgb, &error)) << error;
    EXPECT_EQ(w, 320) << "the map view's mode, not the menu's";
    EXPECT_EQ(h, 200);
    // Amberfold (173, 36) in the middle of the 40 x 25 view; the legend's four rows at the
    // bottom, the second one "Lat " and the rune of C (row 36: band C, cell E) in text column
    // 4, bright on dark.
    uint8_t rune[8];
    RuneGlyph('C', rune);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            const uint8_t* px = rgb.data() + 3 * ((176 + r) * 320 + 32 + b);
            EXPECT_EQ(px[0] + px[1] + px[2] > 384, (rune[r] & (0x80 >> b)) != 0) << r << "," << b;
        }

    // A name the place file does not have: the map still opens; the run says so and ends 6.
    Outcome missing = Run({"--headless", "--enhanced", "--data", dir_.string(), "--open", "13", "--goto",
                           "Atlantis"});
    EXPECT_EQ(missing.status, 6) << missing.out;
    EXPECT_NE(missing.out.find("--goto Atlantis: the map has no place of that name"), std::string::npos) << missing.out;

    // The options need --enhanced.
    Outcome plain = Run({"--headless", "--open", "13"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_NE(plain.out.find("--open is one of the enhancements"), std::string::npos) << plain.out;
}

}  // namespace

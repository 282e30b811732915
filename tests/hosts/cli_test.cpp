// The `velquor` command line: options, their errors, and headless runs of the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "support/scratch_dir.h"
#include "support/shell.h"
#include "tools/lib/demo.h"
#include "viewer/runes.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Outcome;
using testsupport::RunShell;
using testsupport::ShellWord;

class CliTest : public testsupport::ScratchDirTest {
protected:
    CliTest() : ScratchDirTest("cli") {}

    void SetUp() override {
        binary_ = fs::path(VELQUOR_BINARY_DIR) / "hosts" / "velquor";
        if (!fs::exists(binary_)) GTEST_SKIP() << binary_ << " is not built";
        ScratchDirTest::SetUp();
    }
    void TearDown() override {
        if (!dir_.empty()) ScratchDirTest::TearDown();
    }

    // Runs velquor in the test's folder, with no display, so nothing can open a window.
    Outcome Run(const std::vector<std::string>& args) { return RunBinary(binary_, args); }
    Outcome RunBinary(const fs::path& binary, const std::vector<std::string>& args) {
        std::string command = "cd " + ShellWord(dir_.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u VELQUOR_DATA " +
                              ShellWord(binary.string());
        for (const std::string& a : args) command += " " + ShellWord(a);
        return RunShell(command);
    }

    bool HaveData() const {
        fs::path data = fs::path(VELQUOR_SOURCE_DIR) / "DATA";
        return fs::exists(data / "LOGO.RAW") && fs::exists(data / "LOGO.FNT");
    }

    fs::path binary_;
};

TEST_F(CliTest, HelpListsEveryOptionAndVersion) {
    Outcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--data", "--headless", "--keys", "--keys-file", "--capture", "--capture-every",
                               "--capture-last", "--out", "--max-frames", "--fullscreen", "--scale",
                               "--screenshot-dir", "--screenshot-format", "--music", "--enhanced", "--vesa", "--help", "--version", "F12", "Shift+F12",
                               "Alt+Enter", "VELQUOR_DATA", "velquor-data import"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // The GNU form: name and version, the copyright line, the licence, no warranty.
    Outcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("velquor (Velquor) 1.2.0\nCopyright (C) 2026 ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("NO WARRANTY"), std::string::npos) << version.out;
}

TEST_F(CliTest, BadOptionsExitWithStatusTwoAndSayWhy) {
    std::ofstream(dir_ / "bad.keys") << "Enter\n@0 Esc\n";
    struct Case {
        std::vector<std::string> args;
        std::string needle;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--fulscreen"}, "unknown option '--fulscreen'; did you mean '--fullscreen'?"},
        {{"--dta=x"}, "unknown option '--dta=x'; did you mean '--data'?"},
        {{"--enhancd", "--open", "0"}, "did you mean '--enhanced'?"},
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

// Without a display (and without a runtime folder, as on a bare server), the window run says
// so in velquor's own words only, and gives a command that does show something: run as it is
// printed, it saves a picture of the menu and ends with status 0.
TEST_F(CliTest, NoDisplayGivesACommandThatSavesTheMenu) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    const std::string root = VELQUOR_SOURCE_DIR;
    Outcome o = RunBinary("/usr/bin/env", {"-u", "XDG_RUNTIME_DIR", binary_.string(), "--data", root});
    if (o.out.find("this build has no window") != std::string::npos) GTEST_SKIP() << "built without the window";
    EXPECT_EQ(o.status, 1) << o.out;
    std::istringstream lines(o.out);
    std::string command;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("velquor: ", 0), 0u) << "a line not of velquor's: " << line;
        const std::string saves = "velquor: without a window, this saves a picture of the menu as "
                                  "velquor-frames/frame-000150.png: ";
        if (line.rfind(saves, 0) == 0) command = line.substr(saves.size());
    }
    ASSERT_FALSE(command.empty()) << o.out;
    EXPECT_EQ(command.rfind(ShellWord(binary_.string()) + " --headless --data " + ShellWord(root) + " ", 0), 0u)
        << command;

    Outcome shown = RunShell("cd " + ShellWord(dir_.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + command);
    EXPECT_EQ(shown.status, 0) << shown.out;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(hostpng::ReadRgb((dir_ / "velquor-frames" / "frame-000150.png").string(), w, h, rgb, &error)) << error;
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 400);
    size_t lit = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 16;
    EXPECT_GT(lit, static_cast<size_t>(w) * h / 2) << "the menu is shown";
}

// A headless run must not pay for the window's libraries: the program needs none of them
// (its dynamic section names them not), the window host is a module it loads for a window run.
TEST_F(CliTest, TheProgramLinksNoDisplayOrSoundLibrary) {
    const Outcome needed = RunBinary("/bin/sh", {"-c", "readelf -d " + ShellWord(binary_.string()) + " | grep NEEDED"});
    ASSERT_NE(needed.out.find("libc.so"), std::string::npos) << needed.out;
    for (const char* library : {"libSDL2", "libX11", "libasound", "libpulse"}) {
        EXPECT_EQ(needed.out.find(library), std::string::npos) << library << " in\n" << needed.out;
    }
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

    // A data root without maps: one line says so, and the program runs to its menu.
    Outcome empty = Run({"--headless", "--data", dir_.string(), "--max-frames", "90"});
    EXPECT_EQ(empty.status, 4) << empty.out;
    EXPECT_NE(empty.out.find("velquor: 36 of the 36 maps are missing below " + dir_.string() +
                             ": import your games with 'velquor-data import --root " + dir_.string() + " GAMEDIR'"),
              std::string::npos)
        << empty.out;
}

// A data root, key script or folder whose name holds control characters (an escape sequence
// that would recolour the terminal or retitle its window) is named quoted in every message,
// as coreutils names it, and never raw.
TEST_F(CliTest, ControlCharactersInPathsAreNeverPrintedRaw) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    const std::string odd = "x\x1b[31mred\x1b]0;title\x07";
    const std::string shown = "'x'$'\\033''[31mred'$'\\033'']0;title'$'\\a'";
    fs::create_directories(dir_ / odd);
    const std::string root = (dir_ / odd).string();
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"--headless", "--data", root, "--max-frames", "30"}, 4,
         "36 of the 36 maps are missing below '" + dir_.string() + "/" + shown.substr(1) +
             ": import your games with 'velquor-data import --root '" + dir_.string() + "/" + shown.substr(1)},
        {{"--headless", "--data", root + "/none"}, 2,
         "--data '" + dir_.string() + "/x'$'\\033''[31mred'$'\\033'']0;title'$'\\a''/none': no such folder"},
        {{"--headless", "--keys-file", root}, 2,
         "cannot read the key script file '" + dir_.string() + "/" + shown.substr(1) + ": Is a directory"},
        {{"--headless", "--data", VELQUOR_SOURCE_DIR, "--max-frames", "1", "--capture", "1", "--out", root + "/a/b"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome o = Run(c.args);
        EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find('\x07'), std::string::npos) << o.out;
        if (!c.says.empty()) {
            EXPECT_EQ(o.status, c.status) << o.out;
            EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
        }
    }
}

TEST_F(CliTest, FailureMessagesOfTheProgramEndWithStatusOne) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    // The data root's own copy of a program file wins over the installed one: a broken one
    // stops the program, which prints its messages; velquor says which host file it was.
    fs::create_directories(dir_ / "DATA");
    std::ofstream(dir_ / "DATA" / "LOGO.RAW", std::ios::binary) << "too short";
    Outcome shortLogo = Run({"--headless", "--data", dir_.string()});
    EXPECT_EQ(shortLogo.status, 1) << shortLogo.out;
    EXPECT_NE(shortLogo.out.find("ERROR: File DATA\\LOGO.RAW is too short"), std::string::npos) << shortLogo.out;
    EXPECT_NE(shortLogo.out.find("velquor: " + (dir_ / "DATA" / "LOGO.RAW").string() + ": the program could not read"),
              std::string::npos)
        << shortLogo.out;

    // Without a copy of its own, the data root gets the program's files from where the
    // binary came from (here the source tree, as the binary is this build tree's).
    fs::remove(dir_ / "DATA" / "LOGO.RAW");
    Outcome quit = Run({"--headless", "--data", dir_.string(), "--keys", "@100 Esc @110 Enter"});
    EXPECT_EQ(quit.status, 0) << quit.out;
    EXPECT_NE(quit.out.find("Ehancements wished:"), std::string::npos) << quit.out;

    // A binary with no installation beside it and outside the build tree has no copy at all.
    const fs::path lone = dir_ / "tree" / "bin" / "velquor";
    fs::create_directories(lone.parent_path());
    fs::copy_file(binary_, lone);
    Outcome none = RunBinary(lone, {"--headless", "--data", dir_.string()});
    EXPECT_EQ(none.status, 1) << none.out;
    EXPECT_NE(none.out.find("ERROR: Could not open file DATA\\LOGO.RAW"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("velquor: DATA/LOGO.RAW: no such file below " + dir_.string() +
                            " (and there is no installed data at " + (dir_ / "tree" / "share" / "velquor").string() +
                            "); reinstall Velquor, or pass --data with a folder that holds DATA/LOGO.RAW"),
              std::string::npos)
        << none.out;

    // Its installed data beside it, in a tree that may have been moved anywhere.
    fs::create_directories(dir_ / "tree" / "share" / "velquor" / "DATA");
    fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / "LOGO.RAW", dir_ / "tree" / "share" / "velquor" / "DATA" / "LOGO.RAW");
    Outcome noFont = RunBinary(lone, {"--headless", "--data", dir_.string()});
    EXPECT_EQ(noFont.status, 1) << noFont.out;
    EXPECT_NE(noFont.out.find("velquor: DATA/LOGO.FNT: no such file below " + dir_.string() + " or " +
                              (dir_ / "tree" / "share" / "velquor").string() + ";"),
              std::string::npos)
        << noFont.out;
    fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / "LOGO.FNT", dir_ / "tree" / "share" / "velquor" / "DATA" / "LOGO.FNT");
    Outcome installed = RunBinary(lone, {"--headless", "--data", dir_.string(), "--keys", "@100 Esc @110 Enter"});
    EXPECT_EQ(installed.status, 0) << installed.out;
}

TEST_F(CliTest, DataNamingAGameFolderOrADataFolderAdvisesWhatWorks) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    fs::create_directories(dir_ / "ULTIMA4");
    std::ofstream(dir_ / "ULTIMA4" / "world.map") << "the game's world";
    fs::create_directories(dir_ / "root" / "Data" / "ULTIMA4");
    const std::string game = (dir_ / "ULTIMA4").string(), root = (dir_ / "root").string();
    const struct {
        std::string data;
        std::string advice;
    } cases[] = {
        {game, "velquor: " + game + " holds the game files of Ultima IV, which velquor cannot show as they are: "
                   "import them with 'velquor-data import " + game + "', then run 'velquor' alone\n"},
        {root + "/Data", "velquor: " + root + "/Data is the DATA folder of " + root + ", not a data root: run "
                             "'velquor --data " + root + "'\n"},
        {root + "/Data/ULTIMA4", "velquor: " + root + "/Data/ULTIMA4 is in the DATA folder of " + root +
                                     ", not a data root: run 'velquor --data " + root + "'\n"},
    };
    // A wrong command line in both hosts: the advice alone, status 2, and nothing run.
    for (const auto& c : cases) {
        Outcome o = Run({"--headless", "--data", c.data, "--max-frames", "2"});
        EXPECT_EQ(o.status, 2) << o.out;
        EXPECT_EQ(o.out, c.advice);
        Outcome window = Run({"--data", c.data});
        EXPECT_EQ(window.status, 2) << window.out;
        EXPECT_EQ(window.out, c.advice);
    }
}

TEST_F(CliTest, DataRootSearchOrder) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    // The current directory counts when its DATA (in any case) holds a tile set; VELQUOR_DATA
    // comes before it, --data before both; the default is below XDG_DATA_HOME.
    fs::create_directories(dir_ / "data" / "ultima4");
    std::ofstream(dir_ / "data" / "ultima4" / "ultima4.qvt") << "a tile set";
    fs::create_directories(dir_ / "env");
    fs::create_directories(dir_ / "xdg");
    auto missingLine = [](const Outcome& o) {
        size_t at = o.out.find("maps are missing below ");
        if (at == std::string::npos) at = o.out.find("the data root ");
        return at == std::string::npos ? std::string() : o.out.substr(at, o.out.find('\n', at) - at);
    };
    const std::vector<std::string> run = {"--headless", "--max-frames", "2"};
    auto with = [&](const std::string& env, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = run;
        args.insert(args.end(), extra.begin(), extra.end());
        std::string command = "cd " + ShellWord(dir_.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u VELQUOR_DATA " +
                              env + " " + ShellWord(binary_.string());
        for (const std::string& a : args) command += " " + ShellWord(a);
        return RunShell(command);
    };
    const std::string xdg = "XDG_DATA_HOME=" + (dir_ / "xdg").string();
    EXPECT_NE(missingLine(with(xdg)).find("below " + dir_.string() + ":"), std::string::npos);
    EXPECT_NE(missingLine(with(xdg + " VELQUOR_DATA=env")).find("below " + (dir_ / "env").string() + ":"),
              std::string::npos);
    EXPECT_NE(missingLine(with(xdg + " VELQUOR_DATA=env", {"--data", "xdg"})).find("below " + (dir_ / "xdg").string() + ":"),
              std::string::npos);
    // DATA with the program's own files only (as in the source tree) is not a data root.
    fs::remove_all(dir_ / "data" / "ultima4");
    std::ofstream(dir_ / "data" / "LOGO.FNT") << "a font";
    EXPECT_NE(missingLine(with(xdg)).find("the data root " + (dir_ / "xdg" / "velquor").string() + " does not exist yet"),
              std::string::npos)
        << with(xdg).out;
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    EXPECT_NE(with("XDG_DATA_HOME=xdg HOME=" + dir_.string()).out.find(
                  "the data root " + (dir_ / ".local" / "share" / "velquor").string()),
              std::string::npos);
    Outcome badEnv = with("VELQUOR_DATA=" + (dir_ / "nowhere").string());
    EXPECT_EQ(badEnv.status, 2);
    EXPECT_NE(badEnv.out.find("velquor: VELQUOR_DATA=" + (dir_ / "nowhere").string() + ": no such folder"),
              std::string::npos)
        << badEnv.out;
}

TEST_F(CliTest, EnhancedOpenGoesStraightToThePlace) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(dir_, vdata::DemoMode::kReplace, out, err), 0) << err.str();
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
    EXPECT_NE(missing.out.find("--goto Atlantis: the map has no place of that name (see its .PLC file); Closest: "),
              std::string::npos)
        << missing.out;

    // A map whose file is missing: the program shows its message and goes on to the menu; the
    // run names the file on standard error and fails, even when it then quits from the menu.
    const fs::path world = dir_ / "DATA" / "ULTIMA4" / "WORLD.MAP";
    fs::rename(world, dir_ / "WORLD.MAP");
    Outcome absent = Run({"--headless", "--enhanced", "--data", dir_.string(), "--open", "u4/britannia", "--keys",
                          "@200 Esc +100 Enter", "--max-frames", "2000"});
    EXPECT_EQ(absent.status, 1) << absent.out;
    EXPECT_NE(absent.out.find("velquor: --open u4/britannia: " + world.string() + ": no such file"), std::string::npos)
        << absent.out;
    EXPECT_NE(absent.out.find("Tamsin"), std::string::npos) << "the closing text: the run quit from the menu";
    fs::rename(dir_ / "WORLD.MAP", world);

    // The options need --enhanced.
    Outcome plain = Run({"--headless", "--open", "13"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_NE(plain.out.find("--open is one of the enhancements"), std::string::npos) << plain.out;
}

// --enhanced --vesa: the first map opens at 640x480 and V goes on to 800x600; the captured
// frames have the screen's own size, and the closing text at the end is the DOS program's.
TEST_F(CliTest, HeadlessRunOnTheVesaScreens) {
    if (!HaveData()) GTEST_SKIP() << "DATA/LOGO.RAW or DATA/LOGO.FNT is missing";
    const fs::path root = dir_ / "root";
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(root, vdata::DemoMode::kReplace, out, err), 0) << err.str();
    for (const char* f : {"LOGO.RAW", "LOGO.FNT"}) fs::copy_file(fs::path(VELQUOR_SOURCE_DIR) / "DATA" / f, root / "DATA" / f);

    Outcome o = Run({"--headless", "--enhanced", "--vesa", "640x480", "--data", root.string(), "--keys",
                     "@80 Enter +200 3 +60 v +200 Esc +150 Esc Enter", "--capture", "300,500", "--out", "frames"});
    EXPECT_EQ(o.status, 0) << o.out;
    struct Frame { const char* name; int w, h; };
    for (const Frame f : {Frame{"frame-000300.png", 640, 480}, Frame{"frame-000500.png", 800, 600}}) {
        SCOPED_TRACE(f.name);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(hostpng::ReadRgb((dir_ / "frames" / f.name).string(), w, h, rgb, &error)) << error;
        EXPECT_EQ(w, f.w);
        EXPECT_EQ(h, f.h);
        size_t lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 16;
        EXPECT_GT(lit, static_cast<size_t>(w) * h / 4) << "a picture, not a black screen";
    }
    EXPECT_NE(o.out.find("Ehancements wished:"), std::string::npos) << o.out;
}

}  // namespace

// The `velquor` command line as a function: what each option sets, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/cli/command_line.h"

namespace {

using cli::Action;
using cli::ParseCommandLine;

// Returns the whole file as one string, with blanks and line ends kept, because stream buffer
// iterators skip nothing. A file that cannot be opened gives an empty string and no error, so a
// caller has to check for emptiness itself, as the manual page test does before it searches the
// text.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every option of the table is told of in --help and in the manual page (where "-" is "\-").
TEST(CommandLine, HelpAndTheManualPageNameEveryOption) {
    const std::string help = cli::HelpText();
    const std::string man = ReadText(std::filesystem::path(VELQUOR_SOURCE_DIR) / "packaging/man/velquor.6.in");
    ASSERT_FALSE(man.empty());
    for (const std::string& name : cli::OptionNames()) {
        // The two leading spaces ask for the name after an indent, so a mention inside a sentence
        // of the help, preceded by a single space, does not count.
        EXPECT_NE(help.find("  " + name), std::string::npos) << name;
        std::string roff;
        // Every hyphen is escaped, the inner ones too: "--max-frames" is looked up as
        // "\-\-max\-frames". An option written in the page with a bare hyphen therefore counts as
        // not documented.
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(roff), std::string::npos) << name << " is not in velquor(6)";
    }
    // The line end in the second string makes it match only where nothing follows the 6 on its
    // line; this works because ReadText keeps line ends.
    for (const char* also : {"Shift+F12", ".B 6\n"}) EXPECT_NE(man.find(also), std::string::npos) << also;
}

// Pins the defaults that hold when nothing is asked for. An empty argument list is a valid command
// line that gives kRun, not a usage error.
TEST(CommandLine, NoOptionsIsThePlainProgramInAWindow) {
    cli::Parsed p = ParseCommandLine({});
    ASSERT_EQ(p.action, Action::kRun);
    EXPECT_FALSE(p.settings.headless);
    EXPECT_FALSE(p.settings.enhanced);
    EXPECT_EQ(p.settings.vesaMode, 0) << "maps open in 320x200";
    EXPECT_TRUE(p.settings.dataRoot.empty());
    // 0 lies outside the 1 to 16 that --scale accepts, so it can only mean that no scale was
    // given.
    EXPECT_EQ(p.settings.scale, 0);
    EXPECT_EQ(p.settings.maxFrames, 100000u);
}

TEST(CommandLine, OptionsSetWhatTheySay) {
    // --data and --music are refused during parsing when their folder does not exist, so both get
    // one that does. "shots" needs no such care: parsing takes the name as it is, and
    // PrepareScreenshotDir deals with the folder separately.
    const std::string dir = std::filesystem::temp_directory_path().string();
    // Mixes the two spellings, "--scale=3" with the value attached and "--data DIR" with it as the
    // next argument, since both must set the same fields.
    cli::Parsed w = ParseCommandLine({"--data", dir, "--scale=3", "--fullscreen", "--screenshot-dir", "shots",
                                      "--enhanced", "--screenshot-format", "gif", "--music", dir});
    ASSERT_EQ(w.action, Action::kRun) << w.error;
    EXPECT_EQ(w.settings.dataRoot, dir);
    EXPECT_EQ(w.settings.scale, 3);
    EXPECT_TRUE(w.settings.fullscreen);
    EXPECT_EQ(w.settings.screenshotDir, "shots");
    EXPECT_TRUE(w.settings.enhanced);
    EXPECT_TRUE(w.settings.screenshotGif);
    EXPECT_EQ(w.settings.musicDir, dir);
    EXPECT_TRUE(ParseCommandLine({}).settings.musicDir.empty()) << "no --music: the data root's music folder, if any";
    EXPECT_FALSE(ParseCommandLine({"--screenshot-format=png"}).settings.screenshotGif);
    EXPECT_FALSE(ParseCommandLine({}).settings.screenshotGif) << "PNG unless asked";

    cli::Parsed h = ParseCommandLine({"--headless", "--keys", "Enter", "--keys=Esc", "--capture", "1,70",
                                      "--capture-every", "5", "--capture-last", "--max-frames", "0"});
    ASSERT_EQ(h.action, Action::kRun) << h.error;
    EXPECT_TRUE(h.settings.headless);
    // Each --keys adds its text and a line end, in the order given, so repeated options become
    // successive lines of one script and do not replace each other.
    EXPECT_EQ(h.settings.keyScript, "Enter\nEsc\n");
    EXPECT_EQ(h.settings.captureFrames, (std::vector<uint64_t>{1, 70}));
    EXPECT_EQ(h.settings.captureEvery, 5u);
    EXPECT_TRUE(h.settings.captureLast);
    // An explicit 0 is accepted and stored as 0; it is not turned back into the default of 100000.
    EXPECT_EQ(h.settings.maxFrames, 0u);
    EXPECT_EQ(h.settings.outDir, ".") << "captures without --out go to the current directory";

    // The expected values are the standard VESA mode numbers: 0x101 is 640x480 and 0x103 is
    // 800x600, both with 256 colours. The second case puts --vesa before --enhanced, so the check
    // that the two go together must wait until all options have been read.
    struct Vesa { std::vector<std::string> args; uint16_t mode; };
    for (const Vesa& v : {Vesa{{"--enhanced", "--vesa", "640x480"}, 0x101}, Vesa{{"--vesa=800x600", "--enhanced"}, 0x103},
                          Vesa{{"--headless", "--enhanced", "--vesa", "800x600"}, 0x103}}) {
        cli::Parsed p = ParseCommandLine(v.args);
        ASSERT_EQ(p.action, Action::kRun) << p.error;
        EXPECT_EQ(p.settings.vesaMode, v.mode);
    }
}

// --open turns a name into a map number from 0 to 35, and the expected numbers here are places in
// that numbering. A change to the order of the maps changes them.
TEST(CommandLine, OpenGotoAndZoomGoWithTheEnhancements) {
    cli::Parsed p = ParseCommandLine({"--enhanced", "--open", "u4/britannia", "--goto", "Britain", "--zoom", "2"});
    ASSERT_EQ(p.action, Action::kRun) << p.error;
    EXPECT_EQ(p.settings.openMap, 13);
    EXPECT_EQ(p.settings.gotoName, "Britain");
    EXPECT_EQ(p.settings.openZoom, 2);
    // Names as velquor-data takes them: numbers, file stems, no game prefix where unambiguous.
    EXPECT_EQ(ParseCommandLine({"--enhanced", "--open=31"}).settings.openMap, 31);
    // The bare stem works because just one map has it. "britannia" without its prefix is refused
    // further down, as both u4 and u5 have a map of that name.
    EXPECT_EQ(ParseCommandLine({"--enhanced", "--open", "cove"}).settings.openMap, 14);
    EXPECT_EQ(ParseCommandLine({"--open", "u5/newbrit", "--enhanced", "--headless"}).settings.openMap, 31);
    cli::Parsed plain = ParseCommandLine({"--enhanced"});
    // Not given is -1 for the map and the zoom level, because 0 is a valid value of both.
    EXPECT_EQ(plain.settings.openMap, -1);
    EXPECT_EQ(plain.settings.openZoom, -1);
    EXPECT_TRUE(plain.settings.gotoName.empty());
}

TEST(CommandLine, HelpAndVersionWinWhereverTheyStand) {
    EXPECT_EQ(ParseCommandLine({"--scale", "2", "--help"}).action, Action::kHelp);
    EXPECT_EQ(ParseCommandLine({"-h"}).action, Action::kHelp);
    // The unknown option does not turn the request for the version into a usage error, although
    // "--bogus" alone is refused.
    EXPECT_EQ(ParseCommandLine({"--version", "--bogus"}).action, Action::kVersion);
}

// Nothing follows the "--" here, so the run is accepted. An argument after it is no longer read as
// an option: "-- --help" is refused as an unexpected argument in the table of refusals below.
TEST(CommandLine, DoubleDashEndsTheOptions) {
    cli::Parsed p = ParseCommandLine({"--headless", "--"});
    ASSERT_EQ(p.action, Action::kRun) << p.error;
    EXPECT_TRUE(p.settings.headless);
}

TEST(CommandLine, ScreenshotFolderIsMadeOrRefusedBeforeTheWindowOpens) {
    namespace fs = std::filesystem;
    // The process number keeps test programs that run at the same time out of each other's folder.
    // The removal that follows clears what an earlier process with the same number may have left.
    const fs::path base = fs::temp_directory_path() / ("velquor-shots-" + std::to_string(getpid()));
    fs::remove_all(base);
    // The function returns an error text, so an empty result means success. An empty folder name
    // is accepted too.
    EXPECT_EQ(cli::PrepareScreenshotDir(""), "");
    EXPECT_EQ(cli::PrepareScreenshotDir((base / "a" / "b").string()), "");
    EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
    std::ofstream(base / "file") << "x";
    EXPECT_EQ(cli::PrepareScreenshotDir((base / "file").string()), "--screenshot-dir " + (base / "file").string() + ": not a folder");
    // A path that runs through a regular file cannot be created whatever rights the user has, so
    // this failure does not depend on who runs the test.
    const std::string below = (base / "file" / "shots").string();
    // Only the start of the message is compared, with rfind at position 0; the cause that follows
    // it is left open.
    EXPECT_EQ(cli::PrepareScreenshotDir(below).rfind("--screenshot-dir " + below + ": cannot create it: ", 0), 0u);
    fs::remove_all(base);
}

TEST(CommandLine, RefusedWithTheReason) {
    // A folder that exists, so that "--headless --music" with it is refused for the combination
    // and not for a missing folder, and so that --keys-file meets a directory.
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The message is compared in full, so a change of wording in the parser has to be made here as
    // well. Several rows sit just past a limit: map 36 of 0 to 35, zoom 5 of 0 to 4, a place name
    // of 41 characters where 40 are allowed.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus=1'"},
        {{"MAP.DAT"}, "unexpected argument 'MAP.DAT': the program takes no file names"},
        {{"--data"}, "--data needs a folder"},
        {{"--data="}, "--data needs a folder"},
        {{"--data", ""}, "--data needs a folder"},   // an empty name is no folder, not "the default"
        {{"--keys"}, "--keys needs a key script"},
        {{"--headless", "--capture="}, "--capture needs retrace numbers, such as 1,70,140"},
        {{"--enhanced=1"}, "--enhanced takes no value"},
        {{"--enhanced", "--vesa"}, "--vesa needs a screen size: 640x480 or 800x600"},
        {{"--enhanced", "--vesa", "1024x768"}, "--vesa 1024x768: the sizes are 640x480 and 800x600"},
        {{"--enhanced", "--vesa="}, "--vesa : the sizes are 640x480 and 800x600"},
        {{"--vesa", "640x480"}, "--vesa is an enhancement: it goes with --enhanced"},
        {{"--headless", "--keys-file", folder}, "cannot read the key script file " + folder + ": Is a directory"},
        {{"--out", "x"}, "--out works with --headless only"},
        {{"--headless", "--screenshot-dir", "x"}, "--screenshot-dir is for the window; it does not go with --headless"},
        {{"--screenshot-format"}, "--screenshot-format needs gif or png"},
        {{"--screenshot-format", "jpeg"}, "--screenshot-format takes gif or png, not 'jpeg'"},
        {{"--screenshot-format=GIF"}, "--screenshot-format takes gif or png, not 'GIF'"},
        {{"--headless", "--screenshot-format", "gif"}, "--screenshot-format is for the window; it does not go with --headless"},
        {{"--open", "u4/britannia"}, "--open is one of the enhancements: add --enhanced"},
        {{"--enhanced", "--goto", "Yew"}, "--goto works with --open MAP only"},
        {{"--enhanced", "--zoom", "1"}, "--zoom works with --open MAP only"},
        {{"--enhanced", "--open"}, "--open needs a map: a number 0-35 or a name such as u4/britannia"},
        {{"--enhanced", "--open", "36"}, "--open: there is no map 36; the maps are numbered 0 to 35"},
        {{"--enhanced", "--open", "atlantis"}, "--open: no map is called \"atlantis\" (see velquor-data list)"},
        {{"--enhanced", "--open", "britannia"}, "--open: \"britannia\" names several maps: u4/britannia u5/britannia"},
        {{"--enhanced", "--open", "0", "--zoom", "5"}, "--zoom needs a zoom level from 0 to 4"},
        {{"--enhanced", "--open", "0", "--zoom", "-1"}, "--zoom needs a zoom level from 0 to 4"},
        {{"--enhanced", "--open", "0", "--goto="}, "--goto needs the name of a place"},
        {{"--enhanced", "--open", "0", "--goto", std::string(41, 'a')}, "--goto: a place name has at most 40 characters"},
        {{"--enhanced", "--open", "0", "--goto", "a\tb"}, "--goto: the name holds characters that are not text"},
        {{"--music"}, "--music needs a folder"},
        {{"--music="}, "--music needs a folder"},
        {{"--music", folder + "/velquor-no-such-folder"}, "--music " + folder + "/velquor-no-such-folder: no such folder"},
        {{"--headless", "--music", folder}, "--music is for the window; it does not go with --headless"},
        {{"--data", "/dev/null"}, "--data /dev/null: not a folder"},
        {{"--music", "/dev/null"}, "--music /dev/null: not a folder"},
        {{"--headless", "--keys-file", "/dev/zero"},
         "cannot read the key script file /dev/zero: a character device, not a regular file"},
        {{"--", "--help"}, "unexpected argument '--help': the program takes no file names"},
    };
    for (const Case& c : cases) {
        cli::Parsed p = ParseCommandLine(c.args);
        EXPECT_EQ(p.action, Action::kUsage) << c.args.front();
        EXPECT_EQ(p.error, c.error) << c.args.front();
    }
}

// A key script file is read up to 16 MiB, all of them together; a larger one, and a FIFO
// (which would wait for a writer for ever), are refused before anything is read.
TEST(CommandLine, KeyScriptFilesUpToTheirLimit) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("velquor-keyscript-limit-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    // Makes a file of the given size without writing its contents: the stream creates it empty and
    // is closed at the end of its statement, then resize_file, which needs an existing file,
    // extends it with zero bytes.
    auto sparse = [&](const char* name, uintmax_t size) {
        const fs::path path = base / name;
        std::ofstream(path) << "";
        fs::resize_file(path, size);
        return path.string();
    };
    const std::string atLimit = sparse("at.keys", cli::kMaxKeyScriptBytes);
    const std::string past = sparse("past.keys", cli::kMaxKeyScriptBytes + 1);
    // One byte over half the limit: 8388609 bytes, so one such file fits, while two make 16777218,
    // two more than the 16777216 allowed.
    const std::string half = sparse("half.keys", cli::kMaxKeyScriptBytes / 2 + 1);
    const std::string fifo = (base / "fifo.keys").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string tooLarge = "is larger than 16 MiB, more than a key script may be";
    const struct {
        std::vector<std::string> files;
        std::string error;  // empty: read
    } cases[] = {
        {{atLimit}, ""},
        {{past}, "the key script " + past + " " + tooLarge},
        {{half, half}, "the key scripts are larger than 16 MiB together, more than a key script may be"},
        {{fifo}, "cannot read the key script file " + fifo + ": a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless"};
        for (const std::string& f : c.files) args.insert(args.end(), {"--keys-file", f});
        cli::Parsed p = ParseCommandLine(args);
        if (c.error.empty()) {
            EXPECT_EQ(p.action, Action::kRun) << p.error;
            // The extra byte is the line end added after each script. It does not count against
            // the limit, or a file of exactly the limit would be refused.
            EXPECT_EQ(p.settings.keyScript.size(), cli::kMaxKeyScriptBytes + 1);
        } else {
            EXPECT_EQ(p.action, Action::kUsage) << c.files.front();
            EXPECT_EQ(p.error, c.error);
        }
    }
    // Scripts given with --keys count towards the limit too, before or after the files.
    const std::string together = "the key scripts are larger than 16 MiB together, more than a key script may be";
    // Passed straight to the parser as a string, so the system's own limit on the length of a
    // command line plays no part.
    const std::string halfText(cli::kMaxKeyScriptBytes / 2 + 1, ' ');
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: read
    } mixed[] = {
        {{"--keys-file", atLimit, "--keys", "Enter"}, together},
        {{"--keys", halfText, "--keys-file", half}, together},
        {{"--keys", halfText, "--keys", halfText}, together},
        {{"--keys", "Enter", "--keys-file", half}, ""},
    };
    for (const auto& c : mixed) {
        // Key scripts are refused without --headless, so it goes in front of every case; otherwise
        // the limit would not be what is tested.
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        cli::Parsed p = ParseCommandLine(args);
        if (c.error.empty()) {
            EXPECT_EQ(p.action, Action::kRun) << p.error;
        } else {
            EXPECT_EQ(p.action, Action::kUsage) << c.args.front();
            EXPECT_EQ(p.error, c.error);
        }
    }
    fs::remove_all(base);
}

}  // namespace

// The velquor-data command line: help, wrong usage, and the two converters.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>

#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"

namespace {

using toolstest::ReadBytes;
using toolstest::ScratchDir;
using toolstest::WriteBytes;
namespace fs = std::filesystem;

using toolstest::Result;
using toolstest::RunTool;

// Each row runs one command line in full and looks for a fragment of its output, so wording around
// the fragment can change without breaking the test. Help that was asked for exits with 0 and goes
// to standard output; a usage error exits with 2 and goes to the error output. That is why an
// empty argument list and "--help" are separate rows: both explain the tool, but with different
// statuses and on different streams.
TEST(CommandLine, HelpAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* text;   // expected in the output (status 0) or the error output
    };
    // Rows that end in status 2 must fail on the arguments alone: folders such as "g" or "a" are
    // never created here. In the "convert-u3 -- --help" row the "--" turns "--help" into a file
    // name, so the complaint is about a missing second file and no help is shown.
    const Case cases[] = {
        {{}, 2, "usage: velquor-data COMMAND"},
        {{"--help"}, 0, "commands:"},
        {{"help"}, 0, "convert-brit SRC DST"},
        {{"help", "import"}, 0, "usage: velquor-data import [--root ROOT] [--vga] [--plain-levels] GAMEDIR..."},
        {{"help", "teleport"}, 2, "no command called \"teleport\""},
        {{"teleport"}, 2, "no command called \"teleport\""},
        {{"import", "--help"}, 0, "--vga"},
        {{"demo", "-h"}, 0, "--force"},
        {{"--version"}, 0, "velquor-data (Velquor) 1.2.0\nCopyright (C) 2026"},
        {{"demo", "--force", "--keep-existing"}, 2, "contradict"},
        {{"import", "--into=", "g"}, 2, "--into needs a value"},
        {{"convert-u3", "--", "--help"}, 2, "needs a source and an output file"},
        {{"export", "--help"}, 0, "u4/buccaneer-s-den"},
        {{"list", "--help"}, 0, "usage: velquor-data list"},
        {{"convert-u3", "--help"}, 0, "shifted right by two bits"},
        {{"convert-brit", "--help"}, 0, "DATA.OVL"},
        {{"import"}, 2, "name at least one game directory"},
        {{"import", "--into"}, 2, "--into needs a value"},
        {{"import", "--floppy", "x"}, 2, "unknown option --floppy"},
        {{"demo", "a", "b"}, 2, "one root folder at most"},
        {{"export", "u4/cove"}, 2, "needs a map and an output file"},
        {{"export", "--all", "d", "u4/cove"}, 2, "--all takes no map name"},
        {{"export", "u4/cove", "x.png", "--zoom=9"}, 2, "--zoom takes 0, 1, 2, 3 or 4"},
        {{"export", "nowhere", "x.png"}, 2, "no map is called \"nowhere\""},
        {{"list", "one", "two"}, 2, "one root folder at most"},
        {{"list", "--root", "one", "two"}, 2, "one root folder at most"},
        {{"import", "--root", "a", "--into", "b", "g"}, 2, "name the root once"},
        {{"demo", "--root", "a", "b"}, 2, "one root folder at most"},
        {{"convert-u3", "one"}, 2, "needs a source and an output file"},
        {{"convert-brit", "a", "b", "c"}, 2, "needs a source and an output file"},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        // The joined words only label failures; without them a failing row of the loop could not
        // be told from the others.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        // The status a row expects also picks the stream to search, so text printed to the wrong
        // stream fails the row.
        const std::string& text = c.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.text), std::string::npos) << joined << ": " << text;
    }
}

// An empty word names no folder: "--root \"\"" (a variable that was not set, say) is a usage
// error, never the default data root, which is neither read nor written.
TEST(CommandLine, AnEmptyRootOrFolderIsAUsageError) {
    ScratchDir scratch;
    // With XDG_DATA_HOME pointed at the scratch "xdg" folder below, this is where the default data
    // root would appear. It is never created by the test, so its existence after a run means a
    // command fell back to it.
    const fs::path defaultRoot = scratch / "xdg" / "velquor";
    // Gives the import rows a game folder that exists and holds a map file, so that the empty root
    // is what they have to be refused for.
    WriteBytes(scratch / "game" / "WORLD.MAP", std::vector<uint8_t>(65536, 1));
    const std::string game = (scratch / "game").string();
    // `had` keeps a variable that was unset apart from one set to an empty string; `value` is
    // empty in both cases.
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved;
    // The values are copied into strings before the environment is changed, because a pointer from
    // getenv may stop being valid after setenv or unsetenv.
    for (const char* name : {"XDG_DATA_HOME", "VELQUOR_DATA"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v != nullptr, v ? v : ""});
    }
    ::setenv("XDG_DATA_HOME", (scratch / "xdg").c_str(), 1);
    ::unsetenv("VELQUOR_DATA");
    // An empty word is tried in each form it can arrive in: as a separate option value, after "=",
    // as a positional root or game folder, and as the output folder of an export.
    const std::vector<std::vector<std::string>> cases = {
        {"import", "--root", "", game},
        {"import", "--into", "", game},
        {"import", "--root=", game},
        {"import", ""},
        {"demo", "--root", ""},
        {"demo", ""},
        {"tiles", "auto", "u4", "--root", ""},
        {"tiles", "export", "u4", "", "--root", scratch.path().string()},
        {"list", "--root", ""},
        {"list", ""},
        {"export", "u4/cove", "x.png", "--root", ""},
        {"export", "--all", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string joined;
        for (const std::string& a : args) joined += "[" + a + "] ";
        Result r = RunTool(args);
        EXPECT_EQ(r.status, 2) << joined << r.out << r.err;
        EXPECT_NE(r.err.find("an empty name names no folder"), std::string::npos) << joined << r.err;
        // Checked after each command rather than once at the end, so that the first row reported
        // is the one that created the folder.
        EXPECT_FALSE(fs::exists(defaultRoot)) << joined;
    }
    // When the empty word belongs to an option, the message also names that option.
    EXPECT_NE(RunTool({"import", "--root", "", game}).err.find("--root needs a value; an empty name names no folder"),
              std::string::npos);
    // The environment belongs to the whole process, so later tests would inherit these changes.
    // The checks above are all EXPECTs, which do not leave the function, so a failed one still
    // reaches this loop.
    for (const Saved& s : saved) {
        if (s.had)
            ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            ::unsetenv(s.name.c_str());
    }
}

// Every command and every option its help names are in the manual page (where "-" is "\-").
TEST(CommandLine, TheManualPageNamesEveryCommandAndOption) {
    std::ifstream in(std::filesystem::path(VELQUOR_SOURCE_DIR) / "packaging/man/velquor-data.6.in");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string man((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as an empty string; stopping here gives one clear
    // failure instead of one for each command and option.
    ASSERT_FALSE(man.empty());
    // Rewrites a name as the page spells it: "convert-u3" becomes "convert\-u3", and "--root"
    // becomes "\-\-root".
    auto roff = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    for (const char* command : {"import", "demo", "export", "tiles", "list", "convert-u3", "convert-brit"}) {
        EXPECT_NE(man.find(".B velquor\\-data " + roff(command)), std::string::npos) << command;
        const Result help = RunTool({"help", command});
        ASSERT_EQ(help.status, 0) << command;
        // The options are taken from the help text itself, so a newly documented option is checked
        // without touching this test. The leading space is part of the match, and an option
        // mentioned several times is simply looked up again.
        for (size_t at = help.out.find(" --"); at != std::string::npos; at = help.out.find(" --", at + 1)) {
            // `at` is the space, so the name's letters start at `at` + 3. For " --root ROOT" found
            // at 0, `end` stops at 7 and the substring of 6 characters from 1 is "--root".
            // Anything but a lower-case letter or a dash ends the name, such as "=", "]" or a
            // space.
            size_t end = at + 3;
            while (end < help.out.size() && (std::islower(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-')) ++end;
            const std::string option = help.out.substr(at + 1, end - at - 1);
            // A bare "--" comes out with a length of 2 and is no option name.
            if (option.size() > 2) {
                EXPECT_NE(man.find(roff(option)), std::string::npos) << command << " " << option;
            }
        }
    }
}

// The error output is compared whole, so an extra usage text or a third line fails. The second
// line points to the general help while the command is unknown, and to the command's own help once
// it has been recognised.
TEST(CommandLine, TypingMistakesAreTwoLinesWithTheNameMeant) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The misspellings cover swapped, missing, extra and wrong letters. "teleport" and "--floppy"
    // resemble nothing and must get no suggestion. "--int=r" is echoed with its value, yet the
    // suggestion is the bare option name.
    const Case cases[] = {
        {{"imprt", "g"}, "velquor-data: no command called \"imprt\"; did you mean \"import\"?\nTry 'velquor-data --help'\n"},
        {{"lst"}, "velquor-data: no command called \"lst\"; did you mean \"list\"?\nTry 'velquor-data --help'\n"},
        {{"help", "exprot"}, "velquor-data: no command called \"exprot\"; did you mean \"export\"?\nTry 'velquor-data --help'\n"},
        {{"teleport"}, "velquor-data: no command called \"teleport\"\nTry 'velquor-data --help'\n"},
        {{"--verison"}, "velquor-data: unknown option --verison; did you mean --version?\nTry 'velquor-data --help'\n"},
        {{"import", "--vgaa", "g"}, "velquor-data: unknown option --vgaa; did you mean --vga?\nTry 'velquor-data import --help'\n"},
        {{"import", "--int=r", "g"}, "velquor-data: unknown option --int=r; did you mean --into?\nTry 'velquor-data import --help'\n"},
        {{"demo", "--forse"}, "velquor-data: unknown option --forse; did you mean --force?\nTry 'velquor-data demo --help'\n"},
        {{"export", "u4/cove", "x.png", "--zom", "2"},
         "velquor-data: unknown option --zom; did you mean --zoom?\nTry 'velquor-data export --help'\n"},
        {{"list", "--rot", "r"}, "velquor-data: unknown option --rot; did you mean --root?\nTry 'velquor-data list --help'\n"},
        {{"tiles", "export", "u4", "d", "--frce"},
         "velquor-data: unknown option --frce; did you mean --force?\nTry 'velquor-data tiles --help'\n"},
        {{"import", "--floppy", "g"}, "velquor-data: unknown option --floppy\nTry 'velquor-data import --help'\n"},
        {{"demo", "a", "b"}, "velquor-data: name one root folder at most\nTry 'velquor-data demo --help'\n"},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLine, EveryCommandTakesTheRootAsRoot) {
    ScratchDir scratch;
    const std::string root = (scratch / "maps").string();
    // The lists below count the samples this command writes, so its failure ends the test.
    Result demo = RunTool({"demo", "--root", root});
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_TRUE(std::filesystem::exists(scratch / "maps" / "DATA" / "SAMPLES.TXT"));
    // A positional root and "--root=" must give the same report, including the "(--root)" label
    // for where the root came from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", root},
                                                 std::vector<std::string>{"list", "--root=" + root}}) {
        Result list = RunTool(args);
        ASSERT_EQ(list.status, 0) << list.err;
        // rfind with position 0 can match only at the start, so a result of 0 means that the
        // output begins with this text.
        EXPECT_EQ(list.out.rfind("data root: " + root + " (--root)\n", 0), 0u) << list.out;
        EXPECT_NE(list.out.find("36 maps: 0 imported, 36 sample"), std::string::npos) << list.out;
    }
    // import --root and its older spelling --into write the same place.
    toolstest::MakeUltima4(scratch / "game");
    for (const char* option : {"--root", "--into"}) {
        // Each spelling gets a root folder named after itself, so a file written by the first run
        // cannot satisfy the check of the second.
        const std::string into = (scratch / option).string();
        Result import = RunTool({"import", option, into, (scratch / "game").string()});
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(into) / "DATA" / "ULTIMA4" / "WORLD.MAP"))
            << option << ": " << import.out << import.err;
    }
}

TEST(CommandLine, ListShowsNamesFilesAndPresence) {
    ScratchDir scratch;
    // The only map present, which fixes the totals checked below: 1 imported and 35 missing out of
    // 36.
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "WORLD.MAP", std::vector<uint8_t>(65536, 4));
    Result r = RunTool({"list", "--root", scratch.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("data root: " + scratch.path().string() + " (--root)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("13  u4/britannia  u4/world"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DATA/ULTIMA4/WORLD.MAP     imported"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("31  u5/britannia  u5/newbrit"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DATA/ULTIMA5/NEWBRIT.DAT   missing"), std::string::npos) << r.out;
    // One line per catalogue row, each with its number.
    for (int row = 0; row < 36; ++row) {
        char number[8];
        // The newline ties the number to the start of a line, and %2d pads it, so row 0 is looked
        // for as "\n 0  u". That is at most 6 characters and the terminator, which fits the 8-byte
        // buffer.
        std::snprintf(number, sizeof number, "\n%2d  u", row);
        EXPECT_NE(r.out.find(number), std::string::npos) << row;
    }
    // The hint repeats the root that was given, so the suggested import goes to the folder just
    // listed.
    EXPECT_NE(r.out.find("36 maps: 1 imported, 0 sample, 35 missing, 0 damaged\n"
                         "import your games with 'velquor-data import --root " + scratch.path().string() + " GAMEDIR'"),
              std::string::npos)
        << r.out;
}

TEST(CommandLine, ConvertersRunAndReportFailure) {
    ScratchDir scratch;
    // Each byte is shifted right by two bits: 4 becomes 1, 8 becomes 2 and 255 becomes 63.
    WriteBytes(scratch / "map.ult", {0, 4, 8, 255});
    Result r = RunTool({"convert-u3", (scratch / "map.ult").string(), (scratch / "map.map").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadBytes(scratch / "map.map"), (std::vector<uint8_t>{0, 1, 2, 63}));

    std::vector<uint8_t> brit(205 * 256);
    // Fills each 256-byte chunk k with 2 + k % 200, values from 2 to 201. None is 1, the filler
    // value, so filler cannot be mistaken for source data.
    for (size_t i = 0; i < brit.size(); ++i) brit[i] = static_cast<uint8_t>(2 + i / 256 % 200);
    WriteBytes(scratch / "BRIT.DAT", brit);
    r = RunTool({"convert-brit", (scratch / "BRIT.DAT").string(), (scratch / "NEWBRIT.DAT").string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<uint8_t> whole = ReadBytes(scratch / "NEWBRIT.DAT");
    // 256 chunks of 256 bytes come out of the 205 that went in. A wrong size has to stop the test
    // before the indexing below.
    ASSERT_EQ(whole.size(), 65536u);
    EXPECT_EQ(whole[0], 1);            // chunk 0 is filler
    EXPECT_EQ(whole[2 * 256], 2);      // chunk 2 is the source's first

    // A conversion that fails while running exits with 1, not the 2 of a usage error. The
    // converter's own message is on standard output, and the error output holds a single line with
    // the command, the file and the cause.
    r = RunTool({"convert-u3", (scratch / "absent.ult").string(), (scratch / "absent.map").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Could not open file"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "velquor-data: convert-u3: " + (scratch / "absent.ult").string() + ": no such file\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "absent.map"));

    // The output named as a folder: the converter's own message, and the cause on stderr.
    std::filesystem::create_directories(scratch / "folder");
    r = RunTool({"convert-u3", (scratch / "map.ult").string(), (scratch / "folder").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Output file " + (scratch / "folder").string() + " is not a regular file"),
              std::string::npos)
        << r.out;
    // The path blamed is the output here, whereas the missing source was blamed above.
    EXPECT_EQ(r.err, "velquor-data: convert-u3: " + (scratch / "folder").string() + ": is a directory\n");

    // "--" ends the options, so a file may start with "-".
    WriteBytes(scratch / "-dash.ult", {8});
    // A full path would not start with "-", so the names must be relative to the scratch folder.
    // The working directory is shared by the whole process and is moved out of that folder again
    // before anything is checked.
    std::filesystem::current_path(scratch.path());
    r = RunTool({"convert-u3", "--", "-dash.ult", "-dash.map"});
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ReadBytes(scratch / "-dash.map"), (std::vector<uint8_t>{2}));
}

}  // namespace

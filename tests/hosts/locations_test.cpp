// Where the data root is, and where the program's own files come from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/locations.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace {

// Runs a table of inputs through ChooseDataRoot. The environment and current directory go in as
// plain strings, so the test changes neither for its own process; the folders are real because the
// choice depends on what a candidate's DATA holds.
TEST(DataRoot, FirstOfOptionEnvironmentCurrentDirectoryAndUserData) {
    // The process id keeps two test runs at the same time out of each other's folders.
    const fs::path base = fs::temp_directory_path() / ("velquor-roots-" + std::to_string(getpid()));
    // A run that stopped before its cleanup may have left a folder under a reused process id.
    fs::remove_all(base);
    fs::create_directories(base / "dos" / "Data" / "Ultima4");
    // Folder and file names are in mixed case, so on a case-sensitive file system a lookup by
    // exact spelling would miss them. The temporary stream closes at the end of the statement, so
    // the file is complete before it is looked for.
    std::ofstream(base / "dos" / "Data" / "Ultima4" / "ultima4.qvt") << "a tile set";
    fs::create_directories(base / "samples" / "DATA");
    std::ofstream(base / "samples" / "DATA" / "SAMPLES.TXT") << "sample files";
    // The source tree's kind of DATA: the program's own files, and a folder without a tile set.
    fs::create_directories(base / "source" / "DATA" / "ULTIMA4");
    std::ofstream(base / "source" / "DATA" / "LOGO.FNT") << "a font";
    std::ofstream(base / "source" / "DATA" / "ULTIMA4" / "WORLD.MAP") << "a map";
    // A tile set directly in DATA must not count, or the source tree would be taken for a data
    // root.
    std::ofstream(base / "source" / "DATA" / "ULTIMA3.QVT") << "not in a game's folder";
    fs::create_directories(base / "plain");
    std::ofstream(base / "plain" / "DATA") << "a file, not a folder";
    using hostpaths::RootFrom;
    using hostpaths::Use;
    struct Case {
        const char* what;
        std::string option;
        // Filled in the order: the root variable, XDG_DATA_HOME, the home folder, the current
        // directory.
        hostpaths::Environment env;
        std::string path;
        RootFrom from;
        Use use = Use::kRead;
        // Stays false when the option or the environment decided, and when the current directory
        // has no DATA folder to pass over.
        bool passedOver = false;
    };
    const std::string dos = (base / "dos").string(), plain = (base / "plain").string();
    const std::string samples = (base / "samples").string(), source = (base / "source").string();
    // Rows also fix how paths are formed. With dos as current directory, "maps/" becomes dos +
    // "/maps" and "." becomes dos itself, without a trailing slash. A relative root variable is
    // resolved against the current directory, while a relative XDG_DATA_HOME is skipped in favour
    // of the home folder.
    const Case cases[] = {
        {"the option", "maps/", {"/env", "/xdg", "/home/u", dos}, dos + "/maps", RootFrom::kOption},
        {"the environment", "", {"/env/", "/xdg", "/home/u", dos}, "/env", RootFrom::kEnvironment},
        {"a relative environment", "", {"here", "", "/home/u", plain}, plain + "/here", RootFrom::kEnvironment},
        {"DATA with a tile set, in any case", "", {"", "/xdg", "/home/u", dos}, dos, RootFrom::kCurrentDirectory},
        {"DATA with SAMPLES.TXT", "", {"", "/xdg", "/home/u", samples}, samples, RootFrom::kCurrentDirectory},
        {"DATA without either", "", {"", "/xdg", "/home/u", source}, "/xdg/velquor", RootFrom::kUserData, Use::kRead,
         true},
        {"a writer never takes it", "", {"", "/xdg", "/home/u", dos}, "/xdg/velquor", RootFrom::kUserData, Use::kWrite,
         true},
        {"a writer takes the option", ".", {"", "/xdg", "/home/u", dos}, dos, RootFrom::kOption, Use::kWrite},
        {"a writer takes the environment", "", {"/env", "/xdg", "/home/u", dos}, "/env", RootFrom::kEnvironment,
         Use::kWrite},
        {"DATA that is a file does not count", "", {"", "/xdg", "/home/u", plain}, "/xdg/velquor", RootFrom::kUserData},
        {"the home's default", "", {"", "", "/home/u", plain}, "/home/u/.local/share/velquor", RootFrom::kUserData},
        {"a relative XDG_DATA_HOME is ignored", "", {"", "xdg", "/home/u", plain}, "/home/u/.local/share/velquor",
         RootFrom::kUserData},
    };
    for (const Case& c : cases) {
        hostpaths::DataRoot root = hostpaths::ChooseDataRoot(c.option, c.env, c.use);
        EXPECT_EQ(root.path, c.path) << c.what;
        EXPECT_EQ(root.from, c.from) << c.what;
        EXPECT_EQ(root.currentPassedOver, c.passedOver) << c.what;
    }
    EXPECT_EQ(hostpaths::ExplainOrigin({dos, RootFrom::kCurrentDirectory}, "--root", Use::kRead),
              "the current directory, whose DATA holds a Velquor tile set or SAMPLES.TXT");
    // The same root gets a different reason by use: a reader is told what DATA lacks, a writer
    // that the current directory must be named.
    EXPECT_EQ(hostpaths::ExplainOrigin({"/x", RootFrom::kUserData, true}, "--root", Use::kRead),
              "the default; the current directory's DATA holds no Velquor tile set or SAMPLES.TXT, so it is not used");
    EXPECT_EQ(hostpaths::ExplainOrigin({"/x", RootFrom::kUserData, true}, "--root", Use::kWrite),
              "the default; a command that writes takes the current directory only when --root names it");
    EXPECT_EQ(hostpaths::ExplainOrigin({"/x", RootFrom::kUserData}, "--root", Use::kRead), "the default");
    // The short form names just the source; the option's spelling comes from the caller.
    EXPECT_EQ(hostpaths::DescribeOrigin({"/x", RootFrom::kOption}, "--root"), "--root");
    EXPECT_EQ(hostpaths::DescribeOrigin({"/x", RootFrom::kEnvironment}, "--root"), "VELQUOR_DATA");
    fs::remove_all(base);
}

TEST(ProgramFiles, TheRootsCopyElseTheSourceTreeForABuildTreeBinary) {
    // This test program is a binary of the build tree: no installation beside it, so the
    // source tree is the one fallback.
    const std::vector<hostpaths::FileRoot> roots = hostpaths::ProgramFileRoots();
    // Fatal on failure, since roots[0] is read next.
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].where, hostpaths::Where::kSourceTree);
    // Compared as paths, so a doubled separator makes no difference.
    EXPECT_EQ(fs::path(roots[0].path), fs::path(VELQUOR_SOURCE_DIR));

    const fs::path root = fs::temp_directory_path() / ("velquor-own-" + std::to_string(getpid()));
    fs::remove_all(root);
    // The folder exists but is still empty, so the first lookup has to fall through to the source
    // tree.
    fs::create_directories(root / "data");
    hostpaths::Located font = hostpaths::FindProgramFile(root.string(), "DATA\\LOGO.FNT");
    EXPECT_EQ(font.where, hostpaths::Where::kSourceTree);
    EXPECT_EQ(fs::path(font.path), fs::path(VELQUOR_SOURCE_DIR) / "DATA" / "LOGO.FNT");
    // The same request now finds the root's copy, despite the other case and the backslash, and
    // returns the name as it is on disk.
    std::ofstream(root / "data" / "logo.fnt") << "mine";
    font = hostpaths::FindProgramFile(root.string(), "DATA\\LOGO.FNT");
    EXPECT_EQ(font.where, hostpaths::Where::kDataRoot);
    EXPECT_EQ(font.path, (root / "data" / "logo.fnt").string());
    hostpaths::Located none = hostpaths::FindProgramFile(root.string(), "DATA\\NOTHERE.BIN");
    EXPECT_EQ(none.where, hostpaths::Where::kMissing);
    // A missing file still gets a path for messages: the existing folder keeps its spelling on
    // disk, "data", and the absent name keeps the one asked for.
    EXPECT_EQ(none.path, (root / "data" / "NOTHERE.BIN").string());
    fs::remove_all(root);
}

TEST(Messages, DosPathsBecomeHostPathsAndShellWordsAreQuoted) {
    EXPECT_EQ(hostpaths::ShellWord("/home/u/.local/share/velquor"), "/home/u/.local/share/velquor");
    EXPECT_EQ(hostpaths::ShellWord("/home/u/My Maps"), "'/home/u/My Maps'");
    // The word closes its quotes, adds an escaped apostrophe and opens them again: 'it'\''s'.
    EXPECT_EQ(hostpaths::ShellWord("it's"), "'it'\\''s'");
    EXPECT_EQ(hostpaths::SlashForm("DATA\\ULTIMA4\\WORLD.MAP"), "DATA/ULTIMA4/WORLD.MAP");

    // The data root is shared by the whole process, so it is put back for later tests.
    const std::string saved = pc::DataRoot();
    pc::SetDataRoot("/maps");
    EXPECT_EQ(hostpaths::WithHostPaths("File DATA\\ULTIMA4\\COVE.ULT is too short"),
              "File /maps/DATA/ULTIMA4/COVE.ULT is too short");
    EXPECT_EQ(hostpaths::WithHostPaths("Could not open file DATA\\A and DATA\\B"),
              "Could not open file /maps/DATA/A and /maps/DATA/B");
    EXPECT_EQ(hostpaths::WithHostPaths("no path here"), "no path here");
    pc::SetDataRoot(saved);
}

// Control characters in a path never reach a terminal raw: a message shows such a path as
// coreutils does, in single quotes with the control characters in $'...' between them (so it
// is still one shell word), and a path without them as it is. A suggested command quotes the
// same way.
TEST(Messages, ControlCharactersInPathsAreQuotedAsCoreutilsQuotesThem) {
    // One literal below is split before "2J" because a hex escape takes in all hex digits that
    // follow: \x9b2 would be a single, too large value.
    const struct {
        std::string path, shown;
    } cases[] = {
        {"/home/u/maps", "/home/u/maps"},
        {"/home/u/My Maps", "/home/u/My Maps"},  // shown as it is; only a command quotes it
        {"/tmp/x\x1b[31mred", "'/tmp/x'$'\\033''[31mred'"},
        {"/a\nb", "'/a'$'\\n''b'"},
        {"\t/lead", "$'\\t''/lead'"},
        {"/end\x7f", "'/end'$'\\177'"},
        {"/it's\x01", "'/it'\\''s'$'\\001'"},
        {"/csi\xc2\x9b" "2J", "'/csi'$'\\302\\233''2J'"},  // C1 CSI in UTF-8
        {"/caf\xc3\xa9", "/caf\xc3\xa9"},                  // other UTF-8 stays as it is
        {"\x1b\x1b", "$'\\033\\033'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostpaths::ForMessage(c.path), c.shown) << c.path;
        const std::string word = hostpaths::ShellWord(c.path);
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 and count as a
        // control character.
        for (char ch : word) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << word;
    }
    EXPECT_EQ(hostpaths::ShellWord("/tmp/x\x1b[31mred"), "'/tmp/x'$'\\033''[31mred'");
    const std::string saved = pc::DataRoot();
    // The control characters are in the root, not in the message, so quoting has to cover the
    // joined path while the words around it stay bare.
    pc::SetDataRoot("/maps\x1b]0;title\x07");
    EXPECT_EQ(hostpaths::WithHostPaths("File DATA\\ULTIMA4\\COVE.ULT is too short"),
              "File '/maps'$'\\033'']0;title'$'\\a''/DATA/ULTIMA4/COVE.ULT' is too short");
    pc::SetDataRoot(saved);

    // bash (as zsh and ksh) reads the quoted word back as the path.
    if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no bash to read the word back";
    // Mixes escape, newline, apostrophe, tab and delete, so both quoting styles meet in one word.
    const std::string path = "/odd\x1b[2J\nname's\tend\x7f";
    const std::string script = "printf %s " + hostpaths::ShellWord(path);
    // Quoted twice because popen hands the line to sh, which removes the outer layer before bash
    // reads the inner one. The script has no raw control characters left, so the outer layer needs
    // only plain single quotes, which sh understands.
    FILE* shell = ::popen(("/bin/bash -c " + hostpaths::ShellWord(script)).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string back;
    char buffer[256];
    // Appends by count until fread returns 0; printf %s adds no newline, so the output can equal
    // the path exactly.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) back.append(buffer, n);
    ::pclose(shell);
    EXPECT_EQ(back, path);
}

}  // namespace

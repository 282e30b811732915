// velquor-data list: sample files told from imported ones, damaged files, the viewer's own
// files and the tile sets; and demo keeping what is there.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/tools_test_util.h"
#include "tools/lib/command_line.h"
#include "tools/lib/listing.h"
#include "tools/lib/tileset.h"

namespace {

namespace fs = std::filesystem;
using toolstest::ReadBytes;
using toolstest::ScratchDir;
using toolstest::WriteBytes;

using toolstest::Result;
using toolstest::RunTool;

// The state column of one line of the listing, found by what starts the line's path column.
std::string StateOf(const std::string& listing, const std::string& path) {
    size_t at = listing.find(path + " ");
    if (at == std::string::npos) return "(not listed)";
    size_t start = listing.find_first_not_of(' ', at + path.size());
    return listing.substr(start, listing.find('\n', start) - start);
}

TEST(List, SampleImportedMissingAndDamagedFiles) {
    ScratchDir scratch;
    const std::string root = scratch.path().string();
    ASSERT_EQ(RunTool({"demo", root}).status, 0);
    // An import replaced two files; one sample file lost its end; one is gone.
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "WORLD.MAP", toolstest::Pattern(65536, 7));
    vdata::TileSet set;
    vdata::SetEgaPalette(set);
    set.pixels.assign(256 * 256, 1);
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "ULTIMA4.QVT", vdata::SerializeQvt(set));
    std::vector<uint8_t> cove = ReadBytes(scratch / "DATA" / "ULTIMA4" / "COVE.ULT");
    cove.resize(1000);
    WriteBytes(scratch / "DATA" / "ULTIMA4" / "COVE.ULT", cove);
    std::vector<uint8_t> tiles = ReadBytes(scratch / "DATA" / "ULTIMA5" / "ULTIMA5.QVT");
    tiles.resize(1035 + 511 * 256);
    WriteBytes(scratch / "DATA" / "ULTIMA5" / "ULTIMA5.QVT", tiles);
    fs::remove(scratch / "DATA" / "ULTIMA3" / "MOON.MAP");

    Result r = RunTool({"list", "--root", root});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA4/WORLD.MAP"), "imported");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA4/ULTIMA4.QVT"), "imported");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA4/YEW.ULT"), "sample");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA3/ULTIMA3.QVT"), "sample");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA4/COVE.ULT"), "damaged: 1000 of 1024 bytes");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA5/ULTIMA5.QVT"), "damaged: 131851 of 132107 bytes");
    EXPECT_EQ(StateOf(r.out, "DATA/ULTIMA3/MOON.MAP"), "missing");
    EXPECT_NE(r.out.find("36 maps: 1 imported, 33 sample, 1 missing, 1 damaged\n"), std::string::npos) << r.out;
    // The viewer's own files: this build's source tree, as the data root has none.
    EXPECT_EQ(StateOf(r.out, "DATA/LOGO.RAW").rfind("source tree ", 0), 0u) << r.out;

    // A copy in the data root wins, and is checked as the menu reads it.
    WriteBytes(scratch / "DATA" / "LOGO.FNT", std::vector<uint8_t>(4096, 0));
    std::vector<uint8_t> logo(80 + 10 * 10, 0);
    logo[9] = 10;
    logo[11] = 10;
    logo[13] = 8;   // 8 colours
    WriteBytes(scratch / "DATA" / "LOGO.RAW", logo);
    r = RunTool({"list", "--root", root});
    EXPECT_EQ(StateOf(r.out, "DATA/LOGO.FNT"),
              "data root, damaged: 4096 of 8192 bytes " + (scratch / "DATA" / "LOGO.FNT").string());
    EXPECT_EQ(StateOf(r.out, "DATA/LOGO.RAW"), "data root, damaged: a picture of 8 colours; the menu needs 16 " +
                                                   (scratch / "DATA" / "LOGO.RAW").string());
}

TEST(List, ARootThatIsNotThere) {
    ScratchDir scratch;
    WriteBytes(scratch / "file", {1});
    Result missing = RunTool({"list", "--root", (scratch / "none").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "velquor-data: " + (scratch / "none").string() +
                               ": no such directory; import your games with 'velquor-data import --root " +
                               (scratch / "none").string() + " GAMEDIR' or make sample maps with 'velquor-data demo --root " +
                               (scratch / "none").string() + "'\n");
    Result file = RunTool({"list", "--root", (scratch / "file").string()});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "velquor-data: " + (scratch / "file").string() + ": not a directory\n");
}

// A data root whose name holds control characters is named quoted, as coreutils names it, in
// what velquor-data prints on either stream, and in the commands it suggests.
TEST(List, ControlCharactersInTheRootAreNeverPrintedRaw) {
    ScratchDir scratch;
    const fs::path root = scratch / "x\x1b[31mred";
    const std::string shown = "'" + scratch.path().string() + "/x'$'\\033''[31mred'";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"list", "--root", root.string()}, "velquor-data: " + shown + ": no such directory; import your games with "
                                            "'velquor-data import --root " + shown + " GAMEDIR'"},
        {{"demo", "--root", root.string()}, "sample data below " + shown + ": "},
        {{"list", "--root", root.string()}, "data root: " + shown + " (--root)"},
        {{"tiles", "export", "u4", (root / "sheets").string(), "--root", root.string()},
         "wrote " + shown.substr(0, shown.size() - 1) + "/sheets/tiles-8.png'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
}

TEST(Demo, TheCommandKeepsExistingFilesUnlessForced) {
    ScratchDir scratch;
    const std::string root = scratch.path().string();
    WriteBytes(scratch / "DATA" / "ULTIMA5" / "UNDER.DAT", {'m', 'i', 'n', 'e'});
    Result kept = RunTool({"demo", root});
    EXPECT_EQ(kept.status, 0) << kept.err;
    // The map is kept, and its sample place file left out beside it.
    EXPECT_NE(kept.out.find("69 files written, 2 existing files kept (--force replaces them)"), std::string::npos)
        << kept.out;
    EXPECT_EQ(ReadBytes(scratch / "DATA" / "ULTIMA5" / "UNDER.DAT"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    Result forced = RunTool({"demo", "--force", root});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.out.find("71 files written (70 of them replaced existing files)"), std::string::npos)
        << forced.out;
    EXPECT_EQ(ReadBytes(scratch / "DATA" / "ULTIMA5" / "UNDER.DAT").size(), 65536u);
}

}  // namespace

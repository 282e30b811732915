// The web page's entry points into the tools: they give what velquor-data gives for the same
// work (the page's own tests in tests/web/ drive them through the browser).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/tools_test_util.h"
#include "tools/web/page_tools.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunTool;
using toolstest::ScratchDir;
using toolstest::MakeUltima4;
using toolstest::WriteBytes;

// The root path is part of what the listing prints, so both sides must look at the same root with
// nothing written between them; the demo therefore runs once, before either listing is taken.
TEST(PageTools, SampleMapsListingAndExportAsTheDataToolGivesThem) {
    ScratchDir dir;
    const std::string root = dir.path().string();
    std::string message;
    ASSERT_EQ(pagetools::Demo(root, message), pagetools::kExitOk) << message;
    EXPECT_NE(message.find("sample data below " + root), std::string::npos) << message;

    const toolstest::Result listed = RunTool({"list", "--root", root});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The second argument is the origin shown in brackets after the data root, as in "(--root)".
    // The tool was given its root by that option, so the two texts can match character for
    // character.
    EXPECT_EQ(pagetools::Listing(root, "--root"), listed.out);

    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    // At 0 a map cell becomes one pixel: 256 x 256 cells give 256 x 256 pixels, and at four bytes
    // a pixel 262144 bytes.
    ASSERT_EQ(pagetools::ExportMap(root, "u4/britannia", 0, rgba, width, height, message), 0) << message;
    EXPECT_EQ(message, "u4/britannia");
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    ASSERT_EQ(rgba.size(), 256u * 256u * 4u);
    // Byte 3 of each RGBA group is the alpha, which must be opaque. ASSERT stops at the first
    // wrong pixel instead of reporting up to 65536 of them.
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 0xFF);
    EXPECT_EQ(pagetools::ExportMap(root, "nowhere", 0, rgba, width, height, message), 1);
    EXPECT_NE(message.find("nowhere"), std::string::npos) << message;
}

TEST(PageTools, RemovesAGameOrEverythingAndNothingElse) {
    ScratchDir dir;
    const std::string root = dir.path().string();
    std::string message;
    ASSERT_EQ(pagetools::Demo(root, message), pagetools::kExitOk) << message;
    // DATA does exist below the root, but it is not the name of a game, so it is refused with 2
    // just as a path leading out of the root is.
    EXPECT_EQ(pagetools::Remove(root, "DATA"), 2);
    EXPECT_EQ(pagetools::Remove(root, "../x"), 2);
    EXPECT_EQ(pagetools::Remove(root, "ULTIMA4"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "DATA" / "ULTIMA4"));
    EXPECT_TRUE(fs::exists(dir.path() / "DATA" / "ULTIMA5"));
    EXPECT_EQ(pagetools::Remove(root, ""), 0);
    // is_empty throws for a path that does not exist, so this needs DATA gone and the root
    // directory itself still there.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// What the page says may name games and files, never a command line or a folder of its own.
void ExpectPageWords(const std::string& text, const std::string& internal) {
    // The search is by substring and case-sensitive: "velquor" also catches "velquor-data", and
    // "--" catches any long option. An empty `internal` would be found at position 0 of any text,
    // so callers pass a real path.
    for (const std::string& word : {std::string("velquor"), std::string("--"), internal, std::string("/store"),
                                    std::string("/import")}) {
        EXPECT_EQ(text.find(word), std::string::npos) << "'" << word << "' in:\n" << text;
    }
}

TEST(PageTools, TheImportIsSummedUpPerGameInThePagesWords) {
    ScratchDir dir;
    const fs::path games = dir.path() / "chosen";
    MakeUltima4(games / "ULTIMA4");
    WriteBytes(games / "ULTIMA4" / "SHAPES.VGA", toolstest::Pattern(100, 4));
    WriteBytes(games / "notes" / "README.TXT", toolstest::Pattern(10, 5));
    const std::string root = (dir.path() / "root").string();
    std::string report;
    // The notes folder holds no game, which is enough for kExitFailed, yet the game in the other
    // folder is still imported. The status alone does not say that nothing was written.
    EXPECT_EQ(pagetools::Import(root, {(games / "ULTIMA4").string(), (games / "notes").string()}, report),
              pagetools::kExitFailed);
    const std::string summary = pagetools::ImportSummary(report, root);
    EXPECT_NE(summary.find("Ultima IV: imported 17 maps of the menu's 17, the tiles and the names of places."),
              std::string::npos) << summary;
    EXPECT_NE(summary.find("SHAPES.VGA (the VGA upgrade's tiles; the game's own are used)"), std::string::npos)
        << summary;
    // The folder goes by its last component; its full path would contain the scratch directory and
    // fail the check below.
    EXPECT_NE(summary.find("No game in the folder \u201Cnotes\u201D"), std::string::npos) << summary;
    // The chosen folders and the root all lie below this directory, so a full path to any of them
    // would contain it.
    ExpectPageWords(summary, dir.path().string());
    // The whole report keeps what was written, without its command-line advice.
    const std::string full = pagetools::ReportInPageWords(report);
    // DATA follows "wrote " directly, so the path is given relative to the root.
    EXPECT_NE(full.find("wrote DATA/ULTIMA4/WORLD.MAP (65536 bytes)"), std::string::npos) << full;
    EXPECT_EQ(full.find("--"), std::string::npos) << full;
    EXPECT_EQ(full.find("velquor-data"), std::string::npos) << full;
}

TEST(PageTools, AGameThatCannotBeImportedSaysWhichFileAndWhy) {
    struct Case {
        const char* file;
        size_t size;
        const char* said;
    };
    const Case cases[] = {
        {"SHAPES.EGA", 1000, "Ultima IV: nothing imported: SHAPES.EGA is 1000 bytes; the tile set must be 32768."},
        {"WORLD.MAP", 0, "Ultima IV: nothing imported: WORLD.MAP is 0 bytes; the world map must be 65536."},
    };
    // One file of the wrong size stops the whole game. Each case has its own scratch directory, so
    // no files from the case before can make up for the bad one.
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path game = dir.path() / "ULTIMA4";
        MakeUltima4(game);
        // This must come after MakeUltima4, whose good file it replaces. A size of 0 leaves an
        // empty file in place, which is reported by its size and not as missing.
        WriteBytes(game / c.file, toolstest::Pattern(c.size, 7));
        const std::string root = (dir.path() / "root").string();
        std::string report;
        EXPECT_EQ(pagetools::Import(root, {game.string()}, report), pagetools::kExitFailed);
        const std::string summary = pagetools::ImportSummary(report, root);
        EXPECT_NE(summary.find(c.said), std::string::npos) << summary;
        ExpectPageWords(summary, dir.path().string());
    }
}

TEST(PageTools, StoredMapsSayWhichOpen) {
    ScratchDir dir;
    const std::string root = dir.path().string();
    EXPECT_EQ(pagetools::StoredSummary(root), "Ultima III: no maps\nUltima IV: no maps\nUltima V: no maps\n");
    std::string message;
    ASSERT_EQ(pagetools::Demo(root, message), pagetools::kExitOk) << message;
    ASSERT_EQ(pagetools::Remove(root, "ULTIMA4"), 0);
    const std::vector<pagetools::StoredMap> maps = pagetools::StoredMaps(root);
    // Maps whose files were removed stay in the list: 13 of Ultima III, 17 of Ultima IV and 6 of
    // Ultima V make 36.
    ASSERT_EQ(maps.size(), 36u);
    for (const pagetools::StoredMap& m : maps) {
        // Without its files a map neither opens nor counts as a sample, so both flags are false
        // for the 17 of Ultima IV and true for the other 19.
        EXPECT_EQ(m.opens, m.game != "Ultima IV") << m.name;
        EXPECT_EQ(m.sample, m.game != "Ultima IV") << m.name;
    }
    EXPECT_EQ(maps[0].name, "u3/sosaria");
    EXPECT_EQ(maps[0].game, "Ultima III");
    const std::string summary = pagetools::StoredSummary(root);
    EXPECT_NE(summary.find("Ultima IV: no maps\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Ultima V: 6 of 6 maps (sample maps)\n"), std::string::npos) << summary;
}

TEST(PageTools, TheProgramsFileErrorsNameTheGameAndTheFile) {
    // The folder in the DOS path gives the game, the file tells map from tiles, and the kind of
    // error decides between "not in this browser" and "cut short".
    const std::pair<const char*, const char*> cases[] = {
        {"ERROR: Could not open file DATA\\ULTIMA3\\SOSARIA.MAP",
         "This map needs the map file of Ultima III (SOSARIA.MAP), which is not in this browser."},
        {"ERROR: Could not open file DATA\\ULTIMA5\\ULTIMA5.QVT",
         "This map needs the tiles of Ultima V (ULTIMA5.QVT), which is not in this browser."},
        {"ERROR: File DATA\\ULTIMA4\\WORLD.MAP is too short",
         "This map cannot be opened: the map file of Ultima IV (WORLD.MAP) in this browser is cut short."},
        {"ERROR: Could not allocate 64000 bytes", ""},
    };
    for (const auto& [line, said] : cases) EXPECT_EQ(pagetools::ProgramErrorInPageWords(line), said) << line;
}

TEST(PageTools, MapNamesOneALine) {
    const std::string names = pagetools::MapNames();
    // 36 newlines for 36 maps means that the last name ends its line too.
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 36);
    EXPECT_EQ(names.rfind("u3/sosaria\n", 0), 0u);
    // The newlines on both sides make this match a whole line; it works because another map comes
    // first.
    EXPECT_NE(names.find("\nu4/britannia\n"), std::string::npos);
}

}  // namespace

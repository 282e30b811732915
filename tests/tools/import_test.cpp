// The importer on game directories made by the tests in each game's file formats.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "pc/safe_write.h"
#include "tests/tools/tools_test_util.h"
#include "tests/tools/u5_fixtures.h"
#include "tools/lib/demo.h"
#include "tools/lib/fileio.h"
#include "tools/lib/command_line.h"
#include "tools/lib/importer.h"
#include "tools/lib/places.h"
#include "tools/lib/tileset.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::kUltima4Towns;
using toolstest::ListTree;
using toolstest::Lower;
using toolstest::MakeUltima4;
using toolstest::Pattern;
using toolstest::ReadBytes;
using toolstest::ScratchDir;
using toolstest::WriteBytes;

// The order sets the seeds MakeUltima3 hands out. The importer reads each name with .ULT and
// writes it with .MAP. These 13 maps and one tile set make the 14 files counted in
// SeveralDirectoriesAndExistingSpellingsBelowTheRoot.
const char* const kUltima3Maps[] = {"SOSARIA", "AMBROSIA", "BRITISH", "DAWN",     "DEATH",    "DEVIL", "EXODUS",
                                    "FAWN",    "GREY",     "LCB",     "MONTOR_E", "MONTOR_W", "MOON"};
const char* const kUltima5Levels[] = {"CASTLE.DAT", "TOWNE.DAT", "DWELLING.DAT", "KEEP.DAT"};

// Where the real game leaves chunks out of the complete surface map.
std::vector<int> GameFillerChunks() {
    // These are 51 positions out of 256, which leaves 205, one for each chunk of BRIT.DAT.
    // ScrambledTable relies on that balance: with more or fewer entries here its table would leave
    // a chunk out or name one twice, and the importer would refuse it.
    return {0,   1,   14,  16,  31,  47,  107, 119, 120, 121, 124, 128, 135, 136, 137, 140, 151,
            153, 154, 155, 156, 159, 167, 169, 170, 173, 174, 175, 176, 177, 184, 185, 186, 187,
            188, 189, 192, 195, 200, 201, 204, 208, 211, 216, 217, 220, 224, 240, 241, 242, 245};
}

// Import fills this by position, so the order of the fields matters.
struct ImportResult {
    int status;
    std::string out, err;
};

// Runs the importer in this process with its messages caught in strings. Tests read progress and
// results in out, and errors, warnings and notes in err. One call may take several game
// directories, and the status covers them all together.
ImportResult Import(const fs::path& root, std::vector<fs::path> dirs, bool vga = false) {
    vdata::ImportOptions options;
    options.root = root;
    options.vga = vga;
    options.gameDirs = std::move(dirs);
    std::ostringstream out, err;
    int status = vdata::RunImport(options, out, err);
    return {status, out.str(), err.str()};
}

// ---------------------------------------------------------------------------------------
// Game directories in the games' formats.

void MakeUltima3(const fs::path& dir) {
    // The seed goes up with each map, from 40 to 52, so the maps are not all made from one pattern
    // and a mix-up between files can be noticed.
    uint32_t seed = 40;
    for (const char* map : kUltima3Maps) WriteBytes(dir / (std::string(map) + ".ULT"), Pattern(4648, seed++));
    // 5120 bytes are 80 tiles of 64 bytes, four pixels to a byte; the tile test expects those 80
    // tiles with 256 pixels each.
    WriteBytes(dir / "SHAPES.ULT", Pattern(5120, 4));
}

// BRIT.DAT chunk c holds the byte c everywhere, so every chunk of the result names its source.
std::vector<uint8_t> BritChunks() {
    // 205 chunks of 256 bytes are 52480 bytes. The highest value is 204, so the chunk number fits
    // in a byte.
    std::vector<uint8_t> brit(205 * 256);
    for (size_t i = 0; i < brit.size(); ++i) brit[i] = static_cast<uint8_t>(i / 256);
    return brit;
}

// A table with the game's filler positions and the chunks in a scrambled order.
std::vector<uint8_t> ScrambledTable() {
    std::vector<uint8_t> table(256, 0xFF);
    std::vector<int> fillers = GameFillerChunks();
    int n = 0;
    // Land positions take n * 37 mod 205. As 37 and 205 share no factor, n from 0 to 204 gives
    // each chunk exactly once, which the importer demands. Positions 0 and 1 are fillers and keep
    // 0xFF; position 2 gets chunk 0, position 3 gets 37, and position 8, with n = 6, gets 222 -
    // 205 = 17.
    for (int k = 0; k < 256; ++k)
        if (std::find(fillers.begin(), fillers.end(), k) == fillers.end()) table[k] = static_cast<uint8_t>((n++ * 37) % 205);
    return table;
}

// Builds an overlay of patterned bytes with the chunk table at offset 0x3886. By default 500 more
// bytes follow the table, so it need not end the file.
std::vector<uint8_t> DataOvlWith(const std::vector<uint8_t>& table, size_t size = 0x3886 + 256 + 500) {
    std::vector<uint8_t> ovl = Pattern(size, 9);
    // A size that cannot hold the whole table gets none of it, which keeps the copy inside the
    // buffer. The test for a short overlay uses this with room for only 100 of the 256 bytes.
    if (size >= 0x3886 + table.size()) std::memcpy(ovl.data() + 0x3886, table.data(), table.size());
    return ovl;
}

// 65536 bytes are 512 tiles of 128 bytes. Mixing in i / 128, the tile number, makes the content
// depend on the tile as well as on the place within it.
std::vector<uint8_t> Ultima5RawTiles() {
    std::vector<uint8_t> raw(65536);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i / 128) ^ (i * 29));
    return raw;
}

// Writes a complete fifth-game directory. Tests that need a broken one call this first and then
// overwrite or remove single files; withOverlay = false leaves out DATA.OVL, and with it the
// game's own chunk table.
void MakeUltima5(const fs::path& dir, bool withOverlay = true) {
    WriteBytes(dir / "UNDER.DAT", Pattern(65536, 50));
    uint32_t seed = 51;
    for (const char* f : kUltima5Levels) WriteBytes(dir / f, Pattern(16384, seed++));
    WriteBytes(dir / "BRIT.DAT", BritChunks());
    if (withOverlay) WriteBytes(dir / "DATA.OVL", DataOvlWith(ScrambledTable()));
    // Packed once per process and kept, since many test cases build this directory and the content
    // is the same each time.
    static const std::vector<uint8_t> packed = toolstest::LzwFile(Ultima5RawTiles(), 2000);
    WriteBytes(dir / "TILES.16", packed);
}

// A file that does not parse is recorded as a failure, but the set is still returned. Tests that
// go on to index tiles therefore assert on Count() first.
vdata::TileSet ReadTileSet(const fs::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    vdata::TileSet set;
    std::string error;
    EXPECT_TRUE(vdata::ParseQvt(bytes.data(), bytes.size(), set, &error)) << path << ": " << error;
    return set;
}

// Looks for both marks of an unfinished file, anywhere in the listed paths. The named temporaries
// of the safe writer look like .WORLD.MAP.velquor- followed by more.
bool HasTemporaryFiles(const fs::path& root) {
    for (const std::string& f : ListTree(root))
        if (f.find(".tmp") != std::string::npos || f.find(".velquor-") != std::string::npos) return true;
    return false;
}

// ---------------------------------------------------------------------------------------

TEST(ImportUltima4, MapsAsTheyAreAndTheEgaTiles) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game, /*lowerCase=*/true);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ultima IV found in"), std::string::npos) << r.out;

    fs::path data = root / "DATA" / "ULTIMA4";
    EXPECT_EQ(ReadBytes(data / "WORLD.MAP"), ReadBytes(game / "world.map"));
    for (const char* town : kUltima4Towns)
        EXPECT_EQ(ReadBytes(data / (std::string(town) + ".ULT")), ReadBytes(game / Lower(std::string(town) + ".ult")))
            << town;

    vdata::TileSet set = ReadTileSet(data / "ULTIMA4.QVT");
    ASSERT_EQ(set.Count(), 256u);
    std::vector<uint8_t> shapes = ReadBytes(game / "shapes.ega");
    for (int t : {0, 77, 255})
        for (int p : {0, 1, 17, 254, 255}) {
            uint8_t byte = shapes[t * 128 + p / 2];
            EXPECT_EQ(set.Tile(t)[p], p % 2 ? byte & 15 : byte >> 4) << "tile " << t << " pixel " << p;
        }
    EXPECT_EQ(std::memcmp(set.palette, vdata::kEgaPalette6, 48), 0);
    EXPECT_NE(set.text.find("Ultima IV"), std::string::npos);
    EXPECT_NE(set.text.find("shapes.ega"), std::string::npos) << set.text;

    // The 17 maps, the tile set with its automatic reduced tiles, the world's place file and a
    // sign file for each of the 16 towns (their patterns hold runs of letter tiles); no leftovers.
    EXPECT_EQ(ListTree(root).size(), 36u);
    EXPECT_TRUE(fs::exists(data / "ULTIMA4.QVH"));

    // The report names each of them, below the root as its last line says, and counts them all.
    std::istringstream lines(r.out);
    size_t wrote = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  wrote ", 0) != 0) continue;
        ++wrote;
        EXPECT_EQ(line.rfind("  wrote DATA/ULTIMA4/", 0), 0u) << line;
    }
    EXPECT_EQ(wrote, 36u) << r.out;
    EXPECT_NE(r.out.find("  Ultima IV: 36 files written below " + root.string() + "\n"), std::string::npos) << r.out;
}

// The importer gives a 16-colour tile set its automatic reduced tiles (keeping tiles the
// player drew when it imports again); --plain-levels leaves them out.
TEST(ImportUltima4, AutomaticReducedTilesUnlessPlainLevels) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out", plain = scratch / "plain";
    MakeUltima4(game);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path qvh = root / "DATA" / "ULTIMA4" / "ULTIMA4.QVH";
    EXPECT_NE(r.out.find("  wrote DATA/ULTIMA4/ULTIMA4.QVH: "), std::string::npos) << r.out;
    ASSERT_TRUE(fs::exists(qvh));
    std::vector<uint8_t> file = ReadBytes(qvh);
    ASSERT_GT(file.size(), 16u);

    // A tile the player changed (the first record's first pixel) survives another import.
    file[16 + 3] ^= 0x0F;
    WriteBytes(qvh, file);
    r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept 1 tile drawn by hand"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(qvh), file);

    vdata::ImportOptions options;
    options.root = plain;
    options.gameDirs = {game};
    options.autoLevels = false;
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunImport(options, out, err), 0) << err.str();
    EXPECT_FALSE(fs::exists(plain / "DATA" / "ULTIMA4" / "ULTIMA4.QVH"));
    EXPECT_EQ(out.str().find("automatic"), std::string::npos) << out.str();
    EXPECT_EQ(ListTree(plain).size(), 35u);
}

// An import that replaces the tile set with another one (the VGA upgrade's after the EGA tiles,
// and back) replaces the automatic .QVH made for the earlier set, and keeps one that holds tiles
// the player drew, saying so.
TEST(ImportUltima4, AnotherTileSetReplacesTheAutomaticTilesAndKeepsDrawnOnes) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    WriteBytes(game / "SHAPES.VGA", Pattern(65536, 41));   // more than 16 colours: no automatic tiles
    WriteBytes(game / "U4VGA.PAL", std::vector<uint8_t>(768, 9));
    const fs::path qvh = root / "DATA" / "ULTIMA4" / "ULTIMA4.QVH";
    const std::string shown = "DATA/ULTIMA4/ULTIMA4.QVH";   // as the report names it, below the root
    ASSERT_EQ(Import(root, {game}).status, 0);
    ASSERT_TRUE(fs::exists(qvh));

    ImportResult r = Import(root, {game}, /*vga=*/true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  removed " + shown +
                         ": its automatic tiles were made for the tile set imported before\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(qvh));

    r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  wrote " + shown + ": "), std::string::npos) << r.out;
    r = Import(root, {game});
    EXPECT_EQ(r.out.find("removed"), std::string::npos) << "the same tile set: " << r.out;

    // A tile the player drew for the EGA set: the file stays through the VGA import, and is used
    // again with the EGA set.
    std::vector<uint8_t> file = ReadBytes(qvh);
    file[16 + 3] ^= 0x0F;
    WriteBytes(qvh, file);
    r = Import(root, {game}, /*vga=*/true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  kept " + shown + ": it holds tiles drawn by hand for the tile set imported before"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("removed"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(qvh), file);
    r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("kept 1 tile drawn by hand"), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(qvh), file);
}

// The files of the game's folder that were not read are named, each with the reason.
TEST(ImportUltima4, TheFilesNotUsedAreNamedWithWhy) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    WriteBytes(game / "britain.ult", Pattern(1280, 40));
    WriteBytes(game / "SHAPES.VGA", Pattern(65536, 41));
    WriteBytes(game / "U4VGA.PAL", std::vector<uint8_t>(768, 9));
    struct Case {
        bool vga;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {false,
         {"  not used: britain.ult (maps that no menu item shows)\n",
          "  not used: SHAPES.VGA U4VGA.PAL (the VGA upgrade's tiles: import with --vga to use them)\n",
          "  not used: TITLE.EGA (not a map or tile set of the menu)\n"}},
        {true,
         {"  not used: britain.ult (maps that no menu item shows)\n",
          "  not used: SHAPES.EGA (other tiles than the ones used)\n",
          "  not used: TITLE.EGA (not a map or tile set of the menu)\n"}},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        vdata::ImportOptions options;
        options.root = root;
        options.vga = c.vga;
        options.gameDirs = {game};
        ASSERT_EQ(vdata::RunImport(options, out, err), 0) << err.str();
        for (const std::string& line : c.lines) EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
        EXPECT_EQ(out.str().find("not used: WORLD.MAP"), std::string::npos) << out.str();
    }
}

// Signs are runs of letter tiles (96-121, A-Z) and the sign's blank (122) on one row, without
// the blanks at their ends; a run with no letter, and one longer than a name may be, is none.
TEST(ImportPlaces, SignsAreRunsOfLetterTiles) {
    // A grid of 8 columns and 4 rows filled with tile 1, which is no letter and so separates the
    // runs placed below.
    std::vector<uint8_t> cells(8 * 4, 1);
    const uint8_t inn[] = {122, 104, 109, 109, 122};           // " INN " at column 2 of row 0
    std::memcpy(cells.data() + 2, inn, sizeof inn);
    const uint8_t two[] = {97, 122, 122, 100};                 // "B  E" at the end of row 1
    // This run fills columns 4 to 7 and ends with its row. Its two inner blanks stay in the name;
    // only those at the ends are dropped.
    std::memcpy(cells.data() + 8 + 4, two, sizeof two);
    cells[16 + 0] = 122;                                        // a lone blank is no sign
    cells[24 + 0] = 121;                                        // "Z" at the start of row 3
    cells[24 + 1] = 127;                                        // the wall after it ends it
    cells[24 + 2] = 96;                                         // "A", a sign of its own
    // Each line holds name, column, row and kind, going row by row. The run for INN begins at
    // column 2 with a blank, so once that is dropped the sign is at column 3.
    EXPECT_EQ(vdata::Ultima4Signs(cells.data(), 8, 4), "INN, 3, 0, sign\nB  E, 4, 1, sign\nZ, 0, 3, sign\nA, 2, 3, sign\n");
    // One row of 40 letters. The run is dropped as a whole and not cut down to the allowed length.
    std::vector<uint8_t> wide(40, 96);
    EXPECT_EQ(vdata::Ultima4Signs(wide.data(), 40, 1), "") << "longer than 36 letters";
    // The newlines on both sides make this match a complete line, not a part of a longer one.
    EXPECT_NE(vdata::Ultima4WorldPlaces().find("\nLord British's Castle, 86, 107, castle\n"), std::string::npos);
}

// A place file the player edited survives a new import; an unchanged one is replaced.
TEST(ImportPlaces, AnEditedPlaceFileIsKept) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    ASSERT_EQ(Import(root, {game}).status, 0);
    const fs::path places = root / "DATA" / "ULTIMA4" / "WORLD.PLC";
    const std::vector<uint8_t> imported = ReadBytes(places);
    ASSERT_FALSE(imported.empty());
    ImportResult again = Import(root, {game});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("wrote DATA/ULTIMA4/WORLD.PLC"), std::string::npos) << again.out;

    std::vector<uint8_t> edited = imported;
    const std::string mine = "My camp, 10, 10, landmark\n";
    edited.insert(edited.end(), mine.begin(), mine.end());
    WriteBytes(places, edited);
    ImportResult third = Import(root, {game});
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(third.out.find("kept DATA/ULTIMA4/WORLD.PLC"), std::string::npos) << third.out;
    EXPECT_EQ(ReadBytes(places), edited);

    // One larger than a place file may be is not read, and kept all the same.
    edited.resize(65537, '#');
    WriteBytes(places, edited);
    ImportResult fourth = Import(root, {game});
    EXPECT_EQ(fourth.status, 0);
    EXPECT_NE(fourth.out.find("kept DATA/ULTIMA4/WORLD.PLC"), std::string::npos) << fourth.out;
    EXPECT_EQ(ReadBytes(places), edited);
}

// Importing over the sample data: its place files, with invented names, do not stay beside
// the real maps. The fourth game's are replaced by the imported ones, the third game's go.
TEST(ImportPlaces, SamplePlacesGiveWayToTheGames) {
    ScratchDir scratch;
    fs::path root = scratch / "out";
    std::ostringstream demoOut, demoErr;
    ASSERT_EQ(vdata::RunDemo(root, vdata::DemoMode::kReplace, demoOut, demoErr), 0) << demoErr.str();
    // Without this check the later test that the file is gone would also pass if the sample data
    // had never contained it.
    ASSERT_TRUE(fs::exists(root / "DATA" / "ULTIMA3" / "SOSARIA.PLC"));
    MakeUltima3(scratch / "u3");
    MakeUltima4(scratch / "u4");
    ImportResult r = Import(root, {scratch / "u3", scratch / "u4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(root / "DATA" / "ULTIMA3" / "SOSARIA.PLC"));
    EXPECT_NE(r.out.find("removed DATA/ULTIMA3/SOSARIA.PLC: the sample data's places"), std::string::npos) << r.out;
    const std::vector<uint8_t> world = ReadBytes(root / "DATA" / "ULTIMA4" / "WORLD.PLC");
    const std::string facts = vdata::Ultima4WorldPlaces();
    // The comparison is byte for byte, so no line of the sample's place file may be left among the
    // imported ones.
    EXPECT_EQ(world, std::vector<uint8_t>(facts.begin(), facts.end()));
    EXPECT_EQ(r.out.find("kept DATA/ULTIMA4"), std::string::npos) << r.out;
    // A place file of the player's own beside an imported map stays.
    WriteBytes(root / "DATA" / "ULTIMA3" / "SOSARIA.PLC", {'M', 'i', 'n', 'e', ',', '1', ',', '1', ',', 't', 'o', 'w', 'n'});
    // Runs with the third game alone. The file now at SOSARIA.PLC is not the sample's, so the
    // removal seen above must not happen again.
    EXPECT_EQ(Import(root, {scratch / "u3"}).status, 0);
    EXPECT_TRUE(fs::exists(root / "DATA" / "ULTIMA3" / "SOSARIA.PLC"));
}

TEST(ImportUltima3, TileNumbersDividedByFourAndCgaTiles) {
    ScratchDir scratch;
    fs::path game = scratch / "u3", root = scratch / "out";
    MakeUltima3(game);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;

    fs::path data = root / "DATA" / "ULTIMA3";
    for (const char* map : kUltima3Maps) {
        std::vector<uint8_t> source = ReadBytes(game / (std::string(map) + ".ULT"));
        std::vector<uint8_t> written = ReadBytes(data / (std::string(map) + ".MAP"));
        ASSERT_EQ(written.size(), source.size()) << map;
        // Source bytes hold the tile number times four, so 44 becomes 11. The shift applies to the
        // whole file, and its length stays the same.
        for (size_t i = 0; i < source.size(); ++i) ASSERT_EQ(written[i], source[i] >> 2) << map << " byte " << i;
    }
    // The same bytes as the converter writes.
    fs::path converted = scratch / "SOSARIA.converted";
    // Ties the importer to the viewer's converter: a change to one that is not made in the other
    // fails here.
    ConvertU3Map((game / "SOSARIA.ULT").c_str(), converted.c_str());
    EXPECT_EQ(ReadBytes(data / "SOSARIA.MAP"), ReadBytes(converted));

    vdata::TileSet set = ReadTileSet(data / "ULTIMA3.QVT");
    ASSERT_EQ(set.Count(), 80u);
    std::vector<uint8_t> shapes = ReadBytes(game / "SHAPES.ULT");
    std::vector<uint8_t> expected(80 * 256);
    vdata::DecodeCgaTiles(shapes.data(), 80, expected.data());
    EXPECT_EQ(set.pixels, expected);
    // The expected pixels come from the library's own decoder, so comparing with them cannot show
    // a wrong choice of colours. This names the four allowed colour numbers independently.
    for (uint8_t v : set.pixels) ASSERT_TRUE(v == 0 || v == 3 || v == 5 || v == 7) << int(v);
}

TEST(ImportUltima5, SurfaceChunksPlacedByTheGameTable) {
    ScratchDir scratch;
    fs::path game = scratch / "u5", root = scratch / "out";
    MakeUltima5(game);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;

    fs::path data = root / "DATA" / "ULTIMA5";
    std::vector<uint8_t> table = ScrambledTable();
    std::vector<uint8_t> map = ReadBytes(data / "NEWBRIT.DAT");
    ASSERT_EQ(map.size(), 65536u);
    // The result is stored chunk after chunk, so position k covers bytes k * 256 to k * 256 + 255.
    // A position marked 0xFF is filled with tile 1; others hold their chunk's number throughout.
    // Position 8 names chunk 17, so bytes 2048 to 2303 must be 17.
    for (int k = 0; k < 256; ++k) {
        uint8_t want = table[k] == 0xFF ? 1 : table[k];
        for (int i = 0; i < 256; ++i) ASSERT_EQ(map[k * 256 + i], want) << "chunk " << k;
    }
    // Chunks the converter's list would fill are real land here, and the other way round.
    EXPECT_NE(map[194 * 256], 1);
    EXPECT_EQ(map[192 * 256], 1);
    // The report lists differences in both directions: 192, 208, 224 and 242 are fillers in this
    // table, while 194, 210, 228 and 244 hold land.
    EXPECT_NE(r.out.find("differs at chunks 192, 194, 208, 210, 224, 228, 242, 244"), std::string::npos) << r.out;

    EXPECT_EQ(ReadBytes(data / "UNDER.DAT"), ReadBytes(game / "UNDER.DAT"));
    for (const char* f : kUltima5Levels) EXPECT_EQ(ReadBytes(data / f), ReadBytes(game / f)) << f;

    vdata::TileSet set = ReadTileSet(data / "ULTIMA5.QVT");
    ASSERT_EQ(set.Count(), 512u);
    std::vector<uint8_t> expected(512 * 256);
    // The temporary vector lives until the end of this statement, so its data pointer stays valid
    // during the call.
    vdata::DecodeEgaTiles(Ultima5RawTiles().data(), 512, expected.data());
    EXPECT_EQ(set.pixels, expected);
}

TEST(ImportUltima5, InvalidChunkTablesAreRefused) {
    // spoil damages a table that starts out valid. An overlaySize of 0 means a file long enough
    // for the table, and reason is a part of the message that tells this fault from the others.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        size_t overlaySize;
        const char* reason;
    };
    // Each table breaks one rule. Copying entry 101 to 100 names chunk 30 twice and loses 198, and
    // the message must speak of the duplicate. 205 is the first number past the last chunk and is
    // not the 0xFF mark either.
    const Case cases[] = {
        {"a chunk named twice", [](std::vector<uint8_t>& t) { t[100] = t[101]; }, 0, "named twice"},
        {"a number above 204", [](std::vector<uint8_t>& t) { t[5] = 205; }, 0, "neither a chunk number"},
        {"a chunk missing", [](std::vector<uint8_t>& t) {
             // Searches by value, because the scrambled order decides where chunk 17 stands.
             for (uint8_t& v : t)
                 if (v == 17) v = 0xFF;
         }, 0, "never placed"},
        {"all absent", [](std::vector<uint8_t>& t) { std::fill(t.begin(), t.end(), 0xFF); }, 0, "never placed"},
        {"DATA.OVL too short", [](std::vector<uint8_t>&) {}, 0x3886 + 100, "too short"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        fs::path game = scratch / "u5", root = scratch / "out";
        MakeUltima5(game);
        std::vector<uint8_t> table = ScrambledTable();
        c.spoil(table);
        // For the table faults the file ends right after the table. That length is enough, so the
        // refusal has to come from the content.
        WriteBytes(game / "DATA.OVL", DataOvlWith(table, c.overlaySize ? c.overlaySize : 0x3886 + 256));
        ImportResult r = Import(root, {game});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("DATA.OVL"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        // The other files of this game are in order, yet none may appear: the table has to be
        // checked before the first write.
        EXPECT_TRUE(ListTree(root).empty()) << c.what;
    }
}

TEST(ImportUltima5, WithoutTheOverlayTheConverterBuildsTheSurfaceWithAWarning) {
    ScratchDir scratch;
    fs::path game = scratch / "u5", root = scratch / "out";
    MakeUltima5(game, /*withOverlay=*/false);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos);
    EXPECT_NE(r.err.find("DATA.OVL is missing"), std::string::npos) << r.err;

    fs::path converted = scratch / "converted.dat";
    // The converter's output is the expected result here, since without the overlay there is no
    // table from the game to place the chunks by.
    ConvertBRIT((game / "BRIT.DAT").c_str(), converted.c_str());
    std::vector<uint8_t> expected = ReadBytes(converted);
    ASSERT_EQ(expected.size(), 65536u);
    EXPECT_EQ(ReadBytes(root / "DATA" / "ULTIMA5" / "NEWBRIT.DAT"), expected);
    // The converter's output went to a scratch file, which is gone again.
    std::string mine = "velquor-brit-" + std::to_string(::getpid()) + "-";
    // The process number in the prefix keeps files of other running processes out of the check.
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with the prefix.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_NE(e.path().filename().string().rfind(mine, 0), 0u) << e.path();
}

// A fifth-game installation with the files the legend uses: Britain on a towne tile and
// Deceit on dungeon entrances above and below, a sign on the surface and one upstairs in
// Britain (floor 1 of location 2, whose floor 0 is map 2 of TOWNE.DAT), and descriptions.
struct Ultima5Legend {
    int britainCol = 0, britainRow = 0, deceitCol = 0, deceitRow = 0;

    // The cell 3, 4 into the first chunk of the surface made of BRIT.DAT's chunk `source`.
    static void CellOf(uint8_t source, int& col, int& row) {
        const std::vector<uint8_t> table = ScrambledTable();
        const int k = static_cast<int>(std::find(table.begin(), table.end(), source) - table.begin());
        col = (k % 16) * 16 + 3;
        row = (k / 16) * 16 + 4;
    }

    void Make(const fs::path& dir) {
        MakeUltima5(dir);
        CellOf(20, britainCol, britainRow);
        CellOf(24, deceitCol, deceitRow);
        std::vector<uint8_t> ovl = DataOvlWith(ScrambledTable());
        toolstest::OverlayTables t;
        t.name[1] = "BRITAIN", t.col[1] = static_cast<uint8_t>(britainCol), t.row[1] = static_cast<uint8_t>(britainRow);
        t.name[32] = "DECEIT", t.col[32] = static_cast<uint8_t>(deceitCol), t.row[32] = static_cast<uint8_t>(deceitRow);
        t.firstMap[1] = 2;
        toolstest::PutOverlayTables(ovl, t);
        WriteBytes(dir / "DATA.OVL", ovl);
        std::vector<uint8_t> under(65536, 12);
        under[((deceitRow / 16) * 16 + deceitCol / 16) * 256 + (deceitRow % 16) * 16 + deceitCol % 16] = 24;
        WriteBytes(dir / "UNDER.DAT", under);
        WriteBytes(dir / "SIGNS.DAT",
                   toolstest::SignsFile({{0, 0, 10, 12, "g[E@ROAD gg NOR[ g"}, {2, 1, 5, 6, "gUP_AIRSg"}}));
        WriteBytes(dir / "LOOK2.DAT", toolstest::LookFile({"darkness", "deep water"}));
    }
    std::string Line(const char* name, int col, int row, const char* kind) const {
        return std::string(name) + ", " + std::to_string(col) + ", " + std::to_string(row) + ", " + kind + "\n";
    }
};

// The legend's installation made in `game` and imported into `root`, and every file that
// import wrote into the fifth game's data folder with its bytes, for a later import to keep.
void ImportLegendOnce(const fs::path& game, const fs::path& root, std::map<std::string, std::vector<uint8_t>>* written) {
    Ultima5Legend u5;
    u5.Make(game);
    ASSERT_EQ(Import(root, {game}).status, 0);
    const fs::path data = root / "DATA" / "ULTIMA5";
    for (const std::string& f : ListTree(data)) (*written)[f] = ReadBytes(data / f);
}

std::string Text(const fs::path& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

TEST(ImportUltima5Legend, PlacesSignsAndDescriptionsFromTheGamesFiles) {
    ScratchDir scratch;
    fs::path game = scratch / "u5", root = scratch / "out";
    Ultima5Legend u5;
    u5.Make(game);
    ImportResult r = Import(root, {game});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const fs::path data = root / "DATA" / "ULTIMA5";
    EXPECT_EQ(ReadBytes(data / "LOOK2.DAT"), ReadBytes(game / "LOOK2.DAT"));
    const std::string world = Text(data / "NEWBRIT.PLC");
    EXPECT_NE(world.find("\n" + u5.Line("Britain", u5.britainCol, u5.britainRow, "town")), std::string::npos) << world;
    EXPECT_NE(world.find("\n" + u5.Line("Deceit", u5.deceitCol, u5.deceitRow, "dungeon")), std::string::npos) << world;
    EXPECT_NE(world.find("\nTHE ROAD, 10, 12, inscription\nNORTH, 10, 12, inscription\n"), std::string::npos) << world;
    const std::string below = Text(data / "UNDER.PLC");
    EXPECT_NE(below.find("\n" + u5.Line("Deceit", u5.deceitCol, u5.deceitRow, "dungeon")), std::string::npos) << below;
    const std::string towne = Text(data / "TOWNE.PLC");
    EXPECT_NE(towne.find("\nUPSTAIRS, 5, 102, inscription\n"), std::string::npos) << towne;
    EXPECT_FALSE(fs::exists(data / "KEEP.PLC")) << "no signs, no file";
    EXPECT_NE(r.out.find("wrote DATA/ULTIMA5/TOWNE.PLC"), std::string::npos) << r.out;
    // The files the legend was made from are not reported as unused.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("not used:") == std::string::npos) continue;
        for (const char* used : {"LOOK2.DAT", "SIGNS.DAT", "DATA.OVL"})
            EXPECT_EQ(line.find(used), std::string::npos) << line;
    }
}

// A bad or short DATA.OVL (its location tables), LOOK2.DAT or SIGNS.DAT: a warning naming
// it, the maps imported, and what an earlier import wrote from it still there.
TEST(ImportUltima5Legend, BadOrShortFilesWarnTheMapsImportNothingWrittenIsLost) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"a name pointing past DATA.OVL", "DATA.OVL", [](std::vector<uint8_t>& b) { b[0x1E4C] = 0xFF, b[0x1E4D] = 0xFF; },
         "DATA.OVL has no usable location tables"},
        {"a first map past its file", "DATA.OVL", [](std::vector<uint8_t>& b) { b[0x1E2B] = 200; },
         "DATA.OVL has no usable location tables"},
        {"a short LOOK2.DAT", "LOOK2.DAT", [](std::vector<uint8_t>& b) { b.resize(1000); }, "LOOK2.DAT is not used"},
        {"a description past LOOK2.DAT", "LOOK2.DAT", [](std::vector<uint8_t>& b) { b[3] = 0x7F; },
         "LOOK2.DAT is not used"},
        {"a short SIGNS.DAT", "SIGNS.DAT", [](std::vector<uint8_t>& b) { b.resize(40); }, "SIGNS.DAT is not used"},
        {"a sign without its end", "SIGNS.DAT", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); },
         "SIGNS.DAT is not used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        fs::path game = scratch / "u5", root = scratch / "out";
        std::map<std::string, std::vector<uint8_t>> before;
        ASSERT_NO_FATAL_FAILURE(ImportLegendOnce(game, root, &before));
        const fs::path data = root / "DATA" / "ULTIMA5";

        std::vector<uint8_t> bytes = ReadBytes(game / c.file);
        c.spoil(bytes);
        WriteBytes(game / c.file, bytes);
        WriteBytes(game / "KEEP.DAT", Pattern(16384, 99));   // a map that changed meanwhile
        ImportResult r = Import(root, {game});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("warning: Ultima V in ")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(data / "KEEP.DAT"), ReadBytes(game / "KEEP.DAT")) << "the maps are imported";
        for (const auto& [name, was] : before) {
            if (name != "KEEP.DAT") {
                EXPECT_EQ(ReadBytes(data / name), was) << name;
            }
        }

        // Into a fresh root: the maps and the tile set all the same.
        fs::path fresh = scratch / "fresh";
        r = Import(fresh, {game});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* f : {"NEWBRIT.DAT", "UNDER.DAT", "TOWNE.DAT", "KEEP.DAT", "ULTIMA5.QVT"})
            EXPECT_TRUE(fs::exists(fresh / "DATA" / "ULTIMA5" / f)) << f;
        EXPECT_EQ(fs::exists(fresh / "DATA" / "ULTIMA5" / "LOOK2.DAT"), std::string(c.file) != "LOOK2.DAT");
        EXPECT_EQ(fs::exists(fresh / "DATA" / "ULTIMA5" / "NEWBRIT.PLC"), std::string(c.file) != "DATA.OVL");
        EXPECT_EQ(fs::exists(fresh / "DATA" / "ULTIMA5" / "TOWNE.PLC"), std::string(c.file) == "LOOK2.DAT");
    }
}

// Each broken installation: a clear message, status 1, and no file written or changed.
TEST(ImportBadInput, EachFaultIsReportedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& scratch)> setUp;   // returns the game directory
        const char* message;
    };
    const Case cases[] = {
        {"the tile set missing", [](const fs::path& s) {
             MakeUltima4(s / "g");
             fs::remove(s / "g" / "SHAPES.EGA");
             return s / "g";
         }, "missing SHAPES.EGA"},
        {"a town missing", [](const fs::path& s) {
             MakeUltima4(s / "g");
             fs::remove(s / "g" / "YEW.ULT");
             return s / "g";
         }, "missing YEW.ULT"},
        {"the world map one byte short", [](const fs::path& s) {
             MakeUltima4(s / "g");
             WriteBytes(s / "g" / "WORLD.MAP", Pattern(65535, 1));
             return s / "g";
         }, "WORLD.MAP is 65535 bytes"},
        // Sizes are checked before reading: a sparse file of 4 GiB is refused at once.
        {"a world map of 4 GiB", [](const fs::path& s) {
             MakeUltima4(s / "g");
             fs::resize_file(s / "g" / "WORLD.MAP", uint64_t{4} << 30);
             return s / "g";
         }, "WORLD.MAP is 4294967296 bytes; the world map must be 65536"},
        {"a tile file past the largest a game file may be", [](const fs::path& s) {
             MakeUltima5(s / "g");
             fs::resize_file(s / "g" / "TILES.16", (uint64_t{1} << 20) + 1);
             return s / "g";
         }, "TILES.16: too large: 1048577 bytes, more than the 1048576 it may hold"},
        {"a town one byte long", [](const fs::path& s) {
             MakeUltima4(s / "g");
             WriteBytes(s / "g" / "COVE.ULT", Pattern(1281, 1));
             return s / "g";
         }, "COVE.ULT is 1281 bytes"},
        {"a third-game map of the wrong size", [](const fs::path& s) {
             MakeUltima3(s / "g");
             WriteBytes(s / "g" / "MOON.ULT", Pattern(4096, 1));
             return s / "g";
         }, "MOON.ULT is 4096 bytes"},
        {"a corrupt tile file", [](const fs::path& s) {
             MakeUltima5(s / "g");
             std::vector<uint8_t> packed = ReadBytes(s / "g" / "TILES.16");
             packed.resize(packed.size() / 2);
             WriteBytes(s / "g" / "TILES.16", packed);
             return s / "g";
         }, "TILES.16 cannot be unpacked"},
        {"a short BRIT.DAT", [](const fs::path& s) {
             MakeUltima5(s / "g");
             WriteBytes(s / "g" / "BRIT.DAT", Pattern(52479, 1));
             return s / "g";
         }, "BRIT.DAT is 52479 bytes"},
        {"a folder with no game", [](const fs::path& s) {
             WriteBytes(s / "g" / "README.TXT", Pattern(10, 1));
             WriteBytes(s / "g" / "sub" / "OTHER.DAT", Pattern(10, 1));
             return s / "g";
         }, "no files of Ultima III, IV or V"},
        {"a folder that does not exist", [](const fs::path& s) { return s / "nowhere"; }, "/nowhere: no such directory"},
        {"a file named as the game folder", [](const fs::path& s) {
             WriteBytes(s / "game.zip", Pattern(10, 1));
             return s / "game.zip";
         }, "game.zip: not a directory"},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        fs::path game = c.setUp(scratch.path());
        fs::path root = scratch / "out";
        // An earlier import's file must survive a failed one untouched.
        WriteBytes(root / "DATA" / "ULTIMA4" / "WORLD.MAP", {'o', 'l', 'd'});
        ImportResult r = Import(root, {game});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ListTree(root), std::vector<std::string>{"DATA/ULTIMA4/WORLD.MAP"}) << c.what;
        EXPECT_EQ(ReadBytes(root / "DATA" / "ULTIMA4" / "WORLD.MAP"), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
    }
}

TEST(ImportBadInput, UnwritableRootIsReported) {
    ScratchDir scratch;
    fs::path game = scratch / "u4";
    MakeUltima4(game);
    WriteBytes(scratch / "plain-file", {1});
    // The root is once a plain file and once a path below one. No directory can be created in
    // either place, so the import has to fail before it writes anything.
    for (const fs::path& root : {scratch / "plain-file", scratch / "plain-file" / "below"}) {
        ImportResult r = Import(root, {game});
        EXPECT_EQ(r.status, 1) << root;
        EXPECT_NE(r.err.find("velquor-data: Ultima IV"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("nothing written"), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadBytes(scratch / "plain-file"), std::vector<uint8_t>{1});
    ImportResult onFile = Import(scratch / "plain-file", {game});
    EXPECT_NE(onFile.err.find("velquor-data: Ultima IV: " + (scratch / "plain-file").string() + ": not a directory\n"),
              std::string::npos)
        << onFile.err;
}

// A file that cannot be put in place stops the import; what was written is whole and no
// temporary file is left.
TEST(ImportBadInput, FailedRenameLeavesNoTemporaryFile) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    // A directory stands where COVE.ULT belongs, and a regular file cannot be renamed over a
    // directory.
    fs::create_directories(root / "DATA" / "ULTIMA4" / "COVE.ULT" / "inside");
    ImportResult r = Import(root, {game});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("COVE.ULT"), std::string::npos) << r.err;
    EXPECT_FALSE(HasTemporaryFiles(root));
    // The world map was put in place before the failure and stays. A failed write does not undo
    // earlier files, unlike faults in the input, which are found before writing begins.
    EXPECT_EQ(ReadBytes(root / "DATA" / "ULTIMA4" / "WORLD.MAP"), ReadBytes(game / "WORLD.MAP"));
}

// An import killed while it writes leaves no temporary file. Where named temporaries are
// needed (a file system without O_TMPFILE), the one left is removed by the next import into
// that folder, which says so.
TEST(ImportSafety, AKilledImportLeavesNoTemporaryFiles) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "O_TMPFILE");
        ScratchDir scratch;
        fs::path game = scratch / "u4", root = scratch / "out";
        MakeUltima4(game);
        // This setting belongs to the process and not to one import, so it has to be chosen before
        // the import runs and put back on both paths below.
        safewrite::UseNamedTemporaries(named);
        ASSERT_TRUE(toolstest::KilledWhileWriting(1000, [&] { Import(root, {game}); }));
        const std::vector<std::string> left = ListTree(root);
        if (!named) {
            // A file opened with O_TMPFILE has no name in any folder, so the system discards it
            // when the process dies.
            EXPECT_EQ(left, std::vector<std::string>{});
            safewrite::UseNamedTemporaries(false);
            continue;
        }
        // Exactly one file is left, the unfinished world map; no finished output is beside it.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(left[0].find("DATA/ULTIMA4/.WORLD.MAP.velquor-"), std::string::npos) << left[0];
        safewrite::ForgetCleanedFolders();  // as a new process would start
        std::ostringstream out, err;
        // This import goes through the command line entry, so it checks the removal note as the
        // tool prints it, together with a status of 0.
        EXPECT_EQ(vdata::RunVelquorData({"import", "--into", root.string(), game.string()}, out, err), 0) << err.str();
        safewrite::UseNamedTemporaries(false);
        EXPECT_NE(err.str().find("note: removed " + (root / left[0]).string() + ", an unfinished file left by process"),
                  std::string::npos)
            << err.str();
        EXPECT_FALSE(HasTemporaryFiles(root));
        EXPECT_EQ(ReadBytes(root / "DATA" / "ULTIMA4" / "WORLD.MAP"), ReadBytes(game / "WORLD.MAP"));
    }
}

// A FIFO where the importer would write a file is refused by name and left as it is.
TEST(ImportSafety, AFifoInPlaceOfAnOutputIsLeftAlone) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    fs::create_directories(root / "DATA" / "ULTIMA4");
    const fs::path fifo = root / "DATA" / "ULTIMA4" / "WORLD.MAP";
    // Opening a FIFO for writing normally waits for a reader, so an importer that simply opened
    // its output could hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ImportResult r = Import(root, {game});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(fifo.string() + " is a FIFO, not a regular file; it was left as it is"), std::string::npos)
        << r.err;
    // Checks that the FIFO was not replaced by a regular file, which a rename over it would have
    // done.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_FALSE(HasTemporaryFiles(root));
}

// A game file that is there but is no file (a FIFO, a folder, a link to nothing) is said to be
// what it is, never "missing": a needed one fails the game's import and keeps every file an
// earlier import wrote (the surface map is not rebuilt with the converter's list), an
// optional one costs what it gives, with a warning.
TEST(ImportBadInput, AGameFileThatIsNoFileIsSaidToBeWhatItIs) {
    struct Case {
        const char* file;
        const char* kind;    // what it is made into
        int status;          // 1: needed, nothing written; 0: optional, a warning
        const char* says;
    };
    const Case cases[] = {
        {"DATA.OVL", "fifo", 1, "DATA.OVL is a FIFO, not a file (the game's chunk table)"},
        {"DATA.OVL", "folder", 1, "DATA.OVL is a folder, not a file (the game's chunk table)"},
        {"DATA.OVL", "dangling link", 1, "DATA.OVL is a link to nothing, not a file"},
        {"TILES.16", "folder", 1, "TILES.16 is a folder, not a file (the tile set)"},
        {"KEEP.DAT", "fifo", 1, "KEEP.DAT is a FIFO, not a file (16 levels of 32 x 32)"},
        {"SIGNS.DAT", "folder", 0, "SIGNS.DAT is a folder, not a file, so the place files hold no signs"},
        {"LOOK2.DAT", "fifo", 0, "LOOK2.DAT is a FIFO, not a file, so the legend keeps velquor's own tile names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as a " + c.kind);
        ScratchDir scratch;
        fs::path game = scratch / "u5", root = scratch / "out";
        std::map<std::string, std::vector<uint8_t>> before;
        ASSERT_NO_FATAL_FAILURE(ImportLegendOnce(game, root, &before));
        const fs::path data = root / "DATA" / "ULTIMA5";

        const fs::path file = game / c.file;
        fs::remove(file);
        const std::string kind = c.kind;
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        }
        if (kind == "folder") fs::create_directory(file);
        if (kind == "dangling link") fs::create_symlink(scratch / "gone", file);
        ImportResult r = Import(root, {game});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("converter"), std::string::npos) << r.err;
        for (const auto& [name, was] : before) EXPECT_EQ(ReadBytes(data / name), was) << name;
    }
}

// An import locks the game's folder below DATA as the tile commands do: it waits while
// another writer holds it and writes nothing meanwhile.
TEST(ImportSafety, WaitsWhileAnotherWriterHoldsTheGamesFolder) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    const fs::path folder = root / "DATA" / "ULTIMA4";
    fs::create_directories(folder);
    auto lock = std::make_unique<vdata::FolderLock>();
    std::string error;
    ASSERT_TRUE(lock->Lock(folder, &error)) << error;
    toolstest::ToolProcess import({"import", "--root", root.string(), game.string()});
    import.Start();
    ::usleep(300 * 1000);
    EXPECT_TRUE(fs::is_empty(folder)) << "written while the folder was locked";
    lock.reset();
    std::string said;
    EXPECT_EQ(import.Wait(said), 0) << said;
    EXPECT_NE(said.find("note: waiting for another velquor-data that writes in " + folder.string()), std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(folder / "WORLD.MAP"));
    EXPECT_TRUE(fs::exists(folder / "ULTIMA4.QVH")) << "the automatic tiles, made under the same lock";
}

TEST(ImportSafety, NeverWritesIntoAGameDirectory) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& game)> root;
    };
    // In the last case the root itself is outside the game directory, two levels above it, but the
    // output folder DATA/ULTIMA4 below that root is the game directory. Checking the root alone
    // would miss it.
    const Case cases[] = {
        {"the game directory itself", [](const fs::path& g) { return g; }},
        {"a folder inside it", [](const fs::path& g) { return g / "viewer"; }},
        {"DATA/ULTIMA4 being the game directory", [](const fs::path& g) { return g.parent_path().parent_path(); }},
    };
    for (const Case& c : cases) {
        ScratchDir scratch;
        fs::path game = scratch / "DATA" / "ULTIMA4";
        MakeUltima4(game);
        std::vector<std::string> before = ListTree(scratch.path());
        ImportResult r = Import(c.root(game), {game});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("lies in the game directory"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ListTree(scratch.path()), before) << c.what;
    }
}

TEST(ImportFinding, GameInASubfolderOfADistribution) {
    ScratchDir scratch;
    fs::path bundle = scratch / "Ultima Collection", root = scratch / "out";
    // The name of this file is what marks the folder as a GOG installation; two braces are enough
    // as content.
    WriteBytes(bundle / "goggame-1207658.info", {'{', '}'});
    MakeUltima4(bundle / "ULTIMA4");
    MakeUltima3(bundle / "ULTIMA3");
    ImportResult r = Import(root, {bundle});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(GOG installation)"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(root / "DATA" / "ULTIMA3" / "SOSARIA.MAP"));
    EXPECT_TRUE(fs::exists(root / "DATA" / "ULTIMA4" / "WORLD.MAP"));
}

TEST(ImportFinding, SeveralDirectoriesAndExistingSpellingsBelowTheRoot) {
    ScratchDir scratch;
    fs::path root = scratch / "out";
    MakeUltima3(scratch / "u3");
    MakeUltima4(scratch / "u4");
    WriteBytes(root / "data" / "ultima4" / "world.map", {'o', 'l', 'd'});
    ImportResult r = Import(root, {scratch / "u3", scratch / "u4", scratch / "missing"});
    EXPECT_EQ(r.status, 1);   // for the missing one; the others are complete
    EXPECT_NE(r.err.find("missing: no such directory"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(root / "data" / "ultima4" / "world.map"), ReadBytes(scratch / "u4" / "WORLD.MAP"));
    std::vector<std::string> tree = ListTree(root);
    EXPECT_EQ(tree.size(), 15u + 36u);  // with the automatic reduced tiles of both sets
    for (const std::string& f : tree) EXPECT_EQ(f.rfind("data/", 0), 0u) << f;
}

TEST(ImportVga, UpgradeTilesKeepTheirColours) {
    ScratchDir scratch;
    fs::path game = scratch / "u4", root = scratch / "out";
    MakeUltima4(game);
    // 256 tiles of 256 pixels at one byte each, and 256 colours of three bytes each.
    std::vector<uint8_t> shapes(65536), palette(768);
    for (size_t i = 0; i < shapes.size(); ++i) shapes[i] = static_cast<uint8_t>((i * 7 + i / 256) % 233);
    // Values stay from 0 to 63, the range of a 6-bit palette. The colours repeat after 64 entries:
    // 0 and 64 are both 5 apart from zero, as (0, 5, 10).
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
    WriteBytes(game / "SHAPES.VGA", shapes);
    WriteBytes(game / "U4VGA.PAL", palette);
    ImportResult r = Import(root, {game}, /*vga=*/true);
    ASSERT_EQ(r.status, 0) << r.err;
    vdata::TileSet set = ReadTileSet(root / "DATA" / "ULTIMA4" / "ULTIMA4.QVT");
    ASSERT_EQ(set.Count(), 256u);
    EXPECT_EQ(std::memcmp(set.palette, vdata::kEgaPalette6, 48), 0);
    // The first 16 entries of the written palette are the EGA colours, so pixel numbers may differ
    // from the source. The colour each pixel leads to is compared instead.
    for (size_t i = 0; i < shapes.size(); ++i)
        ASSERT_EQ(std::memcmp(set.palette + 3 * set.pixels[i], palette.data() + 3 * shapes[i], 3), 0) << i;

    // A palette that is not 6-bit is refused; without the upgrade's files the EGA tiles are
    // used, with a warning.
    palette[10] = 64;
    // 64 is the first value that does not fit in six bits, so a single bad byte is enough for a
    // refusal.
    WriteBytes(game / "U4VGA.PAL", palette);
    r = Import(root, {game}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a 6-bit palette"), std::string::npos) << r.err;
    // SHAPES.VGA is still there, but without its palette it cannot be used. A missing palette
    // leads to the EGA tiles and status 0, while the bad one above was an error.
    fs::remove(game / "U4VGA.PAL");
    r = Import(root, {game}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("using the EGA tiles"), std::string::npos) << r.err;
    EXPECT_NE(ReadTileSet(root / "DATA" / "ULTIMA4" / "ULTIMA4.QVT").text.find("EGA"), std::string::npos);
}

}  // namespace

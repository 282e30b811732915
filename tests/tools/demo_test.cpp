// The generated sample data: complete, in the catalogue's geometry, the same every run, and
// looking like what it stands for.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "pc/machine.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/demo.h"
#include "tools/lib/demo_tiles.h"
#include "tools/lib/tileset.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using vdata::demo::Terrain;
using vdata::demo::TileTable;

// Generates the sample files once and holds them against the viewer's catalogue. FileBytes picks a
// file by its DOS path, Assemble turns a map file into a grid, and Census counts the grid's cells
// by kind with the tile table that TableOf chooses; most checks on the maps are made on these. The
// later tests write the files to a scratch folder with RunDemo and look at the tree, the manifest
// and what the viewer can load. The cached list is shared and must stay unchanged, and tests that
// silence the modelled machine's echo turn it on again.
const std::vector<vdata::DemoFile>& Files() {
    static const std::vector<vdata::DemoFile> files = vdata::GenerateDemoFiles();
    return files;
}

// The match is exact, backslashes and capitals included. A miss records a failure without ending
// the test, and the static empty vector gives the returned reference something that outlives the
// call.
const std::vector<uint8_t>& FileBytes(const std::string& dosPath) {
    for (const vdata::DemoFile& f : Files())
        if (f.dosPath == dosPath) return f.bytes;
    static const std::vector<uint8_t> none;
    ADD_FAILURE() << "no sample file " << dosPath;
    return none;
}

// Goes by the folder in the map's path, not by the row number; a path that names neither of the
// first two folders is taken to be of the fifth game.
const TileTable& TableOf(int row) {
    std::string path = g_MapEntries[row].pMapPath;
    if (path.find("ULTIMA3") != std::string::npos) return vdata::demo::Ultima3Tiles();
    if (path.find("ULTIMA4") != std::string::npos) return vdata::demo::Ultima4Tiles();
    return vdata::demo::Ultima5Tiles();
}

// A map file read the way the viewer reads it: chunk by chunk into rows.
struct Grid {
    // Sizes are in cells and the cells lie row after row: in a grid 32 wide, column 3 of row 2 is
    // cell 67.
    int width, height;
    std::vector<uint8_t> cells;
    uint8_t At(int c, int r) const { return cells[static_cast<size_t>(r) * width + c]; }
};

// Puts the cells of a chunked file into plain row order. With chunks of 16 x 16, two across, byte
// 16 starts the first chunk's second row and goes to cell 32, while byte 256 starts the second
// chunk and goes to cell 16.
Grid Assemble(int row) {
    const MapEntry& e = g_MapEntries[row];
    const std::vector<uint8_t>& file = FileBytes(e.pMapPath);
    Grid g{e.uwChunksAcross * e.uwChunkWidth, e.uwChunksDown * e.uwChunkHeight, {}};
    g.cells.resize(static_cast<size_t>(g.width) * g.height);
    // Runs straight through the file, so the loops must nest in the file's order: rows of chunks,
    // chunks in a row, then rows and columns inside the chunk.
    size_t i = 0;
    for (int cy = 0; cy < e.uwChunksDown; ++cy)
        for (int cx = 0; cx < e.uwChunksAcross; ++cx)
            for (int k = 0; k < e.uwChunkHeight; ++k)
                for (int x = 0; x < e.uwChunkWidth; ++x)
                    g.cells[static_cast<size_t>(cy * e.uwChunkHeight + k) * g.width + cx * e.uwChunkWidth + x] = file[i++];
    return g;
}

// Counts the cells of each kind in `rows` rows from `firstRow`; a negative `rows` means down to
// the last row. Stacked files use the range to look at one level at a time.
std::map<Terrain, int> Census(const Grid& g, const TileTable& table, int firstRow = 0, int rows = -1) {
    std::map<uint8_t, Terrain> kinds;
    for (size_t k = 0; k < vdata::demo::kTerrainCount; ++k) {
        Terrain t = static_cast<Terrain>(k);
        // Several kinds may share a tile number. The first in the enumeration keeps it, except
        // that grass takes it over, so the cells of a shared number are all counted under one kind
        // and the others read as zero.
        if (!kinds.count(table[t]) || t == Terrain::Grass) kinds[table[t]] = t;
    }
    // Kinds without a cell are not in the map; the tests read it with [], which gives zero for
    // them.
    std::map<Terrain, int> count;
    int last = rows < 0 ? g.height : firstRow + rows;
    for (int r = firstRow; r < last; ++r)
        for (int c = 0; c < g.width; ++c) ++count[kinds[g.At(c, r)]];
    return count;
}

TEST(Demo, EveryMapInItsGeometryUsingOnlyDrawnTiles) {
    std::set<std::string> paths;
    // The set drops repeated paths, so equal sizes below mean that no file was generated twice.
    for (const vdata::DemoFile& f : Files()) paths.insert(f.dosPath);
    EXPECT_EQ(paths.size(), Files().size());
    // 36 maps, three tile sets and the place files of the 32 maps that are not stacked levels,
    // nothing else.
    EXPECT_EQ(Files().size(), 71u);
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        const std::vector<uint8_t>& map = FileBytes(e.pMapPath);
        EXPECT_EQ(map.size(), static_cast<size_t>(e.uwChunksAcross) * e.uwChunksDown * e.uwChunkWidth * e.uwChunkHeight)
            << e.pMapPath;
        const TileTable& table = TableOf(row);
        // The numbers the table assigns to any kind. A map cell outside them would show a tile
        // that the sample set does not draw as terrain, and the check stops at the first such cell
        // instead of reporting thousands.
        std::set<uint8_t> drawn(std::begin(table.id), std::end(table.id));
        for (uint8_t v : map) ASSERT_TRUE(drawn.count(v)) << e.pMapPath << " uses tile " << int(v);

        // The catalogue names the tile set for each map, so a set shared by several maps is parsed
        // again for each of them and must agree with the table every time.
        const std::vector<uint8_t>& qvt = FileBytes(e.pTileSetPath);
        vdata::TileSet set;
        std::string error;
        ASSERT_TRUE(vdata::ParseQvt(qvt.data(), qvt.size(), set, &error)) << error;
        EXPECT_EQ(set.Count(), table.tileCount);
        EXPECT_NE(set.text.find("sample"), std::string::npos);
    }
    EXPECT_EQ(vdata::demo::Ultima3Tiles().tileCount, 80u);
    EXPECT_EQ(vdata::demo::Ultima4Tiles().tileCount, 256u);
    EXPECT_EQ(vdata::demo::Ultima5Tiles().tileCount, 512u);
    // Third-game maps keep to the tile numbers its converted maps can hold.
    for (int row = 0; row <= 12; ++row)
        for (uint8_t v : FileBytes(g_MapEntries[row].pMapPath)) ASSERT_LT(v, 64) << row;
}

// Every map that is not a stack of levels has a place file without a bad line; the worlds'
// places stand on the tiles of their kind, the settlements' signs on their gates or doors.
TEST(Demo, PlaceFilesNameWhatTheMapsShow) {
    pc::Reset();
    // The switch outlives this test, so it is set back at the end.
    pc::SetStdoutEcho(false);
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        const Grid g = Assemble(row);
        char name[128];
        ASSERT_EQ(PlaceFileName(e.pMapPath, name, sizeof name), 1);
        // Taller than wide means levels stacked in one file, 32 x 512. These maps have no place
        // file, and asking FileBytes for one would count as a failure, so they are left out first.
        if (g.height > g.width) continue;
        const std::vector<uint8_t>& text = FileBytes(name);
        // The place table only points at this memory, so the vector must stay alive and unresized
        // as long as the table is used.
        std::vector<Place> storage(PLACE_COUNT_MAX);
        PlaceTable places{storage.data(), 0, 0};
        // The text is passed with its length because the bytes in the vector have no terminator.
        // The map's size goes along with it in cells, the unit of the places' columns and rows.
        ParsePlaces(name, reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()),
                    static_cast<uint16_t>(g.width), static_cast<uint16_t>(g.height), &places);
        EXPECT_EQ(places.uwBadLines, 0) << name;
        // The four worlds and the caves of row 30 must name at least five places; for the other
        // maps only the correctness of what is there counts.
        const bool world = row == 0 || row == 1 || row == 13 || row == 31;
        if (world || row == 30) {
            EXPECT_GE(places.uwCount, 5) << name;
        }
        const TileTable& table = TableOf(row);
        for (uint16_t i = 0; i < places.uwCount; ++i) {
            const Place& p = storage[i];
            const uint8_t tile = g.At(p.uwCol, p.uwRow);
            // Puts the file and the place into the message of any check that fails in the switch.
            SCOPED_TRACE(std::string(name) + ": " + p.name);
            switch (p.ubKind) {
                case PLACE_TOWN: EXPECT_EQ(tile, table[Terrain::Town]); break;
                case PLACE_VILLAGE: EXPECT_EQ(tile, table[Terrain::Village]); break;
                // A castle may be marked at its gate as well as on its main tile, just as a sign
                // may stand at a gate or a door. The other kinds have one tile each.
                case PLACE_CASTLE: EXPECT_TRUE(tile == table[Terrain::Castle] || tile == table[Terrain::CastleGate]); break;
                case PLACE_DUNGEON: EXPECT_EQ(tile, table[Terrain::Dungeon]); break;
                case PLACE_SHRINE: EXPECT_EQ(tile, table[Terrain::Shrine]); break;
                case PLACE_LANDMARK: EXPECT_EQ(tile, table[Terrain::CaveFloor]); break;
                case PLACE_SIGN: EXPECT_TRUE(tile == table[Terrain::Gate] || tile == table[Terrain::Door]); break;
                // A new kind of place fails here until it is given a tile of its own.
                default: ADD_FAILURE() << "kind " << int(p.ubKind);
            }
        }
    }
    pc::SetStdoutEcho(true);
}

TEST(Demo, SameBytesOnEveryRun) {
    // Calls the generator directly, since Files() would only hand back the cached list. The order
    // of the files is compared too, and the size is asserted first because both lists are indexed
    // together.
    std::vector<vdata::DemoFile> again = vdata::GenerateDemoFiles();
    ASSERT_EQ(again.size(), Files().size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].dosPath, Files()[i].dosPath);
        // Comparing inside EXPECT_TRUE reports the file's name without printing the contents of
        // both vectors.
        EXPECT_TRUE(again[i].bytes == Files()[i].bytes) << again[i].dosPath;
    }
}

TEST(Demo, WorldsHaveCoastsRiversForestsAndMountains) {
    for (int row : {0, 1, 13, 31}) {
        Grid g = Assemble(row);
        const TileTable& table = TableOf(row);
        std::map<Terrain, int> n = Census(g, table);
        // Everything but the three kinds of water. A world of 256 x 256 has 65536 cells, so its
        // land must come to more than 13107 and fewer than 39321 of them.
        int land = g.width * g.height - n[Terrain::DeepWater] - n[Terrain::Water] - n[Terrain::Shallows];
        EXPECT_GT(land, g.width * g.height / 5) << row;
        EXPECT_LT(land, g.width * g.height * 3 / 5) << row;
        for (Terrain t : {Terrain::Grass, Terrain::Forest, Terrain::Mountains, Terrain::Hills, Terrain::Shallows,
                          Terrain::Town})
            EXPECT_GT(n[t], 0) << "row " << row << " lacks kind " << int(t);
        // The open sea surrounds the land.
        auto sea = [&](int c, int r) {
            // Shallows do not count as sea, so neither a river nor a beach may reach the edge of
            // the map.
            return g.At(c, r) == table[Terrain::DeepWater] || g.At(c, r) == table[Terrain::Water];
        };
        // One index walks all four edges at once, which relies on the worlds being square.
        for (int i = 0; i < g.width; ++i) {
            EXPECT_TRUE(sea(i, 0) && sea(i, g.height - 1) && sea(0, i) && sea(g.width - 1, i)) << row << " at " << i;
        }
        if (g.width < 256) continue;
        // Rivers: shallow water far inland, at least five cells from any open water.
        int inland = 0;
        // Starting five cells in keeps the window of 11 x 11 round each cell inside the grid.
        for (int r = 5; r < g.height - 5; ++r)
            for (int c = 5; c < g.width - 5; ++c) {
                if (g.At(c, r) != table[Terrain::Shallows]) continue;
                // Set by the first open water in the window, which also ends both loops. Only a
                // shallow cell with none in its window adds one to the inland count.
                bool open = false;
                for (int dy = -5; dy <= 5 && !open; ++dy)
                    for (int dx = -5; dx <= 5 && !open; ++dx) {
                        uint8_t v = g.At(c + dx, r + dy);
                        open = v == table[Terrain::Water] || v == table[Terrain::DeepWater];
                    }
                inland += !open;
            }
        EXPECT_GT(inland, 20) << row;
    }
}

TEST(Demo, SettlementsAreWalledAndCavesEnclosed) {
    for (int row = 2; row <= 29; ++row) {
        // Row 13 is a world in the middle of the settlements.
        if (row == 13) continue;
        Grid g = Assemble(row);
        std::map<Terrain, int> n = Census(g, TableOf(row));
        // A wall round the town (or a hedge round a hamlet) and the houses' walls.
        EXPECT_GE(n[Terrain::Wall] + n[Terrain::Tree], 3 * g.width) << row;
        EXPECT_GT(n[Terrain::Door], 0) << row;
    }
    Grid caves = Assemble(30);
    const TileTable& table = TableOf(30);
    std::map<Terrain, int> n = Census(caves, table);
    // Top row and left column are checked with one index, so the caves must be at least as high as
    // they are wide.
    for (int i = 0; i < caves.width; ++i) {
        EXPECT_EQ(caves.At(i, 0), table[Terrain::Rock]);
        EXPECT_EQ(caves.At(0, i), table[Terrain::Rock]);
    }
    EXPECT_GT(n[Terrain::CaveFloor], caves.width * caves.height / 5);
    EXPECT_GT(n[Terrain::Lava], 0);
    EXPECT_GT(n[Terrain::Water], 0);
    EXPECT_GT(n[Terrain::LadderUp], 0);
}

TEST(Demo, StackedFilesHoldSixteenDifferentLevels) {
    for (int row = 32; row <= 35; ++row) {
        Grid g = Assemble(row);
        // Both sizes are asserted because the comparison of levels below steps through the cells
        // by 32 x 32 and would leave the vector if the grid were smaller.
        ASSERT_EQ(g.width, 32);
        ASSERT_EQ(g.height, 512);
        for (int level = 0; level < 16; ++level) {
            std::map<Terrain, int> n = Census(g, TableOf(row), level * 32, 32);
            EXPECT_GT(n[Terrain::Wall] + n[Terrain::Tree], 20) << row << " level " << level;
            if (level > 0) {
                // Each level is compared with the one before it: level 1 is cells 1024 to 2047
                // against 0 to 1023. Level 0 has nothing before it.
                bool same = std::equal(g.cells.begin() + level * 32 * 32, g.cells.begin() + (level + 1) * 32 * 32,
                                       g.cells.begin() + (level - 1) * 32 * 32);
                EXPECT_FALSE(same) << row << " level " << level;
            }
        }
    }
}

// Mean colour of a drawn tile in the 16-colour looks.
struct Mean {
    int r, g, b;
    // An unweighted sum on the palette's 6-bit scale, from 0 for black to 189 for white; the
    // margins in the tests are meant on that scale.
    int Brightness() const { return r + g + b; }
};

// Draws the tile and averages its 256 pixels through the 16-colour palette, so it suits only looks
// whose pixels are below 16. The division drops fractions, at most one step a channel.
Mean MeanOf(Terrain kind, vdata::demo::Look look) {
    uint8_t pixels[256];
    vdata::demo::DrawTile(kind, look, 0, pixels);
    Mean m{0, 0, 0};
    for (uint8_t p : pixels) {
        // EXPECT rather than ASSERT, because a fatal check can only stand in a function that
        // returns nothing.
        EXPECT_LT(p, 16);
        m.r += vdata::kEgaPalette6[p][0];
        m.g += vdata::kEgaPalette6[p][1];
        m.b += vdata::kEgaPalette6[p][2];
    }
    m.r /= 256;
    m.g /= 256;
    m.b /= 256;
    return m;
}

TEST(DemoTiles, TilesLookLikeWhatTheyStandFor) {
    for (vdata::demo::Look look : {vdata::demo::Look::Ega, vdata::demo::Look::EgaBright}) {
        Mean water = MeanOf(Terrain::Water, look), deep = MeanOf(Terrain::DeepWater, look);
        Mean grass = MeanOf(Terrain::Grass, look), forest = MeanOf(Terrain::Forest, look);
        Mean desert = MeanOf(Terrain::Desert, look), lava = MeanOf(Terrain::Lava, look);
        Mean mountains = MeanOf(Terrain::Mountains, look);
        EXPECT_GT(water.b, water.r + 15);
        EXPECT_GT(water.b, water.g);
        // Equal brightness is allowed here: deep water may be no lighter than water, but need not
        // be darker.
        EXPECT_LE(deep.Brightness(), water.Brightness());
        EXPECT_GT(grass.g, grass.r + 15);
        EXPECT_GT(grass.g, grass.b + 15);
        EXPECT_GT(forest.g, forest.r);
        EXPECT_LT(forest.Brightness() + 20, grass.Brightness());   // forests stay darker at every zoom
        EXPECT_GT(desert.r + desert.g, 2 * desert.b + 40);
        EXPECT_GT(lava.r, lava.g + lava.b / 2);
        uint8_t pixels[256];
        vdata::demo::DrawTile(Terrain::Mountains, look, 0, pixels);
        EXPECT_NE(std::count(pixels, pixels + 256, 15), 0);        // snow on the peak
        EXPECT_GT(mountains.Brightness(), 0);
    }
    // Every kind is drawn with some detail, in every look, within the look's colours.
    for (vdata::demo::Look look : {vdata::demo::Look::Cga, vdata::demo::Look::Ega, vdata::demo::Look::EgaBright}) {
        // Starts at 1, so the first kind is exempt from having to show at least two colours.
        for (size_t k = 1; k < vdata::demo::kTerrainCount; ++k) {
            uint8_t pixels[256];
            vdata::demo::DrawTile(static_cast<Terrain>(k), look, 0, pixels);
            std::set<uint8_t> colours(pixels, pixels + 256);
            EXPECT_GE(colours.size(), 2u) << "kind " << k;
            // This look is held to four of the sixteen colour numbers.
            if (look == vdata::demo::Look::Cga) {
                for (uint8_t c : colours) EXPECT_TRUE(c == 0 || c == 3 || c == 5 || c == 7) << "kind " << k;
            }
        }
    }
}

TEST(Demo, WrittenTreeOpensInTheViewerForEveryRow) {
    toolstest::ScratchDir scratch;
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(scratch.path(), vdata::DemoMode::kReplace, out, err), 0) << err.str();
    std::vector<std::string> tree = toolstest::ListTree(scratch.path());
    EXPECT_EQ(tree.size(), 72u);   // the 71 sample files and their manifest
    EXPECT_NE(std::find(tree.begin(), tree.end(), "DATA/SAMPLES.TXT"), tree.end());
    for (const std::string& f : tree) EXPECT_EQ(f.find("LOGO"), std::string::npos) << f;

    pc::Reset();
    // The viewer opens its files below this root, so it has to be set before the first load.
    pc::SetDataRoot(scratch.path().string());
    pc::SetStdoutEcho(false);
    for (int row = 0; row < MAP_COUNT; ++row) {
        LoadedMap map{};
        uint8_t header[1035];
        // With the echo off the viewer's words are still kept, and StdoutText puts them into the
        // failure message.
        ASSERT_EQ(LoadMapAndTiles(&g_MapEntries[row], &map, header), 1) << row << ": " << pc::StdoutText();
        EXPECT_EQ(map.uwWidth, g_MapEntries[row].uwChunksAcross * g_MapEntries[row].uwChunkWidth);
        FreeLoadedMap(&map);
    }
    // Each loaded map was freed in its own round, so after all rows no block may be left over.
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    pc::SetStdoutEcho(true);
}

TEST(Demo, ExistingFilesAreKeptUnlessForced) {
    toolstest::ScratchDir scratch;
    fs::path imported = scratch / "data" / "ultima4" / "world.map";
    // Four bytes cannot be mistaken for a generated map, so any overwriting shows. The lower-case
    // folders make the run find existing names whose spelling differs from the catalogue's.
    toolstest::WriteBytes(imported, {'g', 'a', 'm', 'e'});
    std::ostringstream out, err;
    ASSERT_EQ(vdata::RunDemo(scratch.path(), vdata::DemoMode::kKeepExisting, out, err), 0) << err.str();
    EXPECT_EQ(toolstest::ReadBytes(imported), (std::vector<uint8_t>{'g', 'a', 'm', 'e'}));
    // The imported map is kept, and no sample places go beside it.
    EXPECT_NE(out.str().find("69 files written, 2 existing files kept (--force replaces them)"), std::string::npos)
        << out.str();
    std::vector<std::string> tree = toolstest::ListTree(scratch.path());
    // 69 samples, the imported map and the manifest make 71.
    EXPECT_EQ(tree.size(), 71u);   // the folders were found in their lower-case spelling; the manifest
    // The manifest records the 69 samples written, not the kept file.
    vdata::SampleManifest samples = vdata::ReadSampleManifest(scratch.path());
    // The 71 samples less two: WORLD.MAP, which was already there, and WORLD.PLC, whose places
    // would describe the sample map and not the imported one.
    EXPECT_EQ(samples.size(), 69u);
    EXPECT_EQ(samples.count("DATA\\ULTIMA4\\WORLD.MAP"), 0u);
    EXPECT_TRUE(vdata::IsSampleFile(samples, "DATA\\ULTIMA4\\COVE.ULT",
                                    toolstest::ReadBytes(scratch / "data" / "ultima4" / "COVE.ULT")));
    EXPECT_TRUE(fs::exists(scratch / "data" / "ultima4" / "COVE.ULT"));
    EXPECT_TRUE(fs::exists(scratch / "data" / "ultima4" / "COVE.PLC"));
    EXPECT_FALSE(fs::exists(scratch / "data" / "ultima4" / "WORLD.PLC"));

    std::ostringstream again, againErr;
    ASSERT_EQ(vdata::RunDemo(scratch.path(), vdata::DemoMode::kKeepExisting, again, againErr), 0);
    // The withheld WORLD.PLC counts as kept although it does not exist, so the number is all 71.
    EXPECT_NE(again.str().find("0 files written, 71 existing files kept"), std::string::npos) << again.str();
    EXPECT_EQ(vdata::ReadSampleManifest(scratch.path()), samples) << "a run that keeps everything keeps the records";

    std::ostringstream replace, replaceErr;
    ASSERT_EQ(vdata::RunDemo(scratch.path(), vdata::DemoMode::kReplace, replace, replaceErr), 0);
    EXPECT_EQ(toolstest::ReadBytes(imported), FileBytes("DATA\\ULTIMA4\\WORLD.MAP"));
    // The 69 samples and the imported map are replaced; WORLD.PLC is written for the first time,
    // which makes 71 files and as many records.
    EXPECT_NE(replace.str().find("70 of them replaced"), std::string::npos) << replace.str();
    EXPECT_TRUE(fs::exists(scratch / "data" / "ultima4" / "WORLD.PLC"));
    EXPECT_EQ(vdata::ReadSampleManifest(scratch.path()).size(), 71u);
}

TEST(Demo, UnwritableRootFails) {
    toolstest::ScratchDir scratch;
    toolstest::WriteBytes(scratch / "file", {1});
    std::ostringstream out, err;
    // A folder cannot be made below a regular file, whatever rights the user has, so this fails
    // even when the tests run as root.
    EXPECT_EQ(vdata::RunDemo(scratch / "file" / "root", vdata::DemoMode::kReplace, out, err), 1);
    EXPECT_NE(err.str().find("velquor-data: cannot create directory"), std::string::npos) << err.str();
    EXPECT_EQ(toolstest::ListTree(scratch.path()), std::vector<std::string>{"file"});
}

}  // namespace

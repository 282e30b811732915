// The importer and the viewer's legend on the real Ultima V files (skipped when they are
// absent): the places of DATA.OVL, the signs of SIGNS.DAT and the descriptions of LOOK2.DAT.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "hosts/headless/headless.h"
#include "pc/fonts/romfonts.h"
#include "pc/machine.h"
#include "tests/tools/tools_test_util.h"
#include "tools/lib/importer.h"
#include "tools/lib/u5_places.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/places.h"
#include "viewer/tilenames.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;
using toolstest::ReadBytes;

const fs::path kGame = fs::path(VELQUOR_SHARED_DIR) / "realdata" / "ultima5";

class RealUltima5 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"BRIT.DAT", "DATA.OVL", "SIGNS.DAT", "LOOK2.DAT", "TILES.16"})
            if (!fs::exists(kGame / f)) GTEST_SKIP() << "the real Ultima V files are not in " << kGame;
        vdata::ImportOptions options;
        options.root = scratch_.path();
        options.gameDirs = {kGame};
        std::ostringstream out, err;
        ASSERT_EQ(vdata::RunImport(options, out, err), 0) << out.str() << err.str();
        EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();
    }

    fs::path Data() const { return scratch_ / "DATA" / "ULTIMA5"; }

    // The entries of a place file of a map of `width` x `height`.
    std::vector<Place> Entries(const char* plc, uint16_t width, uint16_t height) {
        std::vector<uint8_t> text = ReadBytes(Data() / plc);
        std::vector<Place> storage(PLACE_COUNT_MAX);
        PlaceTable table{storage.data(), 0, 0};
        pc::Reset();
        pc::SetStdoutEcho(false);
        ParsePlaces(plc, reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()), width, height,
                    &table);
        pc::SetStdoutEcho(true);
        EXPECT_EQ(table.uwBadLines, 0) << plc;
        storage.resize(table.uwCount);
        return storage;
    }

    toolstest::ScratchDir scratch_;
};

bool TileOfKind(uint8_t kind, uint8_t tile) {
    switch (kind) {
        case PLACE_TOWN: return tile == 20;
        case PLACE_VILLAGE: return tile == 19;
        case PLACE_DWELLING: return tile == 16 || tile == 27;   // huts, lighthouses
        case PLACE_KEEP: return tile == 18;
        case PLACE_CASTLE: return tile == 21 || (tile >= 57 && tile <= 63);
        case PLACE_DUNGEON: return tile >= 22 && tile <= 24;
        case PLACE_SHRINE: return tile == 25 || tile == 26 || tile == 17;   // 17: the Codex
        default: return false;
    }
}

TEST_F(RealUltima5, EveryPlaceStandsOnATileOfItsKind) {
    const std::vector<uint8_t> surface = ReadBytes(Data() / "NEWBRIT.DAT");
    const std::vector<uint8_t> under = ReadBytes(Data() / "UNDER.DAT");
    std::map<std::string, std::pair<int, int>> at;
    int places = 0;
    for (const Place& p : Entries("NEWBRIT.PLC", 256, 256)) {
        if (p.ubKind == PLACE_INSCRIPTION) continue;
        ++places;
        at[p.name] = {p.uwCol, p.uwRow};
        const uint8_t tile = vdata::ChunkedCell(surface.data(), p.uwCol, p.uwRow);
        EXPECT_TRUE(TileOfKind(p.ubKind, tile)) << p.name << " (" << PlaceKindName(p.ubKind) << ") on " << int(tile);
    }
    EXPECT_EQ(places, 31 + 7 + 7 + 1)
        << "the settlements but Ararat, the dungeons but Doom, the shrines but Spirituality's, and the Codex";
    EXPECT_EQ(at.count("Ararat"), 0u) << "its surface cell holds brush";
    EXPECT_EQ(at["Britain"], std::make_pair(81, 106));
    EXPECT_EQ(at["Lord British's Castle"], std::make_pair(86, 107));
    EXPECT_EQ(at["Blackthorn's Palace"], std::make_pair(196, 245));
    EXPECT_EQ(at["Serpent's Hold"], std::make_pair(146, 241));
    EXPECT_EQ(at["Shrine of Honesty"], std::make_pair(233, 66));
    EXPECT_EQ(at["Shrine of the Codex"], std::make_pair(233, 233));

    // Ararat stands in the underworld: its cell there is the map's only stone keep.
    std::map<std::string, std::pair<int, int>> below;
    int dungeons = 0;
    for (const Place& p : Entries("UNDER.PLC", 256, 256)) {
        if (p.ubKind == PLACE_INSCRIPTION) continue;
        below[p.name] = {p.uwCol, p.uwRow};
        if (p.ubKind == PLACE_DUNGEON) ++dungeons;
        EXPECT_TRUE(TileOfKind(p.ubKind, vdata::ChunkedCell(under.data(), p.uwCol, p.uwRow))) << p.name;
        EXPECT_TRUE(p.ubKind == PLACE_DUNGEON || std::string(p.name) == "Ararat") << p.name;
    }
    EXPECT_EQ(dungeons, 8);
    EXPECT_EQ(below["Ararat"], std::make_pair(49, 58));
    EXPECT_EQ(below.size(), 9u);
}

// Every sign stands on a tile the game reads as a sign (LOOK2.DAT has no description for
// them), so the location, floor and map each record names are where it stands.
TEST_F(RealUltima5, SignsLandOnSignTilesOfTheirMapAndFloor) {
    const std::set<int> signTiles = {137, 138, 160, 164, 248};
    struct File {
        const char* plc;
        const char* map;
        bool world;
    };
    const File files[] = {{"NEWBRIT.PLC", "NEWBRIT.DAT", true}, {"UNDER.PLC", "UNDER.DAT", true},
                          {"TOWNE.PLC", "TOWNE.DAT", false},    {"DWELLING.PLC", "DWELLING.DAT", false},
                          {"CASTLE.PLC", "CASTLE.DAT", false},  {"KEEP.PLC", "KEEP.DAT", false}};
    int signLines = 0;
    for (const File& f : files) {
        const std::vector<uint8_t> map = ReadBytes(Data() / f.map);
        for (const Place& p : Entries(f.plc, f.world ? 256 : 32, f.world ? 256 : 512)) {
            if (p.ubKind != PLACE_INSCRIPTION) continue;
            ++signLines;
            const uint8_t tile =
                f.world ? vdata::ChunkedCell(map.data(), p.uwCol, p.uwRow) : map[p.uwRow * 32 + p.uwCol];
            EXPECT_TRUE(signTiles.count(tile)) << f.plc << " " << p.name << " at " << p.uwCol << "," << p.uwRow
                                               << ": tile " << int(tile);
        }
    }
    EXPECT_GT(signLines, 250);
    auto has = [&](const char* plc, const std::string& line) {
        std::vector<uint8_t> b = ReadBytes(Data() / plc);
        return std::string(b.begin(), b.end()).find("\n" + line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(has("NEWBRIT.PLC", "NORTH BRITAIN, 95, 148, inscription"));
    EXPECT_TRUE(has("UNDER.PLC", "HEREUPON BEGAN, 54, 143, inscription"));             // floor -1 of the world
    EXPECT_TRUE(has("TOWNE.PLC", "PRIVATE, 11, 96, inscription"));                     // Britain, floor 1: map 3
    EXPECT_TRUE(has("CASTLE.PLC", "YE ROYAL, 6, 13, inscription"));                    // the castle's cellar: map 0
    EXPECT_TRUE(has("KEEP.PLC", "TRAINING, 25, 504, inscription"));                    // Serpent's Hold, floor 1
    EXPECT_TRUE(has("TOWNE.PLC", "LIE, OR THOU, 16, 20, inscription"));                // plain-font letters
}

// The text rows of a captured picture, read back with the BIOS font: a row is one of the
// legend's when it holds two colours only and its last cell is blank.
std::vector<std::string> TextRows(const pc::Picture& picture) {
    std::vector<std::string> rows;
    auto rgb = [&](int x, int y) {
        const uint8_t* p = picture.rgb.data() + 3 * (y * picture.width + x);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    for (int y = 0; y + 8 <= picture.height; y += 8) {
        const int bg = rgb(picture.width - 1, y);
        int fg = -1;
        bool text = true;
        for (int r = 0; r < 8 && text; ++r)
            for (int x = 0; x < picture.width && text; ++x) {
                const int c = rgb(x, y + r);
                if (c != bg && fg == -1) fg = c;
                text = c == bg || c == fg;
            }
        if (!text || fg == -1) continue;
        std::string row;
        for (int col = 0; col < picture.width / 8; ++col) {
            uint8_t glyph[8];
            for (int r = 0; r < 8; ++r) {
                glyph[r] = 0;
                for (int b = 0; b < 8; ++b)
                    if (rgb(col * 8 + b, y + r) == fg) glyph[r] |= static_cast<uint8_t>(0x80 >> b);
            }
            char found = '?';
            for (int ch = 32; ch < 127 && found == '?'; ++ch)
                if (std::memcmp(glyph, pc::fonts::kRom8x8 + ch * 8, 8) == 0) found = static_cast<char>(ch);
            row += found;
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// A headless run of the enhanced map view of catalogue row `row`, opened at the place `place`,
// with the key script `script`; the legend's text rows of each captured frame.
std::vector<std::vector<std::string>> LegendRuns(const fs::path& root, int row, const char* place,
                                                 const std::string& script, std::vector<uint64_t> frames) {
    headless::Options options;
    options.keyScript = script;
    options.dataRoot = root.string();
    options.captureFrames = frames;
    options.echoStdout = false;
    ViewerAllocReset();
    const EnhancedSettings saved = g_Enhanced;
    g_Enhanced = EnhancedSettings{};
    g_Enhanced.enabled = true;
    g_Enhanced.openPending = true;
    std::snprintf(g_Enhanced.gotoName, sizeof g_Enhanced.gotoName, "%s", place);
    const MapEntry& entry = g_MapEntries[row];
    headless::Result result = headless::Run(options, [&] {
        ViewMap(entry.pMapPath, entry.pTileSetPath, entry.uwChunksAcross, entry.uwChunksDown, entry.uwChunkWidth,
                entry.uwChunkHeight);
    });
    g_Enhanced = saved;
    EXPECT_EQ(result.status, 0) << result.message << result.stdoutText;
    EXPECT_EQ(result.stdoutText.find("WARNING"), std::string::npos) << result.stdoutText;
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    std::vector<std::vector<std::string>> rows;
    for (const auto& frame : result.captured) rows.push_back(TextRows(frame.picture));
    EXPECT_EQ(rows.size(), frames.size());
    rows.resize(frames.size());
    return rows;
}

// In a headless run of the enhanced map view opened on Britain, the legend names Britain's
// tile with the player's description and, five cells left and seven down, shows the sign
// there with its lines under the name of its tile, which the game marks for reading.
TEST_F(RealUltima5, HeadlessLegendShowsTheGamesDescriptionAndASign) {
    std::string script = "@150";
    for (int i = 0; i < 5; ++i) script += " 4 +2";
    for (int i = 0; i < 7; ++i) script += " 2 +2";
    script += " @202 Esc";
    const auto runs = LegendRuns(scratch_.path(), 31, "Britain", script, {140, 200});

    const std::vector<std::string>& atBritain = runs[0];
    ASSERT_EQ(atBritain.size(), 4u) << ::testing::PrintToString(atBritain);
    EXPECT_EQ(atBritain[0], "Col 81 Row 106");
    EXPECT_EQ(atBritain[2], "a towne");
    EXPECT_EQ(atBritain[3], "Britain (town)");

    const std::vector<std::string>& atSign = runs[1];
    ASSERT_EQ(atSign.size(), 4u) << ::testing::PrintToString(atSign);
    EXPECT_EQ(atSign[0], "Col 76 Row 113");
    EXPECT_EQ(atSign[2], "Small signpost") << "the game reads the sign instead of naming its tile";
    EXPECT_EQ(atSign[3], "Sign: NORTH BRITAIN / SOUTH PAWS");
}

// The underworld's place file holds Ararat, so the map view opens on its keep there.
TEST_F(RealUltima5, HeadlessUnderworldOpensAtArarat) {
    const auto runs = LegendRuns(scratch_.path(), 30, "Ararat", "@150 Esc", {140});
    const std::vector<std::string>& rows = runs[0];
    ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], "Col 49 Row 58");
    EXPECT_EQ(rows[2], "a stone keep");
    EXPECT_EQ(rows[3], "Ararat (keep)");
}

// Every tile of every real map has a name in the legend that reads as a sentence: the game's
// description, or the built-in name where the game marks the tile "*"; none ends where the
// game would go on with words of its own.
TEST_F(RealUltima5, EveryTileOfTheMapsHasAName) {
    const std::vector<uint8_t> look = ReadBytes(Data() / "LOOK2.DAT");
    ASSERT_EQ(CheckLookFile(look.data(), static_cast<uint32_t>(look.size())), nullptr);
    std::set<int> starred;
    for (const char* f : {"NEWBRIT.DAT", "UNDER.DAT", "TOWNE.DAT", "DWELLING.DAT", "CASTLE.DAT", "KEEP.DAT"}) {
        for (uint8_t tile : ReadBytes(Data() / f)) {
            const char* name = LookName(look.data(), tile);
            if (name == nullptr) {
                starred.insert(tile);
                name = TileName(GAME_ULTIMA5, tile);
            }
            ASSERT_NE(name, nullptr) << f << ": tile " << int(tile);
            const char last = name[std::strlen(name) - 1];
            EXPECT_TRUE(last != ' ' && last != ':') << f << ": tile " << int(tile) << " \"" << name << "\"";
        }
    }
    EXPECT_EQ(starred, (std::set<int>{89, 137, 138, 160, 164, 209, 210, 216, 248}));
    // And every tile the game marks so, on a map or not.
    for (uint16_t tile = 0; tile < 256; ++tile) {
        if (LookName(look.data(), tile) == nullptr) {
            EXPECT_NE(TileName(GAME_ULTIMA5, static_cast<uint8_t>(tile)), nullptr) << tile;
        }
    }
}

}  // namespace

// The fifth game's location tables, signs and place files, on small files made here.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "pc/machine.h"
#include "tests/tools/u5_fixtures.h"
#include "tools/lib/places.h"
#include "tools/lib/u5_places.h"
#include "viewer/places.h"

namespace {

using toolstest::OverlayTables;
using toolstest::SignRecord;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A fault put into a good file, and what the refusal must say.
struct Fault {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* reason;
};

// Every fault, each in a copy of `good`, is refused by `read` with its reason.
void ExpectRefused(const std::vector<uint8_t>& good, std::initializer_list<Fault> faults,
                   const std::function<bool(const std::vector<uint8_t>&, std::string*)>& read) {
    for (const Fault& f : faults) {
        std::vector<uint8_t> bad = good;
        f.spoil(bad);
        std::string why;
        EXPECT_FALSE(read(bad, &why)) << f.what;
        EXPECT_NE(why.find(f.reason), std::string::npos) << f.what << ": " << why;
    }
}

TEST(U5Signs, TextDecodesToReadableLines) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"sign font: @ is a space, frame pieces end lines", "8llll9g NOR[@BRITAIN gg SOU[@PAWS g:llll;",
         {"NORTH BRITAIN", "SOUTH PAWS"}},
        {"the joined letters", "g^_@\\@]@_RO]@[E g", {"EAST EE NG STRONG THE"}},
        {"top-bit letters are the plain font, either case",
         "g\xa0\xce\xe5\xf7\xa0\xcd\xe1\xe7\xe9\xee\xe3\xe9\xe1\xa0gg\xb1\xaf\xb1\xaf\xb1\xb3\xb6g",
         {"New Magincia", "1/1/136"}},
        {"a top-bit line break and control bytes end lines", "HERE\x8aLIES\x0e" "A", {"HERE", "LIES", "A"}},
        {"runs of spaces collapse, blank lines go", "g  MAY@@ALL   g    g\n", {"MAY ALL"}},
        {"nothing readable", "\n", {}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = Bytes(c.text);
        EXPECT_EQ(vdata::DecodeSignText(b.data(), b.size()), c.lines) << c.what;
    }
}

OverlayTables SomeTables() {
    OverlayTables t;
    t.name[0] = "MOONGLOW";
    t.name[1] = "BUCCANEER'S DEN";
    t.name[32] = "DECEIT";
    t.col[0] = 10, t.row[0] = 20;
    t.col[1] = 30, t.row[1] = 40;
    t.col[32] = 50, t.row[32] = 60;
    for (int i = 0; i < 32; ++i) t.firstMap[i] = static_cast<uint8_t>(i % 8 * 2);
    t.virtue[0] = "Honesty";
    t.shrineCol[0] = 70, t.shrineRow[0] = 80;
    return t;
}

TEST(U5Overlay, TablesReadAndEveryFaultRefused) {
    std::vector<uint8_t> ovl(0x2000, 0xEE);
    toolstest::PutOverlayTables(ovl, SomeTables());
    vdata::U5Overlay got;
    std::string why;
    ASSERT_TRUE(vdata::ReadU5Overlay(ovl, got, &why)) << why;
    EXPECT_EQ(got.name[0], "MOONGLOW");
    EXPECT_EQ(got.name[1], "BUCCANEER'S DEN");
    EXPECT_EQ(got.name[2], "");
    EXPECT_EQ(got.name[32], "DECEIT");
    EXPECT_EQ(got.col[1], 30);
    EXPECT_EQ(got.row[32], 60);
    EXPECT_EQ(got.firstMap[3], 6);
    EXPECT_EQ(got.virtue[0], "Honesty");
    EXPECT_EQ(got.shrineRow[0], 80);

    ExpectRefused(ovl, {
        {"too short", [](std::vector<uint8_t>& b) { b.resize(0x1F8D); }, "too short"},
        {"a pointer past the end", [](std::vector<uint8_t>& b) { b[0x1E4B] = 0xFF; }, "outside the file"},
        {"a name without its end", [](std::vector<uint8_t>& b) {
             b.resize(0x1F8E);
             b[0x1F5E] = static_cast<uint8_t>(0x1F88 - 0x10), b[0x1F5F] = 0x1F;   // the last bytes
             std::fill(b.begin() + 0x1F88, b.end(), 'A');
         }, "end of the file"},
        {"a name that is not text", [](std::vector<uint8_t>& b) { b[0xA02] = 7; }, "not a line"},
        {"an empty name", [](std::vector<uint8_t>& b) { b[0xA00] = 0; }, "empty"},
        {"a first map past the file", [](std::vector<uint8_t>& b) { b[0x1E2A + 5] = 16; }, "location 6"},
    }, [&](const std::vector<uint8_t>& b, std::string* w) { return vdata::ReadU5Overlay(b, got, w); });
}

TEST(U5SignsFile, RecordsReadAndEveryFaultRefused) {
    const std::vector<uint8_t> file = toolstest::SignsFile({
        {0, 0, 95, 148, "g NOR[@BRITAIN g"},
        {0, 0, 96, 148, "\n"},   // no text: left out
        {2, 0xFF, 14, 27, "gHIg"},
        {2, 1, 3, 4, "gTWOgLINESg"},
    });
    std::vector<vdata::U5Sign> signs;
    std::string why;
    ASSERT_TRUE(vdata::ReadU5Signs(file, signs, &why)) << why;
    ASSERT_EQ(signs.size(), 3u);
    EXPECT_EQ(signs[0].location, 0);
    EXPECT_EQ(signs[0].col, 95);
    EXPECT_EQ(signs[0].lines, std::vector<std::string>{"NORTH BRITAIN"});
    EXPECT_EQ(signs[1].location, 2);
    EXPECT_EQ(signs[1].floor, -1);
    EXPECT_EQ(signs[2].floor, 1);
    EXPECT_EQ(signs[2].lines, (std::vector<std::string>{"TWO", "LINES"}));

    ExpectRefused(file, {
        {"shorter than its offsets", [](std::vector<uint8_t>& b) { b.resize(65); }, "too short"},
        {"an offset past the end", [](std::vector<uint8_t>& b) { b[2 * 5 + 1] = 0x40; }, "location 5"},
        {"an offset into the offsets", [](std::vector<uint8_t>& b) { b[2 * 7] = 10; }, "location 7"},
        {"a record without its end", [](std::vector<uint8_t>& b) {
             b.resize(b.size() - 7);   // the closing empty record and the padding
             b.back() = 'X';           // the last record's NUL
         }, "has no end"},
    }, [&](const std::vector<uint8_t>& b, std::string* w) { return vdata::ReadU5Signs(b, signs, w); });
}

TEST(U5Signs, LocationAndFloorGiveTheMapFileAndItsRows) {
    vdata::U5Overlay ovl{};
    ovl.firstMap[1] = 2;    // location 2, a towne: floor 0 is map 2
    ovl.firstMap[16] = 1;   // location 17, a castle: floor 0 is map 1, the floor below is map 0
    ovl.firstMap[31] = 14;  // location 32, a keep
    struct Case {
        int location, floor, col, row;
        const char* file;   // nullptr: refused
        int wantRow;
    };
    const Case cases[] = {
        {0, 0, 200, 250, "NEWBRIT.DAT", 250},
        {0, -1, 54, 143, "UNDER.DAT", 143},
        {0, 1, 5, 5, nullptr, 0},
        {2, 1, 11, 0, "TOWNE.DAT", 3 * 32 + 0},
        {17, -1, 6, 13, "CASTLE.DAT", 13},
        {17, 2, 16, 19, "CASTLE.DAT", 3 * 32 + 19},
        {32, 1, 25, 31, "KEEP.DAT", 15 * 32 + 31},
        {32, 2, 25, 24, nullptr, 0},    // map 16: past the file
        {2, -3, 0, 0, nullptr, 0},      // map -1
        {2, 0, 32, 0, nullptr, 0},      // outside the 32 x 32 map
        {33, 0, 1, 1, nullptr, 0},      // a dungeon has no town file
    };
    for (const Case& c : cases) {
        vdata::U5Sign sign{c.location, c.floor, c.col, c.row, {"X"}};
        vdata::U5Cell cell;
        std::string why;
        const bool placed = vdata::PlaceU5Sign(ovl, sign, cell, &why);
        SCOPED_TRACE(std::to_string(c.location) + "/" + std::to_string(c.floor));
        ASSERT_EQ(placed, c.file != nullptr) << why;
        if (!placed) {
            EXPECT_NE(why.find("location " + std::to_string(c.location)), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(cell.mapFile, c.file);
        EXPECT_EQ(cell.col, c.col);
        EXPECT_EQ(cell.row, c.wantRow);
    }
}

// A 256 x 256 map in chunk layout, all `fill`, with the given cells set.
std::vector<uint8_t> World(uint8_t fill, std::initializer_list<std::array<int, 3>> cells) {
    std::vector<uint8_t> map(65536, fill);
    for (const auto& [col, row, tile] : cells)
        map[((row / 16) * 16 + col / 16) * 256 + (row % 16) * 16 + col % 16] = static_cast<uint8_t>(tile);
    return map;
}

struct Parsed {
    std::vector<Place> storage = std::vector<Place>(PLACE_COUNT_MAX);
    PlaceTable table{storage.data(), 0, 0};
    Parsed(const std::string& text, uint16_t width, uint16_t height) {
        pc::Reset();
        pc::SetStdoutEcho(false);
        ParsePlaces("T.PLC", text.data(), static_cast<uint32_t>(text.size()), width, height, &table);
        pc::SetStdoutEcho(true);
    }
    std::string Line(int i) const {
        const Place& p = storage[i];
        return std::string(p.name) + " @" + std::to_string(p.uwCol) + "," + std::to_string(p.uwRow) + " " +
               PlaceKindName(p.ubKind);
    }
};

// Each place goes into the file of the map whose cell shows a tile of a place (the surface, the
// underworld or both), with the kind that tile shows; one that neither map shows stays on the
// surface with the kind of its group.
TEST(U5PlaceFiles, KindsFromTheTilesSignsAsInscriptionsInOrder) {
    vdata::U5Overlay ovl{};
    ovl.name[0] = "NEW MAGINCIA", ovl.col[0] = 10, ovl.row[0] = 11;   // on a village tile
    ovl.name[1] = "BRITAIN", ovl.col[1] = 81, ovl.row[1] = 106;       // a towne
    ovl.name[8] = "FOGSBANE", ovl.col[8] = 88, ovl.row[8] = 120;      // a lighthouse
    ovl.name[24] = "ARARAT", ovl.col[24] = 49, ovl.row[24] = 58;      // brush above, a keep below
    ovl.name[28] = "STONEGATE", ovl.col[28] = 148, ovl.row[28] = 74;  // no place tile: a keep by its file
    ovl.name[25] = "HIDDEN";                                          // at 0, 0: not on the map
    ovl.col[16] = 86, ovl.row[16] = 107;                              // unnamed in the files
    ovl.name[32] = "DECEIT", ovl.col[32] = 240, ovl.row[32] = 73;     // entrances above and below
    ovl.name[39] = "DOOM", ovl.col[39] = 128, ovl.row[39] = 128;      // below only
    ovl.virtue[0] = "Honesty", ovl.shrineCol[0] = 233, ovl.shrineRow[0] = 66;
    ovl.virtue[6] = "Spirituality";                                   // at 0, 0
    for (int i = 0; i < 32; ++i) ovl.firstMap[i] = 0;
    const std::vector<uint8_t> surface = World(5, {{10, 11, 19},
                                                   {81, 106, 20},
                                                   {88, 120, 27},
                                                   {86, 107, 62},
                                                   {49, 58, 8},
                                                   {240, 73, 24},
                                                   {233, 66, 25},
                                                   {233, 233, 17}});   // the Codex, in no table
    const std::vector<uint8_t> under = World(12, {{49, 58, 18}, {240, 73, 24}, {128, 128, 22}});
    const std::vector<vdata::U5Sign> signs = {
        {0, 0, 95, 148, {"NORTH BRITAIN", "EAST PAWS"}},
        {0, -1, 54, 143, {"HEREUPON"}},
        {1, 0, 16, 20, {"A line much longer than a place file's names may be"}},
        {9, 5, 1, 1, {"NOWHERE"}},   // map 5 of 16 is there; fine
        {40, 0, 1, 1, {"LOST"}},     // no such location
    };
    std::vector<std::string> notes;
    const auto files = vdata::Ultima5PlaceFiles(ovl, surface.data(), under.data(), &signs, notes);
    ASSERT_EQ(files.size(), 4u);   // Britannia, the underworld, TOWNE, DWELLING

    Parsed world(files.at("NEWBRIT.DAT"), 256, 256);
    EXPECT_EQ(world.table.uwBadLines, 0);
    std::vector<std::string> lines;
    for (int i = 0; i < world.table.uwCount; ++i) lines.push_back(world.Line(i));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "New Magincia @10,11 village", "Britain @81,106 town", "Fogsbane @88,120 dwelling",
                         "Lord British's Castle @86,107 castle", "Stonegate @148,74 keep", "Deceit @240,73 dungeon",
                         "Shrine of Honesty @233,66 shrine", "Shrine of the Codex @233,233 shrine",
                         "NORTH BRITAIN @95,148 inscription", "EAST PAWS @95,148 inscription"}));

    Parsed below(files.at("UNDER.DAT"), 256, 256);
    lines.clear();
    for (int i = 0; i < below.table.uwCount; ++i) lines.push_back(below.Line(i));
    EXPECT_EQ(lines, (std::vector<std::string>{"Ararat @49,58 keep", "Deceit @240,73 dungeon",
                                               "Doom @128,128 dungeon", "HEREUPON @54,143 inscription"}));

    Parsed towne(files.at("TOWNE.DAT"), 32, 512);
    EXPECT_EQ(towne.table.uwBadLines, 0);
    ASSERT_EQ(towne.table.uwCount, 2);
    EXPECT_EQ(towne.Line(0), "A line much longer than a place @16,20 inscription");
    EXPECT_EQ(towne.Line(1), "file's names may be @16,20 inscription");
    Parsed dwelling(files.at("DWELLING.DAT"), 32, 512);
    ASSERT_EQ(dwelling.table.uwCount, 1);
    EXPECT_EQ(dwelling.Line(0), "NOWHERE @1,161 inscription");

    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("location 40"), std::string::npos) << notes[0];
}

// Names the reader would skip or take for a comment are written so that it reads them whole:
// a virtue too long for "Shrine of ..." names its shrine alone, a name of spaces is no name
// (the table of facts names the place, or it is left out), a leading "#" goes.
TEST(U5PlaceFiles, AwkwardNamesAreWrittenSoThatTheyReadBackWhole) {
    vdata::U5Overlay ovl{};
    ovl.name[0] = "#SECRET PLACE", ovl.col[0] = 10, ovl.row[0] = 11;
    ovl.name[1] = "      ", ovl.col[1] = 20, ovl.row[1] = 21;            // no name, nor one in the table
    ovl.name[16] = "   ", ovl.col[16] = 86, ovl.row[16] = 107;           // one the table of facts names
    const std::string thirty = "Abcdefghijklmnopqrstuvwxyzabcd";
    ovl.virtue[0] = thirty, ovl.shrineCol[0] = 233, ovl.shrineRow[0] = 66;
    ovl.virtue[1] = "Valor", ovl.shrineCol[1] = 36, ovl.shrineRow[1] = 229;
    ovl.virtue[2] = "#", ovl.shrineCol[2] = 73, ovl.shrineRow[2] = 11;
    const std::vector<uint8_t> world = World(5, {});
    const std::vector<vdata::U5Sign> signs = {{0, 0, 95, 148, {"#1 INN", "#", "# # TWO HASHES"}}};
    std::vector<std::string> notes;
    const auto files = vdata::Ultima5PlaceFiles(ovl, world.data(), world.data(), &signs, notes);
    Parsed parsed(files.at("NEWBRIT.DAT"), 256, 256);
    EXPECT_EQ(parsed.table.uwBadLines, 0) << files.at("NEWBRIT.DAT");
    std::vector<std::string> lines;
    for (int i = 0; i < parsed.table.uwCount; ++i) lines.push_back(parsed.Line(i));
    EXPECT_EQ(lines, (std::vector<std::string>{"Secret Place @10,11 town", "Lord British's Castle @86,107 castle",
                                               thirty + " @233,66 shrine", "Shrine of Valor @36,229 shrine",
                                               "Shrine @73,11 shrine", "1 INN @95,148 inscription",
                                               "TWO HASHES @95,148 inscription"}));
}

TEST(PlaceNames, WhatANameBecomesToReadBackWhole) {
    const struct {
        const char* name;
        const char* becomes;
    } cases[] = {
        {"Britain", "Britain"},
        {"  Skara Brae  ", "Skara Brae"},
        {"#1 INN", "1 INN"},
        {" # # x", "x"},
        {"#", ""},
        {"     ", ""},
        {"tab\there", "tab here"},
        {"B  E", "B  E"},   // spaces inside are the sign's own
        {"Shrine of Abcdefghijklmnopqrstuvwxyzab", "Shrine of Abcdefghijklmnopqrstuvwxyz"},   // no space near the end
        {"The Great Stygian Abyss of the Deep North", "The Great Stygian Abyss of the Deep"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ"},
    };
    for (const auto& c : cases) EXPECT_EQ(vdata::PlaceName(c.name), c.becomes) << c.name;
    EXPECT_EQ(vdata::PlaceLine("#", 1, 2, "town"), "");
    EXPECT_EQ(vdata::PlaceLine("# Inn", 1, 2, "sign"), "Inn, 1, 2, sign\n");
}

TEST(U5PlaceFiles, WholeSignsPastTheEntriesAFileHoldsAreLeftOut) {
    vdata::U5Overlay ovl{};
    const std::vector<uint8_t> world = World(5, {});
    std::vector<vdata::U5Sign> signs;
    for (int i = 0; i < 67; ++i) signs.push_back({3, 0, i % 32, i / 32, {"ONE", "TWO", "THREE"}});   // 201 lines
    std::vector<std::string> notes;
    const auto files = vdata::Ultima5PlaceFiles(ovl, world.data(), world.data(), &signs, notes);
    Parsed towne(files.at("TOWNE.DAT"), 32, 512);
    EXPECT_EQ(towne.table.uwBadLines, 0);
    EXPECT_EQ(towne.table.uwCount, 198) << "66 whole signs";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("1 sign left out"), std::string::npos) << notes[0];
    EXPECT_EQ(files.count("NEWBRIT.DAT"), 0u) << "nothing to show: no file";
}

}  // namespace

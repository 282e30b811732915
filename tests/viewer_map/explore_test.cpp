// Exploring a map in enhanced mode: sextant letters, place files and their bad lines, the
// jump prompt, the square zoom, the selector's frame with its runes, and the plain program
// that ignores every enhanced key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "map_fixtures.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/places.h"
#include "viewer/runes.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

// A place table over caller-owned storage, filled from text.
struct Places {
    std::vector<Place> storage = std::vector<Place>(PLACE_COUNT_MAX);
    PlaceTable table{};
    Places(const std::string& text, uint16_t width = 256, uint16_t height = 256) {
        table.pPlaces = storage.data();
        ParsePlaces("TEST.PLC", text.data(), static_cast<uint32_t>(text.size()), width, height, &table);
    }
    std::vector<std::string> Names(const uint16_t* indices, uint16_t count) const {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < count; ++i) names.push_back(storage[indices[i]].name);
        return names;
    }
};

TEST(Sextant, LettersOfBandAndCellOnTheWorldMaps) {
    struct Case {
        uint16_t value;
        const char* letters;
    };
    const Case cases[] = {{0, "AA"},   {1, "AB"},   {15, "AP"},  {16, "BA"},  {17, "BB"}, {86, "FG"},
                          {107, "GL"}, {127, "HP"}, {128, "IA"}, {240, "PA"}, {255, "PP"}};
    for (const Case& c : cases) {
        char letters[3] = {};
        SextantLetters(c.value, letters);
        EXPECT_STREQ(letters, c.letters) << c.value;
    }
}

TEST(PlaceFile, GoodLinesKeptBadOnesReportedAndSkipped) {
    pc::Reset();
    pc::SetStdoutEcho(false);
    const std::string longName(37, 'x');
    std::string text =
        "# a comment\r\n"
        "Britain, 82, 106, town\r\n"
        "\n"
        "   Buccaneer's Den ,136,158 , Village  \n" +
        longName + ", 1, 2, town\n" +
        "Negative, -5, 10, town\n"
        "Huge, 4294967296, 10, town\n"
        "Outside, 10, 256, town\n"
        "Garbage \x01\xff\x7f, 1, 1, town\n"
        "Odd, 1, 1, tavern\n"
        "Too few, 1\n"
        ", 1, 1, town\n"
        "A, comma, in the name, 10, 11, castle\n" +
        std::string(300, 'y') + "\n" +
        std::string("Last, 255, 255, shrine\n");
    text += std::string("\0\0\0, 1, 1, town\n", 16);
    Places p(text);
    ASSERT_EQ(p.table.uwCount, 4);
    EXPECT_STREQ(p.storage[0].name, "Britain");
    EXPECT_EQ(p.storage[0].uwCol, 82);
    EXPECT_EQ(p.storage[0].uwRow, 106);
    EXPECT_EQ(p.storage[0].ubKind, PLACE_TOWN);
    EXPECT_STREQ(p.storage[1].name, "Buccaneer's Den");
    EXPECT_EQ(p.storage[1].ubKind, PLACE_VILLAGE);
    EXPECT_STREQ(p.storage[2].name, "A, comma, in the name");
    EXPECT_EQ(p.storage[2].ubKind, PLACE_CASTLE);
    EXPECT_STREQ(p.storage[3].name, "Last");
    EXPECT_EQ(p.table.uwBadLines, 10);

    const std::string said = pc::StdoutText();
    for (int line : {5, 6, 7, 8, 9, 10, 11, 12, 14, 16}) {
        EXPECT_NE(said.find("WARNING: TEST.PLC line " + std::to_string(line) + ":"), std::string::npos) << line << said;
    }
    EXPECT_NE(said.find("line 5: the name is longer than 36 characters"), std::string::npos) << said;
    EXPECT_NE(said.find("line 8: a position lies outside the map"), std::string::npos) << said;
    EXPECT_NE(said.find("line 9: the line holds characters that are not text"), std::string::npos) << said;
    EXPECT_EQ(said.find("line 2:"), std::string::npos) << said;
}

TEST(PlaceFile, ReadBesideTheMapMissingIsNoErrorAndTheTableIsBounded) {
    TempDir dir;
    FreshMachine(dir.path());
    char name[64];
    ASSERT_EQ(PlaceFileName("DATA\\ULTIMA4\\WORLD.MAP", name, sizeof name), 1);
    EXPECT_STREQ(name, "DATA\\ULTIMA4\\WORLD.PLC");
    ASSERT_EQ(PlaceFileName("DATA\\ULTIMA5\\NEWBRIT.DAT", name, sizeof name), 1);
    EXPECT_STREQ(name, "DATA\\ULTIMA5\\NEWBRIT.PLC");
    EXPECT_EQ(PlaceFileName("DATA\\ULTIMA4\\WORLD.MAP", name, 10), 0);

    PlaceTable table{};
    EXPECT_EQ(LoadPlaces("DATA\\NONE.PLC", 64, 64, &table), 1);
    EXPECT_EQ(table.uwCount, 0);
    EXPECT_EQ(ViewerLiveBlocks(), 0u);

    // More lines than the table holds, binary bytes among them.
    std::string text;
    for (int i = 0; i < 250; ++i) text += "P" + std::to_string(i) + ", " + std::to_string(i % 64) + ", 3, town\n";
    text += std::string("\x00\x10\x80\xfe", 4);
    WriteFile(dir.path() / "data" / "many.plc", Bytes(text.begin(), text.end()));
    ASSERT_EQ(LoadPlaces("DATA\\MANY.PLC", 64, 64, &table), 1);
    EXPECT_EQ(table.uwCount, PLACE_COUNT_MAX);
    EXPECT_EQ(table.uwBadLines, 51);
    EXPECT_NE(pc::StdoutText().find("more than 200 entries"), std::string::npos);
    FreePlaces(&table);
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

// How many times `needle` occurs in `text`.
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Each limit of a place file at its edge (kept) and one past it (left out), and a file of
// thousands of lines past the table said in a few lines: the overflow once, at most 20 bad
// lines one by one and the rest counted.
TEST(PlaceFile, LimitsAtTheEdgeAndPastItEachSaidOnce) {
    auto entries = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "P" + std::to_string(i) + ", " + std::to_string(i % 64) + ", 3, town\n";
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        uint16_t count, bad;
        size_t warnings;
        const char* says;  // in the warnings; nullptr: none
    } cases[] = {
        {"a name of 36 characters", std::string(36, 'n') + ", 1, 1, town\n", 1, 0, 0, nullptr},
        {"a name of 37", std::string(37, 'n') + ", 1, 1, town\n", 0, 1, 1, "longer than 36 characters"},
        {"200 entries", entries(200), 200, 0, 0, nullptr},
        {"201 entries", entries(201), 200, 1, 1, "line 201: more than 200 entries; this line and the rest are left out\n"},
        {"3000 entries", entries(3000), 200, 2800, 1, "line 201: more than 200 entries"},
        {"a byte order mark", "\xEF\xBB\xBFYew, 1, 1, town\nMoonglow, 2, 2, town\n", 2, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Reset();
        pc::SetStdoutEcho(false);
        Places p(c.text, 64, 64);
        EXPECT_EQ(p.table.uwCount, c.count);
        EXPECT_EQ(p.table.uwBadLines, c.bad);
        const std::string said = pc::StdoutText();
        EXPECT_EQ(Count(said, "WARNING:"), c.warnings) << said;
        if (c.says != nullptr) {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
    }
    Places marked("\xEF\xBB\xBF" "Britain, 82, 106, town\n");
    ASSERT_EQ(marked.table.uwCount, 1);
    EXPECT_STREQ(marked.storage[0].name, "Britain") << "a byte order mark is no part of the name";
    {
        SCOPED_TRACE("30 bad lines");
        pc::Reset();
        pc::SetStdoutEcho(false);
        std::string text;
        for (int i = 0; i < 30; ++i) text += "bad " + std::to_string(i) + "\n";
        Places p(text + entries(1), 64, 64);
        EXPECT_EQ(p.table.uwCount, 1);
        EXPECT_EQ(p.table.uwBadLines, 30);
        const std::string said = pc::StdoutText();
        EXPECT_EQ(Count(said, "; line skipped\n"), 20u) << said;
        EXPECT_NE(said.find("line 20: "), std::string::npos) << said;
        EXPECT_EQ(said.find("line 21: "), std::string::npos) << said;
        EXPECT_NE(said.find("WARNING: TEST.PLC: 10 more lines with errors skipped, not shown\n"), std::string::npos) << said;
    }
}

TEST(PlaceFile, ASignCoversOneCellPerCharacterAPlaceItsOwnCell) {
    Places p("INN, 10, 4, sign\nInn keeper, 11, 4, landmark\nWell, 20, 4, landmark\n");
    ASSERT_EQ(p.table.uwCount, 3);
    EXPECT_EQ(PlaceAt(&p.table, 9, 4), nullptr);
    EXPECT_STREQ(PlaceAt(&p.table, 10, 4)->name, "INN");
    EXPECT_STREQ(PlaceAt(&p.table, 11, 4)->name, "Inn keeper") << "a place wins over a sign";
    EXPECT_STREQ(PlaceAt(&p.table, 12, 4)->name, "INN");
    EXPECT_EQ(PlaceAt(&p.table, 13, 4), nullptr);
    EXPECT_EQ(PlaceAt(&p.table, 10, 5), nullptr);
    EXPECT_STREQ(PlaceAt(&p.table, 20, 4)->name, "Well");
}

TEST(JumpPrompt, ClosestNamesByEditsCaseAsideSignsLeftOut) {
    Places p("Moonglow, 232, 135, town\nMINOC, 159, 20, town\nBRITAIN, 1, 1, sign\nBritain, 82, 106, town\n"
             "Yew, 58, 43, town\nTrinsic, 106, 184, town\n");
    uint16_t out[EXPLORE_CLOSEST_MAX];
    const struct {
        const char* typed;
        int max;
        std::vector<std::string> names;
    } cases[] = {
        {"britian", 3, {"Britain", "Trinsic", "MINOC"}},   // a swap is one edit; the sign is left out
        {"Mongloww", 1, {"Moonglow"}},
        {"trinsik", 2, {"Trinsic", "Britain"}},
        {"x", 9, {"Yew", "MINOC", "Britain"}},        // at most EXPLORE_CLOSEST_MAX; ties in the file's order
    };
    for (const auto& c : cases) {
        const int n = ClosestPlaces(&p.table, c.typed, out, c.max);
        EXPECT_EQ(p.Names(out, static_cast<uint16_t>(n)), c.names) << c.typed;
    }
    Places none("");
    EXPECT_EQ(ClosestPlaces(&none.table, "britain", out, 3), 0);
}

TEST(JumpPrompt, PrefixFirstThenAnyWordCaseAsidePlacesBeforeSigns) {
    Places p("Moonglow, 232, 135, town\nShrine of Compassion, 128, 92, shrine\nMINOC, 159, 20, town\n"
             "The Lycaeum, 218, 107, castle\nMOON, 1, 1, sign\nSerpent's Hold, 146, 241, castle\n");
    uint16_t out[PLACE_COUNT_MAX];
    uint16_t n = MatchPlaces(&p.table, "m", out);
    EXPECT_EQ(p.Names(out, n), (std::vector<std::string>{"Moonglow", "MINOC", "MOON"}));
    n = MatchPlaces(&p.table, "Co", out);
    EXPECT_EQ(p.Names(out, n), (std::vector<std::string>{"Shrine of Compassion"}));
    n = MatchPlaces(&p.table, "ly", out);
    EXPECT_EQ(p.Names(out, n), (std::vector<std::string>{"The Lycaeum"}));
    n = MatchPlaces(&p.table, "hold", out);
    EXPECT_EQ(p.Names(out, n), (std::vector<std::string>{"Serpent's Hold"}));
    n = MatchPlaces(&p.table, "", out);
    EXPECT_EQ(p.Names(out, n), (std::vector<std::string>{"Moonglow", "Shrine of Compassion", "MINOC", "The Lycaeum",
                                                         "Serpent's Hold", "MOON"}))
        << "every place, then every sign";
    EXPECT_EQ(MatchPlaces(&p.table, "x", out), 0);
    EXPECT_EQ(FindPlace(&p.table, "minoc"), 2);
    EXPECT_EQ(FindPlace(&p.table, "moon"), 4) << "the exact name of the sign MOON wins over Moonglow's start";
    EXPECT_EQ(FindPlace(&p.table, "moo"), 0) << "a place first among the names that start so";
    EXPECT_EQ(FindPlace(&p.table, "lyc"), 3);
    EXPECT_EQ(FindPlace(&p.table, "nowhere"), -1);
}

// A letter after an apostrophe starts no word: "s" is not a word of "Lord British's Castle".
TEST(JumpPrompt, ALetterAfterAnApostropheStartsNoWord) {
    Places p("Lord British's Castle, 86, 107, castle\nBuccaneer's Den, 136, 158, village\n"
             "Skara Brae, 16, 128, town\nO'Neill's Rest, 1, 1, landmark\nHONORABLE, 14, 1, sign\n"
             "SHRINE OF HONOR, 20, 3, sign\n");
    uint16_t out[PLACE_COUNT_MAX];
    struct Case {
        const char* typed;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"s", {"Skara Brae", "SHRINE OF HONOR"}},
        {"s c", {}},
        {"castle", {"Lord British's Castle"}},
        {"den", {"Buccaneer's Den"}},
        {"neill", {}},
        {"rest", {"O'Neill's Rest"}},
        {"o", {"O'Neill's Rest", "SHRINE OF HONOR"}},
        {"hon", {"HONORABLE", "SHRINE OF HONOR"}},
        {"'", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.Names(out, MatchPlaces(&p.table, c.typed, out)), c.names) << '"' << c.typed << '"';
    }
    EXPECT_EQ(FindPlace(&p.table, "HONORABLE"), 4) << "a sign is a jump target";
    EXPECT_EQ(FindPlace(&p.table, "s c"), -1);
}

TEST(SquareZoom, LargestLevelThatHoldsTheSquareCentredOnIt) {
    EXPECT_EQ(SquareZoom(1, 1), 4);
    EXPECT_EQ(SquareZoom(20, 12), 4);
    EXPECT_EQ(SquareZoom(21, 12), 3);
    EXPECT_EQ(SquareZoom(40, 25), 3);
    EXPECT_EQ(SquareZoom(50, 30), 2);
    EXPECT_EQ(SquareZoom(80, 50), 2);
    EXPECT_EQ(SquareZoom(81, 10), 1);
    EXPECT_EQ(SquareZoom(160, 101), 0);
    EXPECT_EQ(SquareZoom(256, 512), 0) << "too tall for any level: the smallest tiles";

    // 50 x 30 cells from (100, 100) fit only at zoom 2 (80 x 50): centred on the square.
    ViewState v = CentredView(256, 256, SquareZoom(50, 30), 100, 100, 50, 30);
    EXPECT_EQ(v.ubZoom, 2);
    EXPECT_EQ(v.uwCols, 80);
    EXPECT_EQ(v.uwRows, 50);
    EXPECT_EQ(v.uwFirstCol, 85);
    EXPECT_EQ(v.uwFirstRow, 90);
    // Near an edge the view is pulled back inside the map.
    v = CentredView(256, 256, 2, 230, 0, 20, 10);
    EXPECT_EQ(v.uwFirstCol, 176);
    EXPECT_EQ(v.uwFirstRow, 0);
}

// The map view with the enhancements on a 256 x 256 fourth-game world and its place file.
struct ExploreFixture : ::testing::Test {
    TempDir dir;
    std::mt19937 rng{5};
    KeyHost host;
    Bytes palette;

    void SetUp() override {
        palette = OverlayPalette(rng);   // brightest: 200, darkest but 0: 201
        WriteRandomWorld(dir.path(), rng, palette);
        WritePlaces("Moonglow, 232, 135, town\nMinoc, 159, 20, town\nNear the corner, 3, 2, landmark\n"
                    "Bad line\n");
        FreshMachine(dir.path());
        pc::SetHost(&host);
        g_Enhanced = EnhancedSettings{};
        g_Enhanced.enabled = true;
    }
    void TearDown() override {
        pc::SetHost(nullptr);
        ViewerReleaseAll();
        g_Enhanced = EnhancedSettings{};
    }
    void WritePlaces(const std::string& text) {
        WriteFile(dir.path() / "data/ultima4/world.plc", Bytes(text.begin(), text.end()));
    }
    void Run() { ViewMap("DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\TILES.QVT", 8, 8, 32, 32); }
    void Type(std::initializer_list<uint16_t> keys) {
        host.keys.insert(host.keys.end(), keys.begin(), keys.end());
    }
    void Load(LoadedMap* map) {
        const MapEntry e{"DATA\\ULTIMA4\\WORLD.MAP", "DATA\\ULTIMA4\\TILES.QVT", 8, 8, 32, 32};
        uint8_t header[1035];
        ASSERT_EQ(LoadMapAndTiles(&e, map, header), 1);
    }
};

// The view and selector a key sequence leads to, driven through ExploreKey alone.
struct Driver {
    Explore ex{};
    ViewState view{};
    std::vector<Place> storage = std::vector<Place>(PLACE_COUNT_MAX);
    Driver(const std::string& places) {
        ex.active = true;
        ex.uwWidth = 256;
        ex.uwHeight = 256;
        ex.places.pPlaces = storage.data();
        ParsePlaces("T.PLC", places.data(), static_cast<uint32_t>(places.size()), 256, 256, &ex.places);
        view = MapInitialView(256, 256);
    }
    MapKeyOutcome Key(uint8_t k) { return ExploreKey(&ex, &view, k); }
    void Ext(uint8_t scan) {
        Key(0);
        Key(scan);
    }
};

TEST(ExploreKeys, TypedPrefixChosenWithDownEnterCentresTheViewClampedAtTheEdge) {
    pc::Reset();
    pc::SetStdoutEcho(false);
    Driver d("Moonglow, 232, 135, town\nMinoc, 159, 20, town\nMagincia, 254, 3, town\n");
    d.Key('j');
    ASSERT_TRUE(d.ex.prompt);
    EXPECT_EQ(d.ex.uwMatchCount, 3);
    d.Key('M');
    d.Key('i');
    EXPECT_EQ(d.ex.uwMatchCount, 1);
    d.Key(8);   // Backspace: "M" again
    EXPECT_EQ(d.ex.uwMatchCount, 3);
    d.Ext(80);  // Down: Minoc
    d.Ext(80);  // Down: Magincia
    d.Ext(80);  // no further
    d.Ext(72);  // Up: Minoc
    EXPECT_EQ(d.ex.uwChoice, 1);
    EXPECT_EQ(d.Key(13), MAP_KEY_DONE);
    EXPECT_FALSE(d.ex.prompt);
    // Minoc (159, 20) in the middle of the 20 x 12 view.
    EXPECT_EQ(d.view.uwFirstCol, 150);
    EXPECT_EQ(d.view.uwFirstRow, 15);
    EXPECT_TRUE(d.ex.selector);
    EXPECT_EQ(d.ex.uwSelCol, 159);
    EXPECT_EQ(d.ex.uwSelRow, 20);

    // Magincia near the top-right corner: the view stops at the map's edge, at zoom 3 too.
    d.Key('-');
    d.Key('j');
    for (char c : std::string("mag")) d.Key(static_cast<uint8_t>(c));
    d.Key(13);
    EXPECT_EQ(d.view.ubZoom, 3);
    EXPECT_EQ(d.view.uwFirstCol, 256 - 40);
    EXPECT_EQ(d.view.uwFirstRow, 0);
    EXPECT_EQ(d.ex.uwSelCol, 254);

    // ESC leaves the prompt, not the map; a second ESC leaves the map.
    d.Key('j');
    EXPECT_EQ(d.Key(27), MAP_KEY_DONE);
    EXPECT_FALSE(d.ex.prompt);
    EXPECT_EQ(d.Key(27), MAP_KEY_ESCAPE);
}

TEST(ExploreKeys, TheSelectorMovesAndTheViewFollowsAtTheEdges) {
    Driver d("");
    d.Key('s');
    ASSERT_TRUE(d.ex.selector);
    EXPECT_EQ(d.ex.uwSelCol, 9);
    EXPECT_EQ(d.ex.uwSelRow, 5);
    for (int i = 0; i < 10; ++i) d.Key('6');
    EXPECT_EQ(d.ex.uwSelCol, 19);
    EXPECT_EQ(d.view.uwFirstCol, 0) << "still inside the view";
    d.Ext(77);  // right arrow: past the view's edge, the view follows
    EXPECT_EQ(d.ex.uwSelCol, 20);
    EXPECT_EQ(d.view.uwFirstCol, 1);
    EXPECT_EQ(d.Key('7'), MAP_KEY_DONE);
    EXPECT_EQ(d.ex.uwSelCol, 19);
    EXPECT_EQ(d.ex.uwSelRow, 4);
    d.Key(71);  // Home: view and selector to the top-left corner
    EXPECT_EQ(d.ex.uwSelCol, 0);
    EXPECT_EQ(d.view.uwFirstCol, 0);
    EXPECT_EQ(d.Key('8'), MAP_KEY_FLASH) << "at the map's edge";
    EXPECT_EQ(d.Key('7'), MAP_KEY_FLASH);
    EXPECT_EQ(d.Key(81), MAP_KEY_DONE);  // PgDn
    EXPECT_EQ(d.ex.uwSelCol, 255);
    EXPECT_EQ(d.ex.uwSelRow, 255);
    EXPECT_EQ(d.view.uwFirstCol, 236);
    EXPECT_EQ(d.Key('3'), MAP_KEY_FLASH);
}

// Zooming in the enhanced mode keeps the player's place: the selector's cell stays at the
// same place on the screen, or without the selector the view's middle stays in the middle,
// as far as the map allows. The 320 x 200 screen shows 20 x 12 cells at zoom 4, 40 x 25 at 3,
// 80 x 50 at 2, 160 x 100 at 1 and 256 x 200 at 0.
TEST(ExploreKeys, ZoomKeepsTheSelectorOnScreenOrTheMiddleInTheMiddle) {
    struct Case {
        const char* what;
        bool selector;
        uint16_t selCol, selRow;       // with the selector
        uint16_t firstCol, firstRow;   // the view before
        uint8_t zoom;
        uint8_t key;
        uint16_t wantCol, wantRow;     // the view after
    };
    const Case cases[] = {
        // Britain at (82, 106) in the middle of an 80 x 50 view: it stays in the middle.
        {"selector in the middle, +", true, 82, 106, 42, 81, 2, '+', 62, 94},
        {"selector in the middle, + again", true, 82, 106, 62, 94, 3, '+', 72, 100},
        {"selector in the middle, -", true, 82, 106, 62, 94, 3, '-', 41, 81},
        // Off the middle: the middle of its cell stays over the same pixel. (30, 10) cells from
        // the view's corner at zoom 3 has its middle at pixel (244, 84): in cell (15, 5) at zoom
        // 4, in cell (61, 21) at zoom 2.
        {"selector off the middle, +", true, 100, 100, 70, 90, 3, '+', 85, 95},
        {"selector off the middle, -", true, 100, 100, 70, 90, 3, '-', 39, 79},
        // Near the map's edges the view stops there.
        {"selector at the top-left corner, -", true, 2, 1, 0, 0, 4, '-', 0, 0},
        {"selector near the right edge, -", true, 250, 120, 236, 110, 4, '-', 216, 99},
        {"selector near the bottom, - to zoom 0", true, 128, 250, 64, 200, 1, '-', 0, 56},
        {"no selector, +", false, 0, 0, 100, 100, 2, '+', 120, 112},
        {"no selector, -", false, 0, 0, 100, 100, 4, '-', 90, 93},
        {"no selector at the top-left corner, -", false, 0, 0, 0, 0, 4, '-', 0, 0},
        {"no selector at the bottom-right corner, -", false, 0, 0, 236, 244, 4, '-', 216, 231},
        {"no selector, - to the whole width", false, 0, 0, 40, 40, 1, '-', 0, 0},
    };
    for (const Case& c : cases) {
        Driver d("");
        d.view.ubZoom = c.zoom;
        d.view.uwCols = static_cast<uint16_t>(std::min(256, 320 >> c.zoom));
        d.view.uwRows = static_cast<uint16_t>(std::min(256, 200 >> c.zoom));
        d.view.uwFirstCol = c.firstCol;
        d.view.uwFirstRow = c.firstRow;
        d.ex.selector = c.selector;
        d.ex.uwSelCol = c.selCol;
        d.ex.uwSelRow = c.selRow;
        EXPECT_EQ(d.Key(c.key), MAP_KEY_DONE) << c.what;
        EXPECT_EQ(d.view.ubZoom, c.key == '+' ? c.zoom + 1 : c.zoom - 1) << c.what;
        EXPECT_EQ(d.view.uwFirstCol, c.wantCol) << c.what;
        EXPECT_EQ(d.view.uwFirstRow, c.wantRow) << c.what;
        if (c.selector) {
            EXPECT_EQ(d.ex.uwSelCol, c.selCol) << c.what << ": the selector stays on its cell";
            EXPECT_GE(d.ex.uwSelCol, d.view.uwFirstCol) << c.what;
            EXPECT_LT(d.ex.uwSelCol, d.view.uwFirstCol + d.view.uwCols) << c.what;
            EXPECT_GE(d.ex.uwSelRow, d.view.uwFirstRow) << c.what;
            EXPECT_LT(d.ex.uwSelRow, d.view.uwFirstRow + d.view.uwRows) << c.what;
        }
    }
    // The zoom's own limits still flash and change nothing.
    Driver d("");
    d.view.uwFirstCol = 7;
    EXPECT_EQ(d.Key('+'), MAP_KEY_FLASH);
    EXPECT_EQ(d.view.uwFirstCol, 7);
}

TEST(ExploreKeys, SquareThatFitsOnlyAtZoomTwoGivesZoomTwoCentredEscCancels) {
    Driver d("");
    d.Key('s');
    d.Key('z');   // the first corner at the selector (9, 5)
    ASSERT_TRUE(d.ex.square);
    d.Key(27);
    EXPECT_FALSE(d.ex.square) << "ESC cancels the square";
    EXPECT_EQ(d.view.ubZoom, 4);

    d.Key('z');
    for (int i = 0; i < 49; ++i) d.Key('6');
    for (int i = 0; i < 29; ++i) d.Key('2');
    EXPECT_EQ(d.ex.uwSelCol, 58);
    EXPECT_EQ(d.ex.uwSelRow, 34);
    d.Key('z');
    EXPECT_FALSE(d.ex.square);
    // 50 x 30 cells from (9, 5): zoom 2 shows 80 x 50, centred: (9 - 15, 5 - 10) pulled to 0.
    EXPECT_EQ(d.view.ubZoom, 2);
    EXPECT_EQ(d.view.uwFirstCol, 0);
    EXPECT_EQ(d.view.uwFirstRow, 0);

    // Away from the edges the square is in the middle; Enter confirms as well.
    d.Key(81);
    for (int i = 0; i < 100; ++i) d.Key('7');
    d.Key('z');
    for (int i = 0; i < 49; ++i) d.Key('4');
    for (int i = 0; i < 29; ++i) d.Key('8');
    d.Key(13);
    EXPECT_EQ(d.view.ubZoom, 2);
    EXPECT_EQ(d.view.uwFirstCol, 106 - 15);
    EXPECT_EQ(d.view.uwFirstRow, 126 - 10);
}

TEST_F(ExploreFixture, SelectorFrameShowsTheRunesAndThePictureComesBackExactly) {
    LoadedMap map{};
    Load(&map);
    const ViewState start = MapInitialView(256, 256);
    const Bytes plain = ExpectedFrame(map, start);
    std::vector<Bytes> seen;
    host.beforeKey = [&](size_t) { seen.push_back(DisplayedImage()); };
    Type({CharKey('s'), CharKey('s'), CharKey(27)});
    Run();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], plain);
    EXPECT_EQ(seen[2], plain) << "the selector gone, the map's own picture is back";

    // The selector on cell (9, 5): bright outline one pixel around it, dark one around that.
    const Bytes& on = seen[1];
    const int x = 9 * 16, y = 4 + 5 * 16;
    EXPECT_EQ(on[(y - 1) * 320 + x + 3], 200);
    EXPECT_EQ(on[(y - 2) * 320 + x + 3], 201);
    EXPECT_EQ(on[(y + 16) * 320 + x + 3], 200);
    EXPECT_EQ(on[(y + 5) * 320 + x + 5], plain[(y + 5) * 320 + x + 5]) << "the tile itself shows";

    // The legend's second row (of three: coordinates, sextant letters, tile; the map has no
    // place at (9, 5)) at the bottom: "Lat " and the rune of A (row 5 is band A, cell F).
    char lines[EXPLORE_LEGEND_ROWS][41];
    Explore ex{};
    ex.selector = true;
    ex.sextant = true;
    ex.game = GAME_ULTIMA4;
    ex.uwSelCol = 9;
    ex.uwSelRow = 5;
    ASSERT_EQ(ExploreLegendLines(&ex, &map, lines), 3);
    EXPECT_EQ(std::string(lines[0]), "Col 9 Row 5");
    EXPECT_EQ(std::string(lines[1]), "Lat a'f\" A'F\"  Long a'j\" A'J\"");
    const int rowTop = 200 - 3 * 8 + 8;
    uint8_t rune[8];
    RuneGlyph('A', rune);
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            const uint8_t pixel = on[(rowTop + r) * 320 + 4 * 8 + b];
            EXPECT_EQ(pixel, (rune[r] & (0x80 >> b)) ? 200 : 201) << r << "," << b;
        }
    FreeLoadedMap(&map);
    EXPECT_NE(pc::StdoutText().find("WARNING: DATA\\ULTIMA4\\WORLD.PLC line 4"), std::string::npos);
}

TEST_F(ExploreFixture, OpenedWithGotoStartsCentredOnThePlaceAtTheAskedZoom) {
    g_Enhanced.openPending = true;
    g_Enhanced.openZoom = 3;
    std::snprintf(g_Enhanced.gotoName, sizeof g_Enhanced.gotoName, "%s", "moon");
    LoadedMap map{};
    Load(&map);
    ViewState expected = CentredView(256, 256, 3, 232, 135, 1, 1);
    EXPECT_EQ(expected.uwFirstCol, 232 - 19);
    Bytes first;
    host.beforeKey = [&](size_t) { first = DisplayedImage(); };
    Type({CharKey(27)});
    Run();
    const Bytes plain = ExpectedFrame(map, expected);
    // Everything outside the selector and the legend is the view centred on Moonglow.
    int differing = 0;
    for (int i = 0; i < 64000; ++i) differing += first[i] != plain[i];
    EXPECT_GT(differing, 0);
    for (int i = 0; i < 90 * 320; ++i) ASSERT_EQ(first[i], plain[i]) << i;
    EXPECT_FALSE(g_Enhanced.gotoMissed);
    EXPECT_FALSE(g_Enhanced.openPending);
    FreeLoadedMap(&map);

    // A sign is a jump target too: a town whose place file holds only signs.
    WritePlaces("HONORABLE, 14, 1, sign\n");
    g_Enhanced.openPending = true;
    std::snprintf(g_Enhanced.gotoName, sizeof g_Enhanced.gotoName, "%s", "HONORABLE");
    Type({CharKey(27)});
    Run();
    EXPECT_FALSE(g_Enhanced.gotoMissed);
    WritePlaces("Moonglow, 232, 135, town\nMinoc, 159, 20, town\nNear the corner, 3, 2, landmark\n");

    // A name that is no place: the map opens as usual and says so.
    g_Enhanced.openPending = true;
    std::snprintf(g_Enhanced.gotoName, sizeof g_Enhanced.gotoName, "%s", "Monglow");
    Type({CharKey(27)});
    Run();
    EXPECT_TRUE(g_Enhanced.gotoMissed);
    EXPECT_STREQ(g_Enhanced.gotoClosest, "Closest: Moonglow, Minoc, Near the corner");
}

// Without --enhanced the map view knows none of the enhancements' keys: every one of them
// leaves the picture as it was, and no place file is read.
TEST_F(ExploreFixture, WithoutEnhancedEveryEnhancedKeyDoesNothing) {
    g_Enhanced.enabled = false;
    WritePlaces(std::string("\x01\x02 garbage that would be reported\n"));
    LoadedMap map{};
    Load(&map);
    const Bytes plain = ExpectedFrame(map, MapInitialView(256, 256));
    size_t checks = 0;
    host.beforeKey = [&](size_t typed) {
        EXPECT_EQ(DisplayedImage(), plain) << "after key " << typed;
        ++checks;
    };
    Type({CharKey('s'), CharKey('j'), CharKey('m'), CharKey('o'), CharKey(13), CharKey('z'), CharKey(13),
          CharKey('z'), CharKey('j'), CharKey(8), ExtKey(59), CharKey('n'), CharKey(27)});
    Run();
    EXPECT_EQ(checks, 13u);
    EXPECT_EQ(pc::StdoutText().find("WARNING"), std::string::npos);
    EXPECT_EQ(ViewerLiveBlocks(), 6u) << "only the test's own loaded map";
    FreeLoadedMap(&map);
}

TEST_F(ExploreFixture, EnhancedViewReleasesEverythingOnEsc) {
    ViewerAllocReset();
    Type({CharKey('s'), CharKey('j'), CharKey('m'), CharKey(13), CharKey('z'), CharKey('3'), CharKey('z'),
          CharKey(27)});
    Run();
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
    EXPECT_EQ(ViewerAllocCount(), ViewerFreeCount());
}

// Every allocation of an enhanced map view may fail: whatever it was, the view either runs
// without what it could not get or returns, and holds nothing afterwards.
TEST_F(ExploreFixture, AnyAllocationFailingLeavesNothingHeld) {
    ViewerAllocReset();
    Type({CharKey('s'), CharKey(27)});
    Run();
    const uint32_t allocations = ViewerAllocCount();
    ASSERT_GE(allocations, 10u);
    for (uint32_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        FreshMachine(dir.path());
        pc::SetHost(&host);
        host.keys.clear();
        Type({CharKey('s'), CharKey('j'), CharKey(13), CharKey(27)});
        ViewerAllocFailAt(k);
        try {
            Run();
        } catch (const pc::Exit&) {
            // The view returned early and the keys were not all taken: fine.
        }
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_NE(pc::StdoutText().find("llocate"), std::string::npos) << pc::StdoutText();
    }
}

}  // namespace

namespace {

// The legend's tile names follow each game's tile set; tiles past a table have none.
TEST(TileNames, PerGameInTheOrderOfTheSet) {
    struct Case {
        GameId game;
        uint8_t tile;
        const char* name;
    };
    const Case cases[] = {
        {GAME_ULTIMA3, 0, "Water"},           {GAME_ULTIMA3, 6, "Town"},
        {GAME_ULTIMA3, 19, "Lord British"},   {GAME_ULTIMA4, 0, "Deep water"},
        {GAME_ULTIMA4, 14, "Lord British's castle entrance"},
        {GAME_ULTIMA4, 30, "Shrine"},         {GAME_ULTIMA4, 96, "Letter A"},
        {GAME_ULTIMA4, 121, "Letter Z"},      {GAME_ULTIMA4, 127, "Brick wall"},
        {GAME_ULTIMA5, 1, "Deep seas"},       {GAME_ULTIMA5, 20, "Towne"},
        {GAME_ULTIMA5, 85, "Crenellation (north and east)"},
        {GAME_ULTIMA5, 89, "Telescope"},      {GAME_ULTIMA5, 164, "Small signpost"},
        {GAME_ULTIMA5, 211, "Wall wedge (south-west)"},
        {GAME_ULTIMA5, 248, "Sign board"},
    };
    for (const Case& c : cases) EXPECT_STREQ(TileName(c.game, c.tile), c.name) << int(c.game) << " " << int(c.tile);
    EXPECT_EQ(TileName(GAME_ULTIMA3, 20), nullptr);
    EXPECT_EQ(TileName(GAME_ULTIMA4, 128), nullptr);
    EXPECT_EQ(TileName(GAME_ULTIMA5, 86), nullptr);
    EXPECT_EQ(TileName(GAME_ULTIMA5, 249), nullptr) << "described by the game";
    EXPECT_EQ(TileName(GAME_UNKNOWN, 0), nullptr);
    EXPECT_EQ(GameOfPath("DATA\\ULTIMA5\\UNDER.DAT"), GAME_ULTIMA5);
    EXPECT_EQ(GameOfPath("DATA\\TEST\\MAP.DAT"), GAME_UNKNOWN);
}

}  // namespace

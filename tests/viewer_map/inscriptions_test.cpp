// The fifth game in the legend: the player's tile descriptions (LOOK2.DAT) and signs read at
// one cell (inscriptions) whose lines the legend shows together.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map_fixtures.h"
#include "pc/machine.h"
#include "tests/tools/u5_fixtures.h"
#include "viewer/alloc.h"
#include "viewer/explore.h"
#include "viewer/places.h"
#include "viewer/tilenames.h"

namespace {

using namespace maptest;

// Three outcomes matter here: a null result from CheckLookFile means the file is accepted, a null
// from LookName means the caller must use a name of its own, and any other fault comes back as a
// reason text.
TEST(TileDescriptions, ACheckedFileNamesItsTilesEveryFaultRefusesIt) {
    const Bytes good = toolstest::LookFile({"*", "deep water", "", "a towne"});
    ASSERT_EQ(CheckLookFile(good.data(), static_cast<uint32_t>(good.size())), nullptr);
    EXPECT_STREQ(LookName(good.data(), 1), "deep water");
    EXPECT_STREQ(LookName(good.data(), 3), "a towne");
    EXPECT_STREQ(LookName(good.data(), 511), "tile 511");
    EXPECT_EQ(LookName(good.data(), 0), nullptr) << "\"*\": the game describes it otherwise";
    EXPECT_EQ(LookName(good.data(), 2), nullptr) << "empty";
    // What the game finishes while it runs comes finished; other texts stay the player's words.
    const Bytes open = toolstest::LookFile({"the Flame of ", "a grandfather clock, showing: ", "the Flame of",
                                            "the collapsed entrance to the dungeon "});
    // The trailing space decides. "the Flame of " is left open and gets "a principle", while "the
    // Flame of" in entry 2 has no space at its end and comes back unchanged.
    EXPECT_STREQ(LookName(open.data(), 0), "the Flame of a principle");
    // Finishing a text can also replace part of it: the colon goes before "the hour" is added,
    // just as "the dungeon " becomes "a dungeon" in entry 3.
    EXPECT_STREQ(LookName(open.data(), 1), "a grandfather clock, showing the hour");
    EXPECT_STREQ(LookName(open.data(), 2), "the Flame of");
    EXPECT_STREQ(LookName(open.data(), 3), "the collapsed entrance to a dungeon");

    // Each case damages one thing in a valid file; reason is a fragment that the returned message
    // must contain, so a refusal on other grounds fails too.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* reason;
    };
    // The offsets are 512 little-endian words, 1024 bytes, so 1023 is one byte short. Bytes 0 and
    // 3 make offset 768, which still lies among the offsets, and 0xFFFF is 65535, beyond this
    // small file. A 16-bit offset reaches 65536 bytes, hence 65537 as the first size too large.
    const Case cases[] = {
        {"shorter than the offsets", [](Bytes& b) { b.resize(1023); }, "shorter"},
        {"an offset into the offsets", [](Bytes& b) { b[2 * 7] = 0, b[2 * 7 + 1] = 3; }, "outside"},
        {"an offset past the end", [](Bytes& b) { b[2 * 9] = 0xFF, b[2 * 9 + 1] = 0xFF; }, "outside"},
        {"the last one without its end", [](Bytes& b) { b.back() = 'x'; }, "no end"},
        {"a byte that is not text", [](Bytes& b) { b[1024 + 3] = 0x82; }, "not text"},
        {"larger than the offsets reach", [](Bytes& b) { b.resize(65537, 'x'); }, "larger"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the faults from adding up.
        Bytes bad = good;
        c.spoil(bad);
        const char* why = CheckLookFile(bad.data(), static_cast<uint32_t>(bad.size()));
        // This has to stop the test on null, because the next line builds a std::string from the
        // pointer.
        ASSERT_NE(why, nullptr) << c.what;
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(TileDescriptions, ReadThroughDosGoodBadAndMissing) {
    TempDir dir;
    FreshMachine(dir.path());
    EXPECT_EQ(LoadLookFile("DATA\\ULTIMA5\\LOOK2.DAT"), nullptr);
    EXPECT_EQ(pc::StdoutText(), "") << "a missing file is no error";

    WriteFile(dir.path() / "data/ultima5/look2.dat", toolstest::LookFile({"darkness", "deep water"}));
    // The DOS path in capitals must find the lower-case host file. The block returned belongs to
    // the caller, who releases it with ViewerFree.
    uint8_t* names = LoadLookFile("DATA\\ULTIMA5\\LOOK2.DAT");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(LookName(names, 1), "deep water");
    ViewerFree(names);

    WriteFile(dir.path() / "data/ultima5/look2.dat", Bytes(600, 1));
    EXPECT_EQ(LoadLookFile("DATA\\ULTIMA5\\LOOK2.DAT"), nullptr);
    EXPECT_NE(pc::StdoutText().find("WARNING: DATA\\ULTIMA5\\LOOK2.DAT ignored: shorter than its 512 offsets; the "
                                    "legend uses its own tile names"),
              std::string::npos)
        << pc::StdoutText();
    // Zero live blocks also proves that the refused 600-byte file left no buffer behind.
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

// A sign of several lines at (16, 20) beside a place at (17, 20), on a 32 x 32 map.
struct InscriptionLegend : ::testing::Test {
    std::vector<Place> storage = std::vector<Place>(PLACE_COUNT_MAX);
    // Every cell holds tile 3, which the legend calls "Shoals" unless a description replaces it.
    Bytes cells = Bytes(32 * 32, 3);
    LoadedMap map{32, 32, {}, nullptr};
    Explore ex{};

    // Call this before LegendAt: it connects the place table and the map to the fixture's storage
    // and switches on the selector that LegendAt moves.
    void Parse(const std::string& text) {
        pc::Reset();
        pc::SetStdoutEcho(false);
        ex.places.pPlaces = storage.data();
        ParsePlaces("T.PLC", text.data(), static_cast<uint32_t>(text.size()), 32, 32, &ex.places);
        map.pubMap = cells.data();
        ex.selector = true;
        ex.game = GAME_ULTIMA5;
    }
    std::vector<std::string> LegendAt(uint16_t col, uint16_t row) {
        ex.uwSelCol = col;
        ex.uwSelRow = row;
        // A row is 40 characters and its terminator.
        char lines[EXPLORE_LEGEND_ROWS][41];
        const int count = ExploreLegendLines(&ex, &map, lines);
        return std::vector<std::string>(lines, lines + count);
    }
};

TEST_F(InscriptionLegend, LinesJoinedWhileARowHoldsThemOnlyItsOwnCell) {
    // "LIE, OR THOU" has a comma in its name, so the column, row and kind must be taken from the
    // end of the line.
    Parse("BLACKTHORN'S, 16, 20, inscription\nLAW OF HONESTY, 16, 20, inscription\n"
          "THOU SHALT NOT, 16, 20, inscription\nLIE, OR THOU, 16, 20, inscription\n"
          "Inn, 17, 20, landmark\nOTHER SIGN, 16, 20, inscription\n");
    EXPECT_EQ(ex.places.uwBadLines, 0);
    // The first row is 6 + 12 + 3 + 14 = 35 characters; " / THOU SHALT NOT" would make it 52, over
    // the 40 available, so a new row starts. The Inn line interrupts the run, which keeps OTHER
    // SIGN out.
    EXPECT_EQ(LegendAt(16, 20), (std::vector<std::string>{
                                    "Col 16 Row 20", "Shoals",
                                    "Sign: BLACKTHORN'S / LAW OF HONESTY",
                                    "      THOU SHALT NOT / LIE, OR THOU"}))
        << "the lines that follow one another; a later one at the cell is not part of it";
    EXPECT_EQ(LegendAt(17, 20), (std::vector<std::string>{"Col 17 Row 20", "Shoals", "Inn (landmark)"}));
    EXPECT_EQ(LegendAt(18, 20).size(), 2u) << "an inscription covers its own cell alone";

    // Inscriptions are jump targets like signs: after the places, each line by its own text.
    uint16_t out[PLACE_COUNT_MAX];
    ASSERT_EQ(MatchPlaces(&ex.places, "", out), 6);
    EXPECT_EQ(out[0], 4) << "the landmark comes first";
    EXPECT_EQ(FindPlace(&ex.places, "law"), 1);
    EXPECT_EQ(FindPlace(&ex.places, "honesty"), 1) << "a later word of a line finds it too";
}

TEST_F(InscriptionLegend, TheLegendTakesTheTilesDescriptionAndCapsTheSignsRows) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "LINE NUMBER " + std::to_string(i) + " OF MANY, 4, 5, inscription\n";
    Parse(text);
    const Bytes look = toolstest::LookFile({"", "", "", "shallow water"});
    ex.lookNames = const_cast<uint8_t*>(look.data());
    const std::vector<std::string> legend = LegendAt(4, 5);
    ASSERT_EQ(legend.size(), 2u + EXPLORE_TEXT_ROWS);
    EXPECT_EQ(legend[1], "shallow water");
    EXPECT_EQ(legend[2], "Sign: LINE NUMBER 0 OF MANY");
    EXPECT_EQ(legend[3], "      LINE NUMBER 1 OF MANY");
    EXPECT_EQ(legend.back(), "      LINE NUMBER 5 OF MANY");
    // The fixture's ex outlives look, so the borrowed pointer is cleared before the bytes go.
    ex.lookNames = nullptr;
}

}  // namespace

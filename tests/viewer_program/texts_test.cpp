// The two constant texts: where the menu text puts each line, and the closing text's lines,
// lengths and 80-column layout.
#include <regex>
#include <sstream>

#include "program_fixture.h"

namespace program_test {
namespace {

// Splits on '\n' so that a final newline counts as opening one more, empty line: "a" gives one
// line, "a\n" gives two, and an empty text gives none.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    // getline reports nothing after a closing newline, so the empty last line is added by hand;
    // without it the line counts below could not tell "a" from "a\n".
    if (!text.empty() && text.back() == '\n') lines.push_back("");
    return lines;
}

TEST(MenuText, FortyTwoLinesPlacedInTheirRowsAndColumns) {
    const std::string text = g_MenuText;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    const std::vector<std::string> lines = SplitLines(text);
    // An assertion rather than an expectation, because the loops below index rows 0 to 41
    // directly.
    ASSERT_EQ(lines.size(), 42u);

    // Rows count from 0, and a column is the number of spaces before the text. In the literals the
    // space after \xFE also ends the hex escape, which would otherwise swallow any hex digit that
    // followed.
    const struct {
        int row, column;
        std::string text;
        bool centred;
    } expected[] = {
        {7, 26, "QUORVEL Welcomes the to the", true},
        {9, 34, "\xFE Velquor \xFE", true},
        {12, 28, "Select thy map, avatar !", true},
        {14, 14, "\xFE ULTIMA III \xFE      \xFE ULTIMA IV \xFE       \xFE ULTIMA V \xFE", true},
        {36, 28, "Keys when viewing a map:", true},
        {38, 19, "ESC ..................... Back to menu", false},
        {39, 19, "Numeric keypad .......... Move in map", false},
        {40, 19, "+, - .................... Zoom in/out", false},
        {41, 19, "PUP, PDOWN, HOME, END ... Jump to corners", false},
    };
    std::vector<bool> listed(42, false);
    for (const auto& e : expected) {
        SCOPED_TRACE("row " + std::to_string(e.row));
        listed[e.row] = true;
        // Whole lines are compared, so trailing spaces fail as well as a wrong indent.
        EXPECT_EQ(lines[e.row], std::string(e.column, ' ') + e.text);
        if (e.centred) {
            // An odd remainder rounds down to the left: the 27 characters of row 7 give (80 - 27)
            // / 2 = 26. The cast keeps the subtraction signed.
            EXPECT_EQ(e.column, (80 - static_cast<int>(e.text.size())) / 2);
        }
    }
    // The headings stand over their game's column of items.
    const std::string& headings = lines[14];
    // The three headings start 20 columns apart.
    EXPECT_EQ(headings.find("\xFE ULTIMA III"), 14u);
    EXPECT_EQ(headings.find("\xFE ULTIMA IV"), 34u);
    EXPECT_EQ(headings.find("\xFE ULTIMA V "), 54u);
    for (int row = 0; row < 42; ++row) {
        if (!listed[row]) {
            // Rows missing from the table must be truly empty; even a stray space fails.
            EXPECT_EQ(lines[row], "") << "row " << row;
        }
    }
}

TEST(MenuText, NeverSharesACellWithAnItem) {
    const std::vector<std::string> lines = SplitLines(g_MenuText);
    for (const MenuItem& item : g_MenuItems) {
        // Items placed below the last text row have no text to collide with.
        if (item.ubRow >= lines.size()) continue;
        const std::string& line = lines[item.ubRow];
        // A line of n characters fills columns 0 to n - 1, so an item may start at column n
        // exactly. Text to the right of an item would fail too, since only the line's length
        // counts.
        EXPECT_LE(line.size(), item.ubColumn) << "row " << int(item.ubRow);
    }
}

TEST(ClosingText, NineteenLinesWithTheWishListAsWritten) {
    const std::string text = g_ClosingText;
    EXPECT_NE(text.back(), '\n');
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 19u);

    // Line 1: the program, the version, the author, a month and year, a contact in brackets.
    const std::string& credit = lines[0];
    EXPECT_NE(credit.find("Velquor"), std::string::npos);
    EXPECT_NE(credit.find("v1.2"), std::string::npos);
    EXPECT_NE(credit.find("QUORVEL"), std::string::npos);
    EXPECT_TRUE(std::regex_search(credit, std::regex(
                    "(January|February|March|April|May|June|July|August|September|October|November|December) [0-9]{4}")));
    // The $ anchor makes the bracketed part, which can't be empty, the last thing on the line.
    EXPECT_TRUE(std::regex_search(credit, std::regex("\\[[^\\]]+\\]$")));

    const char* const wishes[] = {
        "\xFE Play Ultima musics while running",
        "\xFE Jump to a given town by name in the big maps",
        "\xFE User sizeable square to zoom",
        "\xFE Hand drawn scaled tiles (They are computed)",
        "\xFE VESA support",
        "\xFE User tile selector:",
        "  \xFE Display runic coordinates",
        "  \xFE Display legend (name, pannels writing, town name, ...)",
        "\xFE GIF screen dump",
    };
    EXPECT_EQ(lines[2], "Ehancements wished:");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[4 + i], wishes[i]) << "line " << 5 + i;
    for (int empty : {2, 4, 14, 16, 18}) EXPECT_EQ(lines[empty - 1], "") << "line " << empty;
    EXPECT_FALSE(lines[14].empty()) << "the thanks";
}

// Every line but the two paragraphs fits one 80-column row without touching column 80 (a line
// of exactly 80 would leave an empty row after it); the paragraphs fill their first row to
// column 80 and their second row starts with a letter, not a space.
TEST(ClosingText, LinesFitTheScreenAndTheParagraphsBreakCleanly) {
    const std::vector<std::string> lines = SplitLines(g_ClosingText);
    ASSERT_EQ(lines.size(), 19u);
    const struct {
        int line;
        // Both lengths lie between 81 and 160, so each paragraph takes two rows.
        size_t length;
    } paragraphs[] = {{17, 151}, {19, 136}};
    for (const auto& p : paragraphs) {
        SCOPED_TRACE("line " + std::to_string(p.line));
        const std::string& line = lines[p.line - 1];
        EXPECT_EQ(line.size(), p.length);
        // Stops here on a short line, since the checks below read indexes 79 and 80.
        ASSERT_GT(line.size(), 80u);
        EXPECT_NE(line[79], ' ') << "the first row ends in column 80";
        EXPECT_NE(line[80], ' ') << "the second row starts with a word";
        EXPECT_NE(line.substr(0, 80).find("  "), std::string::npos) << "doubled spaces place the break";
    }
    for (int i = 1; i <= 19; ++i) {
        if (i != 17 && i != 19) {
            EXPECT_LT(lines[i - 1].size(), 80u) << "line " << i;
        }
    }
}

}  // namespace
}  // namespace program_test

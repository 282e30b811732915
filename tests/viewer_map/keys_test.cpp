// The viewing loop's key table, on the view state alone.
#include <gtest/gtest.h>

#include "map_fixtures.h"
#include "viewer/map_internal.h"

namespace {

using namespace maptest;

// Feeds key bytes to MapApplyKey, which changes a view in place and reports whether the key was
// done, should flash or means escape; no files or display are involved. A view is its first column
// and row, its columns and rows, and its zoom. At zoom z it spans 320 >> z columns and 200 >> z
// rows, cut to the map's size, so zoom 4 shows 20 x 12. The tests check single keys from chosen
// views, then the starting view and a full trip through the zoom levels, and last long random key
// runs against the same size and edge rules.
ViewState V(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t z) { return ViewState{x, y, w, h, z}; }

// One row of the table: a key applied to before on a map of the given size must give both after
// and outcome. Rows are filled by position, so the field order matters.
struct KeyCase {
    const char* what;
    uint16_t width, height;
    ViewState before;
    // Holds either a character or an extended key's scan code. The two share one range, so 71 and
    // 'G' are the same input.
    uint8_t key;
    ViewState after;
    MapKeyOutcome outcome;
};

// Turns an outcome into a word so that a failed comparison prints text instead of a number.
const char* Name(MapKeyOutcome o) {
    return o == MAP_KEY_DONE ? "done" : o == MAP_KEY_FLASH ? "flash" : "escape";
}

// Flash means that a known key could change nothing, and the view must then be untouched. Done
// does not promise a move: bytes with no meaning, such as '5' or 13, also give done with the view
// unchanged.
TEST(MapKeys, Table) {
    const MapKeyOutcome D = MAP_KEY_DONE, F = MAP_KEY_FLASH, E = MAP_KEY_ESCAPE;
    // On a 64 x 64 map at zoom 4 the last first column is 64 - 20 = 44 and the last first row 64 -
    // 12 = 52. Zooming out there widens the view to 40 x 25, so it is pulled back to 64 - 40 = 24
    // and 64 - 25 = 39. From 80, 100 on the 400 x 300 map, 320 x 200 just fits and nothing moves.
    // Zooming in keeps the first column and row. A diagonal treats each axis separately and
    // flashes only when both are blocked.
    const KeyCase cases[] = {
        // The 64 x 64 example.
        {"PgDn to the corner", 64, 64, V(0, 0, 20, 12, 4), 81, V(44, 52, 20, 12, 4), D},
        {"- at the corner pulls back", 64, 64, V(44, 52, 20, 12, 4), '-', V(24, 39, 40, 25, 3), D},
        {"+ keeps the position", 64, 64, V(24, 39, 40, 25, 3), '+', V(24, 39, 20, 12, 4), D},
        {"+ at zoom 4", 64, 64, V(3, 4, 20, 12, 4), '+', V(3, 4, 20, 12, 4), F},
        {"- at zoom 0", 400, 300, V(3, 4, 320, 200, 0), '-', V(3, 4, 320, 200, 0), F},
        {"- needs no pull back", 400, 300, V(10, 20, 20, 12, 4), '-', V(10, 20, 40, 25, 3), D},
        {"- to zoom 0", 400, 300, V(80, 100, 160, 100, 1), '-', V(80, 100, 320, 200, 0), D},
        {"- beyond both edges", 400, 300, V(380, 288, 20, 12, 4), '-', V(360, 275, 40, 25, 3), D},
        {"- on a small map shows it whole", 30, 20, V(10, 8, 20, 12, 4), '-', V(0, 0, 30, 20, 3), D},
        // Single steps and their edges.
        {"8 up", 64, 64, V(5, 5, 20, 12, 4), '8', V(5, 4, 20, 12, 4), D},
        {"8 at the top", 64, 64, V(5, 0, 20, 12, 4), '8', V(5, 0, 20, 12, 4), F},
        {"2 down", 64, 64, V(5, 5, 20, 12, 4), '2', V(5, 6, 20, 12, 4), D},
        {"2 at the bottom", 64, 64, V(5, 52, 20, 12, 4), '2', V(5, 52, 20, 12, 4), F},
        {"4 left", 64, 64, V(5, 5, 20, 12, 4), '4', V(4, 5, 20, 12, 4), D},
        {"4 at the left", 64, 64, V(0, 5, 20, 12, 4), '4', V(0, 5, 20, 12, 4), F},
        {"6 right", 64, 64, V(5, 5, 20, 12, 4), '6', V(6, 5, 20, 12, 4), D},
        {"6 at the right", 64, 64, V(44, 5, 20, 12, 4), '6', V(44, 5, 20, 12, 4), F},
        // Diagonals move along the free directions.
        {"7 free", 64, 64, V(5, 5, 20, 12, 4), '7', V(4, 4, 20, 12, 4), D},
        {"7 at the top still goes left", 64, 64, V(5, 0, 20, 12, 4), '7', V(4, 0, 20, 12, 4), D},
        {"7 at the left still goes up", 64, 64, V(0, 5, 20, 12, 4), '7', V(0, 4, 20, 12, 4), D},
        {"7 at top-left", 64, 64, V(0, 0, 20, 12, 4), '7', V(0, 0, 20, 12, 4), F},
        {"9 free", 64, 64, V(5, 5, 20, 12, 4), '9', V(6, 4, 20, 12, 4), D},
        {"9 at the top still goes right", 64, 64, V(5, 0, 20, 12, 4), '9', V(6, 0, 20, 12, 4), D},
        {"9 at the right still goes up", 64, 64, V(44, 5, 20, 12, 4), '9', V(44, 4, 20, 12, 4), D},
        {"9 at top-right", 64, 64, V(44, 0, 20, 12, 4), '9', V(44, 0, 20, 12, 4), F},
        {"1 free", 64, 64, V(5, 5, 20, 12, 4), '1', V(4, 6, 20, 12, 4), D},
        {"1 at the bottom still goes left", 64, 64, V(5, 52, 20, 12, 4), '1', V(4, 52, 20, 12, 4), D},
        {"1 at the left still goes down", 64, 64, V(0, 5, 20, 12, 4), '1', V(0, 6, 20, 12, 4), D},
        {"1 at bottom-left", 64, 64, V(0, 52, 20, 12, 4), '1', V(0, 52, 20, 12, 4), F},
        {"3 free", 64, 64, V(5, 5, 20, 12, 4), '3', V(6, 6, 20, 12, 4), D},
        {"3 at the bottom still goes right", 64, 64, V(5, 52, 20, 12, 4), '3', V(6, 52, 20, 12, 4), D},
        {"3 at the right still goes down", 64, 64, V(44, 5, 20, 12, 4), '3', V(44, 6, 20, 12, 4), D},
        {"3 at bottom-right", 64, 64, V(44, 52, 20, 12, 4), '3', V(44, 52, 20, 12, 4), F},
        {"9 at top-left goes right only", 64, 64, V(0, 0, 20, 12, 4), '9', V(1, 0, 20, 12, 4), D},
        {"1 at top-right goes both ways", 64, 64, V(44, 0, 20, 12, 4), '1', V(43, 1, 20, 12, 4), D},
        // Corners (scan codes; the same bytes as the letters G I O Q).
        {"Home", 64, 64, V(5, 7, 20, 12, 4), 71, V(0, 0, 20, 12, 4), D},
        {"Home there already", 64, 64, V(0, 0, 20, 12, 4), 71, V(0, 0, 20, 12, 4), F},
        {"Home from the top edge", 64, 64, V(9, 0, 20, 12, 4), 71, V(0, 0, 20, 12, 4), D},
        {"PgUp", 64, 64, V(5, 7, 20, 12, 4), 73, V(44, 0, 20, 12, 4), D},
        {"PgUp there already", 64, 64, V(44, 0, 20, 12, 4), 73, V(44, 0, 20, 12, 4), F},
        {"End", 64, 64, V(5, 7, 20, 12, 4), 79, V(0, 52, 20, 12, 4), D},
        {"End there already", 64, 64, V(0, 52, 20, 12, 4), 79, V(0, 52, 20, 12, 4), F},
        {"PgDn there already", 64, 64, V(44, 52, 20, 12, 4), 81, V(44, 52, 20, 12, 4), F},
        {"PgDn from the bottom edge", 64, 64, V(3, 52, 20, 12, 4), 81, V(44, 52, 20, 12, 4), D},
        // Letters are the scan codes' bytes.
        {"G is Home", 64, 64, V(5, 7, 20, 12, 4), 'G', V(0, 0, 20, 12, 4), D},
        {"H is up", 64, 64, V(5, 7, 20, 12, 4), 'H', V(5, 6, 20, 12, 4), D},
        {"H at the top", 64, 64, V(5, 0, 20, 12, 4), 'H', V(5, 0, 20, 12, 4), F},
        {"I is PgUp", 64, 64, V(5, 7, 20, 12, 4), 'I', V(44, 0, 20, 12, 4), D},
        {"K is left", 64, 64, V(5, 7, 20, 12, 4), 'K', V(4, 7, 20, 12, 4), D},
        {"M is right", 64, 64, V(5, 7, 20, 12, 4), 'M', V(6, 7, 20, 12, 4), D},
        {"M at the right", 64, 64, V(44, 7, 20, 12, 4), 'M', V(44, 7, 20, 12, 4), F},
        {"O is End", 64, 64, V(5, 7, 20, 12, 4), 'O', V(0, 52, 20, 12, 4), D},
        {"P is down", 64, 64, V(5, 7, 20, 12, 4), 'P', V(5, 8, 20, 12, 4), D},
        {"Q is PgDn", 64, 64, V(5, 7, 20, 12, 4), 'Q', V(44, 52, 20, 12, 4), D},
        // Bytes outside the table.
        {"5", 64, 64, V(5, 7, 20, 12, 4), '5', V(5, 7, 20, 12, 4), D},
        {"0", 64, 64, V(5, 7, 20, 12, 4), '0', V(5, 7, 20, 12, 4), D},
        {"the 0 byte of an extended key", 64, 64, V(5, 7, 20, 12, 4), 0, V(5, 7, 20, 12, 4), D},
        {"lower-case q", 64, 64, V(5, 7, 20, 12, 4), 'q', V(5, 7, 20, 12, 4), D},
        {"Enter", 64, 64, V(5, 7, 20, 12, 4), 13, V(5, 7, 20, 12, 4), D},
        {"ESC", 64, 64, V(5, 7, 20, 12, 4), 27, V(5, 7, 20, 12, 4), E},
        // A map narrower and lower than the view: shown whole, every move flashes.
        {"narrow 4", 10, 8, V(0, 0, 10, 8, 4), '4', V(0, 0, 10, 8, 4), F},
        {"narrow 6", 10, 8, V(0, 0, 10, 8, 4), '6', V(0, 0, 10, 8, 4), F},
        {"narrow 8", 10, 8, V(0, 0, 10, 8, 4), '8', V(0, 0, 10, 8, 4), F},
        {"narrow 2", 10, 8, V(0, 0, 10, 8, 4), '2', V(0, 0, 10, 8, 4), F},
        {"narrow PgDn", 10, 8, V(0, 0, 10, 8, 4), 81, V(0, 0, 10, 8, 4), F},
        {"narrow but tall: 6 flashes", 10, 100, V(0, 3, 10, 12, 4), '6', V(0, 3, 10, 12, 4), F},
        {"narrow but tall: 2 moves", 10, 100, V(0, 3, 10, 12, 4), '2', V(0, 4, 10, 12, 4), D},
        {"narrow but tall: 3 goes down only", 10, 100, V(0, 3, 10, 12, 4), '3', V(0, 4, 10, 12, 4), D},
        {"a tall map at zoom 2", 32, 512, V(0, 100, 32, 50, 2), '-', V(0, 100, 32, 100, 1), D},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy because the key is applied in place and the row is constant.
        ViewState v = c.before;
        const MapKeyOutcome outcome = MapApplyKey(&v, c.width, c.height, c.key);
        // Outcome and view are checked separately, without stopping, so one run reports every row
        // that fails and both halves of it.
        EXPECT_STREQ(Name(outcome), Name(c.outcome));
        EXPECT_TRUE(SameView(v, c.after)) << Describe(v) << " instead of " << Describe(c.after);
    }
}

// The starting view is the top left corner at zoom 4, cut on maps smaller than 20 x 12: a 10 x 8
// map is shown as 10 x 8.
TEST(MapKeys, InitialViewAndEveryZoomOfALargeMap) {
    struct Case { uint16_t width, height; ViewState initial; };
    const Case cases[] = {
        {64, 64, V(0, 0, 20, 12, 4)},
        {32, 32, V(0, 0, 20, 12, 4)},
        {10, 8, V(0, 0, 10, 8, 4)},
        {1, 1, V(0, 0, 1, 1, 4)},
    };
    for (const Case& c : cases) EXPECT_TRUE(SameView(MapInitialView(c.width, c.height), c.initial));

    // Zooming out of a 512 x 512 map from zoom 4 to 0 and back: the largest view per level.
    const ViewState sizes[] = {V(0, 0, 320, 200, 0), V(0, 0, 160, 100, 1), V(0, 0, 80, 50, 2),
                               V(0, 0, 40, 25, 3), V(0, 0, 20, 12, 4)};
    // The map exceeds 320 x 200, so no level is cut to its size, and the view starts at 0, 0, so
    // zooming out never has to pull it back.
    ViewState v = MapInitialView(512, 512);
    // The sizes are indexed by zoom. Rows come from 200 >> z and not from doubling the previous
    // view: 12 rows at zoom 4 become 25 at zoom 3, not 24.
    for (int z = 3; z >= 0; --z) {
        EXPECT_EQ(MapApplyKey(&v, 512, 512, '-'), MAP_KEY_DONE);
        EXPECT_TRUE(SameView(v, sizes[z])) << Describe(v);
    }
    // Zooming in again must give the same sizes as on the way out, with nothing lost to the
    // rounding of 12.5 rows down to 12.
    for (int z = 1; z <= 4; ++z) {
        EXPECT_EQ(MapApplyKey(&v, 512, 512, '+'), MAP_KEY_DONE);
        EXPECT_TRUE(SameView(v, sizes[z])) << Describe(v);
    }
}

// Whatever the keys, the view keeps its invariants.
TEST(MapKeys, RandomKeysKeepTheViewInsideTheMap) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(7);
    // Both the digits and the scan codes for moves and corners are drawn, and '5' stands in for
    // bytes that do nothing. Escape is left out, so only done and flash are expected.
    const uint8_t keys[] = {'+', '-', '1', '2', '3', '4', '6', '7', '8', '9', 71, 72, 73, 75, 77, 79, 80, 81, '5'};
    for (int round = 0; round < 50; ++round) {
        // Adding 1 rules out an empty map. The ranges reach both sides of 320 columns and 200
        // rows, so some maps are cut at zoom 0 and others are not.
        const uint16_t width = 1 + rng() % 400, height = 1 + rng() % 300;
        ViewState v = MapInitialView(width, height);
        for (int i = 0; i < 200; ++i) {
            const ViewState before = v;
            const MapKeyOutcome o = MapApplyKey(&v, width, height, keys[rng() % std::size(keys)]);
            if (o == MAP_KEY_FLASH) {
                ASSERT_TRUE(SameView(v, before));
            }
            ASSERT_LE(v.ubZoom, 4);
            // The size must follow from the map and the zoom alone, whatever keys came before. The
            // explicit int is needed because the map's size is 16 bits wide while the shift yields
            // an int.
            ASSERT_EQ(v.uwCols, std::min<int>(width, 320 >> v.ubZoom));
            ASSERT_EQ(v.uwRows, std::min<int>(height, 200 >> v.ubZoom));
            // With the size fixed above, this keeps the right edge on the map: at zoom 4 a map 64
            // wide allows first columns up to 44.
            ASSERT_LE(v.uwFirstCol + v.uwCols, width);
            ASSERT_LE(v.uwFirstRow + v.uwRows, height);
        }
    }
}

}  // namespace

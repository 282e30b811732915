// The explorer's selector and its legend: moving the selector, and the legend's rows (the
// coordinates, the sextant letters, the tile's name, the place or sign, the square and the
// message), built as text rows of the BIOS font's characters and runes.
#include "viewer/explore.h"

#include <cstdio>
#include <cstring>

#include "viewer/explore_internal.h"

namespace explore {

// An empty row is length 0 with a zero in cell 0, and Put keeps that pairing by leaving a zero at
// cells[length]. Readers such as ExploreLegendLines rely on the zero alone to find the end, and
// DrawPrompt reuses a single Row by clearing it between lines.
void Clear(Row& row) {
    row.length = 0;
    row.cells[0] = 0;
}

void Put(Row& row, uint8_t c) {
    // A full row drops further characters silently, so a long name is cut, not wrapped. The
    // terminator can land at index kTextCols, so cells needs kTextCols + 1 entries.
    if (row.length >= kTextCols) return;
    row.cells[row.length++] = c;
    row.cells[row.length] = 0;
}

void Puts(Row& row, const char* text) {
    for (; *text != '\0'; ++text) Put(row, static_cast<uint8_t>(*text));
}

void PutNumber(Row& row, unsigned value) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%u", value);
    Puts(row, digits);
}

// "F'G"" in runes, then the same in latin letters.
void PutSextant(Row& row, uint16_t value) {
    char letters[2];
    SextantLetters(value, letters);
    // The kRune bit selects the runic form of the letter. ExploreLegendLines tests the same bit
    // and strips it with 0x7F.
    Put(row, static_cast<uint8_t>(kRune | letters[0]));
    Put(row, '\'');
    Put(row, static_cast<uint8_t>(kRune | letters[1]));
    Puts(row, "\" ");
    Put(row, static_cast<uint8_t>(letters[0]));
    Put(row, '\'');
    Put(row, static_cast<uint8_t>(letters[1]));
    Put(row, '"');
}

void PutPlace(Row& row, const Place* place) {
    // PutFurtherLines indents its extra rows by six blanks, the width of "Sign: ", so that they
    // line up under the name written here.
    if (IsTextKind(place->ubKind)) {
        Puts(row, "Sign: ");
        Puts(row, place->name);
        return;
    }
    Puts(row, place->name);
    Puts(row, " (");
    Puts(row, PlaceKindName(place->ubKind));
    Put(row, ')');
}

const uint8_t* CellAt(const LoadedMap* map, uint16_t col, uint16_t row) {
    // The map is one byte a cell, row after row: with a width of 256, column 5 of row 2 is at 2 *
    // 256 + 5 = 517. The cast makes the product 32-bit unsigned, as two large 16-bit values would
    // overflow an int. Nothing is checked here, so the caller must pass a cell inside the map.
    return map->pubMap + static_cast<uint32_t>(row) * map->uwWidth + col;
}

// The next row of the legend, emptied; `count` grows by one.
Row& NewRow(Row* rows, int& count) {
    Row& row = rows[count++];
    Clear(row);
    return row;
}

// The lines of an inscription that follow its first one (at the same cell, next in the
// table), joined by " / " while a row holds them, on at most EXPLORE_TEXT_ROWS rows; the
// first row is rows[count - 1]. Returns the new count.
int PutFurtherLines(const Explore* ex, const Place* first, Row* rows, int count) {
    const Place* end = ex->places.pPlaces + ex->places.uwCount;
    // Starts at 1 because the caller has already written the first line on its own row.
    int textRows = 1;
    // The walk stops at the first entry of another kind or cell, so the lines of one inscription
    // must stay adjacent and in reading order in the table.
    for (const Place* next = first + 1; next < end && next->ubKind == PLACE_INSCRIPTION &&
                                        next->uwCol == first->uwCol && next->uwRow == first->uwRow;
         ++next) {
        Row* last = &rows[count - 1];
        // The 3 is the width of " / ". A line is never split to fill a row: it either fits whole
        // or moves to a new one.
        if (last->length + 3 + static_cast<int>(std::strlen(next->name)) <= kTextCols) {
            Puts(*last, " / ");
        } else {
            // Once the rows are used up the remaining lines are left out, which keeps the legend
            // within the caller's array.
            if (textRows == EXPLORE_TEXT_ROWS) break;
            ++textRows;
            last = &NewRow(rows, count);
            Puts(*last, "      ");
        }
        Puts(*last, next->name);
    }
    return count;
}

// Neither this nor NewRow checks the array's size, so rows must hold the fullest legend:
// coordinates, sextant, tile, EXPLORE_TEXT_ROWS rows of inscription, square, message and hint. A
// new kind of row needs EXPLORE_LEGEND_ROWS to allow for it.
int LegendRows(const Explore* ex, const LoadedMap* map, Row* rows) {
    int count = 0;
    if (ex->selector) {
        Row& r0 = NewRow(rows, count);
        Puts(r0, "Col ");
        PutNumber(r0, ex->uwSelCol);
        Puts(r0, " Row ");
        PutNumber(r0, ex->uwSelRow);
        if (ex->sextant) {
            Row& r1 = NewRow(rows, count);
            Puts(r1, "Lat ");
            // Latitude comes from the row and longitude from the column, the reverse of the Col,
            // Row order above.
            PutSextant(r1, ex->uwSelRow);
            Puts(r1, "  Long ");
            PutSextant(r1, ex->uwSelCol);
        }
        Row& tileRow = NewRow(rows, count);
        const uint8_t tile = *CellAt(map, ex->uwSelCol, ex->uwSelRow);
        // The name is sought in three steps: the look names if there are any, then the game's own
        // tile names, then the bare tile number.
        const char* name = ex->lookNames != nullptr ? LookName(ex->lookNames, tile) : nullptr;
        if (name == nullptr) name = TileName(ex->game, tile);
        if (name != nullptr) {
            Puts(tileRow, name);
        } else {
            Puts(tileRow, "Tile ");
            PutNumber(tileRow, tile);
        }
        const Place* place = PlaceAt(&ex->places, ex->uwSelCol, ex->uwSelRow);
        if (place != nullptr) {
            Row& r2 = NewRow(rows, count);
            PutPlace(r2, place);
            if (place->ubKind == PLACE_INSCRIPTION) count = PutFurtherLines(ex, place, rows, count);
        }
    }
    if (ex->square) {
        Row& r = NewRow(rows, count);
        const SquareCells sq = SquareOf(ex);
        Puts(r, "Square ");
        PutNumber(r, sq.cols);
        Puts(r, " x ");
        PutNumber(r, sq.rows);
        Puts(r, ": z zooms, Esc cancels");
    }
    if (ex->message[0] != '\0') {
        Row& r = NewRow(rows, count);
        Puts(r, ex->message);
        // The hint is shown only beneath a message; without a message it stays hidden even when
        // set.
        if (ex->hint[0] != '\0') {
            Row& h = NewRow(rows, count);
            Puts(h, ex->hint);
        }
    }
    return count;
}

// Each axis is tested by itself, so a diagonal step at the edge slides along it: from column 0,
// row 5, a step of (-1, -1) ends at column 0, row 4 and still returns true. The sums are ints, so
// column 0 less 1 is -1 and is refused instead of wrapping to 65535.
bool MoveSelector(Explore* ex, ViewState* view, int dx, int dy) {
    bool moved = false;
    const int col = ex->uwSelCol + dx, row = ex->uwSelRow + dy;
    if (dx != 0 && col >= 0 && col < ex->uwWidth) {
        ex->uwSelCol = static_cast<uint16_t>(col);
        moved = true;
    }
    if (dy != 0 && row >= 0 && row < ex->uwHeight) {
        ex->uwSelRow = static_cast<uint16_t>(row);
        moved = true;
    }
    ExploreFollowSelector(ex, view);
    return moved;
}

void SelectorToViewCentre(Explore* ex, const ViewState* view) {
    // With an even count this takes the cell before the middle: 20 columns give an offset of 9, as
    // 19 do.
    ex->uwSelCol = static_cast<uint16_t>(view->uwFirstCol + (view->uwCols - 1) / 2);
    ex->uwSelRow = static_cast<uint16_t>(view->uwFirstRow + (view->uwRows - 1) / 2);
}

// Rows grow downwards, so up is dy = -1. For any other key dx and dy are left unset, so the caller
// must look at the result first.
bool SelectorStep(uint8_t key, int* dx, int* dy) {
    switch (key) {
        case '8': case kKeyUp: *dx = 0; *dy = -1; return true;
        case '2': case kKeyDown: *dx = 0; *dy = 1; return true;
        case '4': case kKeyLeft: *dx = -1; *dy = 0; return true;
        case '6': case kKeyRight: *dx = 1; *dy = 0; return true;
        case '7': *dx = -1; *dy = -1; return true;
        case '9': *dx = 1; *dy = -1; return true;
        case '1': *dx = -1; *dy = 1; return true;
        case '3': *dx = 1; *dy = 1; return true;
        default: return false;
    }
}

}  // namespace explore

using namespace explore;

// Four bits make each letter: 86 is 5 * 16 + 6, giving F and G. Bits above the low eight are
// ignored, so 256 reads as A, A again. No terminator is written.
void SextantLetters(uint16_t value, char* letters) {
    letters[0] = static_cast<char>('A' + ((value >> 4) & 15));
    letters[1] = static_cast<char>('A' + (value & 15));
}

int ExploreLegendLines(const Explore* ex, const LoadedMap* map, char lines[][41]) {
    Row rows[EXPLORE_LEGEND_ROWS];
    const int count = LegendRows(ex, map, rows);
    for (int i = 0; i < count; ++i) {
        int k = 0;
        for (; rows[i].cells[k] != 0; ++k) {
            const uint8_t c = rows[i].cells[k];
            // Runes become lower-case letters, which tells them apart from the latin capitals that
            // follow: the runic F'G" comes out as f'g".
            lines[i][k] = (c & kRune) ? Lower(static_cast<char>(c & 0x7F)) : static_cast<char>(c);
        }
        lines[i][k] = '\0';
    }
    return count;
}

// Keeps the selector on screen after the view changed: the view moves just far enough.
void ExploreFollowSelector(const Explore* ex, ViewState* view) {
    if (!ex->selector) return;
    uint16_t& x = view->uwFirstCol;
    uint16_t& y = view->uwFirstRow;
    if (ex->uwSelCol < x) x = ex->uwSelCol;
    // With first column 10 and 20 shown, column 30 is just outside; the view moves to 30 - 20 + 1
    // = 11, which makes 30 the last column.
    if (ex->uwSelCol >= x + view->uwCols) x = static_cast<uint16_t>(ex->uwSelCol - view->uwCols + 1);
    if (ex->uwSelRow < y) y = ex->uwSelRow;
    if (ex->uwSelRow >= y + view->uwRows) y = static_cast<uint16_t>(ex->uwSelRow - view->uwRows + 1);
}

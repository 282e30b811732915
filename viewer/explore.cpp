// Exploring a map in enhanced mode: the selector, its legend, the jump prompt and the square
// zoom. The map is drawn as the map view draws it; the overlay is laid over a copy of that
// picture, and the copy is what is presented.
#include "viewer/explore.h"

#include <cstdio>
#include <cstring>

#include "COMMON/DPMI.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/keys.h"
#include "viewer/runes.h"
#include "viewer/viewer.h"

namespace {

constexpr int kTextCols = 40;     // 8-pixel characters in a text row
constexpr int kPromptRows = 5;    // places listed at once in the prompt
constexpr uint8_t kRune = 0x80;   // in a text row: the rune of letter (c & 0x7F)

uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }
uint16_t Max(uint16_t a, uint16_t b) { return a > b ? a : b; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// A word of a name starts at a letter or digit that follows neither a letter, a digit nor an
// apostrophe: "Lord British's Castle" has the words Lord, British and Castle.
bool StartsWord(const char* name, const char* at) {
    return IsWordChar(*at) && (at == name || (!IsWordChar(at[-1]) && at[-1] != '\''));
}

// True when `text` starts with `prefix`, case aside.
bool StartsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++prefix, ++text) {
        if (*text == '\0' || Lower(*text) != Lower(*prefix)) return false;
    }
    return true;
}

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
    }
    return *a == *b;
}

// The screen the overlay is drawn on.
MapScreen ScreenOf(const Explore* ex) { return ex->screen != nullptr ? *ex->screen : MapStandardScreen(); }

void FitView(const MapScreen& screen, ViewState* view, uint16_t width, uint16_t height) {
    view->uwRows = Min(height, static_cast<uint16_t>(screen.uwHeight >> view->ubZoom));
    view->uwCols = Min(width, static_cast<uint16_t>(screen.uwWidth >> view->ubZoom));
}

// The first cell of a span of `shown` cells, `wanted` pulled back inside [0, size - shown].
uint16_t InsideMap(int32_t wanted, uint16_t size, uint16_t shown) {
    const int32_t last = static_cast<int32_t>(size) - shown;
    return static_cast<uint16_t>(wanted < 0 ? 0 : (wanted > last ? last : wanted));
}

// The first position of a span of `shown` cells whose middle is on [first, first + count),
// inside [0, size - shown].
uint16_t CentredStart(uint16_t size, uint16_t shown, uint16_t first, uint16_t count) {
    int32_t start = static_cast<int32_t>(first) + (static_cast<int32_t>(count) - shown) / 2;
    if (shown > count) start = static_cast<int32_t>(first) - (static_cast<int32_t>(shown) - count) / 2;
    return InsideMap(start, size, shown);
}

// The BIOS's 8x8 font (characters 0-127), found as a DOS program finds it: interrupt 10h
// AX = 1130h, BH = 03h, through the DPMI host's real-mode call, which returns ES:BP.
const uint8_t* BiosFont8x8() {
    DPMI_RealModeCall call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x1130;
    call.ebx = 0x0300;
    DPMI_SimulateRealModeInterrupt(&call, 0x10);
    const uint32_t linear = uint32_t{call.es} * 16 + (call.ebp & 0xFFFF);
    if (linear == 0 || linear + 128 * 8 > PC_MEMORY_SIZE) return nullptr;
    if (linear < PC_WINDOW_END && linear + 128 * 8 > PC_WINDOW_START) return nullptr;
    return static_cast<const uint8_t*>(PC_Linear(linear));
}

void PickColours(Explore* ex, const uint8_t* palette) {
    int bright = -1, dark = 1000;
    ex->ubBright = 15;
    ex->ubDark = 1;
    for (int i = 0; i < 256; ++i) {
        const int sum = palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2];
        if (sum > bright) {
            bright = sum;
            ex->ubBright = static_cast<uint8_t>(i);
        }
        // Entry 0 turns red in a flash; the panel keeps its own dark colour.
        if (i > 0 && sum < dark) {
            dark = sum;
            ex->ubDark = static_cast<uint8_t>(i);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Drawing into the composed picture.

// The composed picture: a screen of bytes, `width` a row.
struct Canvas {
    uint8_t* pixels;
    int width, height;
};

void FillRect(const Canvas& picture, int x, int y, int w, int h, uint8_t colour) {
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > picture.width ? picture.width : x + w;
    int y1 = y + h > picture.height ? picture.height : y + h;
    for (int r = y0; r < y1; ++r) {
        if (x1 > x0) MEM_MemSetB(picture.pixels + r * picture.width + x0, colour, static_cast<uint32_t>(x1 - x0));
    }
}

// The outline of the rectangle (x, y, w, h), one pixel wide, clipped to the screen.
void Frame(const Canvas& picture, int x, int y, int w, int h, uint8_t colour) {
    FillRect(picture, x, y, w, 1, colour);
    FillRect(picture, x, y + h - 1, w, 1, colour);
    FillRect(picture, x, y, 1, h, colour);
    FillRect(picture, x + w - 1, y, 1, h, colour);
}

// A bright outline around (x, y, w, h) with a dark one around that, so that it shows on
// any tiles.
void Outline(const Canvas& picture, int x, int y, int w, int h, const Explore* ex) {
    Frame(picture, x - 2, y - 2, w + 4, h + 4, ex->ubDark);
    Frame(picture, x - 1, y - 1, w + 2, h + 2, ex->ubBright);
}

// One row of text cells at text column 0, pixel row `y`: characters from the BIOS font, runes
// for cells marked with kRune, every cell on `bg`.
void DrawTextRow(const Explore* ex, const Canvas& picture, int y, const uint8_t* text, uint8_t fg, uint8_t bg) {
    FillRect(picture, 0, y, picture.width, 8, bg);
    for (int col = 0; col < kTextCols && text[col] != 0; ++col) {
        uint8_t glyph[8];
        const uint8_t c = text[col];
        if (c & kRune) {
            RuneGlyph(static_cast<char>(c & 0x7F), glyph);
        } else if (ex->font != nullptr && c < 128) {
            std::memcpy(glyph, ex->font + c * 8u, 8);
        } else {
            std::memset(glyph, 0, 8);
        }
        for (int r = 0; r < 8; ++r) {
            uint8_t* pixel = picture.pixels + (y + r) * picture.width + col * 8;
            for (int b = 0; b < 8; ++b) {
                if (glyph[r] & (0x80 >> b)) pixel[b] = fg;
            }
        }
    }
}

// A text row being built: at most 40 cells, zero-terminated.
struct Row {
    uint8_t cells[kTextCols + 1];
    int length;
};

void Clear(Row& row) {
    row.length = 0;
    row.cells[0] = 0;
}

void Put(Row& row, uint8_t c) {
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
    return map->pubMap + static_cast<uint32_t>(row) * map->uwWidth + col;
}

// The lines of an inscription that follow its first one (at the same cell, next in the
// table), joined by " / " while a row holds them, on at most EXPLORE_TEXT_ROWS rows; the
// first row is rows[count - 1]. Returns the new count.
int PutFurtherLines(const Explore* ex, const Place* first, Row* rows, int count) {
    const Place* end = ex->places.pPlaces + ex->places.uwCount;
    int textRows = 1;
    for (const Place* next = first + 1; next < end && next->ubKind == PLACE_INSCRIPTION &&
                                        next->uwCol == first->uwCol && next->uwRow == first->uwRow;
         ++next) {
        Row* last = &rows[count - 1];
        if (last->length + 3 + static_cast<int>(std::strlen(next->name)) <= kTextCols) {
            Puts(*last, " / ");
        } else {
            if (textRows == EXPLORE_TEXT_ROWS) break;
            ++textRows;
            last = &rows[count++];
            Clear(*last);
            Puts(*last, "      ");
        }
        Puts(*last, next->name);
    }
    return count;
}

// The legend's rows: the plain coordinates and the tile's name; the sextant letters on a
// world; the place or sign; what the square or a message says.
int LegendRows(const Explore* ex, const LoadedMap* map, Row* rows) {
    int count = 0;
    if (ex->selector) {
        Row& r0 = rows[count++];
        Clear(r0);
        Puts(r0, "Col ");
        PutNumber(r0, ex->uwSelCol);
        Puts(r0, " Row ");
        PutNumber(r0, ex->uwSelRow);
        if (ex->sextant) {
            Row& r1 = rows[count++];
            Clear(r1);
            Puts(r1, "Lat ");
            PutSextant(r1, ex->uwSelRow);
            Puts(r1, "  Long ");
            PutSextant(r1, ex->uwSelCol);
        }
        Row& tileRow = rows[count++];
        Clear(tileRow);
        const uint8_t tile = *CellAt(map, ex->uwSelCol, ex->uwSelRow);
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
            Row& r2 = rows[count++];
            Clear(r2);
            PutPlace(r2, place);
            if (place->ubKind == PLACE_INSCRIPTION) count = PutFurtherLines(ex, place, rows, count);
        }
    }
    if (ex->square) {
        Row& r = rows[count++];
        Clear(r);
        const uint16_t cols = static_cast<uint16_t>((ex->uwSelCol > ex->uwSquareCol ? ex->uwSelCol - ex->uwSquareCol
                                                                                    : ex->uwSquareCol - ex->uwSelCol) + 1);
        const uint16_t rowsIn = static_cast<uint16_t>(
            (ex->uwSelRow > ex->uwSquareRow ? ex->uwSelRow - ex->uwSquareRow : ex->uwSquareRow - ex->uwSelRow) + 1);
        Puts(r, "Square ");
        PutNumber(r, cols);
        Puts(r, " x ");
        PutNumber(r, rowsIn);
        Puts(r, ": z zooms, Esc cancels");
    }
    if (ex->message[0] != '\0') {
        Row& r = rows[count++];
        Clear(r);
        Puts(r, ex->message);
        if (ex->hint[0] != '\0') {
            Row& h = rows[count++];
            Clear(h);
            Puts(h, ex->hint);
        }
    }
    return count;
}

void DrawPrompt(const Explore* ex, const Canvas& picture) {
    Row row;
    Clear(row);
    Puts(row, "Go to: ");
    Puts(row, ex->typed);
    Put(row, '_');
    DrawTextRow(ex, picture, 0, row.cells, ex->ubBright, ex->ubDark);

    // The window of matches that holds the choice.
    uint16_t first = 0;
    if (ex->uwChoice >= kPromptRows) first = static_cast<uint16_t>(ex->uwChoice - kPromptRows + 1);
    for (int i = 0; i < kPromptRows; ++i) {
        Clear(row);
        const uint16_t index = static_cast<uint16_t>(first + i);
        bool chosen = false;
        if (index < ex->uwMatchCount) {
            Put(row, ' ');
            PutPlace(row, &ex->places.pPlaces[ex->matches[index]]);
            chosen = index == ex->uwChoice;
        } else if (i == 0 && ex->uwMatchCount == 0) {
            Puts(row, " (no place matches)");
        }
        DrawTextRow(ex, picture, 8 + 8 * i, row.cells, chosen ? ex->ubDark : ex->ubBright,
                    chosen ? ex->ubBright : ex->ubDark);
    }
    Clear(row);
    Puts(row, "Up/Down choose, Enter go, Esc cancel");
    DrawTextRow(ex, picture, 8 + 8 * kPromptRows, row.cells, ex->ubBright, ex->ubDark);
}

bool OverlayVisible(const Explore* ex) { return ex->selector || ex->prompt || ex->square || ex->message[0] != '\0'; }

void DrawOverlay(const Explore* ex, const ViewState* view, const LoadedMap* map, const Canvas& picture) {
    const int s = 1 << view->ubZoom;
    const int left = (picture.width - view->uwCols * s) >> 1;
    const int top = (picture.height - view->uwRows * s) >> 1;
    auto cellX = [&](uint16_t col) { return left + (static_cast<int>(col) - view->uwFirstCol) * s; };
    auto cellY = [&](uint16_t row) { return top + (static_cast<int>(row) - view->uwFirstRow) * s; };

    if (ex->square) {
        const uint16_t c0 = Min(ex->uwSquareCol, ex->uwSelCol), c1 = Max(ex->uwSquareCol, ex->uwSelCol);
        const uint16_t r0 = Min(ex->uwSquareRow, ex->uwSelRow), r1 = Max(ex->uwSquareRow, ex->uwSelRow);
        Outline(picture, cellX(c0), cellY(r0), (c1 - c0 + 1) * s, (r1 - r0 + 1) * s, ex);
    }
    int selectorY = 0;
    if (ex->selector) {
        selectorY = cellY(ex->uwSelRow);
        Outline(picture, cellX(ex->uwSelCol), selectorY, s, s, ex);
    }

    Row rows[EXPLORE_LEGEND_ROWS];
    const int count = LegendRows(ex, map, rows);
    if (count > 0) {
        // At the bottom, unless the selector is down there, in the lowest two fifths (the
        // prompt takes the top).
        const int y = selectorY >= picture.height * 3 / 5 && !ex->prompt ? 0 : picture.height - 8 * count;
        for (int i = 0; i < count; ++i) DrawTextRow(ex, picture, y + 8 * i, rows[i].cells, ex->ubBright, ex->ubDark);
    }
    if (ex->prompt) DrawPrompt(ex, picture);
}

// ---------------------------------------------------------------------------------------
// Keys.

}  // namespace

// Keeps the selector on screen after the view changed: the view moves just far enough.
void ExploreFollowSelector(const Explore* ex, ViewState* view) {
    if (!ex->selector) return;
    uint16_t& x = view->uwFirstCol;
    uint16_t& y = view->uwFirstRow;
    if (ex->uwSelCol < x) x = ex->uwSelCol;
    if (ex->uwSelCol >= x + view->uwCols) x = static_cast<uint16_t>(ex->uwSelCol - view->uwCols + 1);
    if (ex->uwSelRow < y) y = ex->uwSelRow;
    if (ex->uwSelRow >= y + view->uwRows) y = static_cast<uint16_t>(ex->uwSelRow - view->uwRows + 1);
}

namespace {

// Moves the selector by (dx, dy) along each direction still free; false when neither is.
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

// After a zoom (the view's zoom and size already changed from `before`): the player keeps
// his place. The selector's cell stays where it was on the screen, its middle over the
// same pixels; without the selector the middle of the view stays in the middle. Both as far
// as the map allows.
void KeepPlaceAcrossZoom(const Explore* ex, const ViewState& before, ViewState* view) {
    if (ex->selector) {
        const int32_t oldSide = 1 << before.ubZoom, newSide = 1 << view->ubZoom;
        const int32_t x = (ex->uwSelCol - before.uwFirstCol) * oldSide + oldSide / 2;
        const int32_t y = (ex->uwSelRow - before.uwFirstRow) * oldSide + oldSide / 2;
        view->uwFirstCol = InsideMap(ex->uwSelCol - x / newSide, ex->uwWidth, view->uwCols);
        view->uwFirstRow = InsideMap(ex->uwSelRow - y / newSide, ex->uwHeight, view->uwRows);
        return;
    }
    // Twice the middle, in cells, stays the same.
    view->uwFirstCol =
        InsideMap((2 * before.uwFirstCol + before.uwCols - view->uwCols) / 2, ex->uwWidth, view->uwCols);
    view->uwFirstRow =
        InsideMap((2 * before.uwFirstRow + before.uwRows - view->uwRows) / 2, ex->uwHeight, view->uwRows);
}

void SelectorToViewCentre(Explore* ex, const ViewState* view) {
    ex->uwSelCol = static_cast<uint16_t>(view->uwFirstCol + (view->uwCols - 1) / 2);
    ex->uwSelRow = static_cast<uint16_t>(view->uwFirstRow + (view->uwRows - 1) / 2);
}

void GoToPlace(Explore* ex, ViewState* view, const Place* place) {
    const MapScreen screen = ScreenOf(ex);
    *view = CentredViewOn(&screen, ex->uwWidth, ex->uwHeight, view->ubZoom, place->uwCol, place->uwRow, 1, 1);
    ex->selector = true;
    ex->uwSelCol = place->uwCol;
    ex->uwSelRow = place->uwRow;
    ex->square = false;
}

void ZoomToSquare(Explore* ex, ViewState* view) {
    const uint16_t c0 = Min(ex->uwSquareCol, ex->uwSelCol), c1 = Max(ex->uwSquareCol, ex->uwSelCol);
    const uint16_t r0 = Min(ex->uwSquareRow, ex->uwSelRow), r1 = Max(ex->uwSquareRow, ex->uwSelRow);
    const uint16_t cols = static_cast<uint16_t>(c1 - c0 + 1), rows = static_cast<uint16_t>(r1 - r0 + 1);
    const MapScreen screen = ScreenOf(ex);
    *view = CentredViewOn(&screen, ex->uwWidth, ex->uwHeight, SquareZoomOn(&screen, cols, rows), c0, r0, cols, rows);
    ex->square = false;
    ExploreFollowSelector(ex, view);
}

void Refilter(Explore* ex) {
    ex->uwMatchCount = MatchPlaces(&ex->places, ex->typed, ex->matches);
    ex->uwChoice = 0;
}

MapKeyOutcome PromptKey(Explore* ex, ViewState* view, uint8_t key, bool extended) {
    const size_t length = std::strlen(ex->typed);
    if (extended) {
        if (key == kKeyUp && ex->uwChoice > 0) --ex->uwChoice;
        if (key == kKeyDown && ex->uwChoice + 1 < ex->uwMatchCount) ++ex->uwChoice;
        return MAP_KEY_DONE;
    }
    switch (key) {
        case kKeyEsc: ex->prompt = false; break;
        case kKeyEnter:
            if (ex->uwMatchCount == 0) return MAP_KEY_FLASH;
            ex->prompt = false;
            GoToPlace(ex, view, &ex->places.pPlaces[ex->matches[ex->uwChoice]]);
            break;
        case kKeyBackspace:
            if (length == 0) return MAP_KEY_FLASH;
            ex->typed[length - 1] = '\0';
            Refilter(ex);
            break;
        default:
            if (key < 32 || key > 126) break;
            if (length >= EXPLORE_TYPED_MAX) return MAP_KEY_FLASH;
            ex->typed[length] = static_cast<char>(key);
            ex->typed[length + 1] = '\0';
            Refilter(ex);
            break;
    }
    return MAP_KEY_DONE;
}

// The moving keys of the selector: (dx, dy) per key byte; false for any other byte.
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

}  // namespace

void SextantLetters(uint16_t value, char* letters) {
    letters[0] = static_cast<char>('A' + ((value >> 4) & 15));
    letters[1] = static_cast<char>('A' + (value & 15));
}

uint16_t MatchPlaces(const PlaceTable* places, const char* typed, uint16_t* out) {
    // Four rounds: names that start with the text (places, then signs and inscriptions), then
    // names with a later word that does (places, then signs and inscriptions).
    uint16_t count = 0;
    for (int round = 0; round < 4; ++round) {
        const bool signs = (round & 1) != 0;
        const bool laterWord = round >= 2;
        if (laterWord && typed[0] == '\0') break;
        for (uint16_t i = 0; i < places->uwCount; ++i) {
            const Place& p = places->pPlaces[i];
            if (IsTextKind(p.ubKind) != signs) continue;
            const bool starts = StartsWith(p.name, typed);
            if (!laterWord) {
                if (starts) out[count++] = i;
                continue;
            }
            if (starts) continue;
            for (const char* w = p.name + 1; *w != '\0'; ++w) {
                if (StartsWord(p.name, w) && StartsWith(w, typed)) {
                    out[count++] = i;
                    break;
                }
            }
        }
    }
    return count;
}

uint8_t SquareZoom(uint16_t cols, uint16_t rows) {
    const MapScreen screen = MapStandardScreen();
    return SquareZoomOn(&screen, cols, rows);
}

uint8_t SquareZoomOn(const MapScreen* screen, uint16_t cols, uint16_t rows) {
    for (int z = 4; z > 0; --z) {
        if (cols <= (screen->uwWidth >> z) && rows <= (screen->uwHeight >> z)) return static_cast<uint8_t>(z);
    }
    return 0;
}

ViewState CentredView(uint16_t width, uint16_t height, uint8_t zoom, uint16_t col, uint16_t row, uint16_t cols,
                      uint16_t rows) {
    const MapScreen screen = MapStandardScreen();
    return CentredViewOn(&screen, width, height, zoom, col, row, cols, rows);
}

ViewState CentredViewOn(const MapScreen* screen, uint16_t width, uint16_t height, uint8_t zoom, uint16_t col,
                        uint16_t row, uint16_t cols, uint16_t rows) {
    ViewState view;
    view.ubZoom = zoom;
    FitView(*screen, &view, width, height);
    view.uwFirstCol = CentredStart(width, view.uwCols, col, cols);
    view.uwFirstRow = CentredStart(height, view.uwRows, row, rows);
    return view;
}

// The edit distance of two names, case aside; a swap of neighbours counts one.
int NameDistance(const char* a, const char* b) {
    const int la = static_cast<int>(std::strlen(a)), lb = static_cast<int>(std::strlen(b));
    if (la > ENHANCED_GOTO_MAX || lb > ENHANCED_GOTO_MAX) return la > lb ? la : lb;
    int d[ENHANCED_GOTO_MAX + 1][ENHANCED_GOTO_MAX + 1];
    for (int i = 0; i <= la; ++i) d[i][0] = i;
    for (int j = 0; j <= lb; ++j) d[0][j] = j;
    for (int i = 1; i <= la; ++i) {
        for (int j = 1; j <= lb; ++j) {
            int best = d[i - 1][j - 1] + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
            if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]) &&
                d[i - 2][j - 2] + 1 < best) {
                best = d[i - 2][j - 2] + 1;
            }
            d[i][j] = best;
        }
    }
    return d[la][lb];
}

int ClosestPlaces(const PlaceTable* places, const char* name, uint16_t* out, int max) {
    int distances[EXPLORE_CLOSEST_MAX];
    int count = 0;
    if (max > EXPLORE_CLOSEST_MAX) max = EXPLORE_CLOSEST_MAX;
    for (uint16_t i = 0; i < places->uwCount; ++i) {
        if (IsTextKind(places->pPlaces[i].ubKind)) continue;
        const int d = NameDistance(places->pPlaces[i].name, name);
        int at = count;
        while (at > 0 && distances[at - 1] > d) --at;
        if (at >= max) continue;
        if (count < max) ++count;
        for (int k = count - 1; k > at; --k) {
            distances[k] = distances[k - 1];
            out[k] = out[k - 1];
        }
        distances[at] = d;
        out[at] = i;
    }
    return count;
}

int FindPlace(const PlaceTable* places, const char* name) {
    // An exact name: a place's before a sign's.
    for (int signs = 0; signs < 2; ++signs) {
        for (uint16_t i = 0; i < places->uwCount; ++i) {
            const Place& p = places->pPlaces[i];
            if (IsTextKind(p.ubKind) == (signs != 0) && SameName(p.name, name)) return i;
        }
    }
    if (name[0] == '\0') return -1;
    uint16_t matches[PLACE_COUNT_MAX];
    return MatchPlaces(places, name, matches) > 0 ? matches[0] : -1;
}

void ExploreBegin(Explore* ex, const char* mapPath, const LoadedMap* map, const uint8_t* header,
                  const MapScreen* screen) {
    std::memset(ex, 0, sizeof *ex);
    if (!g_Enhanced.enabled) return;
    ex->screen = screen;
    ex->game = GameOfPath(mapPath);
    ex->uwWidth = map->uwWidth;
    ex->uwHeight = map->uwHeight;
    ex->sextant = map->uwWidth == 256 && map->uwHeight == 256 && ex->game != GAME_ULTIMA3;

    char placePath[128];
    if (PlaceFileName(mapPath, placePath, sizeof placePath)) {
        LoadPlaces(placePath, map->uwWidth, map->uwHeight, &ex->places);
    }
    if (ex->game == GAME_ULTIMA5) ex->lookNames = LoadLookFile("DATA\\ULTIMA5\\LOOK2.DAT");
    const MapScreen on = ScreenOf(ex);
    const uint32_t bytes = uint32_t{on.uwWidth} * on.uwHeight;
    ex->composed = static_cast<uint8_t*>(ViewerAlloc(bytes));
    if (ex->composed == nullptr) {
        PC_Printf("WARNING: Could not allocate %d bytes; the map is shown without its selector\n",
                  static_cast<int>(bytes));
        FreePlaces(&ex->places);
        ViewerFree(ex->lookNames);
        ex->lookNames = nullptr;
        return;
    }
    ex->ulComposedBytes = bytes;
    ex->font = BiosFont8x8();
    PickColours(ex, header + MAP_PALETTE_OFFSET);
    ex->active = true;
}

int ExploreFitScreen(Explore* ex, uint32_t bytes) {
    if (!ex->active || bytes <= ex->ulComposedBytes) return 1;
    auto* composed = static_cast<uint8_t*>(ViewerAlloc(bytes));
    if (composed == nullptr) return 0;
    ViewerFree(ex->composed);
    ex->composed = composed;
    ex->ulComposedBytes = bytes;
    return 1;
}

void ExploreStart(Explore* ex, ViewState* view) {
    if (!ex->active) return;
    if (g_Enhanced.openZoom >= 0 && g_Enhanced.openZoom <= 4) {
        view->ubZoom = static_cast<uint8_t>(g_Enhanced.openZoom);
        FitView(ScreenOf(ex), view, ex->uwWidth, ex->uwHeight);
    }
    if (g_Enhanced.gotoName[0] != '\0') {
        const int found = FindPlace(&ex->places, g_Enhanced.gotoName);
        if (found >= 0) {
            GoToPlace(ex, view, &ex->places.pPlaces[found]);
        } else {
            g_Enhanced.gotoMissed = true;
            std::snprintf(ex->message, sizeof ex->message, "No place called %s", g_Enhanced.gotoName);
            uint16_t closest[EXPLORE_CLOSEST_MAX];
            const int count = ClosestPlaces(&ex->places, g_Enhanced.gotoName, closest, EXPLORE_CLOSEST_MAX);
            for (int i = 0; i < count; ++i) {
                const size_t used = std::strlen(ex->hint);
                std::snprintf(ex->hint + used, sizeof ex->hint - used, "%s%s", i == 0 ? "Closest: " : ", ",
                              ex->places.pPlaces[closest[i]].name);
            }
            std::snprintf(g_Enhanced.gotoClosest, sizeof g_Enhanced.gotoClosest, "%s", ex->hint);
        }
    }
}

void ExploreEnd(Explore* ex) {
    FreePlaces(&ex->places);
    ViewerFree(ex->lookNames);
    ex->lookNames = nullptr;
    ViewerFree(ex->composed);
    ex->composed = nullptr;
    ex->ulComposedBytes = 0;
    ex->active = false;
}

MapKeyOutcome ExploreKey(Explore* ex, ViewState* view, uint8_t key) {
    const bool extended = ex->extended;
    ex->extended = false;
    if (key == 0 && !extended) {
        ex->extended = true;  // the scan code follows
        return MAP_KEY_DONE;
    }
    ex->message[0] = '\0';
    ex->hint[0] = '\0';
    if (ex->prompt) return PromptKey(ex, view, key, extended);

    if (!extended) {
        switch (key) {
            case EXPLORE_KEY_SELECTOR:
                ex->selector = !ex->selector;
                ex->square = false;
                if (ex->selector) SelectorToViewCentre(ex, view);
                return MAP_KEY_DONE;
            case EXPLORE_KEY_JUMP:
                ex->typed[0] = '\0';
                Refilter(ex);
                if (ex->uwMatchCount == 0) {
                    std::snprintf(ex->message, sizeof ex->message, "No places on this map");
                    return MAP_KEY_DONE;
                }
                ex->prompt = true;
                return MAP_KEY_DONE;
            case EXPLORE_KEY_SQUARE:
                if (ex->square) {
                    ZoomToSquare(ex, view);
                    return MAP_KEY_DONE;
                }
                if (!ex->selector) {
                    ex->selector = true;
                    SelectorToViewCentre(ex, view);
                }
                ex->square = true;
                ex->uwSquareCol = ex->uwSelCol;
                ex->uwSquareRow = ex->uwSelRow;
                return MAP_KEY_DONE;
            case EXPLORE_KEY_ENTER:
                if (ex->square) ZoomToSquare(ex, view);
                return MAP_KEY_DONE;
            case kKeyEsc:
                if (ex->square) {
                    ex->square = false;
                    return MAP_KEY_DONE;
                }
                break;
            default: break;
        }
    }

    const MapScreen screen = ScreenOf(ex);
    if (ex->selector) {
        int dx = 0, dy = 0;
        if (SelectorStep(key, &dx, &dy)) return MoveSelector(ex, view, dx, dy) ? MAP_KEY_DONE : MAP_KEY_FLASH;
        // The corners take the selector along to the map's corner cell.
        if (key == 71 || key == 73 || key == 79 || key == 81) {
            const uint16_t col = (key == 73 || key == 81) ? static_cast<uint16_t>(ex->uwWidth - 1) : 0;
            const uint16_t row = (key == 79 || key == 81) ? static_cast<uint16_t>(ex->uwHeight - 1) : 0;
            const MapKeyOutcome outcome = MapApplyKeyOn(&screen, view, ex->uwWidth, ex->uwHeight, key);
            if (outcome == MAP_KEY_FLASH && ex->uwSelCol == col && ex->uwSelRow == row) return MAP_KEY_FLASH;
            ex->uwSelCol = col;
            ex->uwSelRow = row;
            return MAP_KEY_DONE;
        }
    }
    const ViewState before = *view;
    const MapKeyOutcome outcome = MapApplyKeyOn(&screen, view, ex->uwWidth, ex->uwHeight, key);
    if (view->ubZoom != before.ubZoom) KeepPlaceAcrossZoom(ex, before, view);
    ExploreFollowSelector(ex, view);
    return outcome;
}

int ExploreLegendLines(const Explore* ex, const LoadedMap* map, char lines[][41]) {
    Row rows[EXPLORE_LEGEND_ROWS];
    const int count = LegendRows(ex, map, rows);
    for (int i = 0; i < count; ++i) {
        int k = 0;
        for (; rows[i].cells[k] != 0; ++k) {
            const uint8_t c = rows[i].cells[k];
            lines[i][k] = (c & kRune) ? Lower(static_cast<char>(c & 0x7F)) : static_cast<char>(c);
        }
        lines[i][k] = '\0';
    }
    return count;
}

bool ExploreComposes(const Explore* ex) { return ex->active && (ex->shown || OverlayVisible(ex)); }

void ExploreDraw(Explore* ex, const ViewState* view, const LoadedMap* map, uint8_t* frameBuffer) {
    const MapScreen screen = ScreenOf(ex);
    const uint32_t width = screen.uwWidth, height = screen.uwHeight;
    const uint32_t bytes = width * height;
    const uint32_t s = 1u << view->ubZoom;
    const uint32_t T = ((height - view->uwRows * s) >> 1) * width + ((width - view->uwCols * s) >> 1);
    MEM_MemSetL(frameBuffer, 0, bytes / 4);
    DrawMapViewOn(&screen, map, view, frameBuffer + T);
    MEM_MemCpy(ex->composed, frameBuffer, bytes);
    const bool visible = OverlayVisible(ex);
    if (visible) DrawOverlay(ex, view, map, Canvas{ex->composed, static_cast<int>(width), static_cast<int>(height)});
    VGA_WaitVRT();
    MEM_MemCpy(screen.pubDisplayed, ex->composed, bytes);
    ex->shown = visible;
}

// The explorer's jump prompt: its keys (typing narrows the list, Up/Down choose, Enter goes
// to the place, Esc cancels) and its drawing at the top of the screen.
#include "viewer/explore.h"

#include <cstring>

#include "viewer/explore_internal.h"

namespace explore {

// Keeps the current zoom and centres on the place as a block of one cell. The square is dropped
// because the selector is one of its corners, and the jump would otherwise stretch it to the new
// place.
void GoToPlace(Explore* ex, ViewState* view, const Place* place) {
    const MapScreen screen = ScreenOf(ex);
    *view = CentredViewOn(&screen, ex->uwWidth, ex->uwHeight, view->ubZoom, place->uwCol, place->uwRow, 1, 1);
    ex->selector = true;
    ex->uwSelCol = place->uwCol;
    ex->uwSelRow = place->uwRow;
    ex->square = false;
}

void Refilter(Explore* ex) {
    ex->uwMatchCount = MatchPlaces(&ex->places, ex->typed, ex->matches);
    // The old choice may lie beyond the end of the new list, so every change of the text returns
    // to the first match.
    ex->uwChoice = 0;
}

MapKeyOutcome PromptKey(Explore* ex, ViewState* view, uint8_t key, bool extended) {
    const size_t length = std::strlen(ex->typed);
    if (extended) {
        if (key == kKeyUp && ex->uwChoice > 0) --ex->uwChoice;
        // Adding 1 on the left keeps the test right for an empty list, where uwCount - 1 would not
        // do: 0 + 1 < 0 fails and the choice stays 0.
        if (key == kKeyDown && ex->uwChoice + 1 < ex->uwMatchCount) ++ex->uwChoice;
        return MAP_KEY_DONE;
    }
    switch (key) {
        case kKeyEsc: ex->prompt = false; break;
        case kKeyEnter:
            // This must come before the lookup below, since an empty list has no valid entry at
            // uwChoice. The prompt stays open for the text to be corrected.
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
            // Only printable ASCII is typed; other keys are ignored without a flash.
            if (key < 32 || key > 126) break;
            // The text can reach EXPLORE_TYPED_MAX characters, so typed needs one more byte for
            // the terminator.
            if (length >= EXPLORE_TYPED_MAX) return MAP_KEY_FLASH;
            ex->typed[length] = static_cast<char>(key);
            ex->typed[length + 1] = '\0';
            Refilter(ex);
            break;
    }
    return MAP_KEY_DONE;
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
    // Scrolls just enough to put the choice on the last row: if eight rows were shown, choice 9
    // would give first = 2, listing matches 2 to 9.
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
        // The chosen row has its two colours swapped. Rows are 8 pixels apart, and the first 8
        // belong to the typed text.
        DrawTextRow(ex, picture, 8 + 8 * i, row.cells, chosen ? ex->ubDark : ex->ubBright,
                    chosen ? ex->ubBright : ex->ubDark);
    }
    Clear(row);
    Puts(row, "Up/Down choose, Enter go, Esc cancel");
    DrawTextRow(ex, picture, 8 + 8 * kPromptRows, row.cells, ex->ubBright, ex->ubDark);
}

}  // namespace explore

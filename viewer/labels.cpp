// The names on the map: their widths, their layout beside the places and their drawing.
#include "viewer/labels.h"

namespace {

constexpr int kGlyphRows = 8;
constexpr int kSpaceWidth = 2;   // a space's columns (a blank column follows, as after any glyph)
constexpr int kGap = 1;          // pixels between a label and its place's cell
constexpr int kNameMax = PLACE_NAME_MAX;

// The order in which the kinds choose their labels' places.
constexpr uint8_t kKindOrder[] = {PLACE_CASTLE, PLACE_TOWN,     PLACE_VILLAGE, PLACE_KEEP, PLACE_DUNGEON,
                                  PLACE_SHRINE, PLACE_DWELLING, PLACE_RUIN,    PLACE_LANDMARK, PLACE_MOONGATE};

struct Box {
    int32_t x, y, w, h;
};

bool Overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The glyph of character `c` (tab and anything past 127 as a space).
const uint8_t* Glyph(const uint8_t* font, char c) {
    const uint8_t code = static_cast<uint8_t>(c);
    return font + (code < 128 && code != '\t' ? code : ' ') * kGlyphRows;
}

// The first and last set columns of a glyph (0 = the leftmost); false when it is blank.
bool GlyphColumns(const uint8_t* glyph, int* first, int* last) {
    uint8_t any = 0;
    for (int r = 0; r < kGlyphRows; ++r) any |= glyph[r];
    if (any == 0) return false;
    *first = 0;
    while (!(any & (0x80 >> *first))) ++*first;
    *last = 7;
    while (!(any & (0x80 >> *last))) --*last;
    return true;
}

// The columns the text of `name` takes (no outline).
int TextWidth(const uint8_t* font, const char* name) {
    int width = 0;
    for (int i = 0; i < kNameMax && name[i] != '\0'; ++i) {
        int first = 0, last = 0;
        width += GlyphColumns(Glyph(font, name[i]), &first, &last) ? last - first + 1 : kSpaceWidth;
        width += 1;
    }
    return width > 0 ? width - 1 : 0;
}

// Tries the places beside the cell `cell` for a label of `w` x LABEL_HEIGHT pixels, nearest
// first: right, left, above, below (centred), then above and below flush with the cell's
// sides, the four corners, and further along each side. The first that lies inside the
// picture, covers no label of `taken` and no cell of `cells` wins; failing that, the first
// that only covers cells. False when none does.
bool FindRoom(const Box& cell, int32_t w, const LabelArea* area, const Box* taken, int takenCount, const Box* cells,
              int cellCount, Box* out) {
    const int32_t h = LABEL_HEIGHT, s = cell.w;
    const int32_t right = cell.x + s + kGap, left = cell.x - kGap - w;
    const int32_t above = cell.y - kGap - h, below = cell.y + s + kGap;
    const int32_t midX = cell.x + (s - w) / 2, midY = cell.y + (s - h) / 2;
    Box candidates[48];
    int n = 0;
    auto add = [&](int32_t x, int32_t y) { candidates[n++] = Box{x, y, w, h}; };
    add(right, midY);
    add(left, midY);
    add(midX, above);
    add(midX, below);
    add(cell.x, above);
    add(cell.x + s - w, above);
    add(cell.x, below);
    add(cell.x + s - w, below);
    add(cell.x + s, above);
    add(cell.x - w, above);
    add(cell.x + s, below);
    add(cell.x - w, below);
    for (int k = 1; k <= 3; ++k) {
        const int32_t dy = k * h / 2;
        add(right, midY - dy);
        add(right, midY + dy);
        add(left, midY - dy);
        add(left, midY + dy);
    }
    const int32_t stepX = w / 4 > 4 ? w / 4 : 4;
    for (int k = 1; k <= 4; ++k) {
        add(midX - k * stepX, above);
        add(midX + k * stepX, above);
        add(midX - k * stepX, below);
        add(midX + k * stepX, below);
    }

    int fallback = -1;
    for (int i = 0; i < n; ++i) {
        const Box& b = candidates[i];
        if (b.x < 0 || b.y < 0 || b.x + b.w > area->lWidth || b.y + b.h > area->lHeight) continue;
        if (Overlap(b, cell)) continue;
        bool free = true;
        for (int t = 0; t < takenCount && free; ++t) free = !Overlap(b, taken[t]);
        if (!free) continue;
        bool clear = true;
        for (int c = 0; c < cellCount && clear; ++c) clear = !Overlap(b, cells[c]);
        if (clear) {
            *out = b;
            return true;
        }
        if (fallback < 0) fallback = i;
    }
    if (fallback < 0) return false;
    *out = candidates[fallback];
    return true;
}

}  // namespace

int LabelWidth(const uint8_t* font, const char* name) { return TextWidth(font, name) + 2; }

void LayOutLabels(const PlaceTable* places, const uint8_t* font, const LabelArea* area, LabelLayout* layout) {
    layout->uwCount = 0;
    if (places->pPlaces == nullptr || font == nullptr) return;
    const int32_t s = area->lCellSize;
    Box cells[PLACE_COUNT_MAX];
    for (uint8_t kind : kKindOrder) {
        for (uint16_t i = 0; i < places->uwCount; ++i) {
            const Place& p = places->pPlaces[i];
            if (p.ubKind != kind) continue;
            if (p.uwCol < area->uwFirstCol || p.uwCol - area->uwFirstCol >= area->uwCols) continue;
            if (p.uwRow < area->uwFirstRow || p.uwRow - area->uwFirstRow >= area->uwRows) continue;
            Label& label = layout->labels[layout->uwCount];
            label.uwPlace = i;
            label.lWidth = LabelWidth(font, p.name);
            label.placed = false;
            cells[layout->uwCount] = Box{area->lLeft + (p.uwCol - area->uwFirstCol) * s,
                                         area->lTop + (p.uwRow - area->uwFirstRow) * s, s, s};
            ++layout->uwCount;
        }
    }
    Box taken[PLACE_COUNT_MAX + LABEL_BANDS];
    int takenCount = 0;
    for (int b = 0; b < LABEL_BANDS; ++b) {
        if (area->lBandHeight[b] > 0) taken[takenCount++] = Box{0, area->lBandTop[b], area->lWidth, area->lBandHeight[b]};
    }
    for (uint16_t i = 0; i < layout->uwCount; ++i) {
        Label& label = layout->labels[i];
        Box room;
        if (!FindRoom(cells[i], label.lWidth, area, taken, takenCount, cells, layout->uwCount, &room)) continue;
        label.lX = room.x;
        label.lY = room.y;
        label.placed = true;
        taken[takenCount++] = room;
    }
}

void DrawLabels(const PlaceTable* places, const LabelLayout* layout, const uint8_t* font, uint8_t text,
                uint8_t outline, uint8_t* pixels, int32_t width, int32_t height) {
    if (font == nullptr) return;
    constexpr int kMaxWidth = 2 + kNameMax * 9;
    for (uint16_t l = 0; l < layout->uwCount; ++l) {
        const Label& label = layout->labels[l];
        if (!label.placed) continue;
        const char* name = places->pPlaces[label.uwPlace].name;
        // The text's pixels in the label's box, the outline one pixel all round.
        uint8_t mask[LABEL_HEIGHT][kMaxWidth] = {};
        const int32_t w = label.lWidth < kMaxWidth ? label.lWidth : kMaxWidth;
        int x = 1;
        for (int i = 0; i < kNameMax && name[i] != '\0'; ++i) {
            const uint8_t* glyph = Glyph(font, name[i]);
            int first = 0, last = 0;
            if (!GlyphColumns(glyph, &first, &last)) {
                x += kSpaceWidth + 1;
                continue;
            }
            for (int r = 0; r < kGlyphRows; ++r)
                for (int c = first; c <= last; ++c)
                    if ((glyph[r] & (0x80 >> c)) && x + c - first < w) mask[1 + r][x + c - first] = 1;
            x += last - first + 2;
        }
        for (int32_t r = 0; r < LABEL_HEIGHT; ++r) {
            const int32_t y = label.lY + r;
            if (y < 0 || y >= height) continue;
            for (int32_t c = 0; c < w; ++c) {
                const int32_t px = label.lX + c;
                if (px < 0 || px >= width) continue;
                uint8_t* pixel = pixels + y * width + px;
                if (mask[r][c]) {
                    *pixel = text;
                    continue;
                }
                bool edge = false;
                for (int32_t dr = -1; dr <= 1 && !edge; ++dr)
                    for (int32_t dc = -1; dc <= 1 && !edge; ++dc) {
                        const int32_t rr = r + dr, cc = c + dc;
                        edge = rr >= 0 && rr < LABEL_HEIGHT && cc >= 0 && cc < w && mask[rr][cc];
                    }
                if (edge) *pixel = outline;
            }
        }
    }
}

void OverlayColours(const uint8_t* palette, uint8_t* bright, uint8_t* dark) {
    int brightest = -1, darkest = 1000;
    *bright = 15;
    *dark = 1;
    for (int i = 0; i < 256; ++i) {
        const int sum = palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2];
        if (sum > brightest) {
            brightest = sum;
            *bright = static_cast<uint8_t>(i);
        }
        if (i > 0 && sum < darkest) {
            darkest = sum;
            *dark = static_cast<uint8_t>(i);
        }
    }
}

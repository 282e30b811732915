// The place file beside a map: read whole (up to a size limit), split into lines, and every
// line checked field by field before it is kept. Nothing from the file is trusted: a line
// that breaks a rule is reported and skipped, and the good lines around it still count.
#include "viewer/places.h"

#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "viewer/alloc.h"

namespace {

constexpr uint32_t kLineMax = 255;
// Bad lines reported one by one; the rest are counted in one line at the end, so that a huge
// file of bad lines does not hold the map up while its warnings scroll by.
constexpr uint32_t kReportsMax = 20;
// The reason of every good line after the 200th entry: said once, for the first of them.
const char* const kFull = "more than 200 entries; this line and the rest are left out";

const char* const kKindNames[PLACE_KIND_COUNT] = {
    "town", "castle", "village", "keep", "dwelling", "dungeon", "shrine", "ruin", "landmark", "moongate", "sign",
    "inscription",
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// [begin, end) without the spaces around it.
void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsSpace(*begin)) ++begin;
    while (end > begin && IsSpace(end[-1])) --end;
}

// A cell number: 1 to 5 decimal digits, below `limit`.
bool ParseCell(const char* begin, const char* end, uint16_t limit, uint16_t* value, const char** why) {
    Trim(begin, end);
    if (begin == end) {
        *why = "a position is missing";
        return false;
    }
    // Five digits reach at most 99999, so the sum below cannot overflow 32 bits.
    if (end - begin > 5) {
        *why = "a position lies outside the map";
        return false;
    }
    uint32_t v = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') {
            *why = "a position is not a whole number from 0 up";
            return false;
        }
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    // `limit` is at most 65535, so a value that passes fits the 16-bit result. A map 256 cells
    // wide takes columns 0 to 255.
    if (v >= limit) {
        *why = "a position lies outside the map";
        return false;
    }
    *value = static_cast<uint16_t>(v);
    return true;
}

// The field has no terminating null, so the lengths are compared first and the letters only within
// that length: "keeps" has five letters and skips "keep". An empty field matches no word. `*kind`
// is written only on a match.
bool ParseKind(const char* begin, const char* end, uint8_t* kind) {
    Trim(begin, end);
    const size_t length = static_cast<size_t>(end - begin);
    for (uint8_t k = 0; k < PLACE_KIND_COUNT; ++k) {
        const char* name = kKindNames[k];
        if (std::strlen(name) != length) continue;
        size_t i = 0;
        while (i < length && Lower(begin[i]) == name[i]) ++i;
        if (i == length) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// One line without its line end. Returns nullptr when it was kept or is a comment, else why
// it was refused.
const char* ParseLine(const char* begin, const char* end, uint16_t width, uint16_t height, PlaceTable* table) {
    if (static_cast<uint32_t>(end - begin) > kLineMax) return "the line is longer than 255 characters";
    for (const char* p = begin; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 32 && c != '\t') || c > 126) return "the line holds characters that are not text";
    }
    const char* b = begin;
    const char* e = end;
    Trim(b, e);
    if (b == e || *b == '#') return nullptr;

    // The last three commas split off column, row and kind.
    const char* commas[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    for (const char* p = e; p > b && found < 3;) {
        --p;
        if (*p == ',') commas[found++] = p;
    }
    if (found < 3) return "the line is not \"name, column, row, kind\"";
    const char* kindComma = commas[0];
    const char* rowComma = commas[1];
    const char* colComma = commas[2];

    const char* nameBegin = b;
    const char* nameEnd = colComma;
    Trim(nameBegin, nameEnd);
    if (nameBegin == nameEnd) return "the name is empty";
    if (nameEnd - nameBegin > PLACE_NAME_MAX) return "the name is longer than 36 characters";

    const char* why = nullptr;
    uint16_t col = 0, row = 0;
    if (!ParseCell(colComma + 1, rowComma, width, &col, &why)) return why;
    if (!ParseCell(rowComma + 1, kindComma, height, &row, &why)) return why;
    uint8_t kind = 0;
    if (!ParseKind(kindComma + 1, e, &kind)) return "the kind is none of town, castle, village, keep, dwelling, "
                                                      "dungeon, shrine, ruin, landmark, moongate, sign, "
                                                      "inscription";
    if (table->uwCount >= PLACE_COUNT_MAX) return kFull;

    Place& place = table->pPlaces[table->uwCount++];
    const size_t length = static_cast<size_t>(nameEnd - nameBegin);
    std::memcpy(place.name, nameBegin, length);
    place.name[length] = '\0';
    place.uwCol = col;
    place.uwRow = row;
    place.ubKind = kind;
    return nullptr;
}

}  // namespace

const char* PlaceKindName(uint8_t kind) { return kind < PLACE_KIND_COUNT ? kKindNames[kind] : "?"; }

bool IsTextKind(uint8_t kind) { return kind == PLACE_SIGN || kind == PLACE_INSCRIPTION; }

int PlaceFileName(const char* mapPath, char* out, uint32_t size) {
    const size_t length = std::strlen(mapPath);
    size_t stem = length;
    // The search stops at a path separator, so a dot in a directory name is not taken for the
    // extension: "MAPS.V2\WORLD" becomes "MAPS.V2\WORLD.PLC".
    for (size_t i = length; i > 0; --i) {
        const char c = mapPath[i - 1];
        if (c == '\\' || c == '/') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    // The extension and its null take 5 bytes: a stem of 18 characters needs 23. On failure `out`
    // is left as it was.
    if (stem + 5 > size) return 0;
    std::memcpy(out, mapPath, stem);
    std::memcpy(out + stem, ".PLC", 5);
    return 1;
}

void ParsePlaces(const char* path, const char* text, uint32_t length, uint16_t width, uint16_t height,
                 PlaceTable* table) {
    uint32_t lineNumber = 0;
    uint32_t at = 0;
    uint32_t reported = 0, unreported = 0;
    bool fullSaid = false;
    // A UTF-8 byte order mark (as some editors write) is no part of the first line.
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) at = 3;
    while (at < length) {
        uint32_t end = at;
        while (end < length && text[end] != '\n') ++end;
        uint32_t content = end;
        if (content > at && text[content - 1] == '\r') --content;
        ++lineNumber;
        const char* why = ParseLine(text + at, text + content, width, height, table);
        if (why != nullptr) {
            ++table->uwBadLines;
            if (why == kFull && fullSaid) {
                // Counted; the first such line said it for all of them.
            } else if (reported == kReportsMax) {
                ++unreported;
            } else if (why == kFull) {
                ++reported;
                fullSaid = true;
                PC_Printf("WARNING: %s line %u: %s\n", path, static_cast<unsigned>(lineNumber), why);
            } else {
                ++reported;
                PC_Printf("WARNING: %s line %u: %s; line skipped\n", path, static_cast<unsigned>(lineNumber), why);
            }
        }
        at = end + 1;
    }
    if (unreported != 0) {
        PC_Printf("WARNING: %s: %u more lines with errors skipped, not shown\n", path, static_cast<unsigned>(unreported));
    }
}

int LoadPlaces(const char* path, uint16_t width, uint16_t height, PlaceTable* table) {
    table->pPlaces = nullptr;
    table->uwCount = 0;
    table->uwBadLines = 0;
    FILE* file = PC_FOpen(path, "rb");
    if (file == nullptr) return 1;

    const uint32_t tableBytes = PLACE_COUNT_MAX * sizeof(Place);
    table->pPlaces = static_cast<Place*>(ViewerAlloc(tableBytes));
    char* text = static_cast<char*>(ViewerAlloc(PLACE_FILE_BYTES_MAX));
    if (table->pPlaces == nullptr || text == nullptr) {
        std::fclose(file);
        ViewerFree(text);
        ViewerFree(table->pPlaces);
        table->pPlaces = nullptr;
        PC_Printf("WARNING: %s: could not allocate %d bytes; no places shown\n", path,
                  static_cast<int>(tableBytes + PLACE_FILE_BYTES_MAX));
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(std::fread(text, 1, PLACE_FILE_BYTES_MAX, file));
    const bool more = std::fgetc(file) != EOF;
    std::fclose(file);
    ParsePlaces(path, text, length, width, height, table);
    if (more) PC_Printf("WARNING: %s is larger than 65536 bytes; only its start is read\n", path);
    ViewerFree(text);
    return 1;
}

void FreePlaces(PlaceTable* table) {
    ViewerFree(table->pPlaces);
    table->pPlaces = nullptr;
    table->uwCount = 0;
}

const Place* PlaceAt(const PlaceTable* table, uint16_t col, uint16_t row) {
    // A sign is only remembered, because a place later in the table still goes before it. Among
    // places, and among signs, the first in file order wins. A sign "INN" at column 10 covers
    // columns 10 to 12.
    const Place* sign = nullptr;
    for (uint16_t i = 0; i < table->uwCount; ++i) {
        const Place& p = table->pPlaces[i];
        if (p.uwRow != row) continue;
        if (p.ubKind != PLACE_SIGN) {
            if (p.uwCol == col) return &p;
        } else if (sign == nullptr && col >= p.uwCol && col < p.uwCol + std::strlen(p.name)) {
            sign = &p;
        }
    }
    return sign;
}

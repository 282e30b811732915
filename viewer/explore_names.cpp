// The explorer's names: what the jump prompt lists for the letters typed, the place a --goto
// name finds, and the closest names when it finds none.
#include "viewer/explore.h"

#include <cstring>

#include "viewer/enhanced.h"
#include "viewer/explore_internal.h"

namespace explore {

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

}  // namespace explore

using namespace explore;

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

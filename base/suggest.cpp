/*
 * Suggests a known name for a mistyped one by edit distance, with a limit set by each candidate's
 * own length.
 */
#include "base/suggest.h"

#include <algorithm>

namespace hostsuggest {

namespace {

// Optimal string alignment distance: Levenshtein's with a swap of two neighbours as one edit.
size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Turning "ab" into "ba" costs 1 through d[0][0] + 1, where the line above gives 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Leading dashes don't count towards the length, inner ones do: "--zoom" has 4 letters and allows
// one edit, "--scale" has 5 and allows two.
size_t Letters(const std::string& name) {
    const size_t dashes = name.find_first_not_of('-');
    return dashes == std::string::npos ? 0 : name.size() - dashes;
}

}  // namespace

std::string Closest(const std::string& typed, const std::vector<std::string>& known) {
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& name : known) {
        const size_t limit = Letters(name) <= 4 ? 1 : 2;
        const size_t d = Distance(typed, name);
        if (d == 0 || d > limit) continue;
        // Strictly less, so the earlier name wins a tie.
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace hostsuggest

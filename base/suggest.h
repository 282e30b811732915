// "Did you mean": the known name closest to a mistyped one, for both programs' usage errors.
#pragma once

#include <string>
#include <vector>

namespace hostsuggest {

// The name of `known` within a small edit distance of `typed` (one edit for names of up to
// four letters, else two; letters, insertions, deletions and swapped neighbours count one
// each), the closest first in table order; empty when none is that close.
std::string Closest(const std::string& typed, const std::vector<std::string>& known);

}  // namespace hostsuggest

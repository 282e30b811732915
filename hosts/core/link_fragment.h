// A link to a place: the page's address fragment ("open=u4/britannia&goto=Britain&zoom=2")
// as the `velquor` options that do the same (--enhanced --open MAP --goto NAME --zoom Z), so
// the command line's own checks and messages apply to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostcore {

struct LinkArguments {
    std::vector<std::string> args;  // the options, in the fragment's order after --enhanced
    std::string error;              // non-empty: the fragment is not a link the page knows
};

// Keys: open, goto, zoom, vesa (values %-encoded; "+" stays itself) and enhanced (no value);
// any of open or vesa turns the enhanced mode on, as the options need it. An empty fragment
// (or "#" alone) gives no options.
LinkArguments LinkFragmentArguments(std::string_view fragment);

// What the command line says about a link's options ("--zoom needs a zoom level from 0 to
// 4") in the words of a link ("zoom must be 0 to 4"): the page names the link's keys, not
// the options they stand for.
std::string LinkProblemInPageWords(const std::string& commandLineProblem);

// The fragment of a link to `map` (and `place`, and `zoom` 0-4 when not negative), %-encoded.
std::string LinkFragment(const std::string& map, const std::string& place, int zoom);

}  // namespace hostcore

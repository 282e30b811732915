/*
 * Translates between the fragment of a page address and command-line options.
 * LinkFragmentArguments cuts the fragment into parts, decodes the values and builds an option
 * list, stopping at the first part it cannot accept. LinkFragment goes the other way, from a map,
 * a place and a zoom to a fragment. LinkProblemInPageWords rewrites messages about the options so
 * that they name the link's keys. Nothing is kept between calls.
 */
#include "hosts/core/link_fragment.h"

namespace hostcore {

namespace {

// -1 marks a character that is no hex digit; Decode tests for it before combining two digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each %XX into its byte and copies the rest, so "a%20b" gives "a b". `out` is replaced;
// after a false return it may hold the part decoded so far.
bool Decode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4", i + 2 is 2 and so is the size, which
        // fails.
        if (i + 2 >= text.size()) return false;
        const int hi = HexValue(text[i + 1]);
        const int lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Appends to `out`, unlike Decode, because LinkFragment has already written the key there. '&',
// '=' and '%' are escaped, so a name cannot break up the fragment.
void Encode(const std::string& text, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    // An unsigned byte keeps c >> 4 within 0-15 for bytes from 0x80 up, as the index into kHex
    // needs.
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '/' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

}  // namespace

LinkArguments LinkFragmentArguments(std::string_view fragment) {
    LinkArguments result;
    if (!fragment.empty() && fragment.front() == '#') fragment.remove_prefix(1);
    bool enhanced = false;
    std::vector<std::string> options;
    while (!fragment.empty()) {
        const size_t amp = fragment.find('&');
        const std::string_view part = fragment.substr(0, amp);
        fragment = amp == std::string_view::npos ? std::string_view() : fragment.substr(amp + 1);
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        const std::string_view key = part.substr(0, eq);
        std::string value;
        // Decoding comes after the split at '&' and '=', so an escaped "%26" stays part of the
        // value.
        if (eq != std::string_view::npos && !Decode(part.substr(eq + 1), value)) {
            result.error = "the link's " + std::string(key) + " is not %-encoded properly";
            return result;
        }
        if (key == "enhanced") {
            // Both "enhanced" and "enhanced=1" pass; "enhanced=" is refused, as its value is
            // empty.
            if (eq != std::string_view::npos && value != "1") {
                result.error = "the link's enhanced takes no value";
                return result;
            }
            enhanced = true;
            continue;
        }
        if (key != "open" && key != "goto" && key != "zoom" && key != "vesa") {
            result.error = "the link names '" + std::string(key) + "', which the page does not know (open, goto, zoom, vesa, enhanced)";
            return result;
        }
        if (eq == std::string_view::npos) {
            result.error = "the link's " + std::string(key) + " needs a value (" + std::string(key) + "=...)";
            return result;
        }
        if (key == "open" || key == "vesa") enhanced = true;
        options.push_back("--" + std::string(key));
        options.push_back(value);
    }
    // The flag goes in once, however many parts asked for it: "zoom=2&open=5" gives --enhanced
    // --zoom 2 --open 5.
    if (enhanced) result.args.push_back("--enhanced");
    result.args.insert(result.args.end(), options.begin(), options.end());
    return result;
}

std::string LinkFragment(const std::string& map, const std::string& place, int zoom) {
    std::string out = "open=";
    Encode(map, out);
    if (!place.empty()) {
        out += "&goto=";
        Encode(place, out);
    }
    if (zoom >= 0) out += "&zoom=" + std::to_string(zoom);
    return out;
}

std::string LinkProblemInPageWords(const std::string& problem) {
    // Whole messages that read differently in a link.
    static const std::pair<const char*, const char*> kWhole[] = {
        {"--zoom needs a zoom level from 0 to 4", "zoom must be 0 to 4"},
        {"--open needs a map: a number 0-35 or a name such as u4/britannia",
         "open needs a map: a number 0-35 or a name such as u4/britannia"},
        {"--goto needs the name of a place", "goto needs the name of a place"},
        {"--vesa needs a screen size: 640x480 or 800x600", "vesa must be 640x480 or 800x600"},
        {"--zoom works with --open MAP only", "zoom works only with open=MAP"},
        {"--goto works with --open MAP only", "goto works only with open=MAP"},
    };
    for (const auto& [line, words] : kWhole) {
        if (problem == line) return words;
    }
    if (problem.rfind("--vesa ", 0) == 0 && problem.find(": the sizes are") != std::string::npos) {
        return "vesa must be 640x480 or 800x600";
    }
    // Otherwise each option is named by its key ("--open: no map called ..." becomes
    // "open: no map called ...").
    std::string words;
    for (size_t i = 0; i < problem.size(); ++i) {
        // Dashes are dropped only where a word starts and text follows: "'--open'" becomes
        // "'open'", while "a--b" and a lone "--" stay.
        const bool wordStart = i == 0 || problem[i - 1] == ' ' || problem[i - 1] == '\'';
        if (wordStart && problem.compare(i, 2, "--") == 0 && i + 2 < problem.size() && problem[i + 2] != ' ') {
            ++i;
            continue;
        }
        words += problem[i];
    }
    return words;
}

}  // namespace hostcore

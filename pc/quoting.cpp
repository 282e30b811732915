#include "pc/quoting.h"

namespace quoting {

namespace {

// The length of the control character at `at` (a C0 control, DEL, or a C1 control in UTF-8),
// or 0 when there is none: bytes a terminal may take as a command (an escape sequence) or
// that move the cursor.
size_t ControlAt(const std::string& text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

// Control bytes in the form of a shell's $'...' quotes, as coreutils shows them in names.
std::string DollarQuoted(const std::string& bytes) {
    std::string out = "$'";
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default: {
                const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                      static_cast<char>('0' + (c & 7)), 0};
                out += octal;
            }
        }
    }
    return out + "'";
}

bool HasControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (ControlAt(text, i) != 0) return true;
    }
    return false;
}

}  // namespace

std::string ShellWord(const std::string& text) {
    bool plain = !text.empty();
    for (char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == '~' || c == ',';
        plain = plain && safe;
    }
    if (plain) return text;
    // Single quotes around the runs of other characters, $'...' around the runs of control
    // characters: 'a'$'\033''b' is one word to the shell and shows no raw control byte.
    std::string quoted, run, controls;
    auto flush = [&] {
        if (!run.empty()) {
            quoted += "'";
            for (char c : run) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
            run.clear();
        }
        if (!controls.empty()) {
            quoted += DollarQuoted(controls);
            controls.clear();
        }
    };
    for (size_t i = 0; i < text.size();) {
        const size_t control = ControlAt(text, i);
        if (control != 0) {
            if (!run.empty()) flush();
            controls.append(text, i, control);
            i += control;
        } else {
            if (!controls.empty()) flush();
            run += text[i++];
        }
    }
    flush();
    return quoted.empty() ? "''" : quoted;
}

std::string ForMessage(const std::string& text) { return HasControl(text) ? ShellWord(text) : text; }

}  // namespace quoting

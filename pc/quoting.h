// Text from outside the program as messages and suggested commands show it. A host path may
// hold any byte but NUL and '/' as its names do: control characters in it (an escape
// sequence, which a terminal would take as a command, or a line break, which would split the
// message) are never printed raw. The safe reader and writer name paths so in their messages,
// and so does every message of the hosts and the tools (through base/locations.h).
#pragma once

#include <string>

namespace quoting {

// `text` as one word of a shell command: as it is when it holds only the usual path
// characters, else in single quotes, its control characters (C0, DEL, C1 in UTF-8) in $'...'
// quotes between them, as coreutils quotes names: 'a'$'\033''b'.
std::string ShellWord(const std::string& text);

// `text` as a message shows it: as it is unless it holds a control character, then as
// ShellWord quotes it.
std::string ForMessage(const std::string& text);

}  // namespace quoting

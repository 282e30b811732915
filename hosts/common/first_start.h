// The first start without maps: when no map of the catalogue can be opened, the window host
// offers, before the program starts, to make sample maps or to say how to import the games.
// What this needs outside the window lives here: the small state file that remembers which
// empty data roots the offer was declined for, finding the `velquor-data` program beside
// `velquor`, and running it as a child process.
#pragma once

#include <string>
#include <vector>

namespace firststart {

// What the window host needs to make the offer. `offer` is false when it is not to be made.
struct Offer {
    bool offer = false;
    std::string dataRoot;   // absolute; need not exist yet
    std::string stateFile;  // where a "Continue" is remembered
    std::string dataTool;   // the velquor-data program beside this one (hostpaths::DataToolPath)
};

// $XDG_STATE_HOME/velquor/first-start when XDG_STATE_HOME is an absolute path, else
// HOME/.local/state/velquor/first-start.
std::string StateFile(const std::string& xdgStateHome, const std::string& home);
// The same from the process's environment.
std::string StateFile();

// The state file lists the data roots, one a line, for which the offer was answered with
// "Continue" while none of their maps could be opened. Whether `dataRoot` is among them.
// The file is read through the safe reader (pc/safe_read.h), so it never blocks and never
// takes more than a small limit (a few roots): a file that is not a regular file, is larger
// than that, or does not begin with the header line this program writes is not taken as the
// list (nothing is declined), and lines that are not entries are skipped.
bool Declined(const std::string& stateFile, const std::string& dataRoot);
// Adds `dataRoot` to the list (`declined`) or removes it; the file is written only when the
// list changes, through the safe writer, its folder made when missing, with the entries read
// back (no other line) and, should it outgrow the limit, without the roots declined longest
// ago. False with `error` when it cannot be written, or when what is there cannot be taken
// as the list (it is then left as it is).
bool SetDeclined(const std::string& stateFile, const std::string& dataRoot, bool declined, std::string* error);

// `tool` as a command line shows it: its plain name when a search of PATH for that name
// finds this very file, else its path (quoted for a shell when it needs it).
std::string CommandWord(const std::string& tool);

// The import command that fills `dataRoot`, with the given tool word.
std::string ImportCommand(const std::string& toolWord, const std::string& dataRoot);

struct ChildResult {
    bool ran = false;    // the program was started and waited for
    int status = -1;     // its exit status; -1 when a signal ended it
    std::string output;  // what it wrote on its standard output and error (the first 64 KiB)
    std::string error;   // why it could not be started (when !ran)
};

// Runs argv[0] with the arguments argv (no shell), standard input from /dev/null, its
// standard output and error collected, and waits for it to end.
ChildResult RunAndWait(const std::vector<std::string>& argv);

}  // namespace firststart

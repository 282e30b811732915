// The `velquor` command line: what each option sets, checked before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/enhanced.h"

namespace cli {

// Everything the command line chooses. Defaults are the plain program's: a window, files
// below the current directory, no enhancements.
struct Settings {
    std::string dataRoot;             // --data; empty: the usual search (base/locations.h)
    bool headless = false;            // --headless
    bool enhanced = false;            // --enhanced
    // Enhancements: open a map at once (--open, a catalogue row; -1: the menu), at a zoom
    // level (--zoom, 0-4; -1: the usual 4), on a place of it (--goto).
    int openMap = -1;
    int openZoom = -1;
    std::string gotoName;
    uint16_t vesaMode = 0;            // --vesa (with --enhanced): 0x101 or 0x103; 0: 320x200
    // Window.
    bool fullscreen = false;
    int scale = 0;                    // 0: the largest that fits the screen
    std::string screenshotDir;        // empty: the current directory
    bool screenshotGif = false;       // --screenshot-format gif: F12 saves GIF, Shift+F12 PNG
    bool stats = false;               // --stats: presentation figures on stderr
    std::string musicDir;             // --music; empty: a "music" folder below the data root, if any
    // Headless.
    std::string keyScript;            // every --keys and --keys-file, in order, one per line
    std::vector<uint64_t> captureFrames;
    uint64_t captureEvery = 0;
    bool captureLast = false;
    std::string outDir;               // empty: the current directory when anything is captured
    bool anyCapture = false;
    // A headless run of the menu polls the keyboard and never blocks, so it would not end by
    // itself once its keys are used up: without --max-frames it ends after this many.
    uint64_t maxFrames = 100000;      // 0: no limit
};

enum class Action {
    kRun,      // run the program with `settings`
    kHelp,     // print HelpText() and exit 0
    kVersion,  // print VersionText() and exit 0
    kUsage,    // wrong command line: print `error` and exit 2
};

struct Parsed {
    Action action = Action::kRun;
    Settings settings;
    std::string error;  // for kUsage: what is wrong, in one line without the program's name
};

// The most a key script may hold (every --keys and --keys-file together): some two million keys.
constexpr size_t kMaxKeyScriptBytes = size_t{16} << 20;

// Reads the arguments after the program name. A --keys-file is read here (so a file that
// cannot be read is a usage error, like a malformed option); the key script's syntax is the
// headless host's and is checked by the caller.
Parsed ParseCommandLine(const std::vector<std::string>& args);

// The enhancements `settings` ask for, the program's settings before it starts.
EnhancedSettings Enhancements(const Settings& settings);

const char* HelpText();
// The names of all options ("--data", "--fullscreen", ...), in the table's order.
std::vector<std::string> OptionNames();
std::string VersionText();

// Makes the --screenshot-dir folder when it is missing, before the window opens, so that a
// folder that cannot be used is refused at the start rather than at the first F12. Returns
// what is wrong, or an empty string when screenshots can be saved there (or `dir` is empty).
std::string PrepareScreenshotDir(const std::string& dir);

}  // namespace cli

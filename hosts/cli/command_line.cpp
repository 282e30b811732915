// The `velquor` command line. Each option is one row of a table: its name, whether it takes a
// value, whether it belongs to the window or to headless runs, and what it sets.
#include "hosts/cli/command_line.h"

#include "catalogue/map_names.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "base/about.h"
#include "base/locations.h"
#include "base/suggest.h"
#include "pc/safe_read.h"

namespace cli {

namespace {

// Turns the program's arguments into a Parsed: settings to run with, a request for help or
// version, or a usage error. ParseCommandLine finds an argument's row in Options() and calls its
// apply, which checks the value and stores it in the settings or returns a message. Rules between
// options are checked after the loop, since options may come in any order. Enhancements and
// PrepareScreenshotDir then work from the finished settings. The help text repeats limits that the
// rows enforce, so a changed limit has to be changed in both.
const char* const kHelp =
    "Usage: velquor [options]\n"
    "\n"
    "Velquor shows the maps of ULTIMA III, IV and V. With no options it runs in a window and\n"
    "reads the maps below DATA in its data root: the first of --data DIR, $VELQUOR_DATA, the\n"
    "current directory when its DATA holds a Velquor tile set or SAMPLES.TXT, and\n"
    "$XDG_DATA_HOME/velquor (~/.local/share/velquor).\n"
    "The menu's picture and font come from the data root's DATA when it has them, else from\n"
    "the installed copy. Put maps there with 'velquor-data import GAMEDIR'.\n"
    "\n"
    "Options:\n"
    "  --data DIR            the data root: read DATA from DIR\n"
    "  --fullscreen          start in full screen (Alt+Enter toggles it)\n"
    "  --scale N             open the window at N x 640x480 (1 to 16; default: the largest\n"
    "                        that fits the screen)\n"
    "  --screenshot-dir DIR  where F12 saves screenshots (velquor-NNNN.png; default: the\n"
    "                        current directory; created if missing)\n"
    "  --screenshot-format gif|png\n"
    "                        F12's picture format (default png); Shift+F12 saves in the\n"
    "                        other one\n"
    "  --stats               print presentation figures on standard error when the run\n"
    "                        ends (and at SIGUSR1): retraces, pictures presented and\n"
    "                        dropped, the time and CPU time to the first lit picture\n"
    "  --music DIR           play the music files that DIR/music.txt lists (default: the\n"
    "                        music folder below the data root, when there is one)\n"
    "  --enhanced            turn on Velquor's enhancements beyond the DOS program (the\n"
    "                        README lists them); without it the program is the DOS one.\n"
    "                        In a map: s shows the tile selector (the keypad then moves\n"
    "                        it) with its coordinates, runic sextant letters on the\n"
    "                        256 x 256 worlds, and a legend of the tile, place or sign\n"
    "                        under it; j jumps to a place or sign by name (type,\n"
    "                        Up/Down, Enter; Esc cancels); z marks a corner of a square\n"
    "                        and z or Enter zooms to it (Esc cancels); n writes the\n"
    "                        names of the map's places on the map (again: hides them);\n"
    "                        + and - zoom around the selector (or the view's middle); v\n"
    "                        changes the screen: 320x200, 640x480, 800x600 (the modelled\n"
    "                        card's VESA modes). The mouse or a finger: a drag pans the\n"
    "                        map, a click puts the selector on the cell, the wheel (or a\n"
    "                        pinch on the page) and a double-click zoom around it; in the\n"
    "                        menu a click chooses a map, a double-click opens it\n"
    "    --open MAP          (with --enhanced) open MAP at once instead of the menu: a\n"
    "                        catalogue number 0-35 or a name such as u4/britannia, cove\n"
    "    --goto NAME         (with --open) start centred on the place or sign NAME of the\n"
    "                        map's place file, with the selector on it\n"
    "    --zoom Z            (with --open) start at zoom level Z: 0 (1 pixel a tile) to 4\n"
    "                        (16 pixels, the usual)\n"
    "    --vesa WxH          (with --enhanced) maps open at 640x480 or 800x600\n"
    "  --headless            run without a window, on modelled time alone, with keys from a\n"
    "                        key script; these options go with it:\n"
    "    --keys SCRIPT       the key script (see below); may be given more than once\n"
    "    --keys-file FILE    read the key script from the file FILE (\"-\": standard input,\n"
    "                        which may be a pipe), at most 16 MiB with every other\n"
    "                        key script\n"
    "    --capture N[,N...]  save the frames of these retraces (the first is 1)\n"
    "    --capture-every N   save every N-th frame\n"
    "    --capture-last      save the picture as the run ended, numbered with the retrace\n"
    "                        that would show it next (at the frame limit: that retrace's)\n"
    "    --out DIR           where frames are saved as frame-NNNNNN.png (default: the\n"
    "                        current directory; created if missing)\n"
    "    --max-frames N      end the run at retrace N (exit status 4); default 100000\n"
    "                        (about 24 minutes of the display's time), 0: no limit\n"
    "  --help                show this text\n"
    "  --version             show the version and the licence\n"
    "  --                    end of the options\n"
    "\n"
    "Key script: tokens separated by spaces or line breaks, read left to right.\n"
    "  @N        later keys come at the start of retrace N (the first retrace is 1)\n"
    "  +N        later keys come N retraces after the current delivery point\n"
    "  Enter Esc Up Down Left Right Home End PgUp PgDn Space Tab Backspace Ins Del F1-F10\n"
    "            named keys (any case)\n"
    "  \"text\"    each character typed in turn (\\\" and \\\\ inside)\n"
    "  0xHHHH    a raw BIOS key code (scan code high byte, character low byte)\n"
    "  c         any other single character typed as itself (+ - 8 H ...)\n"
    "  mouse:X,Y the mouse to pixel X,Y of the screen, in its resolution (720x400 in the\n"
    "            menu, 320x200 in a map, 640x480 or 800x600 on the VESA screens)\n"
    "  press release  the left mouse button down, up\n"
    "  wheel:N   the wheel turns N notches (positive away from you: zooms in)\n"
    "  # ...     a comment to the end of the line (where a token starts; type # as \"#\")\n"
    "Keys before any @ or + come at retrace 1. The menu first reads keys at retrace 64 (keys\n"
    "that come before it are dropped). Example: --keys \"@80 Down Down Enter +400 Esc\"\n"
    "Only --enhanced reads the mouse (X, Y and N from -1000000 to 1000000).\n"
    "\n"
    "In the window: the keys go to the program as a DOS PC's keyboard gives them; F12 saves a\n"
    "screenshot of the display at its own resolution (720x400 text, 320x200 graphics, 640x480\n"
    "or 800x600 in the VESA modes) and Shift+F12 one in the other format; Alt+Enter toggles\n"
    "full screen. When the program has ended, any key or closing the window ends velquor.\n"
    "Closing the window ends the program at once. A map that fails to open is named in the\n"
    "window's title until the next key, and on standard error.\n"
    "\n"
    "Exit status: 0 when the program ended after QUIT (or the window was closed); 1 when it\n"
    "stopped on one of its error messages, the map of --open could not be opened, or no window\n"
    "could be opened; 2 for wrong options;\n"
    "headless: 3 when the key script is used up while the program waits for a key, 4 at the\n"
    "frame limit, 5 when a frame cannot be saved, 6 when --goto named no place of the map (the\n"
    "map still opens, at its top-left corner, and the legend names the closest places).\n";


// Reads a decimal number of 1 or more, digits only, without sign or spaces. Zero is refused, so a
// caller that allows it must test for it first. After a failure value may hold a partial result:
// "12x" leaves 12.
bool ParseCount(const std::string& text, uint64_t& value) {
    // Fifteen digits reach at most 999,999,999,999,999, far below the 64-bit limit, so the loop
    // needs no overflow check.
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value >= 1;
}

// Reads a key script file ("-": standard input, which may be a pipe), of at most
// kMaxKeyScriptBytes: a folder, a FIFO or a device named as FILE is refused rather than waited
// on or read without end.
bool ReadScript(const std::string& path, std::string& text, std::string& error) {
    // The name used in messages. For "-" the size message reads "the key script on the standard
    // input is larger than...", while a file appears by its path alone.
    const std::string what = path == "-" ? std::string("the standard input") : hostpaths::ForMessage(path);
    const saferead::Result read = path == "-" ? saferead::ReadStream(STDIN_FILENO, what, kMaxKeyScriptBytes, text)
                                              : saferead::ReadWhole(path, kMaxKeyScriptBytes, text);
    // Tested before the general failure because a script over the limit gets its own wording,
    // without the reader's error text.
    if (read.failure == saferead::Failure::TooLarge) {
        error = "the key script " + (path == "-" ? "on " + what : what) +
                " is larger than 16 MiB, more than a key script may be";
    } else if (!read) {
        error = "cannot read the key script file " + read.error;
    }
    return static_cast<bool>(read);
}

// Adds one script (of --keys or --keys-file) to the key script, within kMaxKeyScriptBytes
// for all of them together.
std::string AddScript(const std::string& text, Parsed& p) {
    // Checked before anything is appended, so a refused script leaves the earlier ones as they
    // were. The stored size includes the line breaks added after earlier scripts.
    if (p.settings.keyScript.size() + text.size() > kMaxKeyScriptBytes) {
        return "the key scripts are larger than 16 MiB together, more than a key script may be";
    }
    // The line break keeps scripts apart: "Down" followed by "Enter" stays two tokens, and a #
    // comment at the end of one script does not swallow the start of the next.
    p.settings.keyScript += text + "\n";
    return std::string();
}

// Which kind of run an option belongs to. ParseCommandLine compares this with --headless once the
// arguments are read; kAny rows skip that test, though some have rules of their own there, such as
// --open needing --enhanced.
enum class Scope { kAny, kWindow, kHeadless };

// One option. `apply` gets the value (empty for options without one) and returns an error
// message, or an empty string when the value is good.
struct Option {
    const char* name;
    const char* missing;  // the message when the value is missing; nullptr: takes no value
    Scope scope;
    std::function<std::string(const std::string& value, Parsed& parsed)> apply;
};

// The table is built on the first call and lives until the program ends, so the pointers Find
// returns stay valid. A repeated option usually replaces its earlier value, but --keys,
// --keys-file and --capture add to what is there. A row that returns a message may already have
// changed the settings, which is harmless because Fail starts from a fresh Parsed.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--help", nullptr, Scope::kAny, [](const std::string&, Parsed& p) {
             // Setting the action is enough: ParseCommandLine looks at it after each apply and
             // returns.
             p.action = Action::kHelp;
             return std::string();
         }},
        {"--version", nullptr, Scope::kAny, [](const std::string&, Parsed& p) {
             p.action = Action::kVersion;
             return std::string();
         }},
        {"--data", "--data needs a folder", Scope::kAny, [](const std::string& v, Parsed& p) {
             // Reached by "--data=", which counts as a value given, so the row's missing message
             // does not cover it.
             if (v.empty()) return std::string("--data needs a folder");
             std::error_code ec;
             // The error_code forms return false instead of throwing when the path cannot be
             // examined. Such a path passes this test and is refused by the next one.
             if (std::filesystem::exists(v, ec) && !std::filesystem::is_directory(v, ec)) {
                 return "--data " + hostpaths::ForMessage(v) + ": not a folder";
             }
             if (!std::filesystem::is_directory(v, ec)) return "--data " + hostpaths::ForMessage(v) + ": no such folder";
             p.settings.dataRoot = v;
             return std::string();
         }},
        {"--headless", nullptr, Scope::kAny, [](const std::string&, Parsed& p) {
             p.settings.headless = true;
             return std::string();
         }},
        {"--enhanced", nullptr, Scope::kAny, [](const std::string&, Parsed& p) {
             p.settings.enhanced = true;
             return std::string();
         }},
        {"--open", "--open needs a map: a number 0-35 or a name such as u4/britannia", Scope::kAny,
         [](const std::string& v, Parsed& p) {
             std::string why;
             // A negative row means no map was found, and why then completes the message. Row 0 is
             // a valid map, which is why the unset value of openMap is -1.
             const int row = vdata::FindMap(v, &why);
             if (row < 0) return "--open: " + why;
             p.settings.openMap = row;
             return std::string();
         }},
        {"--goto", "--goto needs the name of a place", Scope::kAny, [](const std::string& v, Parsed& p) {
             if (v.empty()) return std::string("--goto needs the name of a place");
             if (v.size() > 40) return std::string("--goto: a place name has at most 40 characters");
             for (char c : v) {
                 // Only printable ASCII passes. Bytes of UTF-8 letters fail whether char is signed
                 // or not: 0xC3 is -61, below 32, or 195, above 126.
                 if (c < 32 || c > 126) return std::string("--goto: the name holds characters that are not text");
             }
             p.settings.gotoName = v;
             return std::string();
         }},
        {"--zoom", "--zoom needs a zoom level from 0 to 4", Scope::kAny, [](const std::string& v, Parsed& p) {
             // Exactly one digit is accepted, so "3" gives level 3 while "03" and "5" are refused.
             // Level 0 is a real choice, so the unset value is -1.
             if (v.size() != 1 || v[0] < '0' || v[0] > '4') return std::string("--zoom needs a zoom level from 0 to 4");
             p.settings.openZoom = v[0] - '0';
             return std::string();
         }},
        {"--vesa", "--vesa needs a screen size: 640x480 or 800x600", Scope::kAny, [](const std::string& v, Parsed& p) {
             if (v == "640x480") {
                 // Any value but 0 marks the option as given, both in the --enhanced check and in
                 // Enhancements.
                 p.settings.vesaMode = 0x101;
             } else if (v == "800x600") {
                 p.settings.vesaMode = 0x103;
             } else {
                 return "--vesa " + v + ": the sizes are 640x480 and 800x600";
             }
             return std::string();
         }},
        {"--fullscreen", nullptr, Scope::kWindow, [](const std::string&, Parsed& p) {
             p.settings.fullscreen = true;
             return std::string();
         }},
        {"--scale", "--scale needs a whole number from 1 to 16", Scope::kWindow, [](const std::string& v, Parsed& p) {
             uint64_t scale = 0;
             // ParseCount has already refused 0, so the range is 1 to 16 and the cast to int
             // cannot lose anything. A 0 in the settings therefore still means that no scale was
             // chosen.
             if (!ParseCount(v, scale) || scale > 16) return std::string("--scale needs a whole number from 1 to 16");
             p.settings.scale = static_cast<int>(scale);
             return std::string();
         }},
        {"--screenshot-dir", "--screenshot-dir needs a folder", Scope::kWindow, [](const std::string& v, Parsed& p) {
             if (v.empty()) return std::string("--screenshot-dir needs a folder");
             p.settings.screenshotDir = v;
             return std::string();
         }},
        {"--screenshot-format", "--screenshot-format needs gif or png", Scope::kWindow, [](const std::string& v, Parsed& p) {
             if (v != "gif" && v != "png") return "--screenshot-format takes gif or png, not '" + v + "'";
             p.settings.screenshotGif = v == "gif";
             return std::string();
         }},
        {"--stats", nullptr, Scope::kWindow, [](const std::string&, Parsed& p) {
             p.settings.stats = true;
             return std::string();
         }},
        {"--music", "--music needs a folder", Scope::kWindow, [](const std::string& v, Parsed& p) {
             if (v.empty()) return std::string("--music needs a folder");
             std::error_code ec;
             // The same two steps as for --data, so that a file and a missing folder get different
             // messages.
             if (std::filesystem::exists(v, ec) && !std::filesystem::is_directory(v, ec)) {
                 return "--music " + hostpaths::ForMessage(v) + ": not a folder";
             }
             if (!std::filesystem::is_directory(v, ec)) return "--music " + hostpaths::ForMessage(v) + ": no such folder";
             p.settings.musicDir = v;
             return std::string();
         }},
        {"--keys", "--keys needs a key script", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             return AddScript(v, p);
         }},
        {"--keys-file", "--keys-file needs a file", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             if (v.empty()) return std::string("--keys-file needs a file");
             std::string text, error;
             // The file is read while the arguments are walked, so scripts join in command line
             // order: --keys A, --keys-file F, --keys B gives A, F, B. An unreadable file is also
             // reported before a missing --headless is noticed.
             if (!ReadScript(v, text, error)) return error;
             return AddScript(text, p);
         }},
        {"--capture", "--capture needs retrace numbers, such as 1,70,140", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             const std::string needs = "--capture needs retrace numbers, such as 1,70,140";
             std::stringstream list(v);
             std::string item;
             bool any = false;
             // "1,70,140" gives three items. An empty item inside the list, as in "1,,70", reaches
             // ParseCount and is refused there.
             while (std::getline(list, item, ',')) {
                 uint64_t n = 0;
                 if (!ParseCount(item, n)) return "--capture: '" + item + "' is not a retrace number (1 or more)";
                 // Numbers are kept in the order typed, unsorted and with duplicates, and a second
                 // --capture adds to the list.
                 p.settings.captureFrames.push_back(n);
                 any = true;
             }
             // getline yields no empty item after a last comma, so "70," has to be caught here. An
             // empty value gives no items, and testing any first keeps back() from being called on
             // an empty string.
             if (!any || v.back() == ',') return needs;
             p.settings.anyCapture = true;
             return std::string();
         }},
        {"--capture-every", "--capture-every needs a number of retraces (1 or more)", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             // Writes straight into the settings. A failed parse may leave a partial number there,
             // but the settings are dropped with the error.
             if (!ParseCount(v, p.settings.captureEvery)) {
                 return std::string("--capture-every needs a number of retraces (1 or more)");
             }
             p.settings.anyCapture = true;
             return std::string();
         }},
        {"--capture-last", nullptr, Scope::kHeadless, [](const std::string&, Parsed& p) {
             p.settings.captureLast = true;
             // Each of the three capture options sets this flag; it decides whether an empty
             // output folder becomes the current directory.
             p.settings.anyCapture = true;
             return std::string();
         }},
        {"--out", "--out needs a folder", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             if (v.empty()) return std::string("--out needs a folder");
             p.settings.outDir = v;
             return std::string();
         }},
        {"--max-frames", "--max-frames needs a number of retraces (0: no limit)", Scope::kHeadless, [](const std::string& v, Parsed& p) {
             // ParseCount refuses zero, so the "no limit" value is handled first. Only the exact
             // text "0" counts: "00" goes on to ParseCount and is an error.
             if (v == "0") {
                 p.settings.maxFrames = 0;
                 return std::string();
             }
             if (!ParseCount(v, p.settings.maxFrames)) {
                 return std::string("--max-frames needs a number of retraces (0: no limit)");
             }
             return std::string();
         }},
    };
    return options;
}

// Looks for an exact name, without abbreviations, and returns nullptr when there is none. The name
// must already be cut from any "=value".
const Option* Find(const std::string& name) {
    // The short form has no row of its own, so it is missing from OptionNames and is not offered
    // as a suggestion.
    if (name == "-h") return Find("--help");
    for (const Option& o : Options()) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

// "unknown option '--fulscreen'", with the option meant when one is that close.
std::string UnknownOption(const std::string& typed, const std::string& name) {
    // The comparison uses the name without its value, while the message shows the argument as
    // typed: for "--scal=2" the name compared is "--scal". An empty result leaves out the
    // question.
    const std::string meant = hostsuggest::Closest(name, OptionNames());
    return "unknown option '" + typed + "'" + (meant.empty() ? "" : "; did you mean '" + meant + "'?");
}

// Builds a new Parsed instead of marking the current one, so an error comes with default settings
// and nothing from the options read before it.
Parsed Fail(std::string message) {
    Parsed p;
    p.action = Action::kUsage;
    p.error = std::move(message);
    return p;
}

}  // namespace

// Works from left to right and stops at the first error. An option's value may be joined or
// separate: "--scale=2" and "--scale 2" give the same result.
Parsed ParseCommandLine(const std::vector<std::string>& args) {
    Parsed parsed;
    // Names of the options tied to one kind of run, in the order typed, so that a conflict message
    // names the first of them.
    std::vector<std::string> windowOnly, headlessOnly;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            // The end of the options: what follows is taken as file names, which the
            // program does not take.
            if (i + 1 < args.size()) {
                return Fail("unexpected argument '" + args[i + 1] + "': the program takes no file names");
            }
            break;
        }
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only names that start with two dashes are split, and only at the first equals sign:
        // "--goto=a=b" gives the value "a=b". An argument such as "-h=1" stays whole and is
        // reported as unknown.
        if (name.rfind("--", 0) == 0) {
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
        }
        const Option* option = Find(name);
        if (!option) {
            // A leading dash makes it a mistyped option, which may earn a suggestion; anything
            // else is taken for a file name.
            if (name.rfind("-", 0) == 0) return Fail(UnknownOption(args[i], name));
            return Fail("unexpected argument '" + name + "': the program takes no file names");
        }
        if (option->missing) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) return Fail(option->missing);
                // The next argument is taken whatever it looks like, so "--data --headless" reads
                // "--headless" as the folder. Advancing i keeps the value from being read again as
                // an option.
                value = args[++i];
            }
        } else if (inlineValue) {
            return Fail(name + " takes no value");
        }
        std::string error = option->apply(value, parsed);
        if (!error.empty()) return Fail(error);
        // Returns before the checks between options, and later arguments are not looked at:
        // "--help --bogus" shows the help, while "--bogus --help" is an error.
        if (parsed.action == Action::kHelp || parsed.action == Action::kVersion) return parsed;
        if (option->scope == Scope::kWindow) windowOnly.push_back(name);
        if (option->scope == Scope::kHeadless) headlessOnly.push_back(name);
    }
    // Has to wait for the end of the loop, because --headless may come after the options that need
    // it, as in "--keys Esc --headless".
    if (!parsed.settings.headless && !headlessOnly.empty()) {
        return Fail(headlessOnly.front() + " works with --headless only");
    }
    if (parsed.settings.headless && !windowOnly.empty()) {
        return Fail(windowOnly.front() + " is for the window; it does not go with --headless");
    }
    const Settings& set = parsed.settings;
    // A gotoName that is not empty or a zoom of 0 or more shows that the option was given. With
    // both present the message names --goto. Together with the next check this makes --goto and
    // --zoom depend on --enhanced too, through --open.
    if ((!set.gotoName.empty() || set.openZoom >= 0) && set.openMap < 0) {
        return Fail(std::string(set.gotoName.empty() ? "--zoom" : "--goto") + " works with --open MAP only");
    }
    if (set.openMap >= 0 && !set.enhanced) return Fail("--open is one of the enhancements: add --enhanced");
    if (parsed.settings.vesaMode != 0 && !parsed.settings.enhanced) {
        return Fail("--vesa is an enhancement: it goes with --enhanced");
    }
    // The default folder is filled in only when frames will be saved. Without a capture option
    // outDir keeps whatever --out set, or stays empty.
    if (parsed.settings.anyCapture && parsed.settings.outDir.empty()) parsed.settings.outDir = ".";
    return parsed;
}

EnhancedSettings Enhancements(const Settings& settings) {
    EnhancedSettings enhanced;
    enhanced.enabled = settings.enhanced;
    enhanced.openMap = settings.openMap;
    enhanced.openZoom = settings.openZoom;
    // The target is a fixed array: snprintf cuts a longer name to fit and always ends it with a
    // null character. The --goto row limits names to 40 characters.
    std::snprintf(enhanced.gotoName, sizeof enhanced.gotoName, "%s", settings.gotoName.c_str());
    // Without --vesa the screen mode keeps the default that EnhancedSettings gives it.
    if (settings.vesaMode != 0) enhanced.screenMode = settings.vesaMode;
    return enhanced;
}

const char* HelpText() { return kHelp; }

std::vector<std::string> OptionNames() {
    std::vector<std::string> names;
    for (const Option& o : Options()) names.emplace_back(o.name);
    return names;
}
std::string VersionText() { return hostabout::VersionText("velquor"); }

// The steps go from refusing a non-folder, through creating a missing one, to testing access, so
// the last test covers existing and newly made folders alike.
std::string PrepareScreenshotDir(const std::string& dir) {
    if (dir.empty()) return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string shown = hostpaths::ForMessage(dir);
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return "--screenshot-dir " + shown + ": not a folder";
    if (!fs::is_directory(dir, ec)) {
        // Creates missing parent folders as well, so "shots/today" works when neither exists.
        fs::create_directories(dir, ec);
        if (ec) return "--screenshot-dir " + shown + ": cannot create it: " + ec.message();
    }
    // Adding a file to a folder takes both write and search permission on it. A folder that exists
    // may lack either, so existence alone is not enough.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return "--screenshot-dir " + shown + ": cannot save there: " + std::strerror(errno);
    }
    return {};
}

}  // namespace cli

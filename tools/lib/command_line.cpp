/*
 * Turns the words of a velquor-data command line into calls of the functions that import,
 * generate, export, list or convert map data, and returns an exit status. RunVelquorData answers
 * the help and version requests itself, finds the command's entry in the table behind Commands(),
 * and hands the words after the name to that entry's function. That function sorts its words into
 * options and names, reports mistakes through Usage or UnknownOption, and, where a data root is
 * needed, chooses it with Root before any work starts. The help texts are also working data: their
 * addresses identify commands, and their option names feed the suggestions for mistyped options.
 */
#include "tools/lib/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/about.h"
#include "base/locations.h"
#include "base/suggest.h"
#include "pc/machine.h"
#include "pc/safe_write.h"
#include "tools/lib/demo.h"
#include "tools/lib/exporter.h"
#include "tools/lib/fileio.h"
#include "tools/lib/importer.h"
#include "tools/lib/listing.h"
#include "tools/lib/tilesheets.h"
#include "viewer/catalogue.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace vdata {

namespace {

// Goes to the error stream when no command is given, but to standard output when help was asked
// for. It belongs to no entry of the command table, and Usage relies on that: with this text it
// points to the general --help instead of one command's.
const char kOverview[] =
    "usage: velquor-data COMMAND [ARGUMENTS]\n"
    "\n"
    "Prepares the files below DATA that the Velquor map viewer shows.\n"
    "\n"
    "commands:\n"
    "  import [--root ROOT] [--vga] [--plain-levels] GAMEDIR...\n"
    "                                            DATA files from Ultima III, IV and V installations\n"
    "  demo [--force] [--root ROOT]              generated sample maps and tile sets for every menu item\n"
    "  export MAP OUT.png [--zoom Z] [--format F] [--hand-drawn] [--labels] [--root ROOT]\n"
    "  export --all DIR [--zoom Z] [--format F] [--hand-drawn] [--labels] [--root ROOT]\n"
    "                                            whole maps as PNG or GIF pictures\n"
    "  tiles export SET DIR [--force] [--root ROOT]\n"
    "                                            every level of a tile set as PNG sheets to draw on\n"
    "  tiles import SET DIR [--root ROOT]        edited sheets back as the set's hand-drawn reduced tiles\n"
    "  tiles auto SET [--force] [--root ROOT]    reduced tiles that keep each tile's look, as hand-drawn ones\n"
    "  list [[--root] ROOT]                      what the viewer finds: its own files, tile sets, maps\n"
    "  convert-u3 SRC DST                        an Ultima III map: every byte divided by four\n"
    "  convert-brit SRC DST                      Ultima V's BRIT.DAT made whole with the built-in chunk list\n"
    "  help [COMMAND]                            this text, or one command's\n"
    "\n"
    "The data root (ROOT, the folder holding DATA) is --root ROOT when given (also spelt\n"
    "import --into ROOT, demo ROOT and list ROOT), else $VELQUOR_DATA, else for list and export\n"
    "the current directory when its DATA holds a Velquor tile set or SAMPLES.TXT (as for velquor),\n"
    "else $XDG_DATA_HOME/velquor (~/.local/share/velquor). import, demo and tiles never write\n"
    "into the current directory unless --root names it. An empty name (--root \"\") is an error.\n"
    "\n"
    "Every command also takes --help; \"--\" ends the options. --version shows the version.\n"
    "Exit status: 0 done, 1 failed, 2 wrong command line.\n";

// OptionsOf reads this text to find what a mistyped option may have meant, so a new option has to
// be written here after a space or "[" to be suggested. --into has no place in the usage line and
// is found through the sentence about --root.
const char kImportHelp[] =
    "usage: velquor-data import [--root ROOT] [--vga] [--plain-levels] GAMEDIR...\n"
    "\n"
    "Recognises each GAMEDIR as an installation of Ultima III, IV or V (DOS or GOG files, names in\n"
    "any case; a folder holding the game in a subfolder is searched one level down) and writes the\n"
    "files the viewer's catalogue names below ROOT/DATA/ULTIMA3, ULTIMA4 and ULTIMA5.\n"
    "\n"
    "  --root ROOT   where DATA is written (default: $VELQUOR_DATA, else $XDG_DATA_HOME/velquor,\n"
    "                ~/.local/share/velquor; see velquor-data help); --into ROOT is the same\n"
    "  --vga         Ultima IV tiles from the fan VGA upgrade (SHAPES.VGA with U4VGA.PAL) when present\n"
    "  --plain-levels  write no automatic reduced tiles (by default a 16-colour tile set gets them in\n"
    "                its .QVH, as \"tiles auto\" makes them, for velquor --enhanced)\n"
    "\n"
    "When the import replaces a tile set with another one (--vga after an import without it, or\n"
    "back), the .QVH of automatic tiles made for the old set is removed; one with tiles drawn by\n"
    "hand is kept, and the report says so.\n"
    "\n"
    "Nothing is written into or below a game directory. Each file takes its name only when it is\n"
    "complete, and a path that is not a regular file (a FIFO, a folder, a device) is refused. A game\n"
    "with a missing or malformed file gets nothing written and the command ends with status 1; a\n"
    "game file that is a FIFO, a folder or a broken link is said to be one. While a game's folder\n"
    "below DATA is written it is locked, as \"tiles import\" and \"tiles auto\" lock it.\n";

// Both spellings of the root shown here end in the same variable of RunDemoCommand, which counts
// them together and refuses more than one.
const char kDemoHelp[] =
    "usage: velquor-data demo [--force] [--root ROOT]\n"
    "       velquor-data demo [--force] ROOT\n"
    "\n"
    "Writes generated sample maps for all 36 catalogue maps and three sample tile sets below\n"
    "ROOT/DATA (default: $VELQUOR_DATA, else $XDG_DATA_HOME/velquor, ~/.local/share/velquor; see\n"
    "velquor-data help). They are made up, not the games' own maps. A file that is already there (an imported game file,\n"
    "say) is kept, and DATA/SAMPLES.TXT records which files are samples.\n"
    "\n"
    "  --root ROOT       the folder to write DATA into (the same as ROOT)\n"
    "  --force           replace the files that are already there as well\n"
    "  --keep-existing   keep them (the default)\n";

// The zoom range and tile sizes told here have to agree with RunExportCommand, which accepts a
// single digit 0 to 4 and counts 1 << zoom pixels a tile: 1, 2, 4, 8 and 16.
const char kExportHelp[] =
    "usage: velquor-data export MAP OUT.png [--zoom Z] [--format F] [--hand-drawn] [--labels] [--root ROOT]\n"
    "       velquor-data export --all DIR [--zoom Z] [--format F] [--hand-drawn] [--labels] [--root ROOT]\n"
    "\n"
    "Draws a whole catalogue map into one PNG or GIF picture, with the viewer's tiles and palette.\n"
    "MAP is a row number (0-35) or a name: u3, u4 or u5, a slash, then the menu name or the map\n"
    "file's name in lower case with other characters as \"-\" (u4/britannia, u5/britannia,\n"
    "u4/buccaneer-s-den, u4/den, u3/sosaria); the game part may be left out when the rest names\n"
    "one map only. \"velquor-data list\" shows every name. An output in the data root's DATA\n"
    "folder (a bind mount of it too), or another name of a file there, is refused. OUT may be a\n"
    "stream: - (standard output), /dev/stdout, /dev/fd/N or a device; the picture is written into\n"
    "it and the \"wrote\" line goes to standard error.\n"
    "\n"
    "  --zoom Z     0 to 4: tiles of 1, 2, 4, 8 or 16 pixels (default 4)\n"
    "  --format F   png or gif (default: gif when OUT ends in .gif, else png); OUT's extension, when\n"
    "               it has one, must be .png or .gif and agree with F\n"
    "  --hand-drawn the reduced tiles as velquor --enhanced shows them: the tile set's hand-drawn\n"
    "               (or automatic) tiles where its .QVH has them (default: the computed ones)\n"
    "  --labels     the names of the map's places (its .PLC file; signs and inscriptions aside)\n"
    "               written beside them, as velquor --enhanced shows them with n; the picture keeps\n"
    "               its size, and names that find no room at this zoom are left out and listed on\n"
    "               standard error\n"
    "  --root ROOT  the folder holding DATA (default: the data root velquor uses)\n"
    "  --all DIR    every map that is present, as DIR/<game>-<name>.png (or .gif)\n";

// One text serves all three actions, because "export", "import" and "auto" are plain first
// arguments of the single table entry "tiles" and not commands of their own.
const char kTilesHelp[] =
    "usage: velquor-data tiles export SET DIR [--force] [--root ROOT]\n"
    "       velquor-data tiles import SET DIR [--root ROOT]\n"
    "       velquor-data tiles auto SET [--force] [--root ROOT]\n"
    "\n"
    "Hand-drawn reduced tiles. SET is u3, u4 or u5 (that game's tile set below ROOT/DATA) or the\n"
    "path of a .QVT file; ROOT is the data root velquor uses unless --root names another.\n"
    "\n"
    "export writes every level of the set into DIR (made if missing) as PNG sheets in the set's\n"
    "palette, 16 tiles a row: tiles-16.png (the tiles themselves), and tiles-8.png, tiles-4.png,\n"
    "tiles-2.png, tiles-1.png (the reduced levels as velquor --enhanced shows them: the set's\n"
    "hand-drawn tiles where it has them, the computed ones elsewhere). A sheet already in DIR that\n"
    "shows anything else (drawing not yet imported) stops the export, unless --force is given.\n"
    "\n"
    "import reads the reduced sheets found in DIR back. Every tile pixel must have a colour of\n"
    "the palette and every sheet its level's size, or nothing is imported. Tiles that differ from\n"
    "the computed ones are written to the hand-drawn tile file beside the .QVT (same name, .QVH),\n"
    "each named automatic (what auto gives) or hand-drawn in the report; a level whose sheet is\n"
    "missing keeps its tiles. When no tile differs, the file is\n"
    "removed (or not made). The .QVT itself is never changed: edits of tiles-16.png are not read.\n"
    "\n"
    "auto writes reduced tiles that keep each tile's look into the .QVH: each reduced pixel takes\n"
    "the colour that covers most of its block, black only where the block has no other colour;\n"
    "in a set of 16 colours a block of 4 x 4 pixels or more with drawing on at least 40 % of it\n"
    "takes that colour's bright partner (forest reads apart from grass). At 1 and 2 pixels a tile\n"
    "each kind of ground (water, shallows, swamp, grass, forest, hills, mountains, lava, desert),\n"
    "known from the tiles' descriptions (Ultima V's LOOK2.DAT, else the legend's names), has a\n"
    "colour of its own, and the places (towns, castles, shrines, dungeons, ...) are light magenta.\n"
    "Tiles of the .QVH that differ from what auto gives were drawn by hand and are kept (a file of\n"
    "automatic tiles only is marked so), as is a .QVH made for another tile set; --force replaces\n"
    "them. The importer runs it for sets of 16 colours (import --plain-levels leaves it out); an\n"
    "import that replaces a tile set with another removes the old set's automatic .QVH and keeps\n"
    "one with tiles drawn by hand.\n"
    "\n"
    "import and auto lock the tile set's folder from reading its .QVH to writing it, as the\n"
    "importer does; one started while another writes there says so and waits.\n";

// The root's option appears here only as "[[--root]", so it is the "[" accepted by OptionsOf that
// lets a mistyped --root be recognised for this command.
const char kListHelp[] =
    "usage: velquor-data list [[--root] ROOT]\n"
    "\n"
    "Says which data root is used (default: the one velquor uses) and why, where the viewer finds its\n"
    "own files (the menu's picture and font), then lists the three tile sets and the 36 catalogue\n"
    "maps with their names for export: each is imported, sample (written by demo), missing, or\n"
    "damaged (shorter than the viewer needs).\n";

// A worked byte: 20 shifted right by two is tile 5, and 23 gives 5 as well, since the two low bits
// are dropped. The text names no option, so --help is the only one that can be suggested.
const char kConvertU3Help[] =
    "usage: velquor-data convert-u3 SRC DST\n"
    "\n"
    "Writes DST with every byte of SRC shifted right by two bits: an Ultima III .ULT map (tile\n"
    "numbers stored times four) becomes the .MAP file the viewer reads.\n";

// The numbers add up to a full map: 205 stored chunks and 51 inserted ones make 256 chunks of 256
// tiles each, which is 65536 tiles or 256 x 256.
const char kConvertBritHelp[] =
    "usage: velquor-data convert-brit SRC DST\n"
    "\n"
    "Builds the complete 256 x 256 Ultima V surface map from BRIT.DAT (205 chunks of 16 x 16) by\n"
    "inserting a chunk of tile 1 at each of the 51 places of the built-in list. The game itself places\n"
    "the chunks by a table in DATA.OVL, which differs from the list in four places; \"import\" uses it.\n";

// One row of the command table. `run` receives the words after the command name and returns the
// exit status. `help` must point to the same array that the command's function passes to Usage,
// because CommandOfHelp compares addresses and not text.
struct Command {
    const char* name;
    const char* help;
    std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)> run;
};

// Declared ahead because the helpers below search the table, while the table itself names the Run
// functions, which in turn call these helpers.
const std::vector<Command>& Commands();

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// The command whose help text this is; nullptr for the overview.
const Command* CommandOfHelp(const char* help) {
    // Compares pointers, so a copy of a help text with the same words would not be found.
    for (const Command& c : Commands())
        if (c.help == help) return &c;
    return nullptr;
}

// A wrong command line: the problem, then where the right one is told.
int Usage(std::ostream& err, const char* help, const std::string& problem) {
    // With kExportHelp the second line reads "Try 'velquor-data export --help'"; with kOverview no
    // command is found, the name is left out, and it reads "Try 'velquor-data --help'". Returning
    // the status from here lets callers report and leave in a single statement.
    const Command* command = CommandOfHelp(help);
    err << "velquor-data: " << problem << "\nTry 'velquor-data " << (command ? std::string(command->name) + " " : "")
        << "--help'\n";
    return kExitUsage;
}

// The options a help text names ("--root", "--force", ...): the command's help is the one
// list of its options.
std::vector<std::string> OptionsOf(const char* help) {
    // --help is put in by hand because RunVelquorData handles it for every command and a command's
    // own text need not mention it.
    std::vector<std::string> names = {"--help"};
    const std::string text = help;
    // From "[--root ROOT] [--vga]" this collects "--root" and "--vga". The loop step searches from
    // at + 2, so the body ends by setting `at` to end - 2, which makes the next search start
    // exactly behind the name just read.
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // Lower-case letters and hyphens belong to a name, so "--keep-existing" is read whole,
        // while "]", "=", a space or a full stop ends it. The cast is needed because std::islower
        // is undefined for negative char values.
        size_t end = at + 2;
        while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        const std::string name = text.substr(at, end - at);
        // A bare "--" has size 2 and is dropped. The character before must be a space or "[" (or
        // the text's start), which leaves out dashes inside a word or behind a quotation mark. The
        // last test keeps a name that occurs several times from being listed twice.
        if (name.size() > 2 && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '[') &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
        at = end - 2;
    }
    return names;
}

// "unknown option --forse", with the option meant when one is that close.
int UnknownOption(std::ostream& err, const char* help, const std::string& typed) {
    // Only the part before "=" is compared: "--rot=/maps" is looked up as "--rot", since the value
    // would make every name look far off. Without "=", find gives npos and substr keeps the whole
    // word. The message still shows the word as typed.
    const std::string meant = hostsuggest::Closest(typed.substr(0, typed.find('=')), OptionsOf(help));
    return Usage(err, help, "unknown option " + typed + (meant.empty() ? "" : "; did you mean " + meant + "?"));
}

// An empty name names no folder: taking it as "not given" would write to or read the default
// data root instead of the one meant (a variable that was not set, say).
const char kEmptyFolder[] = "an empty name names no folder";

// Options of the form "--name VALUE" or "--name=VALUE". An empty value is a mistake.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const char* name, std::optional<std::string>& value,
               std::string& problem) {
    // The result says whether args[i] was this option, not whether it was right: a mistake also
    // returns true, with `problem` set, so callers must look at `problem` before using the value.
    // On false neither `i` nor `value` has changed, which lets callers try several names in a row
    // with ||. An option given twice keeps its last value.
    const std::string& a = args[i];
    size_t n = std::strlen(name);
    const std::string missing = std::string(name) + " needs a value";
    // In this form the value is the next word, whatever it looks like: "--root -x" takes "-x" as
    // the folder. Moving `i` onto the value keeps the caller's loop from reading it again as an
    // argument of its own.
    if (a == name) {
        if (i + 1 >= args.size()) {
            // Returns before the emptiness test below, because `value` may hold nothing here and
            // must not be dereferenced.
            problem = missing;
            return true;
        }
        // `a` was bound to the option's word before `i` moves, so the test for folder options
        // below still sees the name and not the value.
        value = args[++i];
    } else if (a.size() > n && a.compare(0, n, name) == 0 && a[n] == '=') {
        // Only the first "=" separates: "--root=a=b" gives "a=b". A longer word such as "--rooted"
        // has no "=" at position n, falls through to false, and ends up as an unknown option.
        value = a.substr(n + 1);
    } else {
        return false;
    }
    if (value->empty()) {
        // The prefix test covers both "--root" and "--root=". For these options the message gets
        // the reason added; "--zoom=" is told only that it needs a value.
        const bool folder = a.rfind("--root", 0) == 0 || a.rfind("--into", 0) == 0 || a.rfind("--all", 0) == 0;
        problem = missing + (folder ? std::string("; ") + kEmptyFolder : "");
    }
    return true;
}

// The first empty word of `words` (folders named on the command line), or false.
bool AnyEmpty(const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.empty(); });
}

// A lone "-" is not an option, so export can take it as the name of standard output. An empty word
// is not one either and lands among the names, which is why the commands check folder names for
// emptiness. "--" does count as one, so the argument loops must test for it first.
bool LooksLikeOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// The data root of a command: the one given on its command line, else the one velquor uses.
// A command that writes never takes the current directory unless it is named; when velquor
// run from here would read the current directory's maps instead, it is said.
hostpaths::DataRoot Root(const std::optional<std::string>& given, hostpaths::Use use, std::ostream& err) {
    // A root not given is passed on as an empty string. The commands refuse an empty name typed by
    // the user before they come here, so the two cases can't be confused.
    const std::string option = given ? *given : std::string();
    const hostpaths::DataRoot root = hostpaths::ChooseDataRoot(option, use);
    // The second choice, made as a reader would make it, serves only the note: it finds out
    // whether the viewer would settle on the current directory. The root returned is the one
    // chosen first, whether or not the note is printed.
    if (use == hostpaths::Use::kWrite && root.currentPassedOver) {
        const hostpaths::DataRoot viewer = hostpaths::ChooseDataRoot(option, hostpaths::Use::kRead);
        if (viewer.from == hostpaths::RootFrom::kCurrentDirectory) {
            err << "velquor-data: note: writing below " << hostpaths::ForMessage(root.path) << "; velquor started in this folder reads "
                << hostpaths::ForMessage(viewer.path) << "/DATA instead (add --root . to write there)\n";
        }
    }
    return root;
}

// The root named by --root, or by the older spelling a command keeps (import's --into,
// demo's ROOT argument); naming it twice is a mistake.
bool OneRoot(std::optional<std::string>& root, const std::optional<std::string>& other, std::string& problem) {
    // With no second spelling `root` stays as it was, possibly unset, and the default is then left
    // to Root. Two spellings are refused even when they name the same folder.
    if (!other) return true;
    if (root) {
        problem = "name the root once (--root ROOT)";
        return false;
    }
    root = other;
    return true;
}

// A root that must already be there (export, list). Empty when it is; else the message.
std::string ExistingRoot(const hostpaths::DataRoot& root, const std::string& option) {
    // `option` is the spelling to show in the explanation ("--root"), not the value given for it.
    // The error_code forms of the file system calls are used so that an unreadable path gives a
    // message and not an exception.
    std::error_code ec;
    if (std::filesystem::is_directory(root.path, ec)) return {};
    const bool given = root.from == hostpaths::RootFrom::kOption;
    // A root the user did not type gets its origin explained, since the path alone would not show
    // where it came from.
    const std::string from =
        given ? "" : " (the data root, from " + hostpaths::ExplainOrigin(root, option, hostpaths::Use::kRead) + ")";
    const std::string shown = hostpaths::ForMessage(root.path);
    if (std::filesystem::exists(root.path, ec)) return shown + from + ": not a directory";
    // For a root named on the command line, the suggested commands repeat --root with it, in
    // ShellWord's form as they are meant to be typed. Otherwise they leave it out, because the
    // default applies again.
    const std::string word = given ? " " + hostpaths::ShellWord(root.path) : "";
    return shown + from + ": no such directory; import your games with 'velquor-data import" +
           (given ? " --root" + word : "") + " GAMEDIR' or make sample maps with 'velquor-data demo" +
           (given ? " --root" + word : "") + "'";
}

// The converters print the program's own DOS messages; a failure is also said on stderr,
// in host terms.
int RunConverter(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* help,
                 const char* command, void (*convert)(const char*, const char*)) {
    std::vector<std::string> files;
    // Turns false at the first "--"; words after it are file names even when they start with a
    // dash, a second "--" included.
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && LooksLikeOption(a)) return UnknownOption(err, help, a);
        files.push_back(a);
    }
    if (files.size() != 2) return Usage(err, help, "needs a source and an output file");
    // The converters return nothing, so their printed text is the only sign of how they fared.
    // Remembering the length first separates this run's text from earlier output: with 40
    // characters already there and 12 added, `said` becomes those 12. The size test below keeps
    // substr from throwing should the text have become shorter.
    size_t printed = pc::StdoutText().size();
    // The echo is off only during the conversion, so that the text reaches the user once, through
    // `out`, which may be any stream the caller chose.
    pc::SetStdoutEcho(false);
    convert(files[0].c_str(), files[1].c_str());
    pc::SetStdoutEcho(true);
    std::string said = pc::StdoutText().size() > printed ? pc::StdoutText().substr(printed) : "";
    out << said;
    // The word "ERROR" in the converter's text is what counts as failure. A converter that reports
    // one in other words would be answered with "wrote" and success.
    if (said.find("ERROR") != std::string::npos) {
        // Flushed first so that the converter's message really stands above the explanation when
        // both streams go to the same terminal.
        out.flush();
        std::error_code ec;
        // The names are resolved with pc::ResolvePath before they are examined, so the message
        // shows the resolved path, which may differ from the word typed.
        const std::string source = CanonicalForm(pc::ResolvePath(files[0].c_str())).string();
        const std::string output = CanonicalForm(pc::ResolvePath(files[1].c_str())).string();
        err << "velquor-data: " << command << ": ";
        // The cause is worked out afterwards from the state of the paths, the source before the
        // output. When neither explains the failure, the last branch refers back to the
        // converter's own text.
        if (!std::filesystem::exists(source, ec))
            err << hostpaths::ForMessage(source) << ": no such file\n";
        else if (std::filesystem::is_directory(source, ec))
            err << hostpaths::ForMessage(source) << ": is a directory\n";
        else if (std::filesystem::is_directory(output, ec))
            err << hostpaths::ForMessage(output) << ": is a directory\n";
        else
            err << hostpaths::ForMessage(output) << " was not written (the converter's message is above)\n";
        return kExitFailed;
    }
    out << "wrote " << files[1] << "\n";
    return kExitOk;
}

int RunImportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ImportOptions options;
    std::optional<std::string> root, into;
    bool optionsEnd = false;
    // Counts by index because TakeValue moves `i` past a value. The order of the tests matters:
    // "--" comes before the options, and LooksLikeOption comes last, since it would also match
    // every known option.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string problem;
        if (!optionsEnd && args[i] == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (TakeValue(args, i, "--root", root, problem) ||
                                   TakeValue(args, i, "--into", into, problem))) {
            if (!problem.empty()) return Usage(err, kImportHelp, problem);
        } else if (!optionsEnd && args[i] == "--vga") {
            options.vga = true;
        } else if (!optionsEnd && args[i] == "--plain-levels") {
            options.autoLevels = false;
        } else if (!optionsEnd && LooksLikeOption(args[i])) {
            return UnknownOption(err, kImportHelp, args[i]);
        } else {
            // Reached by plain words, a lone "-", empty words, and everything after "--".
            options.gameDirs.emplace_back(args[i]);
        }
    }
    if (options.gameDirs.empty()) return Usage(err, kImportHelp, "name at least one game directory");
    for (const std::filesystem::path& dir : options.gameDirs)
        if (dir.empty()) return Usage(err, kImportHelp, kEmptyFolder);
    std::string problem;
    if (!OneRoot(root, into, problem)) return Usage(err, kImportHelp, problem);
    // The root is chosen only after all the words have been checked, because Root may print a note
    // that would be out of place beside a usage error. kWrite keeps the current directory from
    // being picked silently.
    options.root = Root(root, hostpaths::Use::kWrite, err).path;
    return RunImport(options, out, err);
}

int RunDemoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // `keep` does not change what is done, since keeping files is the default; it is remembered
    // only to notice that --force was given as well.
    bool force = false, keep = false, optionsEnd = false;
    std::vector<std::string> roots;
    std::optional<std::string> root;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string problem;
        if (!optionsEnd && a == "--")
            optionsEnd = true;
        else if (!optionsEnd && TakeValue(args, i, "--root", root, problem)) {
            if (!problem.empty()) return Usage(err, kDemoHelp, problem);
        } else if (!optionsEnd && a == "--force")
            force = true;
        else if (!optionsEnd && a == "--keep-existing")
            keep = true;
        else if (!optionsEnd && LooksLikeOption(a))
            return UnknownOption(err, kDemoHelp, a);
        else
            roots.push_back(a);
    }
    if (force && keep) return Usage(err, kDemoHelp, "--force and --keep-existing contradict each other");
    // Counts both spellings together: "demo --root a b" gives 2 and is refused, "demo a" and "demo
    // --root a" give 1. With 0 the default root is used.
    if (roots.size() + (root ? 1 : 0) > 1) return Usage(err, kDemoHelp, "name one root folder at most");
    if (AnyEmpty(roots)) return Usage(err, kDemoHelp, kEmptyFolder);
    // From here on the bare argument and --root are the same thing; the count above guarantees
    // that nothing is overwritten.
    if (!roots.empty()) root = roots[0];
    const hostpaths::DataRoot dataRoot = Root(root, hostpaths::Use::kWrite, err);
    return RunDemo(dataRoot.path, force ? DemoMode::kReplace : DemoMode::kKeepExisting, out, err);
}

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> zoomText, root, all, formatText;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    ReducedTiles tiles = ReducedTiles::kComputed;
    bool labels = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string problem;
        if (!optionsEnd && args[i] == "--") {
            // Once this is set, each later word is taken as a name, so a map picture can be
            // written to a file whose name starts with a dash.
            optionsEnd = true;
        } else if (!optionsEnd && (TakeValue(args, i, "--zoom", zoomText, problem) ||
                                   TakeValue(args, i, "--root", root, problem) ||
                                   TakeValue(args, i, "--all", all, problem) ||
                                   TakeValue(args, i, "--format", formatText, problem))) {
            if (!problem.empty()) return Usage(err, kExportHelp, problem);
        } else if (!optionsEnd && args[i] == "--hand-drawn") {
            tiles = ReducedTiles::kHandDrawn;
        } else if (!optionsEnd && args[i] == "--labels") {
            labels = true;
        } else if (!optionsEnd && LooksLikeOption(args[i])) {
            return UnknownOption(err, kExportHelp, args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    int zoom = 4;
    if (zoomText) {
        // The length is tested before the digit, so "04", "10" and "4x" are refused and the
        // subtraction below can only give 0 to 4.
        if (zoomText->size() != 1 || (*zoomText)[0] < '0' || (*zoomText)[0] > '4')
            return Usage(err, kExportHelp, "--zoom takes 0, 1, 2, 3 or 4, not \"" + *zoomText + "\"");
        zoom = (*zoomText)[0] - '0';
    }
    if (formatText && *formatText != "png" && *formatText != "gif")
        return Usage(err, kExportHelp, "--format takes png or gif, not \"" + *formatText + "\"");
    if (all) {
        // --all already brings its folder as its value, so each further word is one too many.
        // Without --all exactly two words are needed, and later code reads positional[0] and
        // positional[1] relying on it.
        if (!positional.empty()) return Usage(err, kExportHelp, "--all takes no map name");
    } else if (positional.size() != 2) {
        return Usage(err, kExportHelp, "needs a map and an output file");
    }
    // The picture's format: --format, else the output's extension; a name without one is PNG.
    PictureFormat format = PictureFormat::kPng;
    if (formatText) format = *formatText == "gif" ? PictureFormat::kGif : PictureFormat::kPng;
    if (!all) {
        // "MAP.GIF" counts as .gif because the extension is put in lower case first. Names without
        // one, such as "-", skip the checks and keep the format from --format, or PNG.
        const std::string extension = LowerAscii(std::filesystem::path(positional[1]).extension().string());
        if (!extension.empty()) {
            if (extension != ".png" && extension != ".gif")
                return Usage(err, kExportHelp, positional[1] + ": the pictures are PNG (.png) or GIF (.gif), not " + extension);
            // An extension and --format must agree: "--format gif" with "out.png" is refused, with
            // "out.gif" it passes. Without --format the extension alone decides. With --all there
            // is no output name, and this whole step is left out.
            const PictureFormat named = extension == ".gif" ? PictureFormat::kGif : PictureFormat::kPng;
            if (formatText && named != format)
                return Usage(err, kExportHelp, "--format " + *formatText + " does not go with the name " + positional[1]);
            format = named;
        }
    }
    // Stays -1 with --all, which returns before `row` is used as an index into g_MapEntries.
    int row = -1;
    std::string why;
    if (!all) {
        row = FindMap(positional[0], &why);
        if (row < 0) {
            // FindMap's own reason is printed without the "Try ... --help" line, but the status is
            // still that of a wrong command line. The name is looked up before the data root, so a
            // mistyped map is reported even where no data exists.
            err << "velquor-data: " << why << "\n";
            return kExitUsage;
        }
    }
    const hostpaths::DataRoot dataRoot = Root(root, hostpaths::Use::kRead, err);
    const std::string problem = ExistingRoot(dataRoot, "--root");
    if (!problem.empty()) {
        err << "velquor-data: " << problem << "\n";
        return kExitFailed;
    }
    const std::filesystem::path rootPath = dataRoot.path;
    if (all) return ExportAll(rootPath, *all, zoom, out, err, format, tiles, labels);
    // Checked ahead of the drawing so that a map that was never imported gets a message naming the
    // expected path and the way to obtain it.
    if (!MapPresent(rootPath, row)) {
        err << "velquor-data: " << MapMenuName(row) << ": "
            << ResolveBelow(rootPath, g_MapEntries[row].pMapPath).string()
            << ": no such file (import the game's files or make the sample maps first)\n";
        return kExitFailed;
    }
    std::string warning;
    LabelReport report;
    PictureWent went = PictureWent::kFile;
    out.flush();   // all that was said before the picture, when it goes to standard output
    // `why` is filled for a failure, `warning` for a picture that was made with a reservation.
    // Passing no report is how ExportMap learns that no names are wanted. `went` tells where the
    // picture ended up, which decides below where the closing line may go.
    if (!ExportMap(rootPath, row, zoom, positional[1], &why, format, tiles, &warning, labels ? &report : nullptr,
                   &went)) {
        err << "velquor-data: " << why << "\n";
        return kExitFailed;
    }
    if (!warning.empty()) err << "velquor-data: warning: " << warning << "\n";
    if (labels) {
        for (const std::string& w : report.warnings) err << "velquor-data: warning: " << w << "\n";
        if (const std::string line = LeftOutLine(MapMenuName(row), zoom, report); !line.empty()) err << line << "\n";
        // Only for a map that yielded no names whatever. Names that merely found no room are in
        // `leftOut` and were reported by the line above. The text then tells a place file without
        // entries from one that isn't there.
        if (report.named == 0 && report.leftOut.empty()) {
            char placeFile[128] = "";
            PlaceFileName(g_MapEntries[row].pMapPath, placeFile, sizeof placeFile);
            const std::string path = hostpaths::ForMessage(ResolveBelow(rootPath, placeFile).string());
            err << "velquor-data: warning: " << MapMenuName(row) << " has no places to name ("
                << (report.placeFile ? path + " lists none; signs and inscriptions are not named" : "no " + path)
                << "); the picture has no names\n";
        }
    }
    const MapEntry& e = g_MapEntries[row];
    // Pixels along one side of a tile: zoom 0 gives 1, zoom 4 gives 16. The sizes printed below
    // are tiles times this, so a map 256 tiles wide is 2048 pixels wide at zoom 3.
    int side = 1 << zoom;
    // A picture written into a stream gets no line after it there: the line goes to the
    // error stream, unless the picture went there.
    if (went != PictureWent::kStandardError) {
        std::ostream& said = went == PictureWent::kFile ? out : err;
        said << "wrote " << (positional[1] == "-" ? std::string("the picture to standard output") : hostpaths::ForMessage(positional[1]))
             << ": " << MapMenuName(row) << ", " << e.uwChunksAcross * e.uwChunkWidth * side << " x "
             << e.uwChunksDown * e.uwChunkHeight * side << " pixels";
        if (labels) said << ", " << report.named << (report.named == 1 ? " name" : " names");
        said << "\n";
    }
    return kExitOk;
}

int RunTilesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> root;
    // Holds the action first, then its arguments: "tiles export u4 sheets" gives "export", "u4"
    // and "sheets". Options may stand anywhere between them, because they are taken out in the
    // loop.
    std::vector<std::string> positional;
    bool force = false, optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string problem;
        if (!optionsEnd && args[i] == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && TakeValue(args, i, "--root", root, problem)) {
            if (!problem.empty()) return Usage(err, kTilesHelp, problem);
        } else if (!optionsEnd && args[i] == "--force") {
            force = true;
        } else if (!optionsEnd && LooksLikeOption(args[i])) {
            return UnknownOption(err, kTilesHelp, args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    // Tests for emptiness first, as positional[0] would not exist otherwise. After this the action
    // is one of the three words, and the code below relies on it by treating whatever is neither
    // auto nor export as import.
    if (positional.empty() || (positional[0] != "export" && positional[0] != "import" && positional[0] != "auto")) {
        return Usage(err, kTilesHelp, "tiles needs export, import or auto");
    }
    // auto is dealt with apart because it takes two words where the others take three; a folder
    // given to it is refused rather than ignored.
    if (positional[0] == "auto") {
        if (positional.size() != 2) return Usage(err, kTilesHelp, "tiles auto needs a tile set (and no folder)");
        return AutoTiles(positional[1], Root(root, hostpaths::Use::kWrite, err).path, force, out, err);
    }
    if (positional.size() != 3) return Usage(err, kTilesHelp, "tiles " + positional[0] + " needs a tile set and a folder");
    if (positional[2].empty()) return Usage(err, kTilesHelp, kEmptyFolder);
    // export chooses its root with kWrite too, although it writes its sheets elsewhere. It thus
    // reads the tile set by the same rule that import and auto follow, and edited sheets go back
    // to the set they came from when the surroundings are unchanged.
    const std::filesystem::path rootPath = Root(root, hostpaths::Use::kWrite, err).path;
    if (positional[0] == "export") return ExportTileSheets(positional[1], rootPath, positional[2], force, out, err);
    if (force) return Usage(err, kTilesHelp, "--force goes with tiles export and tiles auto only");
    return ImportTileSheets(positional[1], rootPath, positional[2], out, err);
}

int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> root;
    std::vector<std::string> roots;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string problem;
        if (!optionsEnd && args[i] == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && TakeValue(args, i, "--root", root, problem)) {
            if (!problem.empty()) return Usage(err, kListHelp, problem);
        } else if (!optionsEnd && LooksLikeOption(args[i])) {
            return UnknownOption(err, kListHelp, args[i]);
        } else {
            roots.push_back(args[i]);
        }
    }
    // The same counting as in RunDemoCommand: one root in either spelling, or none for the
    // default.
    if (roots.size() + (root ? 1 : 0) > 1) return Usage(err, kListHelp, "name one root folder at most");
    if (AnyEmpty(roots)) return Usage(err, kListHelp, kEmptyFolder);
    if (!roots.empty()) root = roots[0];
    // kRead allows the current directory to be chosen as the viewer would choose it, so the
    // listing shows the maps velquor would find from here.
    const hostpaths::DataRoot dataRoot = Root(root, hostpaths::Use::kRead, err);
    const std::string problem = ExistingRoot(dataRoot, "--root");
    if (!problem.empty()) {
        err << "velquor-data: " << problem << "\n";
        return kExitFailed;
    }
    ListDataRoot(dataRoot, hostpaths::ExplainOrigin(dataRoot, "--root", hostpaths::Use::kRead), out);
    return kExitOk;
}

const std::vector<Command>& Commands() {
    // Built at the first call and kept until the program ends, so the Command pointers handed out
    // by FindCommand and CommandOfHelp stay valid. UnknownCommand also takes its suggestions from
    // here, so a new row is enough to make a command known to both.
    static const std::vector<Command> commands = {
        {"import", kImportHelp, RunImportCommand},
        {"demo", kDemoHelp, RunDemoCommand},
        {"export", kExportHelp, RunExportCommand},
        {"list", kListHelp, RunListCommand},
        {"tiles", kTilesHelp, RunTilesCommand},
        {"convert-u3", kConvertU3Help,
         [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
             // RunConverter needs more than `run` can pass, so the lambda adds the help text, the
             // word used in messages and the conversion function. The text must be the one in this
             // row, or usage errors would point to another command.
             return RunConverter(a, o, e, kConvertU3Help, "convert-u3", ConvertU3Map);
         }},
        {"convert-brit", kConvertBritHelp,
         [](const std::vector<std::string>& a, std::ostream& o, std::ostream& e) {
             return RunConverter(a, o, e, kConvertBritHelp, "convert-brit", ConvertBRIT);
         }},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    // The match is exact and depends on case; near misses are left to UnknownCommand.
    for (const Command& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

int UnknownCommand(std::ostream& err, const std::string& name) {
    // "help" is answered in RunVelquorData and has no row in the table, so it is added by hand to
    // be suggested for "hlep".
    std::vector<std::string> names = {"help"};
    for (const Command& c : Commands()) names.emplace_back(c.name);
    const std::string meant = hostsuggest::Closest(name, names);
    return Usage(err, kOverview,
                 "no command called \"" + name + "\"" + (meant.empty() ? "" : "; did you mean \"" + meant + "\"?"));
}

// Sentences about unfinished files of earlier runs that were cleaned up go to the command's
// error stream while it runs.
struct NoticesTo {
    // The sink keeps a reference to `err`, so the stream has to live at least as long as this
    // object.
    explicit NoticesTo(std::ostream& err) {
        safewrite::SetNoticeSink([&err](const std::string& text) { err << "note: " << text << "\n"; });
    }
    // Puts in an empty sink on every way out, exceptions included, so that no later notice is
    // written to a stream that may be gone. An earlier sink is not brought back.
    ~NoticesTo() { safewrite::SetNoticeSink({}); }
};

}  // namespace

int RunVelquorData(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Has to be a named object: a temporary would be destroyed at the end of this line, and the
    // command would run without a sink.
    NoticesTo notices(err);
    // Nothing to do counts as a wrong command line, so the text goes to `err`; the same text asked
    // for with "help" goes to `out` with success. Past this test args[0] exists.
    if (args.empty()) {
        err << kOverview;
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == "--version") {
        out << hostabout::VersionText("velquor-data");
        return kExitOk;
    }
    if (IsHelp(name) || name == "help") {
        // Only the word "help" takes a command name after it: "help export" prints export's text,
        // while "--help export" prints the general one. Words after the second are not looked at.
        if (name == "help" && args.size() > 1) {
            const Command* c = FindCommand(args[1]);
            if (!c) return UnknownCommand(err, args[1]);
            out << c->help;
            return kExitOk;
        }
        out << kOverview;
        return kExitOk;
    }
    const Command* c = FindCommand(name);
    if (!c) {
        // An option in the command's place is compared only with the two that are valid there. A
        // command's own option placed first, such as "--root", is therefore called unknown.
        if (LooksLikeOption(name)) {
            const std::string meant = hostsuggest::Closest(name, {"--help", "--version"});
            return Usage(err, kOverview, "unknown option " + name + (meant.empty() ? "" : "; did you mean " + meant + "?"));
        }
        return UnknownCommand(err, name);
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help wins over all other words and is looked for before the command checks anything, so
    // "export --zoom 9 --help" prints the help and not the zoom error. This also holds where
    // --help stands in the place of an option's value.
    for (const std::string& a : rest) {
        // Behind "--" the words are names, so "--help" there is handed to the command like any
        // other argument.
        if (a == "--") break;
        if (IsHelp(a)) {
            out << c->help;
            return kExitOk;
        }
    }
    return c->run(rest, out, err);
}

}  // namespace vdata

// The `velquor` program: the map viewer on the modelled PC, in a window or headless.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/games.h"
#include "hosts/cli/command_line.h"
#include "base/locations.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "catalogue/map_names.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/viewer.h"
#ifdef VELQUOR_HAVE_SDL
#include "hosts/cli/music_catalogue.h"
#include "hosts/common/first_start.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/window/window_module.h"
#endif

// Sanitizer builds: the system's display libraries (the D-Bus client SDL uses, Mesa's GL
// driver that the renderer probe loads) keep allocations until exit that the leak checker
// would report as ours. Full stacks are needed to recognise them once a driver is unloaded.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
// The leak checker finds this function by its C name. Each line silences leaks whose stack passes
// through a library matching the text after the colon.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGL.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libX11.so\n";
}
#endif

namespace {

namespace fs = std::filesystem;

// Returns the exit status for wrong usage, so that main can report and leave in one statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "velquor: %s\nTry 'velquor --help' for the options.\n", message.c_str());
    return 2;
}

// With the error code overload, a path that cannot be examined counts as not a file instead of
// throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The import command that fills this data root.
std::string ImportCommand(const hostpaths::DataRoot& root) {
    // The importer writes into the current directory only when it is named.
    if (root.from != hostpaths::RootFrom::kOption && root.from != hostpaths::RootFrom::kCurrentDirectory) {
        return "velquor-data import GAMEDIR";
    }
    return "velquor-data import --root " + hostpaths::ShellWord(root.path) + " GAMEDIR";
}

bool IsDataFolderName(const fs::path& path) {
    std::string name = path.filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "DATA";
}

// --data names a folder that is plainly not a data root: a game's own folder, or the DATA
// folder of a root. Says what works instead and returns true.
bool ReportMistakenRoot(const hostpaths::DataRoot& root) {
    if (root.from != hostpaths::RootFrom::kOption) return false;
    // ROOT/DATA, or one of its game folders ROOT/DATA/ULTIMA4.
    const fs::path given(root.path);
    for (const fs::path& data : {given, given.parent_path()}) {
        if (!IsDataFolderName(data)) continue;
        const std::string parent = data.parent_path().string();
        std::fprintf(stderr, "velquor: %s is %sthe DATA folder of %s, not a data root: run 'velquor --data %s'\n",
                     hostpaths::ForMessage(root.path).c_str(), data == given ? "" : "in ",
                     hostpaths::ForMessage(parent).c_str(), hostpaths::ShellWord(parent).c_str());
        return true;
    }
    // A folder whose DATA holds a Velquor tile set is a data root, whatever else lies in it.
    if (hostpaths::HoldsMaps(root.path)) return false;
    const std::vector<vdata::Game> games = vdata::GamesInFolder(root.path);
    if (!games.empty()) {
        std::string names;
        for (size_t i = 0; i < games.size(); ++i) {
            names += (i == 0 ? "" : i + 1 == games.size() ? " and " : ", ") + std::string(vdata::GameName(games[i]));
        }
        std::fprintf(stderr,
                     "velquor: %s holds the game files of %s, which velquor cannot show as they are: import them "
                     "with 'velquor-data import %s', then run 'velquor' alone\n",
                     hostpaths::ForMessage(root.path).c_str(), names.c_str(), hostpaths::ShellWord(root.path).c_str());
        return true;
    }
    return false;
}

// One line on stderr when maps of the catalogue cannot be opened for want of their files.
// Returns how many cannot; `mistaken` tells whether --data plainly names no data root.
int ReportMissingMaps(const hostpaths::DataRoot& root, bool& mistaken) {
    std::error_code ec;
    if (!fs::exists(root.path, ec)) {
        std::fprintf(stderr,
                     "velquor: the data root %s does not exist yet: import your games with '%s', or make "
                     "sample maps with 'velquor-data demo'\n",
                     hostpaths::ForMessage(root.path).c_str(), ImportCommand(root).c_str());
        return MAP_COUNT;
    }
    int missing = 0;
    // The catalogue's files lie in a few folders: each is read once for all of them.
    pc::BelowResolver below(root.path);
    for (const MapEntry& e : g_MapEntries) {
        if (!IsFile(below.Resolve(e.pMapPath)) || !IsFile(below.Resolve(e.pTileSetPath))) ++missing;
    }
    if (missing == 0) return 0;
    mistaken = ReportMistakenRoot(root);
    if (mistaken) return missing;
    const std::string list = root.from == hostpaths::RootFrom::kOption
                                 ? "velquor-data list --root " + hostpaths::ShellWord(root.path)
                                 : "velquor-data list";
    std::fprintf(stderr,
                 "velquor: %d of the %d maps are missing below %s: import your games with '%s' ('%s' shows which)\n",
                 missing, MAP_COUNT, hostpaths::ForMessage(root.path).c_str(), ImportCommand(root).c_str(), list.c_str());
    return missing;
}

// The map --open named could not be opened: which of its files is missing, or that the
// program's message (on standard output) says what was wrong with them.
void ReportFailedOpen(const hostpaths::DataRoot& root, int row) {
    const MapEntry& e = g_MapEntries[row];
    pc::BelowResolver below(root.path);
    for (const char* dos : {e.pMapPath, e.pTileSetPath}) {
        const std::string path = below.Resolve(dos);
        if (IsFile(path)) continue;
        std::fprintf(stderr, "velquor: --open %s: %s: no such file (import the game's files with '%s')\n",
                     vdata::MapMenuName(row).c_str(), hostpaths::ForMessage(path).c_str(), ImportCommand(root).c_str());
        return;
    }
    std::fprintf(stderr, "velquor: --open %s: the map could not be opened (the program's message is on standard output)\n",
                 vdata::MapMenuName(row).c_str());
}

// The program stopped on one of its failure messages: say in the host's terms which file was
// the trouble and what to do.
void ReportFailure(const hostpaths::DataRoot& root, const std::string& printed) {
    for (const std::string& dos : hostpaths::ProgramFiles()) {
        if (printed.find(dos) == std::string::npos) continue;
        const hostpaths::Located file = hostpaths::FindProgramFile(root.path, dos);
        const std::string name = hostpaths::SlashForm(dos);
        if (file.where != hostpaths::Where::kMissing) {
            std::fprintf(stderr,
                         "velquor: %s: the program could not read this file (its message is above); replace it "
                         "or reinstall Velquor\n",
                         hostpaths::ForMessage(file.path).c_str());
            return;
        }
        std::string searched = hostpaths::ForMessage(root.path);
        const std::vector<hostpaths::FileRoot> roots = hostpaths::ProgramFileRoots();
        for (const hostpaths::FileRoot& r : roots) searched += " or " + hostpaths::ForMessage(r.path);
        const std::string installed =
            roots.empty() ? " (and there is no installed data at " + hostpaths::ForMessage(hostpaths::InstalledDataDir()) + ")" : "";
        std::fprintf(stderr,
                     "velquor: %s: no such file below %s%s; reinstall Velquor, or pass --data with a folder "
                     "that holds %s\n",
                     name.c_str(), searched.c_str(), installed.c_str(), name.c_str());
        return;
    }
    std::fprintf(stderr, "velquor: the program stopped on an error (its message is above)\n");
}

// What is wrong with the data root from the environment or with the screenshot folder (which
// is made here when missing); empty when nothing is.
std::string CheckRun(const cli::Settings& settings, const hostpaths::DataRoot& root) {
    if (root.from == hostpaths::RootFrom::kEnvironment) {
        std::error_code ec;
        if (fs::exists(root.path, ec) && !fs::is_directory(root.path, ec)) {
            return "VELQUOR_DATA=" + hostpaths::ForMessage(root.path) + ": not a folder";
        }
        if (!fs::is_directory(root.path, ec)) return "VELQUOR_DATA=" + hostpaths::ForMessage(root.path) + ": no such folder";
    }
    if (!settings.headless) return cli::PrepareScreenshotDir(settings.screenshotDir);
    return "";
}

// Tells the model where the program's own files are and says which maps are missing; returns
// how many are, and in `mistaken` whether --data plainly names no data root.
int PrepareFiles(const hostpaths::DataRoot& root, bool& mistaken) {
    std::vector<std::string> fallback;
    for (const hostpaths::FileRoot& r : hostpaths::ProgramFileRoots()) fallback.push_back(r.path);
    pc::SetProgramFiles(hostpaths::ProgramFiles(), fallback);
    return ReportMissingMaps(root, mistaken);
}

// How a run went: its status, and whether the program returned by itself (then the report
// looks at what it printed). `exitNow`: velquor ends with `status` as it is, with no report.
struct RunEnd {
    int status = 0;
    bool programReturned = false;
    bool exitNow = false;
};

void Program() { Introduction(); }

RunEnd RunHeadless(const cli::Settings& settings, const hostpaths::DataRoot& root) {
    RunEnd end;
    std::vector<headless::ScriptKey> keys;
    std::string error;
    if (!headless::ParseKeyScript(settings.keyScript, keys, error)) {
        end.status = Usage(error);
        end.exitNow = true;
        return end;
    }
    headless::Options hopts;
    hopts.keepFrames = false;
    hopts.keyScript = settings.keyScript;
    hopts.dataRoot = root.path;
    hopts.maxFrames = settings.maxFrames;
    hopts.captureFrames = settings.captureFrames;
    hopts.captureEvery = settings.captureEvery;
    hopts.captureLast = settings.captureLast;
    hopts.outDir = settings.outDir;
    headless::Result result = headless::Run(hopts, Program);
    ViewerReleaseAll();
    std::fflush(stdout);
    if (result.status != 0 && !result.message.empty()) {
        std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
    }
    end.status = result.status;
    end.programReturned = result.status == 0;
    return end;
}

#ifdef VELQUOR_HAVE_SDL
// A run that shows something without a display: it saves a picture of the menu and ends
// with QUIT.
std::string MenuPictureCommand(const hostpaths::DataRoot& root) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    std::string command = ec ? std::string("velquor") : firststart::CommandWord(self.string());
    command += " --headless";
    if (root.from == hostpaths::RootFrom::kOption) command += " --data " + hostpaths::ShellWord(root.path);
    return command + " --keys '@200 Esc @210 Enter' --capture 150 --out velquor-frames";
}

// Whether the window offers sample maps before the program starts: when no map can be
// opened, unless that offer was declined for this data root. Once maps open, a decline is
// forgotten, so the offer comes again should the data root be emptied.
firststart::Offer FirstStartOffer(const hostpaths::DataRoot& root, bool noMapOpens) {
    firststart::Offer offer;
    offer.dataRoot = root.path;
    offer.stateFile = firststart::StateFile();
    offer.dataTool = hostpaths::DataToolPath();
    const bool declined = firststart::Declined(offer.stateFile, root.path);
    if (!noMapOpens && declined) {
        std::string error;
        if (!firststart::SetDeclined(offer.stateFile, root.path, false, &error)) {
            std::fprintf(stderr, "velquor: %s\n", error.c_str());
        }
    }
    offer.offer = noMapOpens && !declined;
    return offer;
}

#endif

RunEnd RunWindow([[maybe_unused]] const cli::Settings& settings, [[maybe_unused]] const hostpaths::DataRoot& root,
                 [[maybe_unused]] int missingMaps) {
    RunEnd end;
#ifdef VELQUOR_HAVE_SDL
    sdlhost::Options wopts;
    wopts.dataRoot = root.path;
    wopts.fullscreen = settings.fullscreen;
    wopts.scale = settings.scale;
    wopts.screenshotDir = settings.screenshotDir;
    wopts.screenshotFormat = settings.screenshotGif ? hostshot::Format::kGif : hostshot::Format::kPng;
    wopts.stats = settings.stats;
    wopts.musicDir = settings.musicDir;
    wopts.mapAdvice = "import your games with '" + ImportCommand(root) + "'";
    wopts.firstStart = FirstStartOffer(root, missingMaps == MAP_COUNT);
    std::string why;
    const windowmodule::RunFn runWindow = windowmodule::Load(&why);
    if (runWindow == nullptr) {
        std::fprintf(stderr,
                     "velquor: cannot load the window host: %s\nvelquor: reinstall Velquor, or run without a "
                     "window with --headless (see velquor --help)\n",
                     why.c_str());
        end.status = 1;
        end.exitNow = true;
        return end;
    }
    sdlhost::Result result;
    const std::function<void()> run = Program;
    runWindow(&wopts, cli::MusicCatalogue, &run, &result);
    ViewerReleaseAll();
    std::fflush(stdout);
    if (result.noWindow) {
        std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
        std::fprintf(stderr,
                     "velquor: without a window, this saves a picture of the menu as "
                     "velquor-frames/frame-000150.png: %s\n"
                     "velquor: (--headless and its key scripts: see velquor --help; the README shows the window "
                     "on a virtual display, Xvfb)\n",
                     MenuPictureCommand(root).c_str());
    } else if (result.status != 0 && !result.message.empty()) {
        std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
    }
    end.status = result.status;
    end.programReturned = result.status == 0 && !result.windowClosed && !result.noWindow;
#else
    std::fprintf(stderr,
                 "velquor: this build has no window (it was built without SDL2); run with --headless "
                 "(see velquor --help)\n");
    end.status = 1;
    end.exitNow = true;
#endif
    return end;
}

// The host's own report after the run, and velquor's exit status.
int Report(const cli::Settings& settings, const hostpaths::DataRoot& root, const RunEnd& end) {
    int status = end.status;
    // The DOS program sets no exit status; a run that ended without QUIT stopped on one of
    // its failure messages.
    if (end.programReturned && !EndedAfterQuit(pc::StdoutText())) {
        ReportFailure(root, pc::StdoutText());
        status = 1;
    }
    if (g_Enhanced.openFailed) {
        ReportFailedOpen(root, settings.openMap);
        if (status == 0 || status == 3) status = 1;
    }
    if (g_Enhanced.gotoMissed) {
        const std::string closest = g_Enhanced.gotoClosest[0] != '\0' ? std::string("; ") + g_Enhanced.gotoClosest : "";
        std::fprintf(stderr, "velquor: --goto %s: the map has no place of that name (see its .PLC file)%s\n",
                     g_Enhanced.gotoName, closest.c_str());
        // A script learns of the miss from the status; in the window the player saw it in the
        // legend, and a run that ended with QUIT is a success.
        if (settings.headless && (status == 0 || status == 3)) status = 6;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Parsed parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case cli::Action::kHelp:
            std::fputs(cli::HelpText(), stdout);
            return 0;
        case cli::Action::kVersion:
            std::fputs(cli::VersionText().c_str(), stdout);
            return 0;
        case cli::Action::kUsage:
            return Usage(parsed.error);
        case cli::Action::kRun:
            break;
    }
    const cli::Settings& settings = parsed.settings;
    g_Enhanced = cli::Enhancements(settings);
    const hostpaths::DataRoot root = hostpaths::ChooseDataRoot(settings.dataRoot);
    const std::string problem = CheckRun(settings, root);
    if (!problem.empty()) return Usage(problem);
    bool mistakenRoot = false;
    const int missingMaps = PrepareFiles(root, mistakenRoot);
    // --data naming a game's folder or a DATA folder is a wrong command line: the message
    // said what to run instead.
    if (mistakenRoot) return 2;
    const RunEnd end = settings.headless ? RunHeadless(settings, root) : RunWindow(settings, root, missingMaps);
    if (end.exitNow) return end.status;
    return Report(settings, root, end);
}

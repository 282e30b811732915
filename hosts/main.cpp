// The `velquor` program: the map viewer on the modelled PC, in a window or headless.
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/cli/command_line.h"
#include "hosts/headless/headless.h"
#include "viewer/alloc.h"
#include "viewer/enhanced.h"
#include "viewer/viewer.h"
#ifdef VELQUOR_HAVE_SDL
#include "hosts/sdl/music.h"
#include "hosts/sdl/sdl_host.h"
#include "tools/lib/exporter.h"
#include "viewer/catalogue.h"
#endif

// Sanitizer builds: the system's display libraries (the D-Bus client SDL uses, Mesa's GL
// driver that the renderer probe loads) keep allocations until exit that the leak checker
// would report as ours. Full stacks are needed to recognise them once a driver is unloaded.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libGL.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libX11.so\n";
}
#endif

namespace {

int Usage(const std::string& message) {
    std::fprintf(stderr, "velquor: %s\nTry 'velquor --help' for the options.\n", message.c_str());
    return 2;
}

#ifdef VELQUOR_HAVE_SDL
// What the names of a music list stand for: the file the program opens before each menu (its
// font), and each catalogue map with its game, named as velquor-data names them.
music::Catalogue MusicCatalogue() {
    music::Catalogue catalogue;
    catalogue.menuFile = "DATA\\LOGO.FNT";
    for (int row = 0; row < MAP_COUNT; ++row) {
        const std::string name = vdata::MapMenuName(row);
        catalogue.maps.push_back({g_MapEntries[row].pMapPath, name.substr(0, name.find('/'))});
    }
    catalogue.findMap = vdata::FindMap;
    return catalogue;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    cli::Parsed parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case cli::Action::kHelp:
            std::fputs(cli::HelpText(), stdout);
            return 0;
        case cli::Action::kVersion:
            std::fputs(cli::VersionText(), stdout);
            return 0;
        case cli::Action::kUsage:
            return Usage(parsed.error);
        case cli::Action::kRun:
            break;
    }
    const cli::Settings& settings = parsed.settings;
    g_Enhanced.enabled = settings.enhanced;
    g_Enhanced.openMap = settings.openMap;
    g_Enhanced.openZoom = settings.openZoom;
    std::snprintf(g_Enhanced.gotoName, sizeof g_Enhanced.gotoName, "%s", settings.gotoName.c_str());

    auto program = [] { Introduction(); };
    int status = 0;

    if (settings.headless) {
        std::vector<headless::ScriptKey> keys;
        std::string error;
        if (!headless::ParseKeyScript(settings.keyScript, keys, error)) return Usage(error);
        headless::Options hopts;
        hopts.keepFrames = false;
        hopts.keyScript = settings.keyScript;
        hopts.dataRoot = settings.dataRoot;
        hopts.maxFrames = settings.maxFrames;
        hopts.captureFrames = settings.captureFrames;
        hopts.captureEvery = settings.captureEvery;
        hopts.captureLast = settings.captureLast;
        hopts.outDir = settings.outDir;
        headless::Result result = headless::Run(hopts, program);
        ViewerReleaseAll();
        std::fflush(stdout);
        if (result.status != 0 && !result.message.empty()) {
            std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
        }
        status = result.status;
    } else {
#ifdef VELQUOR_HAVE_SDL
        sdlhost::Options wopts;
        wopts.dataRoot = settings.dataRoot;
        wopts.fullscreen = settings.fullscreen;
        wopts.scale = settings.scale;
        wopts.screenshotDir = settings.screenshotDir;
        wopts.screenshotFormat = settings.screenshotGif ? hostshot::Format::kGif : hostshot::Format::kPng;
        wopts.stats = settings.stats;
        wopts.musicDir = settings.musicDir.empty() ? music::FindFolder(settings.dataRoot) : settings.musicDir;
        if (!wopts.musicDir.empty()) wopts.musicCatalogue = MusicCatalogue();
        sdlhost::Result result = sdlhost::Run(wopts, program);
        ViewerReleaseAll();
        std::fflush(stdout);
        if (result.noWindow) {
            std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
            std::fprintf(stderr, "velquor: to run without a display, use --headless (see velquor --help)\n");
        } else if (result.status != 0 && !result.message.empty()) {
            std::fprintf(stderr, "velquor: %s\n", result.message.c_str());
        }
        status = result.status;
#else
        std::fprintf(stderr,
                     "velquor: this build has no window (it was built without SDL2); run with --headless "
                     "(see velquor --help)\n");
        return 1;
#endif
    }
    if (g_Enhanced.gotoMissed) {
        std::fprintf(stderr, "velquor: --goto %s: the map has no place of that name (see its .PLC file)\n",
                     g_Enhanced.gotoName);
        if (status == 0 || status == 3) status = 6;
    }
    return status;
}

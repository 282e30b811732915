// The `velquor` program: the map viewer on the modelled PC, in a window or headless.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless.h"
#include "viewer/alloc.h"
#include "viewer/viewer.h"
#ifdef VELQUOR_HAVE_SDL
#include "hosts/sdl/sdl_host.h"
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

const char* const kVersion = "Velquor 1.2.0";
constexpr uint64_t kDefaultMaxFrames = 100000;

const char* const kHelp =
    "Usage: velquor [options]\n"
    "\n"
    "Velquor shows the maps of ULTIMA III, IV and V. With no options it runs in a window and\n"
    "reads its files from DATA in the current directory.\n"
    "\n"
    "Options:\n"
    "  --data DIR            read DATA from DIR instead of the current directory\n"
    "  --fullscreen          start in full screen (Alt+Enter toggles it)\n"
    "  --scale N             open the window at N x 640x480 (1 to 16; default: the largest\n"
    "                        that fits the screen)\n"
    "  --screenshot-dir DIR  where F12 saves screenshots (velquor-NNNN.png; default: the\n"
    "                        current directory)\n"
    "  --headless            run without a window, on modelled time alone, with keys from a\n"
    "                        key script; these options go with it:\n"
    "    --keys SCRIPT       the key script (see below); may be given more than once\n"
    "    --keys-file FILE    read the key script from FILE (\"-\": standard input)\n"
    "    --capture N[,N...]  save the frames of these retraces (the first is 1)\n"
    "    --capture-every N   save every N-th frame\n"
    "    --capture-last      save the picture as the run ended\n"
    "    --out DIR           where frames are saved as frame-NNNNNN.png (default: the\n"
    "                        current directory; created if missing)\n"
    "    --max-frames N      end the run at retrace N (exit status 4); default 100000\n"
    "                        (about 24 minutes of the display's time), 0: no limit\n"
    "  --help                show this text\n"
    "  --version             show the version\n"
    "\n"
    "Key script: tokens separated by spaces or line breaks, read left to right.\n"
    "  @N        later keys come at the start of retrace N (the first retrace is 1)\n"
    "  +N        later keys come N retraces after the current delivery point\n"
    "  Enter Esc Up Down Left Right Home End PgUp PgDn Space Tab Backspace Ins Del F1-F10\n"
    "            named keys (any case)\n"
    "  \"text\"    each character typed in turn (\\\" and \\\\ inside)\n"
    "  0xHHHH    a raw BIOS key code (scan code high byte, character low byte)\n"
    "  c         any other single character typed as itself (+ - 8 H ...)\n"
    "  # ...     a comment to the end of the line (where a token starts; type # as \"#\")\n"
    "Keys before any @ or + come at retrace 1. The menu first reads keys at retrace 64 (keys\n"
    "that come before it are dropped). Example: --keys \"@80 Down Down Enter +400 Esc\"\n"
    "\n"
    "In the window: the keys go to the program as a DOS PC's keyboard gives them; F12 saves a\n"
    "screenshot of the display at its own resolution (720x400 text, 320x200 graphics);\n"
    "Alt+Enter toggles full screen. When the program has ended, any key or closing the window\n"
    "ends velquor. Closing the window ends the program at once.\n"
    "\n"
    "Exit status: 0 when the program ended (or the window was closed); 1 when no window could\n"
    "be opened; 2 for wrong options; headless: 3 when the key script is used up while the\n"
    "program waits for a key, 4 at the frame limit, 5 when a frame cannot be saved.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "velquor: %s\nTry 'velquor --help' for the options.\n", message.c_str());
    return 2;
}

bool ParseCount(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value >= 1;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        text = s.str();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read the key script file ") + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataRoot;
    bool headlessMode = false;
    bool fullscreen = false;
    uint64_t scale = 0;
    std::string screenshotDir;
    std::string script;
    headless::Options hopts;
    hopts.keepFrames = false;
    bool anyCapture = false;
    // A headless run of the menu polls the keyboard and never blocks, so it would not end by
    // itself once its keys are used up: without --max-frames it ends after this many.
    uint64_t maxFrames = kDefaultMaxFrames;
    std::vector<std::string> headlessOnly;
    std::vector<std::string> windowOnly;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasInlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInlineValue = true;
            }
        }
        auto takeValue = [&](std::string& out) {
            if (hasInlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        auto noValue = [&]() { return !hasInlineValue; };

        if (arg == "--help" || arg == "-h") {
            if (!noValue()) return Usage(arg + " takes no value");
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--version") {
            if (!noValue()) return Usage(arg + " takes no value");
            std::printf("%s\n", kVersion);
            return 0;
        } else if (arg == "--data") {
            if (!takeValue(dataRoot) || dataRoot.empty()) return Usage("--data needs a folder");
            std::error_code ec;
            if (!std::filesystem::is_directory(dataRoot, ec)) {
                return Usage("--data " + dataRoot + ": no such folder");
            }
        } else if (arg == "--headless") {
            if (!noValue()) return Usage(arg + " takes no value");
            headlessMode = true;
        } else if (arg == "--fullscreen") {
            if (!noValue()) return Usage(arg + " takes no value");
            fullscreen = true;
            windowOnly.push_back(arg);
        } else if (arg == "--scale") {
            std::string v;
            if (!takeValue(v) || !ParseCount(v, scale) || scale > 16) {
                return Usage("--scale needs a whole number from 1 to 16");
            }
            windowOnly.push_back(arg);
        } else if (arg == "--screenshot-dir") {
            if (!takeValue(screenshotDir) || screenshotDir.empty()) return Usage("--screenshot-dir needs a folder");
            windowOnly.push_back(arg);
        } else if (arg == "--keys") {
            std::string v;
            if (!takeValue(v)) return Usage("--keys needs a key script");
            script += v + "\n";
            headlessOnly.push_back(arg);
        } else if (arg == "--keys-file") {
            std::string path, text, error;
            if (!takeValue(path) || path.empty()) return Usage("--keys-file needs a file");
            if (!ReadWhole(path, text, error)) return Usage(error);
            script += text + "\n";
            headlessOnly.push_back(arg);
        } else if (arg == "--capture") {
            std::string v;
            if (!takeValue(v)) return Usage("--capture needs retrace numbers, such as 1,70,140");
            std::stringstream list(v);
            std::string item;
            bool any = false;
            while (std::getline(list, item, ',')) {
                uint64_t n = 0;
                if (!ParseCount(item, n)) return Usage("--capture: '" + item + "' is not a retrace number (1 or more)");
                hopts.captureFrames.push_back(n);
                any = true;
            }
            if (!any || v.back() == ',') return Usage("--capture needs retrace numbers, such as 1,70,140");
            anyCapture = true;
            headlessOnly.push_back(arg);
        } else if (arg == "--capture-every") {
            std::string v;
            if (!takeValue(v) || !ParseCount(v, hopts.captureEvery)) {
                return Usage("--capture-every needs a number of retraces (1 or more)");
            }
            anyCapture = true;
            headlessOnly.push_back(arg);
        } else if (arg == "--capture-last") {
            if (!noValue()) return Usage(arg + " takes no value");
            hopts.captureLast = true;
            anyCapture = true;
            headlessOnly.push_back(arg);
        } else if (arg == "--out") {
            if (!takeValue(hopts.outDir) || hopts.outDir.empty()) return Usage("--out needs a folder");
            headlessOnly.push_back(arg);
        } else if (arg == "--max-frames") {
            std::string v;
            if (!takeValue(v) || !(v == "0" || ParseCount(v, maxFrames))) {
                return Usage("--max-frames needs a number of retraces (0: no limit)");
            }
            if (v == "0") maxFrames = 0;
            headlessOnly.push_back(arg);
        } else if (arg.rfind("-", 0) == 0) {
            return Usage("unknown option '" + args[i] + "'");
        } else {
            return Usage("unexpected argument '" + arg + "': the program takes no file names");
        }
    }

    if (!headlessMode && !headlessOnly.empty()) {
        return Usage(headlessOnly.front() + " works with --headless only");
    }
    if (headlessMode && !windowOnly.empty()) {
        return Usage(windowOnly.front() + " is for the window; it does not go with --headless");
    }

    auto program = [] { Introduction(); };
    int status = 0;

    if (headlessMode) {
        std::vector<headless::ScriptKey> keys;
        std::string error;
        if (!headless::ParseKeyScript(script, keys, error)) return Usage(error);
        hopts.keyScript = script;
        hopts.dataRoot = dataRoot;
        hopts.maxFrames = maxFrames;
        if (anyCapture && hopts.outDir.empty()) hopts.outDir = ".";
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
        wopts.dataRoot = dataRoot;
        wopts.fullscreen = fullscreen;
        wopts.scale = static_cast<int>(scale);
        wopts.screenshotDir = screenshotDir;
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
        (void)fullscreen;
        (void)scale;
        std::fprintf(stderr,
                     "velquor: this build has no window (it was built without SDL2); run with --headless "
                     "(see velquor --help)\n");
        return 1;
#endif
    }
    return status;
}

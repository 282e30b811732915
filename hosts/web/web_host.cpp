// The page's host: runs the program on the modelled PC in a browser tab, on one thread.
//
// The DOS program keeps its blocking loop. At a retrace start the host waits until real time
// has reached modelled time (hosts/core/pacing.h), takes the keys typed until then and puts
// the scanout tracker's changed rectangles on the page's canvas; in a key wait that has gone
// idle it waits for the next key (or the next change of the cursor or blinking text). Both
// waits give the thread back to the browser: the calls below marked as asynchronous unwind
// the program's stack (ASYNCIFY) and wind it back when their timer or the key arrives.
//
// A test run takes a key script (the headless host's syntax), delivers its keys at their
// retraces without pacing, and stops at a given retrace with that retrace's picture on the
// canvas: the picture the headless host captures at the same retrace.
//
// The page's other work (import, sample maps, the listing, export) runs between the program's
// waits, while its stack is unwound, and leaves the machine as the program left it: what it
// prints is set aside (pc::StdoutAside), the data root is put back. To run the program anew
// (new data, another mode, a link) the page ends the run where it waits: it never wakes it,
// drops its unwound stack (hosts/web/runs.js) and calls velquor_end_run; the next run starts
// on a machine reset to power-on.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "COMMON/COLORS_test.h"
#include "COMMON/VGA.h"
#include "hosts/cli/command_line.h"
#include "base/locations.h"
#include "catalogue/map_names.h"
#include "hosts/core/browser_keys.h"
#include "hosts/core/changes.h"
#include "hosts/core/link_fragment.h"
#include "hosts/core/screenshot_name.h"
#include "hosts/core/pacing.h"
#include "hosts/core/pointer.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "tools/web/page_tools.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/viewer.h"

namespace fs = std::filesystem;

// Sleeps until real time `untilMs` (performance.now()), giving the thread to the browser.
// A wake-up of a run the page has ended since does nothing (Module.velquorRunAlive).
EM_JS(void, velquor_js_sleep, (double untilMs), {
    Asyncify.handleSleep(function(wakeUp) {
        var run = Module.velquorRunId;
        setTimeout(function() { if (Module.velquorRunAlive(run)) wakeUp(); }, Math.max(0, untilMs - performance.now()));
    });
});

// Waits until the page reports a key (Module.velquorWake), or until real time `untilMs` when it
// is not negative. A run that is told to stop never wakes.
EM_JS(void, velquor_js_wait_key, (double untilMs), {
    Asyncify.handleSleep(function(wakeUp) {
        var timer = 0;
        var run = Module.velquorRunId;
        Module.velquorWake = function() {
            Module.velquorWake = null;
            if (timer) clearTimeout(timer);
            if (Module.velquorRunAlive(run)) wakeUp();
        };
        if (untilMs >= 0) timer = setTimeout(Module.velquorWake, Math.max(0, untilMs - performance.now()));
    });
});

// A test run stops here with the retrace's picture on the canvas, until the page calls the
// resume function it is given (after setting the next stop, velquor_set_stop).
EM_JS(void, velquor_js_halt, (int frame), {
    Asyncify.handleSleep(function(wakeUp) {
        var run = Module.velquorRunId;
        if (Module.velquorHalted) Module.velquorHalted(frame, function() { if (Module.velquorRunAlive(run)) wakeUp(); });
    });
});

// Puts rectangles of the picture on the canvas: `frame` is the whole picture as RGBA pixels
// (width x height, row after row), `rects` holds x, y, w, h of each rectangle to put, four
// numbers a rectangle.
EM_JS(void, velquor_js_present, (int width, int height, const uint8_t* frame, const int32_t* rects, int count), {
    Module.velquorPresent(width, height, HEAPU8, frame, HEAP32, rects >> 2, count);
});

EM_JS(void, velquor_js_first_lit, (), {
    if (Module.velquorFirstLit) Module.velquorFirstLit();
});

// What the picture shows, for the page's label of it: "menu" or a map's name.
EM_JS(void, velquor_js_showing, (const char* what), {
    if (Module.velquorShowing) Module.velquorShowing(UTF8ToString(what));
});

// Something the program printed that the player should see (a map that did not open), in the
// page's words.
EM_JS(void, velquor_js_notice, (const char* text), {
    if (Module.velquorNotice) Module.velquorNotice(UTF8ToString(text));
});

namespace {

// What one more putImageData costs the browser beside its pixels, counted as pixels: timed in
// Chromium on the menu (its scrolling picture changes in some 230 small rectangles a frame),
// a put per changed rectangle took 0.13 ms a frame, joined at 2048 pixels (77 puts) 0.06 ms,
// at 8192 (33 puts) 0.04 ms, one put of the whole bounding box 0.05 ms.
constexpr int kPixelsPerPut = 8192;

constexpr const char* kStore = "/store";  // IndexedDB, kept between visits (mounted by the page)
constexpr const char* kImports = "/import";  // the files of an import, while it runs (the page's)

std::string DataRoot() { return std::string(kStore) + "/root"; }

int64_t RealNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

struct TypedKey {
    uint16_t code;
    int64_t atNs;
};

// What the page's pointer did (Pointer Events, in the picture's pixels) and when.
struct PointerEvent {
    int kind;  // kPointerMove, kPointerDown, kPointerUp, kPointerWheel
    int x, y, notches;
    int64_t atNs;
};
constexpr int kPointerMove = 0, kPointerDown = 1, kPointerUp = 2, kPointerWheel = 3;

struct Stats {
    uint64_t retraces = 0;
    uint64_t presented = 0;  // frames whose changes reached the canvas
    uint64_t dropped = 0;    // frames with changes that never reached it on their own
};

class PageHost : public pc::Host {
public:
    void StartPaced() {
        paced_ = true;
        hostcore::StartPacing(pacer_, RealNs(), static_cast<int64_t>(pc::NowNs()));
    }
    void StartScript(std::vector<headless::ScriptKey> keys, uint64_t stopAt) {
        paced_ = false;
        script_ = std::move(keys);
        stopAt_ = stopAt;
        next_ = 0;
    }

    void Type(uint16_t code, int64_t atNs) { keys_.push_back({code, atNs}); }
    // A move right after a move replaces it: only where the pointer ends up counts, so a busy
    // pointer in a tab that the browser holds back never piles up.
    void Point(const PointerEvent& e) {
        if (e.kind == kPointerMove && !pointer_.empty() && pointer_.back().kind == kPointerMove) {
            pointer_.back() = e;
        } else {
            pointer_.push_back(e);
        }
    }
    void StopAt(uint64_t frame) { stopAt_ = frame; }
    const Stats& Statistics() const { return stats_; }

    void OnRetraceStart(uint64_t frame) override {
        ++stats_.retraces;
        PassOnErrors();
        if (!paced_) {
            Present();
            if (stopAt_ != 0 && frame == stopAt_) velquor_js_halt(static_cast<int>(frame));
            while (next_ < script_.size() && script_[next_].frame <= frame) headless::Deliver(script_[next_++], scriptPointer_);
            // Give the browser the thread now and then, so the page stays alive.
            if (frame % 8 == 0) velquor_js_sleep(0);
            return;
        }
        const int64_t frameNs = static_cast<int64_t>(pc::CurrentTiming().frameNs);
        const hostcore::PaceStep step =
            hostcore::PaceRetrace(pacer_, static_cast<int64_t>(pc::NowNs()), RealNs(), frameNs);
        if (!step.behind && (step.wakeAt > RealNs() || RealNs() - lastYield_ > 2 * frameNs)) {
            velquor_js_sleep(Ms(step.wakeAt));
            lastYield_ = RealNs();
        }
        while (!keys_.empty() && keys_.front().atNs <= step.due) {
            pc::PushKey(keys_.front().code);
            keys_.pop_front();
        }
        // The mouse driver counts every press and release: all that came until now goes in.
        while (!pointer_.empty() && pointer_.front().atNs <= step.due) {
            const PointerEvent& e = pointer_.front();
            switch (e.kind) {
                case kPointerMove: feed_.MoveTo(e.x, e.y); break;
                case kPointerDown: feed_.Left(true); break;
                case kPointerUp: feed_.Left(false); break;
                case kPointerWheel: feed_.Wheel(e.notches); break;
                default: break;
            }
            pointer_.pop_front();
        }
        if (hostcore::ShowsFrame(step, RealNs(), frameNs)) {
            Present();
        } else {
            ++skipped_;
        }
    }

    // A map file of the catalogue opened: its map is what the next map view shows.
    void OnFileOpened(const char* dosPath, const char*) override {
        for (int row = 0; row < MAP_COUNT; ++row) {
            if (std::strcmp(g_MapEntries[row].pMapPath, dosPath) == 0) opened_ = vdata::MapMenuName(row);
        }
    }

    void OnKeyWait() override {
        if (!paced_ && next_ >= script_.size()) {
            // The script is used up: nothing will come. The canvas keeps the last picture.
            Present();
            velquor_js_halt(static_cast<int>(pc::FrameCount()));
        }
    }

    void OnKeyIdle() override {
        const uint64_t now = pc::FrameCount();
        if (!paced_) {
            // As the headless host: run through the frames before the next key or the stop.
            if (next_ >= script_.size()) return;
            uint64_t until = std::max(script_[next_].frame, now + 1);
            if (stopAt_ != 0) until = std::min(until, std::max(stopAt_, now + 1));
            if (until > now + 1) pc::SkipRetraces(until - now - 1);
            return;
        }
        if (!keys_.empty() || !pointer_.empty()) return;
        const uint64_t wake = hostcore::IdleWakeFrame(now, tracker_.ChangePeriod());
        const double frameNs = pc::CurrentTiming().frameNs;
        velquor_js_wait_key(wake == 0 ? -1.0
                                      : Ms(hostcore::DueOfFrame(pacer_, static_cast<int64_t>(pc::NowNs()), now, wake,
                                                                frameNs)));
        hostcore::EndIdleSleep(pacer_, RealNs());
        lastYield_ = RealNs();
    }

    // Brings the picture up to date and puts what changed on the canvas. The page keeps the
    // whole picture as RGBA beside the canvas (one view of it, made once): the changed
    // rectangles are converted into it, and it goes to the canvas joined into few rectangles,
    // as each call costs the browser more than the pixels it copies.
    void Present() {
        tracker_.Update(picture_, {}, changes_);
        const uint64_t skipped = skipped_;
        skipped_ = 0;
        if (changes_.empty()) return;
        ++stats_.presented;
        stats_.dropped += skipped;
        const size_t bytes = static_cast<size_t>(picture_.width) * picture_.height * 4;
        if (rgba_.size() != bytes) rgba_.assign(bytes, 0);
        for (const pc::Rect& r : changes_) hostcore::RectIntoRgbaFrame(picture_, r, rgba_.data());
        hostcore::JoinForDisplay(changes_, joined_, kPixelsPerPut);
        rects_.clear();
        for (const pc::Rect& r : joined_) rects_.insert(rects_.end(), {r.x, r.y, r.w, r.h});
        velquor_js_present(picture_.width, picture_.height, rgba_.data(), rects_.data(),
                           static_cast<int>(joined_.size()));
        if (!lit_) {
            for (const pc::Rect& r : changes_) lit_ = lit_ || hostcore::RectLit(picture_, r);
            if (lit_) velquor_js_first_lit();
        }
        TellShowing();
    }

    // A new run: nothing of the last one's keys, pointer, script or printed text is left.
    void Begin() {
        keys_.clear();
        pointer_.clear();
        feed_ = hostcore::PointerFeed();
        scriptPointer_ = hostcore::PointerFeed();
        seen_ = 0;
        opened_.clear();
        showing_.clear();
        shownKnown_ = false;
    }

private:
    // What the picture shows, for the page's label. The menu (and the closing text) are text
    // mode's 720 x 400; any other screen is a map's, with the explorer's selected cell when its
    // selector is on. The words are made again only when one of what they say has changed, not
    // for every frame shown.
    void TellShowing() {
        const ShownFrom from{picture_.width == 720 && picture_.height == 400, g_Enhanced.selectorShown,
                             g_Enhanced.selectorCol, g_Enhanced.selectorRow};
        if (shownKnown_ && from == shownFrom_ && opened_ == shownOpened_) return;
        shownKnown_ = true;
        shownFrom_ = from;
        shownOpened_ = opened_;
        std::string showing = from.menu ? "menu" : opened_;
        if (showing != "menu" && from.selector) {
            showing += ", the cell at column " + std::to_string(from.col) + ", row " + std::to_string(from.row) +
                       " selected";
        }
        if (showing != showing_) {
            showing_ = showing;
            velquor_js_showing(showing_.c_str());
        }
    }

    // An error message the program printed and then went on from (a map that did not open:
    // the next menu pass wipes it from the screen, as on DOS) goes to the page, in its words.
    void PassOnErrors() {
        const std::string& text = pc::StdoutText();
        if (text.size() < seen_) seen_ = 0;
        const size_t end = text.rfind('\n');
        if (end == std::string::npos || end < seen_) return;
        for (size_t start = seen_; start <= end;) {
            const size_t stop = text.find('\n', start);
            const std::string line = text.substr(start, stop - start);
            start = stop + 1;
            if (line.find("ERROR: ") == std::string::npos) continue;
            const std::string said = pagetools::ProgramErrorInPageWords(line);
            velquor_js_notice((said.empty() ? line.substr(line.find("ERROR: ") + 7) : said).c_str());
        }
        seen_ = end + 1;
    }

    size_t seen_ = 0;  // StdoutText() up to here has been looked at
    std::string opened_;   // the map whose file was opened last
    std::string showing_;  // what the page was told the picture shows
    // What showing_ was made from (TellShowing), beside opened_ as it was then.
    struct ShownFrom {
        bool menu, selector;
        uint16_t col, row;
        bool operator==(const ShownFrom&) const = default;
    };
    bool shownKnown_ = false;
    ShownFrom shownFrom_{};
    std::string shownOpened_;
    bool paced_ = true;
    hostcore::Pacer pacer_;
    int64_t lastYield_ = 0;
    std::deque<TypedKey> keys_;
    std::deque<PointerEvent> pointer_;
    hostcore::PointerFeed feed_;
    std::vector<headless::ScriptKey> script_;
    size_t next_ = 0;
    hostcore::PointerFeed scriptPointer_;
    uint64_t stopAt_ = 0;
    pc::ScanoutTracker tracker_;
    pc::Picture picture_;
    std::vector<pc::Rect> changes_;
    std::vector<pc::Rect> joined_;
    std::vector<uint8_t> rgba_;
    std::vector<int32_t> rects_;
    uint64_t skipped_ = 0;
    bool lit_ = false;
    Stats stats_;
};

PageHost g_host;
std::string g_message;  // what the last call has to say (messages, the listing)
std::string g_summary;  // the last import's summary in the page's words

// What a run holds outside the machine, here rather than on its stack: a run the page ends
// in a wait leaves its stack behind unwound, and nothing on it is freed.
struct RunState {
    cli::Parsed parsed;
    std::vector<headless::ScriptKey> keys;
};
RunState g_run;
std::vector<uint8_t> g_export;
int g_exportWidth = 0, g_exportHeight = 0;

std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The page's own work while the program waits: it leaves the machine as the program had it.
class ToolWork {
public:
    ToolWork() : root_(pc::DataRoot()) {}
    ~ToolWork() { pc::SetDataRoot(root_); }
    ToolWork(const ToolWork&) = delete;
    ToolWork& operator=(const ToolWork&) = delete;

private:
    pc::StdoutAside aside_;
    std::string root_;
};

// The folders the page keeps things in, as the player knows them: the stored data is "this
// browser", an import's folder is the one the player chose.
std::string InPageWords(std::string text) {
    const std::pair<std::string, std::string> kNames[] = {{DataRoot() + "/", ""}, {DataRoot(), "this browser"},
                                                          {std::string(kImports) + "/", ""}};
    return pagetools::Reworded(std::move(text), kNames);
}

// A run starts as the program does when it is loaded: on a machine at power-on, with the
// state its modules keep between calls as it is in the loaded program (both stepwise fades
// idle, the panning position 0) and nothing held, however the last run ended.
void PrepareMachine() {
    pc::Reset();
    COLORS_TestReset();
    VGA_uwScrollPos = 0;
    ViewerReleaseAll();
    pc::SetStdoutEcho(false);
    std::error_code ec;
    fs::create_directories(DataRoot(), ec);
    pc::SetDataRoot(DataRoot());
    std::vector<std::string> fallback;
    for (const hostpaths::FileRoot& r : hostpaths::ProgramFileRoots()) fallback.push_back(r.path);
    pc::SetProgramFiles(hostpaths::ProgramFiles(), fallback);
}

void CopyTree(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::create_directories(to, ec);
    if (ec || !fs::exists(from)) return;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

// Runs `work` on a fresh copy of the stored data and puts the copy in its place only when
// `work` succeeded, so a failure half-way leaves the stored data as it was.
template <typename Work>
int OnFreshCopy(Work work) {
    const fs::path root = DataRoot(), fresh = DataRoot() + ".new", old = DataRoot() + ".old";
    std::error_code ec;
    fs::remove_all(fresh, ec);
    fs::remove_all(old, ec);
    CopyTree(root, fresh, ec);
    if (ec) {
        g_message = "cannot copy the stored data: " + ec.message() + "\n";
        fs::remove_all(fresh, ec);
        return pagetools::kExitFailed;
    }
    const int status = work(fresh);
    // The messages name the folder the data is kept in, not the fresh copy.
    for (size_t at = g_message.find(fresh.string()); at != std::string::npos; at = g_message.find(fresh.string(), at)) {
        g_message.replace(at, fresh.string().size(), root.string());
        at += root.string().size();
    }
    if (status != pagetools::kExitOk) {
        fs::remove_all(fresh, ec);
        return status;
    }
    fs::rename(root, old, ec);
    if (!ec) fs::rename(fresh, root, ec);
    if (ec) {
        g_message += "cannot put the new data in place: " + ec.message() + "\n";
        if (!fs::exists(root)) fs::rename(old, root, ec);
        fs::remove_all(fresh, ec);
        return pagetools::kExitFailed;
    }
    fs::remove_all(old, ec);
    return pagetools::kExitOk;
}

}  // namespace

extern "C" {

// Runs the program. `args` are `velquor` options, one a line (--enhanced, --open MAP, --goto
// NAME, --zoom Z, --vesa WxH). With a key script, a test run: its keys at their retraces, no
// pacing, stopping at retrace `stopAt` (0: when the script is used up). Returns the exit
// status the `velquor` program would give; velquor_message() says why when it is not 0.
// The options' problems are the command line's, in a link's words
// (hostcore::LinkProblemInPageWords).
EMSCRIPTEN_KEEPALIVE int velquor_run(const char* args, const char* keyScript, int stopAt) {
    g_message.clear();
    g_run.parsed = cli::ParseCommandLine(Lines(args));
    if (g_run.parsed.action != cli::Action::kRun) {
        g_message = g_run.parsed.action == cli::Action::kUsage ? hostcore::LinkProblemInPageWords(g_run.parsed.error)
                                                               : "the page takes no --help or --version";
        return 2;
    }
    const cli::Settings& settings = g_run.parsed.settings;
    g_Enhanced = cli::Enhancements(settings);

    const bool scripted = keyScript && *keyScript;
    g_run.keys.clear();
    if (scripted) {
        std::string error;
        if (!headless::ParseKeyScript(keyScript, g_run.keys, error)) {
            g_message = error;
            return 2;
        }
        std::stable_sort(g_run.keys.begin(), g_run.keys.end(),
                         [](const headless::ScriptKey& a, const headless::ScriptKey& b) { return a.frame < b.frame; });
    }
    PrepareMachine();
    g_host.Begin();
    pc::SetHost(&g_host);
    if (!scripted) {
        g_host.StartPaced();
    } else {
        g_host.StartScript(std::move(g_run.keys), static_cast<uint64_t>(stopAt < 0 ? 0 : stopAt));
    }
    Introduction();
    g_host.Present();
    pc::SetHost(nullptr);
    ViewerReleaseAll();
    int status = 0;
    if (!EndedAfterQuit(pc::StdoutText())) {
        g_message = "the program stopped on an error: " + pc::StdoutText();
        status = 1;
    }
    if (g_Enhanced.gotoMissed) {
        g_message += std::string("the map has no place called ") + g_Enhanced.gotoName + "\n";
        if (status == 0) status = 6;
    }
    return status;
}

// The page has ended the run where it waited (it will never wake): what the program held is
// freed, and the machine has no host until the next run resets it.
EMSCRIPTEN_KEEPALIVE void velquor_end_run() {
    pc::SetHost(nullptr);
    ViewerReleaseAll();
}

// A key press from the page (KeyboardEvent.code and .key, hostcore::KeyModifier bits),
// typed at `timeMs` (performance.now()). Returns the BIOS code it gives the program, 0 for none.
EMSCRIPTEN_KEEPALIVE int velquor_key(const char* code, const char* key, int mods, double timeMs) {
    const uint16_t bios = hostcore::BrowserKey(code, key, static_cast<unsigned>(mods));
    if (bios != 0) g_host.Type(bios, static_cast<int64_t>(timeMs * 1e6));
    return bios;
}

// The pointer on the canvas at `timeMs`: `kind` 0 a move to pixel (x, y) of the picture, 1 the
// left button (a finger, a pen) down, 2 up, 3 the wheel by `notches` (positive away from the
// player: zooms in). The page wakes the program afterwards (Module.velquorWake).
EMSCRIPTEN_KEEPALIVE void velquor_pointer(int kind, int x, int y, int notches, double timeMs) {
    if (kind < kPointerMove || kind > kPointerWheel) return;
    g_host.Point({kind, x, y, notches, static_cast<int64_t>(timeMs * 1e6)});
}

EMSCRIPTEN_KEEPALIVE const char* velquor_message() { return g_message.c_str(); }

// The next retrace a test run stops at (0: none).
EMSCRIPTEN_KEEPALIVE void velquor_set_stop(int frame) { g_host.StopAt(frame < 0 ? 0 : static_cast<uint64_t>(frame)); }

// The options a link's fragment stands for, one a line; "" with the reason in velquor_message()
// when the fragment is not a link the page knows.
EMSCRIPTEN_KEEPALIVE const char* velquor_link(const char* fragment) {
    static std::string args;
    const hostcore::LinkArguments link = hostcore::LinkFragmentArguments(fragment ? fragment : "");
    g_message = link.error;
    args.clear();
    for (const std::string& a : link.args) args += a + "\n";
    return args.c_str();
}

// The file name of screenshot number `n` ("velquor-0001.png").
EMSCRIPTEN_KEEPALIVE const char* velquor_screenshot_name(int n) {
    static std::string name;
    name = hostcore::ScreenshotName(n, "png");
    return name.c_str();
}

// Presentation figures: retraces, frames presented, frames dropped, in `out`.
EMSCRIPTEN_KEEPALIVE void velquor_stats(double* out) {
    const Stats& s = g_host.Statistics();
    out[0] = static_cast<double>(s.retraces);
    out[1] = static_cast<double>(s.presented);
    out[2] = static_cast<double>(s.dropped);
}

// Imports the game folders named in `dirs` (one a line, below /import) into the stored data.
// velquor_message() gives the importer's whole report, velquor_import_summary() the summary
// per game, both in the page's words.
EMSCRIPTEN_KEEPALIVE int velquor_import(const char* dirs) {
    ToolWork work;
    g_message.clear();
    const int status = OnFreshCopy(
        [&](const fs::path& fresh) { return pagetools::Import(fresh.string(), Lines(dirs), g_message); });
    g_summary = InPageWords(pagetools::ImportSummary(g_message, DataRoot()));
    g_message = InPageWords(pagetools::ReportInPageWords(g_message));
    return status;
}
EMSCRIPTEN_KEEPALIVE const char* velquor_import_summary() { return g_summary.c_str(); }

// Writes the sample maps into the stored data (files already there are kept).
EMSCRIPTEN_KEEPALIVE int velquor_demo() {
    ToolWork work;
    g_message.clear();
    const int status = OnFreshCopy([&](const fs::path& fresh) { return pagetools::Demo(fresh.string(), g_message); });
    g_message = InPageWords(pagetools::ReportInPageWords(g_message));
    return status;
}

// What is stored, one line a game, in velquor_message().
EMSCRIPTEN_KEEPALIVE void velquor_list() {
    ToolWork work;
    g_message = pagetools::StoredSummary(DataRoot());
}

// The catalogue's maps whose files are stored whole, one a line: "name<TAB>game<TAB>sample"
// (sample 1 or 0).
EMSCRIPTEN_KEEPALIVE const char* velquor_stored_maps() {
    ToolWork work;
    g_message.clear();
    for (const pagetools::StoredMap& m : pagetools::StoredMaps(DataRoot())) {
        if (m.opens) g_message += m.name + "\t" + m.game + "\t" + (m.sample ? "1" : "0") + "\n";
    }
    return g_message.c_str();
}

// Removes a game's folder (ULTIMA3, ULTIMA4, ULTIMA5) from the stored data, or everything for "".
EMSCRIPTEN_KEEPALIVE int velquor_remove(const char* folder) {
    ToolWork work;
    return pagetools::Remove(DataRoot(), folder ? folder : "");
}

// Lays out map `name` (a catalogue number or name) at `zoom` as RGBA pixels; velquor_export_*
// give them. Returns 0, or 1 with the reason in velquor_message().
EMSCRIPTEN_KEEPALIVE int velquor_export(const char* name, int zoom) {
    ToolWork work;
    g_message.clear();
    const int status = pagetools::ExportMap(DataRoot(), name, zoom, g_export, g_exportWidth, g_exportHeight, g_message);
    g_message = InPageWords(g_message);
    return status;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* velquor_export_pixels() { return g_export.data(); }
EMSCRIPTEN_KEEPALIVE int velquor_export_width() { return g_exportWidth; }
EMSCRIPTEN_KEEPALIVE int velquor_export_height() { return g_exportHeight; }
EMSCRIPTEN_KEEPALIVE void velquor_export_free() {
    std::vector<uint8_t>().swap(g_export);
}

}  // extern "C"

#include "hosts/sdl/program_thread.h"

#include <SDL.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "base/locations.h"
#include "hosts/core/changes.h"
#include "hosts/core/pointer.h"
#include "hosts/sdl/pacing.h"
#include "hosts/sdl/stats.h"
#include "pc/machine.h"

namespace sdlhost {

namespace {

void PostEvent(uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
}

}  // namespace

// The machine's host on the program thread: keys in, pictures out, and the real-time clock.
class ClockHost : public pc::Host {
public:
    ClockHost(Shared& shared, bool stats, music::Player* music, std::string mapAdvice)
        : shared_(shared), stats_(stats), pacer_(shared), music_(music), mapAdvice_(std::move(mapAdvice)) {}

    void Start() { pacer_.Start(); }

    void OnRetraceStart(uint64_t) override {
        const Clock::time_point due = pacer_.Pace();
        TakeKeys(due);
        PassOnErrors();
        // Frames that modelled time runs through to catch up after a sleep are not shown,
        // except the one that reaches the present: the window gets no burst of old frames.
        if (pacer_.ShowsFrame()) {
            HandOver(due);
        } else {
            ++skipped_;
        }
        if (music_) music_->OnRetrace(pc::Vga().dac);
        std::lock_guard<std::mutex> lock(shared_.mutex);
        ++shared_.stats.retraces;
        if (stats_ && TakeReportRequest()) Report(shared_, "so far");
    }

    void OnKeyWait() override {
        std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    }

    void OnFileOpened(const char* dosPath, const char*) override {
        if (music_) music_->OnFileOpened(dosPath);
    }

    // Nothing changes until a key comes: sleep until one is typed (or the window closes, or
    // the cursor or blinking text is next due to change), then let modelled time catch up.
    void OnKeyIdle() override { pacer_.SleepUntilKey(tracker_.ChangePeriod()); }

    // The picture as the program left it.
    void HandOverFinal() { HandOver(Clock::now()); }

private:
    // An error message the program printed and then went on (a map that did not open: the
    // mode change of the next menu pass wipes it from the screen, as on DOS) also goes, with
    // the host path of the file it names, to stderr and to the window's title, where what to
    // do about the file follows it. Messages after which the program ends are not seen here;
    // the caller reports those.
    void PassOnErrors() {
        const std::string& text = pc::StdoutText();
        if (text.size() < seen_) seen_ = 0;
        const size_t end = text.rfind('\n');
        if (end == std::string::npos || end < seen_) return;
        std::vector<std::string> lines;
        size_t start = seen_;
        while (start <= end) {
            const size_t stop = text.find('\n', start);
            std::string line = text.substr(start, stop - start);
            start = stop + 1;
            if (line.find("ERROR: ") != std::string::npos) lines.push_back(std::move(line));
        }
        seen_ = end + 1;
        for (const std::string& line : lines) {
            const std::string said = hostpaths::WithHostPaths(line.substr(line.find("ERROR: ") + 7));
            std::fprintf(stderr, "velquor: %s\n", said.c_str());
            const bool namesFile = line.find("DATA\\") != std::string::npos;
            std::lock_guard<std::mutex> lock(shared_.mutex);
            shared_.notices.push_back(namesFile && !mapAdvice_.empty() ? said + "; " + mapAdvice_ : said);
            PostEvent(shared_.noticeEvent);
        }
    }

    // Keys typed up to `due` go into the BIOS buffer now, and what the pointer did until then
    // to the mouse driver (which counts every press and release, so nothing is lost when
    // many come at once).
    void TakeKeys(Clock::time_point due) {
        std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        while (!shared_.keys.empty() && shared_.keys.front().at <= due) {
            pc::PushKey(shared_.keys.front().code);
            shared_.keys.pop_front();
        }
        while (!shared_.pointer.empty() && shared_.pointer.front().at <= due) {
            const PointerEvent& e = shared_.pointer.front();
            switch (e.kind) {
                case PointerEvent::kMove: pointer_.MoveTo(e.x, e.y); break;
                case PointerEvent::kDown: pointer_.Left(true); break;
                case PointerEvent::kUp: pointer_.Left(false); break;
                case PointerEvent::kWheel: pointer_.Wheel(e.notches); break;
            }
            shared_.pointer.pop_front();
        }
    }

    // Brings the picture up to date (each change is drawn once) and, when anything changed,
    // adds the changes to those the window has not taken yet.
    void HandOver(Clock::time_point due) {
        std::lock_guard<std::mutex> picture(shared_.pictureMutex);
        tracker_.Update(shared_.picture, {}, changes_);
        const uint64_t skipped = skipped_;
        skipped_ = 0;
        if (changes_.empty()) return;
        std::lock_guard<std::mutex> lock(shared_.mutex);
        ++shared_.stats.changed;
        // Frames run through while catching up did not reach the window; when the picture
        // changed over them, count them as dropped.
        shared_.stats.changed += skipped;
        shared_.stats.dropped += skipped;
        if (shared_.pending) {
            ++shared_.stats.dropped;
            // The window has not taken the last changes: it shows the union (the whole picture
            // once the list grows too long).
            hostcore::AddChanges(shared_.pendingChanges, changes_, shared_.picture.width, shared_.picture.height);
        } else {
            shared_.pendingChanges.swap(changes_);
        }
        shared_.pending = true;
        shared_.pendingDue = due;
        if (!shared_.framePosted) {
            shared_.framePosted = true;
            PostEvent(shared_.frameEvent);
        }
    }

    Shared& shared_;
    const bool stats_;
    Pacer pacer_;
    pc::ScanoutTracker tracker_;
    std::vector<pc::Rect> changes_;
    uint64_t skipped_ = 0;
    hostcore::PointerFeed pointer_;
    music::Player* music_;
    const std::string mapAdvice_;
    size_t seen_ = 0;  // how much of the program's output has been looked at
};

namespace {

// The thread's body: runs the program, then hands over its last picture (unless the window was
// closed) and tells the window thread how it ended.
void RunProgram(Shared& shared, ClockHost& host, const std::function<void()>& program) {
    int status = 0;
    std::string message;
    bool closed = false;
    try {
        host.Start();
        program();
    } catch (const pc::Exit& e) {
        status = e.status;
        message = e.message;
    } catch (const std::exception& e) {
        status = 1;
        message = std::string("the program failed: ") + e.what();
    } catch (...) {
        status = 1;
        message = "the program failed";
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        closed = shared.closeRequested;
    }
    if (!closed) {
        try {
            host.HandOverFinal();
        } catch (...) {
        }
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.ended = true;
        shared.status = status;
        shared.message = message;
        shared.endedSignal.notify_all();
        PostEvent(shared.endEvent);
    }
    // SDL keeps data of its own (the last error message) for each thread that called it; this
    // thread was not made by SDL, so it gives that back itself.
    SDL_TLSCleanup();
}

}  // namespace

ProgramThread::ProgramThread(Shared& shared, bool stats, music::Player* music, std::string mapAdvice,
                             const std::function<void()>& program)
    : host_(std::make_unique<ClockHost>(shared, stats, music, std::move(mapAdvice))) {
    pc::SetHost(host_.get());
    thread_ = std::thread(RunProgram, std::ref(shared), std::ref(*host_), std::cref(program));
}

ProgramThread::~ProgramThread() { Join(); }

void ProgramThread::Join() {
    if (!thread_.joinable()) return;
    thread_.join();
    pc::SetHost(nullptr);
}

}  // namespace sdlhost

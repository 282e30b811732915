#include "hosts/sdl/sdl_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/common/locations.h"
#include "hosts/common/screenshot.h"
#include "hosts/sdl/first_start_page.h"
#include "hosts/sdl/sharp_scale.h"
#include "hosts/sdl/x11_errors.h"
#include "pc/machine.h"

namespace sdlhost {

namespace {

using Clock = std::chrono::steady_clock;

// Base window size for scale 1: the 4:3 picture at 640x480.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// Behind real time by more than this while the program works, the clock is taken up from the
// present (a stall, such as a long load, is not followed by a burst of fast frames).
constexpr auto kMaxLag = std::chrono::milliseconds(100);
// A list of changes not yet shown longer than this is replaced by the whole picture (the
// tracker reports at most 1024 rectangles a frame; a busy screen, such as the menu's, has
// several hundred).
constexpr size_t kMaxPending = 4096;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::atomic<bool> g_reportRequested{false};
extern "C" void RequestReport(int) { g_reportRequested.store(true); }

// A key typed in the window and when it was typed.
struct TypedKey {
    uint16_t code;
    Clock::time_point at;
};

// Counters of --stats, since the last report.
struct Stats {
    Clock::time_point since;
    uint64_t retraces = 0;
    uint64_t changed = 0;       // retraces whose picture differed from the one before
    uint64_t dropped = 0;       // changed pictures that never reached the window
    uint64_t presented = 0;
    uint64_t late = 0;          // presented more than a frame after their retrace
    std::vector<double> intervals;  // seconds between presentations
    Clock::time_point lastPresent{};
};

// What the two threads share. The program thread hands pictures over; the window thread takes
// them, and hands keys and the close request the other way.
//
// There is one picture. The program thread brings it up to date at each retrace, drawing only
// what changed, and adds the changed rectangles to those the window has not shown yet; the
// window thread takes that list and scales those rectangles into the window. `pictureMutex`
// is held by the one that writes or reads the picture, and by the window thread while it
// takes the list, so that what it scales is the picture the list describes. It is taken
// before `mutex` where both are held.
struct Shared {
    std::mutex pictureMutex;
    pc::Picture picture;
    std::mutex mutex;
    std::condition_variable wake;  // the program thread sleeps on it; keys and a close wake it
    std::condition_variable endedSignal;
    std::deque<TypedKey> keys;
    bool closeRequested = false;
    bool pending = false;                  // the picture changed since the window last took it
    std::vector<pc::Rect> pendingChanges;  // what changed since then
    Clock::time_point pendingDue;          // when the pending picture's retrace was
    bool framePosted = false;              // an event for the pending picture is in SDL's queue
    bool ended = false;
    int status = 0;
    std::string message;
    uint32_t frameEvent = 0;
    uint32_t endEvent = 0;
    uint32_t noticeEvent = 0;
    std::deque<std::string> notices;  // the program's error messages, for the title bar
    Stats stats;
    // The first picture with light in it (the menu fading in), for --stats.
    bool lit = false;
    double litSeconds = 0, litCpu = 0;
    Clock::time_point start;
};

void PostEvent(uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints and restarts the counters; the caller holds the lock.
void Report(Shared& shared, const char* when) {
    Stats& s = shared.stats;
    const Clock::time_point now = Clock::now();
    const double span = Seconds(now - s.since);
    const double longest = s.intervals.empty() ? 0 : *std::max_element(s.intervals.begin(), s.intervals.end());
    std::fprintf(stderr,
                 "velquor: stats (%s): %.2f s, %llu retraces (%.2f Hz), %llu pictures changed, %llu presented "
                 "(%.2f a second), %llu dropped, %llu late; between presentations: median %.2f ms, longest %.2f ms\n",
                 when, span, static_cast<unsigned long long>(s.retraces), span > 0 ? s.retraces / span : 0.0,
                 static_cast<unsigned long long>(s.changed), static_cast<unsigned long long>(s.presented),
                 span > 0 ? s.presented / span : 0.0, static_cast<unsigned long long>(s.dropped),
                 static_cast<unsigned long long>(s.late), Median(s.intervals) * 1000, longest * 1000);
    if (shared.lit) {
        std::fprintf(stderr, "velquor: stats: first lit picture presented %.3f s after start, %.3f s of CPU\n",
                     shared.litSeconds, shared.litCpu);
    }
    std::fflush(stderr);
    s = Stats{};
    s.since = now;
}

// The machine's host on the program thread: keys in, pictures out, and the real-time clock.
class ClockHost : public pc::Host {
public:
    ClockHost(Shared& shared, bool stats, music::Player* music, std::string mapAdvice)
        : shared_(shared), stats_(stats), music_(music), mapAdvice_(std::move(mapAdvice)) {}

    void Start() { origin_ = Clock::now(); }

    void OnRetraceStart(uint64_t) override {
        bool behind = false;
        const Clock::time_point due = Pace(behind);
        TakeKeys(due);
        PassOnErrors();
        // Frames that modelled time runs through to catch up after a sleep are not shown,
        // except the one that reaches the present: the window gets no burst of old frames.
        if (!behind || Clock::now() < due + frame_) {
            HandOver(due);
        } else {
            ++skipped_;
        }
        if (music_) music_->OnRetrace(pc::Vga().dac);
        std::lock_guard<std::mutex> lock(shared_.mutex);
        ++shared_.stats.retraces;
        if (stats_ && g_reportRequested.exchange(false)) Report(shared_, "so far");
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
    void OnKeyIdle() override {
        std::unique_lock<std::mutex> lock(shared_.mutex);
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        if (!shared_.keys.empty()) return;
        const int period = tracker_.ChangePeriod();
        auto ready = [this] { return shared_.closeRequested || !shared_.keys.empty(); };
        if (period == 0) {
            shared_.wake.wait(lock, ready);
        } else {
            // Wake a frame before the next change is due, so that it is paced as usual.
            const uint64_t frame = pc::FrameCount();
            const uint64_t next = (frame / period + 1) * period;
            const auto wakeAt = DueOf(next - 1);
            shared_.wake.wait_until(lock, wakeAt, ready);
        }
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        sleptUntil_ = Clock::now();
    }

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

    // Real time of retrace `frame`, counted from where the clock was taken up.
    Clock::time_point DueOf(uint64_t frame) const {
        const double frameNs = pc::CurrentTiming().frameNs;
        const double ahead = (static_cast<double>(frame) - static_cast<double>(pc::FrameCount())) * frameNs;
        return origin_ + std::chrono::nanoseconds(pc::NowNs()) +
               std::chrono::nanoseconds(static_cast<int64_t>(ahead));
    }

    // Sleeps until real time has reached modelled time, and returns that moment. Frames
    // behind a sleep in a key wait are run through at once (`behind`: modelled time catches up
    // as it would have passed). A frame that is late because the program (or the machine) was
    // slow is shown at once and the clock is taken up from it, so the next frame is due one
    // frame later instead of in a burst.
    Clock::time_point Pace(bool& behind) {
        frame_ = std::chrono::nanoseconds(static_cast<int64_t>(pc::CurrentTiming().frameNs));
        const auto target = origin_ + std::chrono::nanoseconds(pc::NowNs());
        behind = target <= sleptUntil_;
        if (behind) return target;
        const auto now = Clock::now();
        if (now > target + frame_) {
            origin_ += now - target;
            return now;
        }
        std::unique_lock<std::mutex> lock(shared_.mutex);
        shared_.wake.wait_until(lock, target, [this] { return shared_.closeRequested; });
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        return target;
    }

    // Keys typed up to `due` go into the BIOS buffer now.
    void TakeKeys(Clock::time_point due) {
        std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        while (!shared_.keys.empty() && shared_.keys.front().at <= due) {
            pc::PushKey(shared_.keys.front().code);
            shared_.keys.pop_front();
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
            if (shared_.pendingChanges.size() + changes_.size() > kMaxPending) {
                const pc::Picture& p = shared_.picture;
                shared_.pendingChanges.assign(1, pc::Rect{0, 0, p.width, p.height});
            } else {
                shared_.pendingChanges.insert(shared_.pendingChanges.end(), changes_.begin(), changes_.end());
            }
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
    Clock::time_point origin_;
    Clock::time_point sleptUntil_{};
    std::chrono::nanoseconds frame_{14'000'000};
    pc::ScanoutTracker tracker_;
    std::vector<pc::Rect> changes_;
    uint64_t skipped_ = 0;
    music::Player* music_;
    const std::string mapAdvice_;
    size_t seen_ = 0;  // how much of the program's output has been looked at
};

// The pixels of `p` that are not black, counted up to one past `limit`. The pictures before the
// first lit one are black but for a cursor or a few cells, so the picture is looked at in blocks
// of whole pixels, and only the blocks with a byte that is not zero are counted pixel by pixel.
size_t LitPixels(const pc::Picture& p, size_t limit) {
    const size_t bytes = p.rgb.size() / 3 * 3;
    const uint8_t* rgb = p.rgb.data();
    constexpr size_t kBlock = 3 * 1024;  // 1024 pixels, 384 words of 8 bytes
    size_t lit = 0;
    for (size_t at = 0; at < bytes; at += kBlock) {
        const size_t end = std::min(bytes, at + kBlock);
        uint64_t any = 0;
        size_t i = at;
        for (; i + 8 <= end; i += 8) {
            uint64_t word;
            std::memcpy(&word, rgb + i, sizeof word);
            any |= word;
        }
        for (; i < end; ++i) any |= rgb[i];
        if (any == 0) continue;
        for (i = at; i < end; i += 3) {
            if ((rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0 && ++lit > limit) return lit;
        }
    }
    return lit;
}

// True when `renderer` is SDL's software renderer, or draws through OpenGL with one of Mesa's
// CPU rasterizers.
bool SoftwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
    if (std::strcmp(info.name, "software") == 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (name == nullptr) return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(text, cpu) != nullptr) return true;
    }
    return false;
}

// A GPU the renderers could use: a DRM render node. Without one every GL driver rasterizes on
// the CPU, so the window's surface is drawn directly and no renderer is tried.
bool RenderNodePresent() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

// The window side: presentation, screenshots.
class Window {
public:
    ~Window() {
        if (staging_) SDL_FreeSurface(staging_);
        if (mid_) SDL_DestroyTexture(mid_);
        if (src_) SDL_DestroyTexture(src_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool Open(const Options& options, std::string& error) {
        int scale = options.scale;
        if (scale <= 0) {
            scale = 1;
            SDL_Rect usable;
            if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
                int fit = std::min(usable.w * 9 / 10 / kBaseWidth, usable.h * 9 / 10 / kBaseHeight);
                scale = std::max(1, fit);
            }
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kBaseWidth * scale, kBaseHeight * scale, flags);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, kBaseWidth / 4, kBaseHeight / 4);
        // A renderer only where it can use a GPU (or when one is asked for by name). Without
        // one, SDL's framebuffer "acceleration" would be a CPU rasterizer too: the surface
        // goes to the X server as it is (shared memory), changed rectangles only.
        const bool driverChosen = std::getenv("SDL_RENDER_DRIVER") != nullptr;
        if (driverChosen || RenderNodePresent()) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (renderer_ && !driverChosen && SoftwareRenderer(renderer_)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
            }
        }
        if (!renderer_) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_GetWindowSurface(window_) != nullptr) {
                surfaceMode_ = true;
                std::unique_lock<std::mutex> none;
                DrawWhole(none);
                return true;
            }
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            maxTexture_ = std::max(1, std::min(info.max_texture_width, info.max_texture_height));
            if (info.max_texture_width == 0 || info.max_texture_height == 0) maxTexture_ = 8192;
        }
        targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
        std::unique_lock<std::mutex> none;
        DrawWhole(none);
        return true;
    }

    // The methods given `picture` are called with the picture's lock held in it; they release
    // it once they are done reading the picture, before the display server is waited for.
    void ToggleFullscreen(std::unique_lock<std::mutex>& picture) {
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        DrawWhole(picture);
    }

    void Hide() { SDL_HideWindow(window_); }

    // The host's own page was shown: the next picture is drawn whole, and nothing refers to
    // the page's picture any more.
    void ForgetPicture() {
        picture_ = nullptr;
        shownW_ = shownH_ = 0;
    }

    // A position in the window (as mouse events give it) in `picture`'s pixels; false outside
    // the 4:3 area it is shown in.
    bool ToPicture(const pc::Picture& picture, int x, int y, int& px, int& py) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const SDL_Rect area = FourByThree(w, h);
        if (area.w <= 0 || area.h <= 0 || x < area.x || y < area.y || x >= area.x + area.w || y >= area.y + area.h) {
            return false;
        }
        px = (x - area.x) * picture.width / area.w;
        py = (y - area.y) * picture.height / area.h;
        return true;
    }

    // The title bar: `notice` after the program's name, or the name alone.
    void SetNotice(const std::string& title, const std::string& notice) {
        const std::string text = notice.empty() ? title : title + " - " + notice;
        SDL_SetWindowTitle(window_, text.c_str());
        noticeShown_ = !notice.empty();
    }
    bool NoticeShown() const { return noticeShown_; }

    // The picture, with what changed since the window last showed it.
    void Show(const pc::Picture* picture, const std::vector<pc::Rect>& changes,
              std::unique_lock<std::mutex>& pictureLock) {
        const bool resized = picture_ == nullptr || picture->width != shownW_ || picture->height != shownH_;
        picture_ = picture;
        shownW_ = picture->width;
        shownH_ = picture->height;
        if (picture_->width <= 0 || picture_->height <= 0) return;
        if (resized) {
            if (!surfaceMode_) Upload(nullptr);
            DrawWhole(pictureLock);
            return;
        }
        if (surfaceMode_) {
            DrawSurface(&changes, pictureLock);
        } else {
            Upload(&changes);
            Release(pictureLock);
            DrawRenderer();
        }
    }

    // The render targets' contents were lost (device reset): draw them again.
    void TargetsLost(std::unique_lock<std::mutex>& picture) {
        if (!surfaceMode_) Upload(nullptr);
        DrawWhole(picture);
    }

    void DrawWhole(std::unique_lock<std::mutex>& picture) {
        if (surfaceMode_) {
            DrawSurface(nullptr, picture);
        } else {
            Release(picture);
            DrawRenderer();
        }
    }

    // The window was shown or uncovered: the display server needs its contents again. A window
    // surface that is the one drawn last (not replaced or resized since) still holds the
    // picture, so it only goes to the server again; nothing is scaled anew.
    void Refresh(std::unique_lock<std::mutex>& picture) {
        if (surfaceMode_ && lastSurface_ != nullptr) {
            SDL_Surface* surface = SDL_GetWindowSurface(window_);
            if (surface == lastSurface_ && surface->w == lastW_ && surface->h == lastH_) {
                Release(picture);
                SDL_UpdateWindowSurface(window_);
                return;
            }
        }
        DrawWhole(picture);
    }

    // Saves the modelled display as velquor-NNNN.png or .gif in `dir`, the first free number.
    void Screenshot(const std::string& dir, hostshot::Format format) {
        if (picture_ == nullptr || picture_->width <= 0) {
            std::fprintf(stderr, "velquor: no picture to save yet\n");
            return;
        }
        std::string saved, error;
        if (hostshot::Save(dir, *picture_, format, &saved, &error)) {
            std::fprintf(stderr, "velquor: screenshot saved as %s\n", saved.c_str());
        } else {
            std::fprintf(stderr, "velquor: screenshot not saved: %s\n", error.c_str());
        }
    }

private:
    static void Release(std::unique_lock<std::mutex>& lock) {
        if (lock.owns_lock()) lock.unlock();
    }

    // The largest 4:3 rectangle in an area of w x h, centred.
    static SDL_Rect FourByThree(int w, int h) {
        SDL_Rect dest;
        if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
            dest.h = h;
            dest.w = h * 4 / 3;
        } else {
            dest.w = w;
            dest.h = w * 3 / 4;
        }
        dest.x = (w - dest.w) / 2;
        dest.y = (h - dest.h) / 2;
        return dest;
    }

    // The picture, or its changed rectangles, into the streaming texture.
    void Upload(const std::vector<pc::Rect>* changes) {
        if (picture_ == nullptr || picture_->width <= 0 || picture_->height <= 0) return;
        const pc::Picture& p = *picture_;
        if (!src_ || srcW_ != p.width || srcH_ != p.height) {
            if (src_) SDL_DestroyTexture(src_);
            src_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, p.width,
                                     p.height);
            srcW_ = p.width;
            srcH_ = p.height;
            if (src_) SDL_SetTextureScaleMode(src_, SDL_ScaleModeNearest);
            changes = nullptr;
        }
        if (!src_) return;
        if (changes == nullptr) {
            SDL_UpdateTexture(src_, nullptr, p.rgb.data(), p.width * 3);
        } else {
            for (const pc::Rect& r : *changes) {
                const SDL_Rect area{r.x, r.y, r.w, r.h};
                const uint8_t* from = p.rgb.data() + (static_cast<size_t>(r.y) * p.width + r.x) * 3;
                SDL_UpdateTexture(src_, &area, from, p.width * 3);
            }
        }
        midValid_ = false;
    }

    // GPU path: the picture as a texture, pre-scaled by an integer factor with nearest pixels
    // into a render target, which is then drawn smoothly into the 4:3 rectangle.
    void DrawRenderer() {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (src_) {
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(renderer_, &outW, &outH);
            SDL_Rect dest = FourByThree(outW, outH);
            SDL_Texture* shown = src_;
            if (targets_ && dest.w > 0 && dest.h > 0) {
                // At least the shown size, so that the smooth scaling blurs no more than one
                // window pixel at each edge.
                int kx = std::max(1, (dest.w + srcW_ - 1) / srcW_);
                int ky = std::max(1, (dest.h + srcH_ - 1) / srcH_);
                kx = std::max(1, std::min(kx, maxTexture_ / srcW_));
                ky = std::max(1, std::min(ky, maxTexture_ / srcH_));
                if (!mid_ || midW_ != kx * srcW_ || midH_ != ky * srcH_) {
                    if (mid_) SDL_DestroyTexture(mid_);
                    midW_ = kx * srcW_;
                    midH_ = ky * srcH_;
                    mid_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             midW_, midH_);
                    if (mid_) SDL_SetTextureScaleMode(mid_, SDL_ScaleModeLinear);
                    midValid_ = false;
                }
                if (mid_) {
                    if (!midValid_) {
                        SDL_SetRenderTarget(renderer_, mid_);
                        SDL_RenderCopy(renderer_, src_, nullptr, nullptr);
                        SDL_SetRenderTarget(renderer_, nullptr);
                        midValid_ = true;
                    }
                    shown = mid_;
                }
            }
            SDL_RenderCopy(renderer_, shown, nullptr, &dest);
        }
        SDL_RenderPresent(renderer_);
    }

    // CPU path: the sharp scaling computed straight into the window's surface, for the whole
    // picture (`changes` null) or only where the changed rectangles reach; only those parts
    // go to the display server.
    void DrawSurface(const std::vector<pc::Rect>* changes, std::unique_lock<std::mutex>& pictureLock) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) {
            Release(pictureLock);
            return;
        }
        if (surface != lastSurface_ || surface->w != lastW_ || surface->h != lastH_) {
            changes = nullptr;  // a new or resized surface holds nothing yet
            lastSurface_ = surface;
            lastW_ = surface->w;
            lastH_ = surface->h;
        }
        SDL_Rect dest = FourByThree(surface->w, surface->h);
        const SDL_PixelFormat* f = surface->format;
        // Channels in the low 24 bits, 8 bits each, in any order: written directly. Any other
        // layout goes through a surface of that kind and SDL's conversion.
        const bool direct = f->BytesPerPixel == 4 && ((f->Rmask | f->Gmask | f->Bmask) == 0xFFFFFFu);
        SDL_Surface* target = surface;
        if (!direct) {
            if (!staging_ || staging_->w != dest.w || staging_->h != dest.h) {
                if (staging_) SDL_FreeSurface(staging_);
                staging_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, dest.w), std::max(1, dest.h), 32,
                                                          SDL_PIXELFORMAT_RGB888);
                changes = nullptr;
            }
            target = staging_;
            if (!target) {
                Release(pictureLock);
                return;
            }
        }
        if (changes == nullptr) {
            // Black around the 4:3 picture.
            const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
            const SDL_Rect borders[4] = {{0, 0, surface->w, dest.y},
                                         {0, dest.y + dest.h, surface->w, surface->h - dest.y - dest.h},
                                         {0, dest.y, dest.x, dest.h},
                                         {dest.x + dest.w, dest.y, surface->w - dest.x - dest.w, dest.h}};
            for (const SDL_Rect& r : borders) {
                if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, black);
            }
        }
        const bool picture = picture_ != nullptr && !picture_->rgb.empty() && dest.w > 0 && dest.h > 0;
        rects_.clear();
        if (picture) {
            const SDL_PixelFormat* tf = target->format;
            if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
            const int pitch = target->pitch / 4;
            uint32_t* out = static_cast<uint32_t*>(target->pixels);
            if (direct) out += static_cast<size_t>(dest.y) * pitch + dest.x;
            const pc::Picture& p = *picture_;
            parts_.clear();
            if (changes) {
                for (const pc::Rect& r : *changes) parts_.push_back({r.x, r.y, r.w, r.h});
            } else {
                parts_.push_back({0, 0, p.width, p.height});
            }
            areas_.clear();
            if (changes == nullptr && LitPixels(p, 0) == 0) {
                // A black picture (the first ones of a fade-in from black) scales to black.
                for (int y = 0; y < dest.h; ++y) std::fill_n(out + static_cast<size_t>(y) * pitch, dest.w, tf->Amask);
                areas_.push_back({0, 0, dest.w, dest.h});
            } else {
                scaler_.ScaleParts(p.rgb.data(), p.width, p.height, parts_.data(), parts_.size(), out, dest.w,
                                   dest.h, pitch, tf->Rshift, tf->Gshift, tf->Bshift, tf->Amask, areas_);
            }
            for (const SharpScaler::Area& a : areas_) rects_.push_back({a.x, a.y, a.w, a.h});
            if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
            if (!direct) {
                for (const SDL_Rect& r : rects_) {
                    SDL_Rect from = r;
                    SDL_Rect to{dest.x + r.x, dest.y + r.y, r.w, r.h};
                    SDL_BlitSurface(staging_, &from, surface, &to);
                }
            }
        }
        Release(pictureLock);
        if (changes == nullptr) {
            SDL_UpdateWindowSurface(window_);
            return;
        }
        JoinForDisplay(rects_);
        for (SDL_Rect& r : rects_) {
            r.x += dest.x;
            r.y += dest.y;
        }
        if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }

    // Each request to the display server has a cost of its own, and so has every pixel it
    // copies: rectangles on the same rows are joined across small gaps, and past kMaxRequests
    // neighbours are joined pairwise. A few hundred requests for the scattered cells of a busy
    // screen cost the server less than a few large ones over the pixels between them.
    void JoinForDisplay(std::vector<SDL_Rect>& rects) {
        constexpr size_t kMaxRequests = 400;
        constexpr int kGap = 64;
        const auto byRows = [](const SDL_Rect& a, const SDL_Rect& b) {
            return a.y != b.y ? a.y < b.y : a.h != b.h ? a.h < b.h : a.x < b.x;
        };
        if (!std::is_sorted(rects.begin(), rects.end(), byRows)) std::sort(rects.begin(), rects.end(), byRows);
        std::vector<SDL_Rect>& joined = joined_;
        joined.clear();
        for (const SDL_Rect& r : rects) {
            if (!joined.empty()) {
                SDL_Rect& last = joined.back();
                if (last.y == r.y && last.h == r.h && r.x - (last.x + last.w) <= kGap) {
                    const int right = std::max(last.x + last.w, r.x + r.w);
                    last.w = right - last.x;
                    continue;
                }
            }
            joined.push_back(r);
        }
        while (joined.size() > kMaxRequests) {
            std::vector<SDL_Rect>& merged = merged_;
            merged.clear();
            for (size_t i = 0; i < joined.size(); i += 2) {
                if (i + 1 == joined.size()) {
                    merged.push_back(joined[i]);
                    continue;
                }
                SDL_Rect u;
                SDL_UnionRect(&joined[i], &joined[i + 1], &u);
                merged.push_back(u);
            }
            joined.swap(merged);
        }
        rects.swap(joined);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* src_ = nullptr;
    SDL_Texture* mid_ = nullptr;
    int srcW_ = 0, srcH_ = 0, midW_ = 0, midH_ = 0;
    bool midValid_ = false;
    bool targets_ = false;
    int maxTexture_ = 8192;
    const pc::Picture* picture_ = nullptr;
    int shownW_ = 0, shownH_ = 0;  // the size of the picture last shown
    bool surfaceMode_ = false;
    bool noticeShown_ = false;
    SDL_Surface* staging_ = nullptr;
    SDL_Surface* lastSurface_ = nullptr;
    int lastW_ = 0, lastH_ = 0;
    SharpScaler scaler_;
    std::vector<SharpScaler::Area> parts_, areas_;
    std::vector<SDL_Rect> rects_, joined_, merged_;  // the last two: JoinForDisplay's scratch
};

bool IsModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_NUMLOCKCLEAR:
    case SDLK_CAPSLOCK: case SDLK_SCROLLLOCK: case SDLK_APPLICATION:
        return true;
    default:
        return false;
    }
}

void ProgramThread(Shared& shared, ClockHost& host, const std::function<void()>& program) {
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

// Watches the presented pictures for the first one with light in it: more than one pixel in a
// hundred not black. A picture is counted only when the changes since the one presented before
// could have brought it over that mark; the count of the last one counted, plus every changed
// pixel since, bounds the lit pixels from above.
class LitWatch {
public:
    // `changes`: what changed since the picture presented before this one.
    bool Lit(const pc::Picture& p, const std::vector<pc::Rect>& changes) {
        const size_t limit = p.rgb.size() / 3 / 100;
        if (counted_ && p.width == width_ && p.height == height_) {
            for (const pc::Rect& r : changes) bound_ += static_cast<size_t>(r.w) * static_cast<size_t>(r.h);
            if (bound_ <= limit) return false;
        }
        counted_ = true;
        width_ = p.width;
        height_ = p.height;
        bound_ = LitPixels(p, limit);
        return bound_ > limit;
    }

private:
    bool counted_ = false;
    int width_ = 0, height_ = 0;
    size_t bound_ = 0;  // at most this many pixels of the picture presented last are lit
};

// The window thread's side of a run: one handler per kind of event.
class EventLoop {
public:
    EventLoop(const Options& options, Shared& shared, Window& window, Result& result)
        : options_(options), shared_(shared), window_(window), result_(result) {}

    void Run() {
        while (!quit_) {
            SDL_Event e;
            if (!SDL_WaitEvent(&e)) {
                SDL_Delay(10);
                continue;
            }
            if (e.type == SDL_QUIT) {
                OnClose();
            } else if (e.type == SDL_WINDOWEVENT) {
                OnWindow(e.window);
            } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
                std::unique_lock<std::mutex> picture(shared_.pictureMutex);
                window_.TargetsLost(picture);
            } else if (e.type == SDL_KEYDOWN) {
                OnKey(e.key);
            } else if (e.type == SDL_TEXTINPUT) {
                OnText(e.text);
            } else if (e.type == shared_.frameEvent) {
                OnFrame();
            } else if (e.type == shared_.endEvent) {
                OnEnd();
            } else if (e.type == shared_.noticeEvent) {
                OnNotice();
            }
        }
    }

private:
    void OnWindow(const SDL_WindowEvent& w) {
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE: OnClose(); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED: {
                std::unique_lock<std::mutex> picture(shared_.pictureMutex);
                window_.Refresh(picture);
                break;
            }
            case SDL_WINDOWEVENT_SIZE_CHANGED: {
                std::unique_lock<std::mutex> picture(shared_.pictureMutex);
                window_.DrawWhole(picture);
                break;
            }
            default: break;
        }
    }

    void OnKey(const SDL_KeyboardEvent& key) {
        const SDL_Keysym& k = key.keysym;
        if (window_.NoticeShown() && !IsModifier(k.sym)) window_.SetNotice(options_.title, "");
        if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
            if (!key.repeat) {
                std::unique_lock<std::mutex> picture(shared_.pictureMutex);
                window_.ToggleFullscreen(picture);
            }
        } else if (k.sym == SDLK_F12) {
            // F12 saves in the chosen format, Shift+F12 in the other one.
            hostshot::Format format = options_.screenshotFormat;
            if (k.mod & KMOD_SHIFT) {
                format = format == hostshot::Format::kGif ? hostshot::Format::kPng : hostshot::Format::kGif;
            }
            if (!key.repeat) {
                std::lock_guard<std::mutex> picture(shared_.pictureMutex);
                window_.Screenshot(options_.screenshotDir, format);
            }
        } else if (ended_) {
            if (!key.repeat && !IsModifier(k.sym)) quit_ = true;
        } else {
            const uint16_t code = TranslateKeyDown(k.scancode, k.sym, static_cast<uint16_t>(k.mod));
            if (code != 0) Type(&code, 1);
        }
    }

    void OnText(const SDL_TextInputEvent& text) {
        const SDL_Keymod mods = SDL_GetModState();
        const bool ctrlOnly = (mods & KMOD_CTRL) && !(mods & KMOD_ALT);
        if (ended_ || ctrlOnly) return;
        uint16_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const int n = TranslateText(text.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
        Type(codes, n);
    }

    // Keys for the program, stamped with the time they were typed; a program asleep in a key
    // wait is woken.
    void Type(const uint16_t* codes, int n) {
        if (n <= 0) return;
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(shared_.mutex);
        for (int i = 0; i < n; ++i) shared_.keys.push_back({codes[i], now});
        shared_.wake.notify_all();
    }

    // The picture changed: this thread takes the changes and shows them.
    void OnFrame() {
        Clock::time_point due;
        std::unique_lock<std::mutex> picture(shared_.pictureMutex);
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            shared_.framePosted = false;
            if (!shared_.pending) return;
            shared_.pending = false;
            changes_.swap(shared_.pendingChanges);
            shared_.pendingChanges.clear();
            due = shared_.pendingDue;
        }
        // Whether the menu's light has come, while the picture is still held.
        // `shared_.lit` is written by this thread alone, so it is read here without the lock.
        const bool lit = options_.stats && !shared_.lit && litWatch_.Lit(shared_.picture, changes_);
        window_.Show(&shared_.picture, changes_, picture);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(shared_.mutex);
        Stats& s = shared_.stats;
        ++s.presented;
        if (now > due + std::chrono::milliseconds(15)) ++s.late;
        if (options_.stats && s.lastPresent != Clock::time_point{}) s.intervals.push_back(Seconds(now - s.lastPresent));
        s.lastPresent = now;
        if (lit) {
            shared_.lit = true;
            shared_.litSeconds = Seconds(now - shared_.start);
            shared_.litCpu = CpuSeconds();
        }
    }

    // An error message of the program, shown in the title bar until the next key.
    void OnNotice() {
        std::string notice;
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            if (shared_.notices.empty()) return;
            notice = shared_.notices.front();
            shared_.notices.pop_front();
        }
        // Leading line breaks and the like are the program's layout, not the title's.
        while (!notice.empty() && static_cast<unsigned char>(notice.front()) <= ' ') notice.erase(0, 1);
        if (!notice.empty()) window_.SetNotice(options_.title, notice);
    }

    void OnEnd() {
        ended_ = true;
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            result_.status = shared_.status;
            result_.message = shared_.message;
        }
        if (!options_.holdAtEnd) quit_ = true;
    }

    // The window is closed: the run ends, and a program still running is stopped at its next
    // call into the machine.
    void OnClose() {
        quit_ = true;
        if (ended_) return;
        result_.windowClosed = true;
        window_.Hide();
        std::unique_lock<std::mutex> lock(shared_.mutex);
        shared_.closeRequested = true;
        shared_.wake.notify_all();
        // One that never makes such a call is not waited for without end.
        if (!shared_.endedSignal.wait_for(lock, std::chrono::seconds(5), [&] { return shared_.ended; })) {
            std::fprintf(stderr, "velquor: the program did not stop after the window was closed\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
        result_.status = 0;
        result_.message = "window closed";
    }

    const Options& options_;
    Shared& shared_;
    Window& window_;
    Result& result_;
    bool ended_ = false;
    bool quit_ = false;
    std::vector<pc::Rect> changes_;
    LitWatch litWatch_;
};

// Drivers SDL falls back to without a display: they draw nowhere.
bool Invisible(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Starts SDL's video on a display that can show a window. A display named in the environment
// that does not take the connection is tried again for a while: an X server that is resetting
// (as Xvfb does whenever its last client disconnects) drops the connections that arrive in
// the meantime, and SDL would then fall back to a driver that draws nowhere. A window nobody
// can see is no window, unless the user asked for such a driver by name.
bool StartVideo(std::string& error) {
    IgnoreEventsToDestroyedWindows();
    const bool driverChosen = Environment("SDL_VIDEODRIVER") != nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        if (driverChosen || !Invisible(SDL_GetCurrentVideoDriver())) return true;
        SDL_Quit();
    } else if (driverChosen) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    const char* x11 = Environment("DISPLAY");
    const char* wayland = Environment("WAYLAND_DISPLAY");
    if (x11 == nullptr && wayland == nullptr) {
        error = "cannot open a window: no display found (is DISPLAY or WAYLAND_DISPLAY set?)";
        return false;
    }
    const char* driver = x11 != nullptr ? "x11" : "wayland";
    const std::string display = x11 != nullptr ? std::string("X display ") + x11 + " (DISPLAY)"
                                               : std::string("Wayland display ") + wayland + " (WAYLAND_DISPLAY)";
    constexpr auto kPatience = std::chrono::seconds(2);
    constexpr auto kRetry = std::chrono::milliseconds(50);
    const Clock::time_point giveUp = Clock::now() + kPatience;
    while (true) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        if (Clock::now() >= giveUp) {
            error = "cannot open a window: the " + display + " does not accept a connection (" + SDL_GetError() + ")";
            return false;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

// The first start's page (first_start_page.h), in the window before the program starts;
// false when the window was closed on it. Keys typed on it do not reach the program.
bool FirstStartPage(const firststart::Offer& offer, Window& window) {
    if (!offer.offer) return true;
    std::mutex pictureMutex;
    pc::Picture shown;
    PageWindow page;
    page.show = [&](const pc::Picture& picture) {
        std::unique_lock<std::mutex> lock(pictureMutex);
        shown = picture;
        window.Show(&shown, {pc::Rect{0, 0, shown.width, shown.height}}, lock);
    };
    page.toPicture = [&](int x, int y, int& px, int& py) { return window.ToPicture(shown, x, y, px, py); };
    const bool answered = OfferFirstStart(offer, page);
    window.ForgetPicture();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    return answered;
}

}  // namespace

Result Run(const Options& options, const std::function<void()>& program) {
    Result result;
    const Clock::time_point start = Clock::now();
    if (!StartVideo(result.message)) {
        result.status = 1;
        result.noWindow = true;
        return result;
    }
    Shared shared;
    shared.start = start;
    shared.stats.since = start;
    shared.frameEvent = SDL_RegisterEvents(3);
    if (shared.frameEvent == static_cast<uint32_t>(-1)) {
        result.status = 1;
        result.message = "cannot register window events";
        SDL_Quit();
        return result;
    }
    shared.endEvent = shared.frameEvent + 1;
    shared.noticeEvent = shared.frameEvent + 2;
    if (options.stats) std::signal(SIGUSR1, RequestReport);
    {
        Window window;
        std::string error;
        if (!window.Open(options, error)) {
            result.status = 1;
            result.noWindow = true;
            result.message = error;
        } else if (!FirstStartPage(options.firstStart, window)) {
            result.windowClosed = true;
            result.message = "window closed";
        } else {
            SDL_StartTextInput();
            pc::Reset();
            pc::SetDataRoot(options.dataRoot.empty() ? std::string(".") : options.dataRoot);
            pc::SetStdoutEcho(true);
            std::unique_ptr<music::Player> music;
            if (!options.musicDir.empty()) music = music::Player::Open(options.musicDir, options.musicCatalogue);
            ClockHost host(shared, options.stats, music.get(), options.mapAdvice);
            pc::SetHost(&host);
            std::thread worker(ProgramThread, std::ref(shared), std::ref(host), std::cref(program));
            EventLoop(options, shared, window, result).Run();
            worker.join();
            pc::SetHost(nullptr);
            if (result.windowClosed) {
                result.status = 0;
                result.message = "window closed";
            }
            SDL_StopTextInput();
            if (options.stats) {
                std::lock_guard<std::mutex> lock(shared.mutex);
                Report(shared, "at the end");
            }
        }
    }
    if (options.stats) std::signal(SIGUSR1, SIG_DFL);
    SDL_Quit();
    return result;
}

}  // namespace sdlhost

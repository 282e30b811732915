#include "hosts/sdl/events.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "hosts/sdl/stats.h"

namespace sdlhost {

namespace {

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
            } else if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                       e.type == SDL_MOUSEWHEEL || e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION ||
                       e.type == SDL_FINGERUP) {
                OnPointer(e);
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

    // The mouse and the first finger on the screen, in the picture's pixels (a position beside
    // it held at its edge, so that a drag goes on there). The mouse events SDL makes from
    // touches are left out: the finger's own events stand for them.
    void OnPointer(const SDL_Event& e) {
        if (ended_) return;
        int x = 0, y = 0;
        // At most a move and a button per SDL event: no allocation for the many motions.
        PointerEvent events[2];
        size_t count = 0;
        auto add = [&](PointerEvent::Kind kind, int px, int py, int notches) {
            events[count++] = PointerEvent{kind, px, py, notches, {}};
        };
        auto at = [&](int wx, int wy) {
            std::lock_guard<std::mutex> picture(shared_.pictureMutex);
            if (shared_.picture.width <= 0) return false;
            return window_.ToPicture(shared_.picture, wx, wy, x, y, true);
        };
        auto fingerAt = [&](float fx, float fy) {
            int w = 0, h = 0;
            window_.Size(w, h);
            return at(static_cast<int>(fx * static_cast<float>(w)), static_cast<int>(fy * static_cast<float>(h)));
        };
        switch (e.type) {
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !at(e.motion.x, e.motion.y)) return;
                add(PointerEvent::kMove, x, y, 0);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
                if (!at(e.button.x, e.button.y)) return;
                add(PointerEvent::kMove, x, y, 0);
                add(e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::kDown : PointerEvent::kUp, 0, 0, 0);
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return;
                const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                add(PointerEvent::kWheel, 0, 0, notches);
                break;
            }
            case SDL_FINGERDOWN:
                if (finger_ != kNoFinger) return;
                finger_ = e.tfinger.fingerId;
                if (!fingerAt(e.tfinger.x, e.tfinger.y)) return;
                add(PointerEvent::kMove, x, y, 0);
                add(PointerEvent::kDown, 0, 0, 0);
                break;
            case SDL_FINGERMOTION:
                if (e.tfinger.fingerId != finger_ || !fingerAt(e.tfinger.x, e.tfinger.y)) return;
                add(PointerEvent::kMove, x, y, 0);
                break;
            case SDL_FINGERUP:
                if (e.tfinger.fingerId != finger_) return;
                finger_ = kNoFinger;
                if (fingerAt(e.tfinger.x, e.tfinger.y)) add(PointerEvent::kMove, x, y, 0);
                add(PointerEvent::kUp, 0, 0, 0);
                break;
            default: return;
        }
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(shared_.mutex);
        for (size_t i = 0; i < count; ++i) {
            events[i].at = now;
            shared_.pointer.push_back(events[i]);
        }
        // Far more than a program takes between two retraces (it sleeps, or the machine is
        // slow): moves that another move follows are left out, so that the presses, releases
        // and the wheel stay where they were.
        if (shared_.pointer.size() > kMaxPointerEvents) {
            std::deque<PointerEvent> kept;
            for (size_t i = 0; i < shared_.pointer.size(); ++i) {
                const bool moveThenMove = shared_.pointer[i].kind == PointerEvent::kMove &&
                                          i + 1 < shared_.pointer.size() &&
                                          shared_.pointer[i + 1].kind == PointerEvent::kMove;
                if (!moveThenMove) kept.push_back(shared_.pointer[i]);
            }
            shared_.pointer.swap(kept);
        }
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
        CountPresented(shared_, due, now, options_.stats, lit);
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
    static constexpr SDL_FingerID kNoFinger = -1;
    static constexpr size_t kMaxPointerEvents = 4096;
    bool ended_ = false;
    bool quit_ = false;
    SDL_FingerID finger_ = kNoFinger;  // the finger that stands for the left button
    std::vector<pc::Rect> changes_;
    LitWatch litWatch_;
};

}  // namespace

void RunEvents(const Options& options, Shared& shared, Window& window, Result& result) {
    EventLoop(options, shared, window, result).Run();
}

}  // namespace sdlhost

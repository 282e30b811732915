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
    bool ended_ = false;
    bool quit_ = false;
    std::vector<pc::Rect> changes_;
    LitWatch litWatch_;
};

}  // namespace

void RunEvents(const Options& options, Shared& shared, Window& window, Result& result) {
    EventLoop(options, shared, window, result).Run();
}

}  // namespace sdlhost

#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/common/screenshot.h"
#include "hosts/sdl/sharp_scale.h"
#include "pc/machine.h"

namespace sdlhost {

namespace {

using Clock = std::chrono::steady_clock;

// Base window size for scale 1: the 4:3 picture at 640x480.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// A frame is scanned out again at least this often even when the adapter state is unchanged,
// so that anything the picture takes from the clock (blinking) still reaches the window.
constexpr uint64_t kRescanEvery = 16;
// Behind real time by more than this, the clock is taken up from the present (a stall, such as
// a long load, is not followed by a burst of fast frames).
constexpr auto kMaxLag = std::chrono::milliseconds(100);

// What the two threads share. The program thread writes frames and the end of the run; the
// window thread writes keys and the close request.
struct Shared {
    std::mutex mutex;
    std::condition_variable wake;  // the program thread sleeps on it; a close request wakes it
    std::condition_variable endedSignal;
    std::deque<uint16_t> keys;
    bool closeRequested = false;
    pc::Picture frame;
    bool framePosted = false;  // an event for the current frame is in SDL's queue
    bool ended = false;
    int status = 0;
    std::string message;
    uint32_t frameEvent = 0;
    uint32_t endEvent = 0;
};

void PostEvent(uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
}

// The machine's host on the program thread: keys in, frames out, and the real-time clock.
class ClockHost : public pc::Host {
public:
    explicit ClockHost(Shared& shared) : shared_(shared), snapshot_(std::make_unique<pc::VgaState>()) {}

    void Start() { origin_ = Clock::now(); }

    void OnRetraceStart(uint64_t frame) override {
        TakeKeys();
        HandOver(frame % kRescanEvery == 0);
        Pace();
    }

    void OnKeyWait() override { TakeKeys(); }

    // The picture as the program left it.
    void HandOverFinal() { HandOver(true); }

private:
    void TakeKeys() {
        std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
        while (!shared_.keys.empty()) {
            pc::PushKey(shared_.keys.front());
            shared_.keys.pop_front();
        }
    }

    // Scans the adapter out when its state changed since the last scan (or when `force`), and
    // hands the picture to the window thread when it differs from the last one handed over.
    void HandOver(bool force) {
        const pc::VgaState& vga = pc::Vga();
        if (haveSnapshot_ && !force && std::memcmp(&vga, snapshot_.get(), sizeof vga) == 0) return;
        std::memcpy(static_cast<void*>(snapshot_.get()), &vga, sizeof vga);
        haveSnapshot_ = true;
        pc::Scanout(scan_);
        if (haveLast_ && scan_ == last_) return;
        std::swap(last_, scan_);
        haveLast_ = true;
        std::lock_guard<std::mutex> lock(shared_.mutex);
        shared_.frame = last_;
        if (!shared_.framePosted) {
            shared_.framePosted = true;
            PostEvent(shared_.frameEvent);
        }
    }

    // Sleeps until real time has reached modelled time.
    void Pace() {
        auto target = origin_ + std::chrono::nanoseconds(pc::NowNs());
        auto now = Clock::now();
        if (now > target + kMaxLag) {
            origin_ += now - target;
            return;
        }
        std::unique_lock<std::mutex> lock(shared_.mutex);
        shared_.wake.wait_until(lock, target, [this] { return shared_.closeRequested; });
        if (shared_.closeRequested) throw pc::Exit{0, "window closed"};
    }

    Shared& shared_;
    Clock::time_point origin_;
    std::unique_ptr<pc::VgaState> snapshot_;
    bool haveSnapshot_ = false;
    pc::Picture scan_;
    pc::Picture last_;
    bool haveLast_ = false;
};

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

// The window side: textures, presentation, screenshots.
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
        const bool driverChosen = std::getenv("SDL_RENDER_DRIVER") != nullptr;
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ && !driverChosen && SoftwareRenderer(renderer_)) {
            // Without a GPU (a GL driver that rasterizes on the CPU, or SDL's own software
            // renderer) the window's surface is drawn directly: one scaling pass on the CPU
            // costs a fraction of what the general renderers spend on the same picture.
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (SDL_GetWindowSurface(window_) != nullptr) {
                surfaceMode_ = true;
                Draw();
                return true;
            }
        }
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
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
        Draw();
        return true;
    }

    void ToggleFullscreen() {
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        Draw();
    }

    void Hide() { SDL_HideWindow(window_); }

    // A new picture from the program thread.
    void Show(pc::Picture& picture) {
        std::swap(picture_, picture);
        if (picture_.width <= 0 || picture_.height <= 0) return;
        if (!surfaceMode_) Upload();
        Draw();
    }

    // The render targets' contents were lost (device reset): draw them again.
    void TargetsLost() {
        if (!surfaceMode_) Upload();
        Draw();
    }

    void Draw() {
        if (surfaceMode_) {
            DrawSurface();
        } else {
            DrawRenderer();
        }
    }

private:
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

    void Upload() {
        if (picture_.width <= 0 || picture_.height <= 0) return;
        if (!src_ || srcW_ != picture_.width || srcH_ != picture_.height) {
            if (src_) SDL_DestroyTexture(src_);
            src_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     picture_.width, picture_.height);
            srcW_ = picture_.width;
            srcH_ = picture_.height;
            if (src_) SDL_SetTextureScaleMode(src_, SDL_ScaleModeNearest);
        }
        if (src_) SDL_UpdateTexture(src_, nullptr, picture_.rgb.data(), picture_.width * 3);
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

    // CPU path: the sharp scaling computed straight into the window's surface.
    void DrawSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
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
            }
            target = staging_;
            if (!target) return;
        }
        const SDL_PixelFormat* tf = target->format;
        // Black around the 4:3 picture.
        const uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
        const SDL_Rect borders[4] = {{0, 0, surface->w, dest.y},
                                     {0, dest.y + dest.h, surface->w, surface->h - dest.y - dest.h},
                                     {0, dest.y, dest.x, dest.h},
                                     {dest.x + dest.w, dest.y, surface->w - dest.x - dest.w, dest.h}};
        for (const SDL_Rect& r : borders) {
            if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, black);
        }
        if (!picture_.rgb.empty() && dest.w > 0 && dest.h > 0) {
            if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
            const int pitch = target->pitch / 4;
            uint32_t* out = static_cast<uint32_t*>(target->pixels);
            if (direct) out += static_cast<size_t>(dest.y) * pitch + dest.x;
            scaler_.Scale(picture_.rgb.data(), picture_.width, picture_.height, out, dest.w, dest.h, pitch,
                          tf->Rshift, tf->Gshift, tf->Bshift, tf->Amask);
            if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
            if (!direct) SDL_BlitSurface(staging_, nullptr, surface, &dest);
        }
        SDL_UpdateWindowSurface(window_);
    }

public:
    // Saves the modelled display as velquor-NNNN.png or .gif in `dir`, the first free number.
    void Screenshot(const std::string& dir, hostshot::Format format) {
        std::string saved, error;
        if (hostshot::Save(dir, picture_, format, &saved, &error)) {
            std::fprintf(stderr, "velquor: screenshot saved as %s\n", saved.c_str());
        } else {
            std::fprintf(stderr, "velquor: screenshot not saved: %s\n", error.c_str());
        }
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* src_ = nullptr;
    SDL_Texture* mid_ = nullptr;
    int srcW_ = 0, srcH_ = 0, midW_ = 0, midH_ = 0;
    bool midValid_ = false;
    bool targets_ = false;
    int maxTexture_ = 8192;
    pc::Picture picture_;
    bool surfaceMode_ = false;
    SDL_Surface* staging_ = nullptr;
    SharpScaler scaler_;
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
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.ended = true;
    shared.status = status;
    shared.message = message;
    shared.endedSignal.notify_all();
    PostEvent(shared.endEvent);
}

}  // namespace

Result Run(const Options& options, const std::function<void()>& program) {
    Result result;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        result.status = 1;
        result.noWindow = true;
        result.message = std::string("cannot open a window: ") + SDL_GetError();
        return result;
    }
    // Without a display SDL falls back to drivers that draw nowhere; a window nobody can see
    // is no window (unless the user asked for such a driver by name).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
        result.status = 1;
        result.noWindow = true;
        result.message = "cannot open a window: no display found (is DISPLAY or WAYLAND_DISPLAY set?)";
        SDL_Quit();
        return result;
    }
    Shared shared;
    shared.frameEvent = SDL_RegisterEvents(2);
    if (shared.frameEvent == static_cast<uint32_t>(-1)) {
        result.status = 1;
        result.message = "cannot register window events";
        SDL_Quit();
        return result;
    }
    shared.endEvent = shared.frameEvent + 1;
    {
        Window window;
        std::string error;
        if (!window.Open(options, error)) {
            result.status = 1;
            result.noWindow = true;
            result.message = error;
        } else {
            SDL_StartTextInput();
            pc::Reset();
            pc::SetDataRoot(options.dataRoot.empty() ? std::string(".") : options.dataRoot);
            pc::SetStdoutEcho(true);
            ClockHost host(shared);
            pc::SetHost(&host);
            std::thread worker(ProgramThread, std::ref(shared), std::ref(host), std::cref(program));

            bool ended = false;
            bool quit = false;
            pc::Picture incoming;
            while (!quit) {
                SDL_Event e;
                if (!SDL_WaitEvent(&e)) {
                    SDL_Delay(10);
                    continue;
                }
                bool close = false;
                if (e.type == SDL_QUIT) {
                    close = true;
                } else if (e.type == SDL_WINDOWEVENT) {
                    switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: close = true; break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        window.Draw();
                        break;
                    default: break;
                    }
                } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
                    window.TargetsLost();
                } else if (e.type == SDL_KEYDOWN) {
                    const SDL_Keysym& k = e.key.keysym;
                    if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
                        if (!e.key.repeat) window.ToggleFullscreen();
                    } else if (k.sym == SDLK_F12) {
                        // F12 saves in the chosen format, Shift+F12 in the other one.
                        hostshot::Format format = options.screenshotFormat;
                        if (k.mod & KMOD_SHIFT) {
                            format = format == hostshot::Format::kGif ? hostshot::Format::kPng : hostshot::Format::kGif;
                        }
                        if (!e.key.repeat) window.Screenshot(options.screenshotDir, format);
                    } else if (ended) {
                        if (!e.key.repeat && !IsModifier(k.sym)) quit = true;
                    } else {
                        uint16_t code = TranslateKeyDown(k.scancode, k.sym, static_cast<uint16_t>(k.mod));
                        if (code != 0) {
                            std::lock_guard<std::mutex> lock(shared.mutex);
                            shared.keys.push_back(code);
                        }
                    }
                } else if (e.type == SDL_TEXTINPUT) {
                    SDL_Keymod mods = SDL_GetModState();
                    bool ctrlOnly = (mods & KMOD_CTRL) && !(mods & KMOD_ALT);
                    if (!ended && !ctrlOnly) {
                        uint16_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
                        int n = TranslateText(e.text.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
                        std::lock_guard<std::mutex> lock(shared.mutex);
                        for (int i = 0; i < n; ++i) shared.keys.push_back(codes[i]);
                    }
                } else if (e.type == shared.frameEvent) {
                    {
                        std::lock_guard<std::mutex> lock(shared.mutex);
                        std::swap(incoming, shared.frame);
                        shared.framePosted = false;
                    }
                    window.Show(incoming);
                } else if (e.type == shared.endEvent) {
                    ended = true;
                    {
                        std::lock_guard<std::mutex> lock(shared.mutex);
                        result.status = shared.status;
                        result.message = shared.message;
                    }
                    if (!options.holdAtEnd) quit = true;
                }

                if (close) {
                    quit = true;
                    if (!ended) {
                        result.windowClosed = true;
                        window.Hide();
                        std::unique_lock<std::mutex> lock(shared.mutex);
                        shared.closeRequested = true;
                        shared.wake.notify_all();
                        // The program notices at its next call into the machine; one that
                        // never makes one is not waited for without end.
                        if (!shared.endedSignal.wait_for(lock, std::chrono::seconds(5),
                                                         [&] { return shared.ended; })) {
                            std::fprintf(stderr, "velquor: the program did not stop after the window was closed\n");
                            std::fflush(stdout);
                            std::_Exit(1);
                        }
                        result.status = 0;
                        result.message = "window closed";
                    }
                }
            }
            worker.join();
            pc::SetHost(nullptr);
            if (result.windowClosed) {
                result.status = 0;
                result.message = "window closed";
            }
            SDL_StopTextInput();
        }
    }
    SDL_Quit();
    return result;
}

}  // namespace sdlhost

#include "hosts/sdl/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/locations.h"
#include "hosts/sdl/shared.h"
#include "hosts/sdl/x11_errors.h"

namespace sdlhost {

namespace {

// Base window size for scale 1: the 4:3 picture at 640x480.
constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;
// The largest scale --scale takes.
constexpr int kMaxScale = 16;
// Room left above the window for a window manager's title bar.
constexpr int kTitleBarRoom = 32;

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

// Drivers SDL falls back to without a display: they draw nowhere.
bool Invisible(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether a Wayland display can be reached at all: one named by a relative WAYLAND_DISPLAY
// (or the default one) is a socket in XDG_RUNTIME_DIR, which must be an absolute path. Where
// it is not, the Wayland client library prints an error of its own while SDL probes it.
bool WaylandReachable() {
    const char* name = Environment("WAYLAND_DISPLAY");
    if (name != nullptr && name[0] == '/') return true;
    const char* runtime = Environment("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/';
}

// SDL's video drivers in its own order of trying, all but Wayland's, as the driver hint
// takes them (a comma between names).
std::string DriversButWayland() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (name == nullptr || SDL_strcasecmp(name, "wayland") == 0) continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

}  // namespace

int DefaultScale(int usableWidth, int usableHeight) {
    int scale = 1;
    while (scale < kMaxScale && kBaseWidth * (scale + 1) <= usableWidth &&
           kBaseHeight * (scale + 1) + kTitleBarRoom <= usableHeight) {
        ++scale;
    }
    return scale;
}

// Starts SDL's video on a display that can show a window. A display named in the environment
// that does not take the connection is tried again for a while: an X server that is resetting
// (as Xvfb does whenever its last client disconnects) drops the connections that arrive in
// the meantime, and SDL would then fall back to a driver that draws nowhere. A window nobody
// can see is no window, unless the user asked for such a driver by name.
bool StartVideo(std::string& error) {
    IgnoreEventsToDestroyedWindows();
    const bool driverChosen = Environment("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && !WaylandReachable()) {
        const std::string drivers = DriversButWayland();
        if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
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

Window::~Window() {
    if (staging_) SDL_FreeSurface(staging_);
    if (mid_) SDL_DestroyTexture(mid_);
    if (src_) SDL_DestroyTexture(src_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

bool Window::Open(const Options& options, std::string& error) {
    int scale = options.scale;
    if (scale <= 0) {
        scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) scale = DefaultScale(usable.w, usable.h);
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
void Window::ToggleFullscreen(std::unique_lock<std::mutex>& picture) {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    DrawWhole(picture);
}

void Window::Hide() { SDL_HideWindow(window_); }

// The host's own page was shown: the next picture is drawn whole, and nothing refers to
// the page's picture any more.
void Window::ForgetPicture() {
    picture_ = nullptr;
    shownW_ = shownH_ = 0;
}

// A position in the window (as mouse events give it) in `picture`'s pixels; false outside
// the 4:3 area it is shown in.
bool Window::ToPicture(const pc::Picture& picture, int x, int y, int& px, int& py, bool hold) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const SDL_Rect area = FourByThree(w, h);
    if (area.w <= 0 || area.h <= 0) return false;
    if (hold) {
        x = std::clamp(x, area.x, area.x + area.w - 1);
        y = std::clamp(y, area.y, area.y + area.h - 1);
    }
    if (x < area.x || y < area.y || x >= area.x + area.w || y >= area.y + area.h) return false;
    px = (x - area.x) * picture.width / area.w;
    py = (y - area.y) * picture.height / area.h;
    return true;
}

// The title bar: `notice` after the program's name, or the name alone.
void Window::SetNotice(const std::string& title, const std::string& notice) {
    const std::string text = notice.empty() ? title : title + " - " + notice;
    SDL_SetWindowTitle(window_, text.c_str());
    noticeShown_ = !notice.empty();
}

// The picture, with what changed since the window last showed it.
void Window::Show(const pc::Picture* picture, const std::vector<pc::Rect>& changes,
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
void Window::TargetsLost(std::unique_lock<std::mutex>& picture) {
    if (!surfaceMode_) Upload(nullptr);
    DrawWhole(picture);
}

void Window::DrawWhole(std::unique_lock<std::mutex>& picture) {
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
void Window::Refresh(std::unique_lock<std::mutex>& picture) {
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
void Window::Screenshot(const std::string& dir, hostshot::Format format) {
    if (picture_ == nullptr || picture_->width <= 0) {
        std::fprintf(stderr, "velquor: no picture to save yet\n");
        return;
    }
    std::string saved, error;
    if (hostshot::Save(dir, *picture_, format, &saved, &error)) {
        std::fprintf(stderr, "velquor: screenshot saved as %s\n", hostpaths::ForMessage(saved).c_str());
    } else {
        std::fprintf(stderr, "velquor: screenshot not saved: %s\n", error.c_str());
    }
}

// The largest 4:3 rectangle in an area of w x h, centred.
SDL_Rect Window::FourByThree(int w, int h) {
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
}  // namespace sdlhost

// The window host's window and its presents: opens the window (with a renderer where a GPU can
// draw, else the window's own surface), shows the picture in its 4:3 area, letterboxed and
// sharp, and keeps the title bar and the full screen toggle. The picture's lock is held by
// the caller of the methods given it; they release it once they are done reading the picture,
// before the display server is waited for.
//
// Two paths present a picture: the renderer's (present_renderer.cpp: a texture, scaled by an
// integer factor with nearest pixels into a render target, then smoothly to the window) and
// the surface's (present_surface.cpp: the CPU sharp scaler computes only the changed parts
// straight into the window's surface, and only they go to the display server).
#pragma once

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

#include "hosts/common/screenshot.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sharp_scale.h"
#include "pc/machine.h"

namespace sdlhost {

// Starts SDL's video on a display that can show a window; false with the reason.
bool StartVideo(std::string& error);

// The window's scale when none is asked for, on a screen whose usable part (what panels
// leave free) is `usableWidth` x `usableHeight`: the largest N, up to 16, at which the
// 640N x 480N window fits it with room for a title bar; at least 1.
int DefaultScale(int usableWidth, int usableHeight);

class Window {
public:
    ~Window();

    // Opens the window of `options` (its size, full screen, title); false with the reason.
    bool Open(const Options& options, std::string& error);

    void ToggleFullscreen(std::unique_lock<std::mutex>& picture);
    void Hide();
    // The window's size in the units of its mouse events.
    void Size(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

    // The host's own page was shown: the next picture is drawn whole, and nothing refers to
    // the page's picture any more.
    void ForgetPicture();

    // A position in the window (as mouse events give it) in `picture`'s pixels; false outside
    // the 4:3 area it is shown in, unless `hold`: then a position beside the area is held at
    // its nearest edge.
    bool ToPicture(const pc::Picture& picture, int x, int y, int& px, int& py, bool hold = false) const;

    // The title bar: `notice` after the program's name, or the name alone.
    void SetNotice(const std::string& title, const std::string& notice);
    bool NoticeShown() const { return noticeShown_; }

    // The picture, with what changed since the window last showed it.
    void Show(const pc::Picture* picture, const std::vector<pc::Rect>& changes,
              std::unique_lock<std::mutex>& pictureLock);

    // The render targets' contents were lost (device reset): draw them again.
    void TargetsLost(std::unique_lock<std::mutex>& picture);

    void DrawWhole(std::unique_lock<std::mutex>& picture);

    // The window was shown or uncovered: the display server needs its contents again.
    void Refresh(std::unique_lock<std::mutex>& picture);

    // Saves the modelled display as velquor-NNNN.png or .gif in `dir`, the first free number.
    void Screenshot(const std::string& dir, hostshot::Format format);

private:
    static void Release(std::unique_lock<std::mutex>& lock) {
        if (lock.owns_lock()) lock.unlock();
    }

    // The largest 4:3 rectangle in an area of w x h, centred.
    static SDL_Rect FourByThree(int w, int h);

    // Renderer path (present_renderer.cpp).
    void Upload(const std::vector<pc::Rect>* changes);
    void DrawRenderer();

    // Surface path (present_surface.cpp).
    void DrawSurface(const std::vector<pc::Rect>* changes, std::unique_lock<std::mutex>& pictureLock);
    void JoinForDisplay(std::vector<SDL_Rect>& rects);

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

}  // namespace sdlhost

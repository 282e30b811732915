// The surface's path of the window's presents: the CPU sharp scaler computes the picture, or
// only the parts its changed rectangles reach, straight into the window's surface, and only
// those parts go to the display server.
#include <algorithm>

#include "hosts/sdl/stats.h"
#include "hosts/sdl/window.h"

namespace sdlhost {

// CPU path: the sharp scaling computed straight into the window's surface, for the whole
// picture (`changes` null) or only where the changed rectangles reach; only those parts
// go to the display server.
void Window::DrawSurface(const std::vector<pc::Rect>* changes, std::unique_lock<std::mutex>& pictureLock) {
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
void Window::JoinForDisplay(std::vector<SDL_Rect>& rects) {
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
}  // namespace sdlhost

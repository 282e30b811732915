// The renderer's path of the window's presents: the picture as a streaming texture, scaled
// by an integer factor with nearest pixels into a render target, then smoothly to the window.
#include <algorithm>

#include "hosts/sdl/window.h"

namespace sdlhost {

// The picture, or its changed rectangles, into the streaming texture.
void Window::Upload(const std::vector<pc::Rect>* changes) {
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
void Window::DrawRenderer() {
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
}  // namespace sdlhost

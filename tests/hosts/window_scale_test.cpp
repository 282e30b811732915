// The window's size when --scale is not given (no display needed).
#if __has_include(<SDL.h>)
#include <gtest/gtest.h>

#include "hosts/sdl/window.h"

namespace {

// The largest 640N x 480N window that fits the usable part of the screen with room for a
// title bar above it; never less than 1, never more than --scale's 16.
TEST(WindowScale, TheLargestThatFitsTheScreen) {
    const struct {
        int width, height;
        int scale;
    } cases[] = {
        {1280, 1024, 2},      // 1280x960
        {1280, 992, 2},       // the same screen less a 32-pixel panel
        {1280, 991, 1},       // no room left for the title bar
        {1279, 1024, 1},      // a pixel too narrow
        {1024, 768, 1},
        {1920, 1080, 2},
        {2560, 1440, 2},      // 1920x1440 would leave no room for the title bar
        {2560, 1600, 3},
        {3840, 2160, 4},
        {640, 512, 1},
        {320, 200, 1},        // smaller than the smallest window: still 1
        {0, 0, 1},            // a screen whose size is not known
        {100000, 100000, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdlhost::DefaultScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
    }
}

}  // namespace
#endif

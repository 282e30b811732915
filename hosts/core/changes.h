// The changed rectangles a host has not shown yet: the scanout tracker reports each frame's
// changes once, and a host that shows a later frame instead (catching up, or a display that
// had not taken the last ones) must show the union of them.
#pragma once

#include <cstddef>
#include <vector>

#include "pc/machine.h"

namespace hostcore {

// Most rectangles kept before they are replaced by the whole picture.
constexpr size_t kMaxPendingRects = 4096;

// Adds `changes` to `pending`, for a picture of `width` x `height`. When the list would
// grow past `limit`, it becomes the whole picture (one rectangle), which covers them all.
void AddChanges(std::vector<pc::Rect>& pending, const std::vector<pc::Rect>& changes, int width, int height,
                size_t limit = kMaxPendingRects);

// Copies the rectangle `r` of an RGB picture into `rgba` as RGBA bytes, row after row (opaque),
// for a display that takes 32-bit pixels. `rgba` must hold r.w * r.h * 4 bytes.
void RectToRgba(const pc::Picture& picture, const pc::Rect& r, uint8_t* rgba);

// Copies the rectangle `r` of an RGB picture into `frame`, an RGBA copy of the whole picture
// (width x height pixels, opaque), at the same place: a display that keeps its own copy of
// the picture takes its changed parts from there.
void RectIntoRgbaFrame(const pc::Picture& picture, const pc::Rect& r, uint8_t* frame);

// A rectangle's cost to a display that takes rectangles one call at a time, counted as
// pixels: what one more call costs beside copying its pixels.
constexpr int kPixelsPerCall = 2048;

// Joins `rects` (in the scanout's order: top to bottom) into fewer rectangles that cover them
// all: the next rectangle joins the one being built while their bounding box holds no more
// than `perCall` pixels that neither covers, as one call fewer is worth that much copying.
void JoinForDisplay(const std::vector<pc::Rect>& rects, std::vector<pc::Rect>& joined,
                    int perCall = kPixelsPerCall);

// True when any pixel of the rectangle is not black.
bool RectLit(const pc::Picture& picture, const pc::Rect& r);

}  // namespace hostcore

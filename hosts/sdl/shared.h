// What the window host's two threads share: the picture and its changes not yet shown, the
// keys typed, the close request and the end of the run, and the counters of --stats.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace sdlhost {

using Clock = std::chrono::steady_clock;

// A key typed in the window and when it was typed.
struct TypedKey {
    uint16_t code;
    Clock::time_point at;
};

// What the mouse or a finger did in the window, in the picture's pixels, and when.
struct PointerEvent {
    enum Kind : uint8_t { kMove, kDown, kUp, kWheel } kind;
    int x, y;        // kMove: the pixel (held at the picture's edge)
    int notches;     // kWheel: positive away from the player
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
// them, and hands keys, the pointer's events and the close request the other way.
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
    std::condition_variable wake;  // the program thread sleeps on it; keys, the pointer and a close wake it
    std::condition_variable endedSignal;
    std::deque<TypedKey> keys;
    std::deque<PointerEvent> pointer;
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

}  // namespace sdlhost

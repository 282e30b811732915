// The window host: runs a program on the modelled PC in an SDL2 window, in real time.
//
// The program runs on a worker thread; the calling thread runs the window (events, keyboard,
// presentation). At every retrace start the program thread sleeps until real time has reached
// modelled time, takes the keys typed until then into the BIOS key buffer, and brings a
// picture up to date with pc::ScanoutTracker: only the cells or rows that changed are drawn.
// The two threads share that one picture, each change drawn once: the program thread adds
// the changed rectangles to those the window has not taken yet, and the window thread takes
// them (swapping the list) and scales only those rectangles from the picture, which is locked
// while either thread uses it; it hands only them to the display server. A frame that is late is shown at once and the clock is taken up from it, so the
// next frame is due a frame later (no burst of fast frames).
//
// A program blocked on an empty key buffer sleeps (no wake-up at all) until a key is typed or
// the window is closed; with a cursor or blinking text on the screen it wakes when they are
// next due to change. Modelled time then catches up with real time as it would have passed
// (the frames in between are run at once, not shown), and each key reaches the program at the
// retrace it would have reached it at, so the program sees the same frames and retrace counts.
//
// Without a GPU (no DRM render node) the window's surface is drawn directly by the CPU sharp
// scaler and sent to the display server as it is; no renderer is created. With a render node,
// or a renderer named in SDL_RENDER_DRIVER, SDL's renderer draws it (a renderer that turns out
// to rasterize on the CPU is given up for the surface).
//
// The picture is shown at a 4:3 aspect, letterboxed, sharp: scaled to an integer multiple with
// nearest-pixel sampling, then smoothly to the window. The window can be resized; Alt+Enter
// toggles full screen; F12 saves a picture of the modelled display (at the adapter's own
// resolution) as velquor-NNNN.png or .gif in the screenshot folder, in the chosen format, and
// Shift+F12 in the other one. With a music folder, its tracks play along (music.h). Closing the
// window ends the program at its next call into the machine. After the program has ended by
// itself the window keeps its last picture until a key is pressed or the window is closed. An
// error message the program prints and then carries on after (a map that did not open) is also
// shown in the title bar until the next key, with the host path of its file and what to do,
// and printed on stderr with the host path. When no map can be opened, the window first
// offers to make sample maps or says how to import the games (first_start_page.h).
//
// The host's files, one concern each: shared.h (what the two threads share), program_thread.h
// (the program's thread and its host), pacing.h (modelled time paced to real time), events.h
// (the window thread's events), window.h with present_renderer.cpp and present_surface.cpp
// (the window and its presents), stats.h (--stats), sdl_keys.cpp (the keyboard), and this
// file's Run, which puts them together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hosts/common/first_start.h"
#include "hosts/common/screenshot.h"
#include "hosts/sdl/music.h"

namespace sdlhost {

struct Options {
    std::string dataRoot;          // empty: the current directory
    bool fullscreen = false;       // start in full screen (desktop resolution)
    int scale = 0;                 // window of scale x 640x480; 0: the largest that fits the screen
    std::string screenshotDir;     // empty: the current directory
    hostshot::Format screenshotFormat = hostshot::Format::kPng;  // F12's; Shift+F12 the other
    std::string title = "Velquor";
    bool holdAtEnd = true;         // after the program ends by itself, wait for a key or close
    bool stats = false;            // print presentation figures on stderr at the end and on SIGUSR1
    std::string musicDir;          // the music folder (see music.h); empty: no music, no audio device
    music::Catalogue musicCatalogue;
    // What to do about a map that did not open, added to its message in the title bar (such
    // as "import your games with '...'"); empty: the message alone.
    std::string mapAdvice;
    // The first start without maps: the offer shown before the program starts.
    firststart::Offer firstStart;
};

struct Result {
    int status = 0;                // 0: the program ended (or the window was closed); 1: no
                                   // window could be opened; other values: the program's own
                                   // pc::Exit
    bool windowClosed = false;     // the user closed the window while the program ran
    bool noWindow = false;         // no window could be opened (status 1; the program did not run)
    std::string message;           // why the run ended, when it did not end by returning
};

// Resets the machine, opens the window and runs `program` until it ends or the window is
// closed. Call from the process's main thread.
Result Run(const Options& options, const std::function<void()>& program);

// Keyboard translation, exposed for tests. `scancode` is an SDL_Scancode (the key's place),
// `keycode` the SDL_Keycode the layout gives it, `mods` SDL_Keymod bits. Returns the BIOS code
// for a key press that produces no text (Enter, ESC, Tab, Backspace, the cursor block, the
// keypad with NumLock off, F1-F10, Ctrl+letter), or 0 when the key gives the program nothing
// on its own: printable keys (the keypad with NumLock on included) arrive as text input;
// modifier keys, the keypad's 5 with NumLock off, F11 and F12 give nothing.
uint16_t TranslateKeyDown(int scancode, int keycode, uint16_t mods);
// The BIOS codes for text input (UTF-8): one per printable ASCII character; other characters
// are dropped. Appends to `out` and returns how many were appended.
int TranslateText(const char* utf8, uint16_t* out, int capacity);

}  // namespace sdlhost

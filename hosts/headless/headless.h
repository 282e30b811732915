// The headless host: runs a program on the modelled PC on modelled time alone, feeds it keys
// from a key script and captures chosen frames (in memory and/or as PNG files).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/core/pointer.h"
#include "pc/machine.h"

namespace headless {

// One event of a script and the retrace number at whose start it is delivered: a key (the
// BIOS code, scan code high byte, character code low byte) put into the key buffer, or
// something the mouse does (to pixel x, y; the left button; `notches` of the wheel, positive
// away from the player).
enum class ScriptEvent : uint8_t { kKey, kMouseTo, kPress, kRelease, kWheel };
struct ScriptKey {
    uint64_t frame;
    uint16_t code;
    ScriptEvent event = ScriptEvent::kKey;
    int32_t x = 0, y = 0;
    int32_t notches = 0;
};

// Key script syntax (whitespace-separated tokens, read left to right):
//   @N        later keys are delivered at retrace N (absolute; the first retrace is 1)
//   +N        later keys are delivered N retraces after the current delivery point
//   Enter Esc Up Down Left Right Home End PgUp PgDn Space Tab Backspace
//             named keys (arrows and the block above them as extended keys: 0 + scan code)
//   "text"    each character of text typed in turn (\" and \\ inside)
//   0xHHHH    a raw BIOS code
//   c         any other single character is typed as itself ("+", "-", "8", "H", ...)
//   mouse:X,Y the mouse moves to pixel X,Y of the modelled screen (in the current screen's
//             resolution; a place beside the screen is held at its edge)
//   press release
//             the left mouse button goes down, comes up
//   wheel:N   the wheel turns N notches (positive away from the player: zooms in; negative
//             towards him)
//   # ...     a comment to the end of the line
// Keys with no delivery point given come at retrace 1. Several keys at one retrace are
// buffered in order (the BIOS buffer holds 15); mouse events at one retrace reach the driver
// in order too, which counts every press and release (a click within one retrace is kept).
// X, Y and N are whole numbers from -1000000 to 1000000.
//
// Details: named keys are matched without regard to case (Return, Escape, PageUp, PageDown,
// Ins, Del and F1-F10 are also known); typed characters use the US layout's scan codes; "#"
// starts a comment only at the start of a token (type it as "#" in quotes); @N needs N >= 1
// and may go back to an earlier retrace (keys are then delivered in retrace order, keeping the
// script's order within one retrace). On failure returns false with a message that names the
// line, and leaves `keys` empty. On success `keys` is in script order.
bool ParseKeyScript(const std::string& text, std::vector<ScriptKey>& keys, std::string& error);

struct Options {
    std::string keyScript;                 // script text (not a file name)
    std::string dataRoot;                  // empty: the current directory
    std::vector<uint64_t> captureFrames;   // retrace numbers whose frame is captured
    uint64_t captureEvery = 0;             // also every N-th retrace (0: off)
    bool captureLast = false;              // the last frame before the run ended
    bool keepFrames = true;                // keep captured frames in Result::frames
    std::string outDir;                    // non-empty: also write frame-NNNNNN.png there
    uint64_t maxFrames = 0;                // 0: no limit; otherwise end the run (status 4)
    bool echoStdout = true;                // copy the program's output to the host's stdout
};

struct CapturedFrame {
    uint64_t frame;
    pc::Picture picture;
};

struct Result {
    int status = 0;        // 0: the program returned; 3: key script used up while blocked on a
                           // key; 4: frame limit; other values: the program's own pc::Exit
    std::string message;   // why the run ended, when it did not end by returning
    std::string stdoutText;
    uint64_t frames = 0;   // retraces run
    std::vector<CapturedFrame> captured;
};
// Further statuses of Run: 2 when the key script does not parse (the program is not run),
// 5 when a captured frame cannot be written to outDir (the run ends there).
// Capture details: a frame is taken with pc::Scanout at the start of its retrace, before the
// keys due then are delivered. captureLast takes the picture as the run ended and numbers it
// with the retrace that would first show it: the next one after the last retrace run, since
// the program may have drawn after that retrace's start (so no captured frame is ever
// replaced by a later picture). At the frame limit the run ends at the start of retrace
// maxFrames, after its capture; the last picture is then that retrace's own and keeps its
// number.
// Run does not free what the program held when a run is cut short: that is the caller's
// business (for the viewer, ViewerReleaseAll).

// Hands one event of a script to the machine: a key into the BIOS buffer, a mouse event to
// the driver through `feed`.
void Deliver(const ScriptKey& event, hostcore::PointerFeed& feed);

// Resets the machine, runs `program` to its end (or until the script is used up while it
// waits for a key, or the frame limit), and returns what happened.
Result Run(const Options& options, const std::function<void()>& program);

}  // namespace headless

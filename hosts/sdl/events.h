// The window thread's side of a run: SDL's events, one handler per kind. Keys and text go to
// the program (stamped with the time they were typed), F12 saves a screenshot, Alt+Enter
// toggles full screen, the program's pictures, error messages and end are taken from Shared,
// and closing the window stops the program.
#pragma once

#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/shared.h"
#include "hosts/sdl/window.h"

namespace sdlhost {

// Handles events until the run is over: the window closed, or the program ended and (with
// options.holdAtEnd) a key was pressed. The program's end goes into `result`.
void RunEvents(const Options& options, Shared& shared, Window& window, Result& result);

}  // namespace sdlhost

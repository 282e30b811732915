// X protocol errors that a window run must survive.
//
// SDL wakes its event wait from another thread by sending an event to the window through a
// second connection to the X server. The server serves its clients in its own order, so such
// an event, sent just before the window is destroyed, can reach the server after the destroy
// request from the other connection and be answered with BadWindow. Xlib's default handler
// prints that and exits the process with status 1 (at the next read on that connection, often
// only when SDL closes it), which ended runs that had closed normally.
#pragma once

namespace sdlhost {

// Installs, once, an X error handler that ignores BadWindow for a SendEvent request (an event
// for a window that is already gone has nobody to reach) and passes every other error to the
// handler it replaces. Does nothing when libX11 is not installed. Call before
// SDL_Init, so that SDL's own handler passes errors on to this one.
void IgnoreEventsToDestroyedWindows();

}  // namespace sdlhost

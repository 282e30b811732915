#include "hosts/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <mutex>

namespace sdlhost {

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
ErrorHandler g_previous = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

void IgnoreEventsToDestroyedWindows() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The same library SDL's X11 driver uses (loaded with SDL or opened by it later); where
        // it is not installed, no X connection can be made either.
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (x11 == nullptr) return;
        using SetHandler = ErrorHandler (*)(ErrorHandler);
        auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
        // The handler stays installed for the process's life, so the library is never closed.
        if (set != nullptr) g_previous = set(OnXError);
    });
}

}  // namespace sdlhost

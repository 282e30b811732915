// The window host as a module loaded at run time. The `velquor` program itself links no
// display or sound library, so a headless run starts without loading SDL, its audio codecs
// and their dependencies (they cost several milliseconds before main); a window run loads
// this module, which holds the SDL host and the music player, and calls its entry point.
#pragma once

#include <functional>
#include <string>

#include "hosts/sdl/sdl_host.h"

namespace windowmodule {

// The catalogue a music list names; asked for only when a music folder is found.
using CatalogueFn = music::Catalogue (*)();

// The module's entry point: finds the music folder below options->dataRoot when
// options->musicDir is empty (and the catalogue when there is one), then runs the window.
using RunFn = void (*)(sdlhost::Options* options, CatalogueFn catalogue, const std::function<void()>* program,
                       sdlhost::Result* result);
inline constexpr const char* kRunSymbol = "velquor_window_run";

// The module's file: beside an installed program at the path the build fixed
// (<bindir>/<path to libdir>/velquor/velquor-window.so); for a binary of the build tree, the
// build tree's copy.
std::string ModulePath();

// Loads the module and finds its entry point; on failure returns nullptr and says why.
RunFn Load(std::string* error);

}  // namespace windowmodule

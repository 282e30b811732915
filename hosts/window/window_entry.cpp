// The entry point of the window module (see window_module.h). Everything the SDL host uses
// of the modelled PC and the common host code is the program's own, exported by it.
#include <type_traits>

#include "hosts/sdl/music.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/window/window_module.h"

extern "C" __attribute__((visibility("default"))) void velquor_window_run(sdlhost::Options* options,
                                                                          windowmodule::CatalogueFn catalogue,
                                                                          const std::function<void()>* program,
                                                                          sdlhost::Result* result) {
    if (options->musicDir.empty()) options->musicDir = music::FindFolder(options->dataRoot);
    if (!options->musicDir.empty() && catalogue != nullptr) options->musicCatalogue = catalogue();
    *result = sdlhost::Run(*options, *program);
}

// The loader's declaration and this definition must agree.
static_assert(std::is_same_v<windowmodule::RunFn, decltype(&velquor_window_run)>);

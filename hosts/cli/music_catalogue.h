// What the names of a music list stand for in this program (hosts/sdl/music.h).
#pragma once

#include "hosts/sdl/music.h"

namespace cli {

// The file the program opens before each menu (its font), and each catalogue map with its
// game, named as velquor-data names them.
music::Catalogue MusicCatalogue();

}  // namespace cli

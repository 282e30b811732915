// The adapter's units as the port and bus layers see them: one header per unit, each
// naming its registers, saying what their bits mean and decoding them. Each unit keeps its
// registers in the shared VgaState (pc/machine.h) and owns the rules for reading and
// writing them.
#pragma once

#include "pc/vga/attribute.h"
#include "pc/vga/crtc.h"
#include "pc/vga/dac.h"
#include "pc/vga/extension.h"
#include "pc/vga/general.h"
#include "pc/vga/graphics.h"
#include "pc/vga/memory.h"
#include "pc/vga/sequencer.h"

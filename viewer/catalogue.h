// The built-in catalogue: 37 menu items (36 maps and QUIT) and 36 maps.
#pragma once

#include "viewer/types.h"

extern const MenuItem g_MenuItems[MENU_ITEM_COUNT];
extern const MapEntry g_MapEntries[MAP_COUNT];

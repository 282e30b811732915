/*
 * Builds the music list's catalogue from the map table, pairing a row's path with the game part of
 * its menu name.
 */
#include "hosts/cli/music_catalogue.h"

#include <string>

#include "catalogue/map_names.h"
#include "viewer/catalogue.h"

namespace cli {

music::Catalogue MusicCatalogue() {
    music::Catalogue catalogue;
    catalogue.menuFile = "DATA\\LOGO.FNT";
    for (int row = 0; row < MAP_COUNT; ++row) {
        const std::string name = vdata::MapMenuName(row);
        // Without a '/' find gives npos, so substr keeps the whole name.
        catalogue.maps.push_back({g_MapEntries[row].pMapPath, name.substr(0, name.find('/'))});
    }
    catalogue.findMap = vdata::FindMap;
    return catalogue;
}

}  // namespace cli

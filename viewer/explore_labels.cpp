// The explorer's names on the map: the names key, and the names of the places in the view
// laid out (viewer/labels.h) and written over the composed picture at each pass, so that they
// follow the view as it scrolls and zooms and the frame buffer keeps the map's own picture.
#include <cstdio>

#include "viewer/explore_internal.h"
#include "viewer/labels.h"

namespace explore {

MapKeyOutcome ToggleNames(Explore* ex) {
    if (ex->names) {
        ex->names = false;
        return MAP_KEY_DONE;
    }
    bool any = false;
    for (uint16_t i = 0; i < ex->places.uwCount && !any; ++i) any = !IsTextKind(ex->places.pPlaces[i].ubKind);
    if (!any || ex->font == nullptr) {
        std::snprintf(ex->message, sizeof ex->message, "%s", any ? "No font for the names" : "No places to name on this map");
        return MAP_KEY_DONE;
    }
    ex->names = true;
    return MAP_KEY_DONE;
}

void DrawNames(const Explore* ex, const ViewState* view, const Canvas& picture, const int32_t* bandTop,
               const int32_t* bandHeight) {
    const int32_t s = 1 << view->ubZoom;
    LabelArea area;
    area.uwFirstCol = view->uwFirstCol;
    area.uwFirstRow = view->uwFirstRow;
    area.uwCols = view->uwCols;
    area.uwRows = view->uwRows;
    area.lLeft = ViewLeft(view, picture.width);
    area.lTop = ViewTop(view, picture.height);
    area.lCellSize = s;
    area.lWidth = picture.width;
    area.lHeight = picture.height;
    for (int b = 0; b < LABEL_BANDS; ++b) {
        area.lBandTop[b] = bandTop[b];
        area.lBandHeight[b] = bandHeight[b];
    }
    LabelLayout layout;
    LayOutLabels(&ex->places, ex->font, &area, &layout);
    DrawLabels(&ex->places, &layout, ex->font, ex->ubBright, ex->ubDark, picture.pixels, picture.width, picture.height);
}

}  // namespace explore

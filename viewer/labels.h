// The names of a map's places written on the map beside them, as on an atlas: the map view's
// names in the enhanced mode (explore_labels.cpp) and `velquor-data export --labels` both lay
// them out and draw them here, so a picture and a screen name the same places alike.
//
// A name is written in the BIOS's 8x8 font, each character as wide as its glyph (one blank
// column between two), in the tile set's brightest colour with a one-pixel outline in its
// darkest, so that it reads on any ground. Each name goes beside its place's cell, never over
// that cell or another name and always inside the picture; it keeps off the other places'
// cells where it can. The places choose in turn (castles, then towns, villages, keeps,
// dungeons, shrines, dwellings, ruins, landmarks and moongates, each kind in the file's
// order); a name that finds no room is left out. Signs and inscriptions are not named: they
// are read in the legend.
//
// Nothing here touches the machine: the functions work on plain memory.
#pragma once

#include <cstdint>

#include "viewer/places.h"

constexpr int LABEL_HEIGHT = 10;  // the font's 8 rows and the outline above and below

// The width of `name`'s label in pixels, its outline included (`font`: the BIOS's 8x8 font,
// characters 0-127).
int LabelWidth(const uint8_t* font, const char* name);

// The cells of a map that a picture shows and where: cells [firstCol, firstCol + cols) x
// [firstRow, firstRow + rows), each `cellSize` pixels square, cell (firstCol, firstRow) with
// its top-left pixel at (left, top) of a picture of `width` x `height` pixels. The names keep
// off up to LABEL_BANDS bands of rows drawn over them (the explorer's legend and prompt):
// rows [bandTop, bandTop + bandHeight), none where the height is 0.
constexpr int LABEL_BANDS = 2;
struct LabelArea {
    uint16_t uwFirstCol, uwFirstRow, uwCols, uwRows;
    int32_t lLeft, lTop;
    int32_t lCellSize;
    int32_t lWidth, lHeight;
    int32_t lBandTop[LABEL_BANDS], lBandHeight[LABEL_BANDS];
};

// One name of a layout: the place (an index into the table), its label's top-left pixel and
// width, and whether it found room.
struct Label {
    uint16_t uwPlace;
    int32_t lX, lY;
    int32_t lWidth;
    bool placed;
};

// The names of the places in an area: one entry for each place (no sign or inscription)
// whose cell it shows, in the order they chose.
struct LabelLayout {
    uint16_t uwCount;
    Label labels[PLACE_COUNT_MAX];
};

// Lays out the names of `places` shown in `area`.
void LayOutLabels(const PlaceTable* places, const uint8_t* font, const LabelArea* area, LabelLayout* layout);

// Writes the placed names of `layout` into a picture of `width` x `height` one-byte pixels
// (`width` bytes a row): the text in `text`, its outline in `outline`, clipped to the picture.
void DrawLabels(const PlaceTable* places, const LabelLayout* layout, const uint8_t* font, uint8_t text,
                uint8_t outline, uint8_t* pixels, int32_t width, int32_t height);

// The overlay's colours in a 256-entry palette of 6-bit components: the brightest entry and
// the darkest but entry 0 (which the map view turns red in a flash).
void OverlayColours(const uint8_t* palette, uint8_t* bright, uint8_t* dark);

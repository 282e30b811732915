// The application: entry and outer loop, menu, logo conversion, map view, converters.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/types.h"

// Entry and outer loop.
void Introduction();
extern const char* const g_ClosingText;
// True when the run went through the closing sequence, which only QUIT leads to: the closing
// text is the last thing `printed` (the program's output) holds.
bool EndedAfterQuit(const std::string& printed);

// Logo picture conversion: 1 on success, 0 on failure (message printed).
int16_t RAWtoASCII(const char* path, TextImage* image);

// Menu screen: runs one pass; `selected` is the outer loop's item index.
void MenuScreen(const TextImage* logo, const uint8_t* menuPalette, uint16_t* textScreen, uint8_t* selected);
void BuildMenuPalette(const TextImage* logo, uint8_t* palette);
extern const char* const g_MenuText;
extern const char* const g_MenuTextEnhanced;  // the enhancements' keys, rows 43 on

// Map view.
void ViewMap(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
             uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight);
void DrawMap(const ViewState* view, const ViewState* previous, const LoadedMap* map, uint8_t* frameBuffer);
void DrawMapView(const LoadedMap* map, const ViewState* rect, uint8_t* destination);
void Flash(uint16_t count);

// The loading and reduction phases of the map view without the display, for the exporter:
// on success returns 1 with `map` filled and the 1035-byte tile set header in `header`; on
// failure prints the map view's message, holds nothing and returns 0.
int LoadMapAndTiles(const MapEntry* entry, LoadedMap* map, uint8_t* header);
// Frees the six arrays of a map filled by LoadMapAndTiles.
void FreeLoadedMap(LoadedMap* map);

// Converters.
void ConvertU3Map(const char* source, const char* output);
void ConvertBRIT(const char* source, const char* output);

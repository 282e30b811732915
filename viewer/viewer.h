// The application: entry and outer loop, menu, logo conversion, map view, converters.
#pragma once

#include <cstdint>

#include "viewer/types.h"

// Entry and outer loop.
void Introduction();
extern const char* const g_ClosingText;

// Logo picture conversion: 1 on success, 0 on failure (message printed).
int16_t RAWtoASCII(const char* path, TextImage* image);

// Menu screen: runs one pass; `selected` is the outer loop's item index.
void MenuScreen(const TextImage* logo, const uint8_t* menuPalette, uint16_t* textScreen, uint8_t* selected);
void BuildMenuPalette(const TextImage* logo, uint8_t* palette);
extern const char* const g_MenuText;

// Map view.
void ViewMap(const char* pMapPath, const char* pTileSetPath, uint16_t uwChunksAcross,
             uint16_t uwChunksDown, uint16_t uwChunkWidth, uint16_t uwChunkHeight);
void DrawMap(const ViewState* view, const ViewState* previous, const LoadedMap* map, uint8_t* frameBuffer);
void DrawMapView(const LoadedMap* map, const ViewState* rect, uint8_t* destination);
void Flash(uint16_t count);

// Converters.
void ConvertU3Map(const char* source, const char* output);
void ConvertBRIT(const char* source, const char* output);

// The application's plain records.
#pragma once

#include <cstdint>

struct MenuItem {
    const char* pLabel;        // 17 characters, trailing spaces included
    uint16_t uwNormalAttr;
    uint16_t uwSelectedAttr;
    uint8_t ubColumn;
    uint8_t ubRow;
};

struct MapEntry {
    const char* pMapPath;
    const char* pTileSetPath;
    uint16_t uwChunksAcross;
    uint16_t uwChunksDown;
    uint16_t uwChunkWidth;
    uint16_t uwChunkHeight;
};

struct TextImage {
    uint16_t uwWidth;
    uint16_t uwHeight;
    uint16_t* puwCells;
    uint8_t ubPalette[48];
};

// The five tile arrays and the map are the six that FreeLoadedMap releases; after a failed load
// there is nothing to free.
struct LoadedMap {
    uint16_t uwWidth;
    uint16_t uwHeight;
    uint8_t* pubTiles[5];
    uint8_t* pubMap;
};

// Copied whole as 9 bytes.
#pragma pack(push, 1)
struct ViewState {
    uint16_t uwFirstCol;
    uint16_t uwFirstRow;
    uint16_t uwCols;
    uint16_t uwRows;
    uint8_t ubZoom;
};
#pragma pack(pop)
// Four 2-byte fields and one byte make 9; without the packing, alignment would pad the record to
// 10.
static_assert(sizeof(ViewState) == 9, "ViewState is a 9-byte record");

constexpr int MENU_ITEM_COUNT = 37;
constexpr int MAP_COUNT = 36;
// Counting from zero, 36 is the last of the 37 items, so it must move when MENU_ITEM_COUNT
// changes.
constexpr int QUIT_ITEM = 36;

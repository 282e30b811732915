// The map view's files: a catalogue row's map file and tile set are written where the row
// names them, loaded and reduced by the viewer's own loading, and drawn as the viewing loop
// draws them: the first view in full, then once more after every key byte, with the
// flash of an impossible move. The fades around the view are left out (they depend on the
// file only through the palette, which is set directly) so that a run takes well under a
// millisecond.
#include <string>

#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pc/machine.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/map_internal.h"
#include "viewer/viewer.h"

namespace vfuzz {

namespace {

constexpr size_t kMaxKeys = 8;
constexpr uint32_t kFrameBufferBytes = 64000;

uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }

// What the viewing loop promises of every view: the zoom level's share of the screen, or
// the whole map, and never a cell outside the map.
void CheckView(const ViewState& view, uint16_t width, uint16_t height) {
    const bool fits = view.ubZoom <= 4 && view.uwCols == Min(width, static_cast<uint16_t>(320 >> view.ubZoom)) &&
                      view.uwRows == Min(height, static_cast<uint16_t>(200 >> view.ubZoom)) &&
                      uint32_t{view.uwFirstCol} + view.uwCols <= width &&
                      uint32_t{view.uwFirstRow} + view.uwRows <= height;
    if (!fits) {
        Broken("view (" + std::to_string(view.uwFirstCol) + ", " + std::to_string(view.uwFirstRow) + ") " +
               std::to_string(view.uwCols) + " x " + std::to_string(view.uwRows) + " at zoom " +
               std::to_string(view.ubZoom) + " does not fit a map of " + std::to_string(width) + " x " +
               std::to_string(height));
    }
}

void StartMachine() {
    pc::SetHost(nullptr);
    pc::SetStdoutEcho(false);
    pc::QuickReset();
    pc::SetDataRoot(ScratchRoot());
    ViewerAllocReset();
}

}  // namespace

Reach FuzzMap(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const MapEntry& entry = g_MapEntries[in.Byte() % MAP_COUNT];
    const std::vector<uint8_t> keys = in.Take(in.Byte() % (kMaxKeys + 1));
    const std::vector<uint8_t> mapFile = in.Take(in.Number24());
    const std::vector<uint8_t> tileFile = in.Rest();
    WriteScratch(entry.pMapPath, mapFile);
    WriteScratch(entry.pTileSetPath, tileFile);

    StartMachine();
    LoadedMap map;
    uint8_t header[MAP_TILESET_HEADER_SIZE];
    if (!LoadMapAndTiles(&entry, &map, header)) {
        if (ViewerLiveBlocks() != 0) Broken("a refused map left " + std::to_string(ViewerLiveBlocks()) + " blocks held");
        return Reach::Refused;
    }

    INT_SetVideoModeClear(0x13);
    VGA_SetPalette(0, 255, header + MAP_PALETTE_OFFSET);
    uint8_t* frameBuffer = static_cast<uint8_t*>(ViewerAlloc(kFrameBufferBytes));
    if (frameBuffer == nullptr) Broken("no frame buffer");
    MEM_MemSetL(frameBuffer, 0, kFrameBufferBytes / 4);

    ViewState current = MapInitialView(map.uwWidth, map.uwHeight);
    CheckView(current, map.uwWidth, map.uwHeight);
    ViewState previous = current;
    previous.ubZoom = 0;  // as the map view starts: the first drawing is a full one
    DrawMap(&current, &previous, &map, frameBuffer);
    previous = current;

    for (const uint8_t key : keys) {
        const MapKeyOutcome outcome = MapApplyKey(&current, map.uwWidth, map.uwHeight, key);
        if (outcome == MAP_KEY_ESCAPE) break;
        CheckView(current, map.uwWidth, map.uwHeight);
        if (outcome == MAP_KEY_FLASH) Flash(4);
        DrawMap(&current, &previous, &map, frameBuffer);
        previous = current;
    }

    ViewerFree(frameBuffer);
    FreeLoadedMap(&map);
    if (ViewerLiveBlocks() != 0) Broken("the map view left " + std::to_string(ViewerLiveBlocks()) + " blocks held");
    return Reach::Through;
}

}  // namespace vfuzz

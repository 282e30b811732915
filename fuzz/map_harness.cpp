// The map view's files: a catalogue row's map file and tile set (and, for the enhanced view,
// the place file beside the map and the hand-drawn tiles beside the tile set) are written
// where the row names them, loaded and reduced by the viewer's own loading, and drawn as the
// viewing loop draws them: the first view in full, then once more after every key byte, with
// the flash of an impossible move. The fades around the view are left out (they depend on the
// files only through the palette, which is set directly) so that a run takes well under a
// millisecond or two.
#include <cstring>
#include <string>

#include "COMMON/INT386.h"
#include "COMMON/MEM.h"
#include "COMMON/VGA.h"
#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pc/machine.h"
#include "viewer/alloc.h"
#include "viewer/catalogue.h"
#include "viewer/enhanced.h"
#include "viewer/explore.h"
#include "viewer/map_internal.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace vfuzz {

namespace {

constexpr size_t kMaxKeys = 8;
constexpr size_t kMaxEnhancedKeys = 16;
constexpr uint32_t kFrameBufferBytes = 64000;

uint16_t Min(uint16_t a, uint16_t b) { return a < b ? a : b; }

// What the viewing loop promises of every view: never a cell outside the map, and in the
// plain view the zoom level's share of the screen or the whole map.
void CheckView(const ViewState& view, uint16_t width, uint16_t height, bool enhanced) {
    const bool inside = view.ubZoom <= 4 && view.uwCols >= 1 && view.uwRows >= 1 &&
                        view.uwCols <= (320 >> view.ubZoom) && view.uwRows <= (200 >> view.ubZoom) &&
                        uint32_t{view.uwFirstCol} + view.uwCols <= width &&
                        uint32_t{view.uwFirstRow} + view.uwRows <= height;
    const bool fits = enhanced || (view.uwCols == Min(width, static_cast<uint16_t>(320 >> view.ubZoom)) &&
                                   view.uwRows == Min(height, static_cast<uint16_t>(200 >> view.ubZoom)));
    if (!inside || !fits) {
        Broken("view (" + std::to_string(view.uwFirstCol) + ", " + std::to_string(view.uwFirstRow) + ") " +
               std::to_string(view.uwCols) + " x " + std::to_string(view.uwRows) + " at zoom " +
               std::to_string(view.ubZoom) + " does not fit a map of " + std::to_string(width) + " x " +
               std::to_string(height));
    }
}

// A hand-drawn tile file is tied to its tile set by the set's tile count and checksum; a
// fuzzer cannot find a checksum, so the harness writes the right one over bytes 6 to 11 and
// lets the mutations work on the records (the check itself is a comparison of two numbers).
void TieHandTilesToSet(std::vector<uint8_t>& hand, const std::vector<uint8_t>& tileFile) {
    if (hand.size() < 12 || tileFile.size() < MAP_TILESET_HEADER_SIZE) return;
    const uint16_t count = MapTileCount(tileFile.data());
    if (tileFile.size() < MAP_TILESET_HEADER_SIZE + size_t{count} * 256) return;
    const uint32_t sum = MapTileSetChecksum(tileFile.data(), tileFile.data() + MAP_TILESET_HEADER_SIZE);
    const uint8_t fields[6] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                               static_cast<uint8_t>(sum),   static_cast<uint8_t>(sum >> 8),
                               static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
    std::memcpy(hand.data() + 6, fields, sizeof fields);
}

// Turns the enhancements on for one run and off again on every way out.
struct EnhancedFor {
    explicit EnhancedFor(bool on) {
        g_Enhanced = EnhancedSettings{};
        g_Enhanced.enabled = on;
    }
    ~EnhancedFor() { g_Enhanced = EnhancedSettings{}; }
};

Reach RunMapView(const uint8_t* data, size_t size, bool enhanced) {
    InputReader in(data, size);
    const MapEntry& entry = g_MapEntries[in.Byte() % MAP_COUNT];
    const std::vector<uint8_t> keys = in.Take(in.Byte() % ((enhanced ? kMaxEnhancedKeys : kMaxKeys) + 1));
    const std::vector<uint8_t> mapFile = in.Take(in.Number24());
    std::vector<uint8_t> placeFile, handFile;
    if (enhanced) {
        placeFile = in.Take(in.Number24());
        handFile = in.Take(in.Number24());
    }
    const std::vector<uint8_t> tileFile = in.Rest();
    WriteScratch(entry.pMapPath, mapFile);
    WriteScratch(entry.pTileSetPath, tileFile);
    if (enhanced) {
        char path[260];
        if (!PlaceFileName(entry.pMapPath, path, sizeof path)) Broken("no place file name");
        WriteScratch(path, placeFile);
        if (!MapHandTilesPath(entry.pTileSetPath, path, sizeof path)) Broken("no hand-drawn tile file name");
        TieHandTilesToSet(handFile, tileFile);
        WriteScratch(path, handFile);
    }

    pc::SetHost(nullptr);
    pc::SetStdoutEcho(false);
    pc::QuickReset();
    pc::SetDataRoot(ScratchRoot());
    ViewerAllocReset();
    EnhancedFor mode(enhanced);

    LoadedMap map;
    uint8_t header[MAP_TILESET_HEADER_SIZE];
    if (!LoadMapAndTiles(&entry, &map, header)) {
        if (ViewerLiveBlocks() != 0) Broken("a refused map left " + std::to_string(ViewerLiveBlocks()) + " blocks held");
        return Reach::Refused;
    }
    Explore explore;
    ExploreBegin(&explore, entry.pMapPath, &map, header);
    if (explore.active != enhanced) Broken("the overlay is not there exactly when the enhancements are on");

    INT_SetVideoModeClear(0x13);
    VGA_SetPalette(0, 255, header + MAP_PALETTE_OFFSET);
    uint8_t* frameBuffer = static_cast<uint8_t*>(ViewerAlloc(kFrameBufferBytes));
    if (frameBuffer == nullptr) Broken("no frame buffer");
    MEM_MemSetL(frameBuffer, 0, kFrameBufferBytes / 4);

    auto draw = [&](const ViewState& current, const ViewState& previous) {
        if (ExploreComposes(&explore)) {
            ExploreDraw(&explore, &current, &map, frameBuffer);
        } else {
            DrawMap(&current, &previous, &map, frameBuffer);
        }
    };
    ViewState current = MapInitialView(map.uwWidth, map.uwHeight);
    CheckView(current, map.uwWidth, map.uwHeight, enhanced);
    ViewState previous = current;
    previous.ubZoom = current.ubZoom == 0 ? 1 : 0;  // as the map view starts: a full drawing
    draw(current, previous);
    previous = current;

    for (const uint8_t key : keys) {
        // The screen key changes to a VBE screen in the map view itself and never reaches the
        // overlay's table; the VBE screens are not driven here.
        if (enhanced && (key == MAP_KEY_SCREEN || key == MAP_KEY_SCREEN_UPPER) && !explore.prompt && !explore.extended) {
            continue;
        }
        const MapKeyOutcome outcome =
            explore.active ? ExploreKey(&explore, &current, key) : MapApplyKey(&current, map.uwWidth, map.uwHeight, key);
        if (outcome == MAP_KEY_ESCAPE) break;
        CheckView(current, map.uwWidth, map.uwHeight, enhanced);
        if (outcome == MAP_KEY_FLASH) Flash(4);
        draw(current, previous);
        previous = current;
    }

    ExploreEnd(&explore);
    ViewerFree(frameBuffer);
    FreeLoadedMap(&map);
    if (ViewerLiveBlocks() != 0) Broken("the map view left " + std::to_string(ViewerLiveBlocks()) + " blocks held");
    return Reach::Through;
}

}  // namespace

Reach FuzzMap(const uint8_t* data, size_t size) { return RunMapView(data, size, false); }

Reach FuzzEnhancedMap(const uint8_t* data, size_t size) { return RunMapView(data, size, true); }

}  // namespace vfuzz

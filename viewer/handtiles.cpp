// Hand-drawn reduced tiles (an enhancement): a file beside the tile set, with the same name
// and the extension .QVH, may carry tiles drawn by hand for any of the reduced levels 0 to 3.
// With the enhancements on, the map view puts them over the computed ones, tile by tile; the
// tile set file itself is not changed. The file is outside input: it is checked whole before
// any of it is used, and a file that does not fit the tile set is ignored with a message.
#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "viewer/alloc.h"
#include "viewer/map_internal.h"

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Long(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

}  // namespace

uint32_t MapTileSetChecksum(const uint8_t* header, const uint8_t* tiles) {
    uint32_t crc = 0xFFFFFFFFu;
    crc = Crc32(crc, header + MAP_PALETTE_OFFSET, 768);
    crc = Crc32(crc, tiles, static_cast<uint32_t>(MapTileCount(header)) * 256);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t MapChecksum(const uint8_t* bytes, uint32_t size) { return Crc32(0xFFFFFFFFu, bytes, size) ^ 0xFFFFFFFFu; }

uint32_t MapHandTilesMaxSize(uint16_t tileCount) {
    // Every tile at every reduced level: a 3-byte record head and 1 + 4 + 16 + 64 bytes.
    return MAP_HAND_HEADER_SIZE + static_cast<uint32_t>(tileCount) * (4 * MAP_HAND_RECORD_HEAD + 85);
}

const char* MapCheckHandTiles(const uint8_t* file, uint32_t size, const uint8_t* header, const uint8_t* tiles) {
    if (size < MAP_HAND_HEADER_SIZE || std::memcmp(file, MAP_HAND_MAGIC, 4) != 0) return "not a hand-drawn tile file";
    if (Word(file + 4) != MAP_HAND_VERSION) return "made by another version of the format";
    const uint16_t tileCount = MapTileCount(header);
    if (Word(file + 6) != tileCount || Long(file + 8) != MapTileSetChecksum(header, tiles)) {
        return "made for another tile set (or the tile set has changed since)";
    }
    if (size > MapHandTilesMaxSize(tileCount)) return "damaged: longer than every tile at every level";
    uint32_t at = MAP_HAND_HEADER_SIZE;
    int32_t last = -1;  // level x 65536 + tile of the record before
    while (at < size) {
        if (size - at < MAP_HAND_RECORD_HEAD) return "damaged: it ends inside a record";
        const uint32_t level = file[at];
        const uint32_t tile = Word(file + at + 1);
        if (level > 3) return "damaged: a record names a level above 3";
        if (tile >= tileCount) return "damaged: a record names a tile the set does not have";
        const int32_t key = static_cast<int32_t>((level << 16) | tile);
        if (key <= last) return "damaged: its records are out of order or repeated";
        last = key;
        const uint32_t bytes = 1u << (2 * level);
        if (size - at - MAP_HAND_RECORD_HEAD < bytes) return "damaged: it ends inside a record";
        at += MAP_HAND_RECORD_HEAD + bytes;
    }
    return nullptr;
}

void MapPutHandTiles(const uint8_t* file, uint32_t size, LoadedMap* map) {
    uint32_t at = MAP_HAND_HEADER_SIZE;
    while (at + MAP_HAND_RECORD_HEAD <= size) {
        const uint32_t level = file[at];
        const uint32_t tile = Word(file + at + 1);
        const uint32_t bytes = 1u << (2 * level);
        std::memcpy(map->pubTiles[level] + tile * bytes, file + at + MAP_HAND_RECORD_HEAD, bytes);
        at += MAP_HAND_RECORD_HEAD + bytes;
    }
}

int MapHandTilesPath(const char* pTileSetPath, char* out, uint32_t capacity) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(pTileSetPath));
    uint32_t stem = length;
    for (uint32_t i = length; i > 0; --i) {
        const char c = pTileSetPath[i - 1];
        if (c == '\\' || c == '/') break;
        if (c == '.') {
            stem = i - 1;
            break;
        }
    }
    if (stem + 5 > capacity) return 0;
    std::memcpy(out, pTileSetPath, stem);
    std::memcpy(out + stem, ".QVH", 5);
    return 1;
}

void MapLoadHandTiles(const char* pTileSetPath, LoadedMap* map, const uint8_t* header) {
    char path[260];
    if (!MapHandTilesPath(pTileSetPath, path, sizeof path)) return;
    FILE* file = PC_FOpen(path, "rb");
    if (file == nullptr) return;  // no hand-drawn tiles: the usual case

    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        PC_Printf("\nWARNING: Hand-drawn tiles %s ignored: the file cannot be read\n", path);
        std::fclose(file);
        return;
    }
    const uint32_t limit = MapHandTilesMaxSize(MapTileCount(header));
    if (static_cast<unsigned long>(size) > limit) {
        PC_Printf("\nWARNING: Hand-drawn tiles %s ignored: damaged: longer than every tile at every level\n", path);
        std::fclose(file);
        return;
    }
    const uint32_t bytes = static_cast<uint32_t>(size);
    uint8_t* data = static_cast<uint8_t*>(ViewerAlloc(bytes > 0 ? bytes : 1));
    if (data == nullptr) {
        PC_Printf("\nWARNING: Hand-drawn tiles %s ignored: could not allocate %d bytes\n", path, static_cast<int>(bytes));
        std::fclose(file);
        return;
    }
    const bool read = std::fread(data, 1, bytes, file) == bytes;
    std::fclose(file);
    const char* problem = read ? MapCheckHandTiles(data, bytes, header, map->pubTiles[4]) : "the file cannot be read";
    if (problem != nullptr) {
        PC_Printf("\nWARNING: Hand-drawn tiles %s ignored: %s\n", path, problem);
    } else {
        MapPutHandTiles(data, bytes, map);
    }
    ViewerFree(data);
}

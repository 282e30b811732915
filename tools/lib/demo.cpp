#include "tools/lib/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <system_error>

#include "base/locations.h"
#include "tools/lib/demo_maps.h"
#include "tools/lib/demo_tiles.h"
#include "tools/lib/fileio.h"
#include "tools/lib/places.h"
#include "viewer/places.h"
#include "viewer/catalogue.h"

namespace vdata {

namespace {

using demo::Settlement;
using demo::Surroundings;
using demo::TerrainGrid;

struct SettlementPlan {
    Settlement kind;
    Surroundings around;
};

// What each catalogue row shows in the sample data. Worlds and caves are made by rows 0,
// 1, 13, 30 and 31; the stacked files by 32 to 35; the rest are single settlements.
SettlementPlan SettlementFor(int row) {
    // MakeRow asks here after it has dealt with the worlds, the caves and the tall maps, so those
    // rows have no case. The default gives any other row a plain town.
    switch (row) {
        case 2: return {Settlement::Castle, Surroundings::Meadow};
        case 3: return {Settlement::Town, Surroundings::Forest};
        case 4: return {Settlement::Town, Surroundings::Desert};
        case 5: return {Settlement::Keep, Surroundings::Mountains};
        case 6: return {Settlement::Castle, Surroundings::LavaField};
        case 7: return {Settlement::Town, Surroundings::Coast};
        case 8: return {Settlement::Town, Surroundings::Swamp};
        case 9: return {Settlement::Keep, Surroundings::Meadow};
        case 10: return {Settlement::Town, Surroundings::Meadow};
        case 11: return {Settlement::Town, Surroundings::Forest};
        case 12: return {Settlement::Town, Surroundings::Island};
        case 14: return {Settlement::Village, Surroundings::Forest};
        case 15: return {Settlement::Town, Surroundings::Coast};
        case 16: return {Settlement::Abbey, Surroundings::Meadow};
        case 17: return {Settlement::Town, Surroundings::Island};
        case 18: return {Settlement::Castle, Surroundings::Meadow};
        case 19: return {Settlement::UpperFloor, Surroundings::Meadow};
        case 20: return {Settlement::Keep, Surroundings::Meadow};
        case 21: return {Settlement::Town, Surroundings::Coast};
        case 22: return {Settlement::Town, Surroundings::Forest};
        case 23: return {Settlement::Town, Surroundings::Island};
        case 24: return {Settlement::Village, Surroundings::Swamp};
        case 25: return {Settlement::Keep, Surroundings::Island};
        case 26: return {Settlement::Village, Surroundings::Island};
        case 27: return {Settlement::Town, Surroundings::Meadow};
        case 28: return {Settlement::Town, Surroundings::Desert};
        case 29: return {Settlement::Village, Surroundings::Forest};
        default: return {Settlement::Town, Surroundings::Meadow};
    }
}

const demo::TileTable& TableFor(const MapEntry& e) {
    // Goes by the folder name inside the map path, in capitals. A path with neither ULTIMA3 nor
    // ULTIMA4 in it gets the Ultima V tiles.
    std::string path = e.pMapPath;
    if (path.find("ULTIMA3") != std::string::npos) return demo::Ultima3Tiles();
    if (path.find("ULTIMA4") != std::string::npos) return demo::Ultima4Tiles();
    return demo::Ultima5Tiles();
}

TerrainGrid MakeRow(int row, int width, int height) {
    // Depends on the row alone, so asking for the same row again starts from the same seed.
    // DemoPlaces relies on this to find its places on the map that was written. Row 2, for
    // example, adds 2000006 to the base.
    const uint64_t seed = 0x7E1C0A5Eull + static_cast<uint64_t>(row) * 1000003ull;
    // These rows, with 13 and 31 below, are the worlds. DemoPlaces has the same four numbers in
    // its own test, so a row added here has to be added there too, or its towns get no names.
    if (row == 0 || row == 1) {
        demo::WorldPlan plan;
        plan.landPercent = row == 0 ? 46 : 32;
        plan.cellDivisor = row == 0 ? 3 : 6;
        plan.rivers = 2;
        plan.towns = 3;
        plan.villages = 1;
        plan.castles = 1;
        plan.dungeons = 2;
        plan.shrines = row == 1 ? 4 : 0;
        return demo::MakeWorld(width, height, seed, plan);
    }
    if (row == 13 || row == 31) {
        demo::WorldPlan plan;
        plan.landPercent = row == 13 ? 40 : 46;
        plan.cellDivisor = row == 13 ? 4 : 3;
        plan.rivers = row == 13 ? 10 : 14;
        plan.towns = 10;
        plan.villages = 8;
        plan.castles = 4;
        plan.dungeons = 8;
        plan.shrines = 8;
        plan.royalCastle = true;
        return demo::MakeWorld(width, height, seed, plan);
    }
    if (row == 30) return demo::MakeCaves(width, height, seed);
    // Taller than wide is what marks a file of stacked levels. DemoPlaces and DemoItems use the
    // same test to leave such maps without places.
    if (height > width) {
        // Sixteen levels of 32 x 32, top to bottom.
        TerrainGrid stacked(width, height, demo::Terrain::Void);
        static const Surroundings kAround[] = {Surroundings::Meadow, Surroundings::Forest, Surroundings::Coast,
                                               Surroundings::Desert, Surroundings::Swamp, Surroundings::Island,
                                               Surroundings::Mountains};
        // The number of levels follows from the shape: a width of 32 and a height of 512 give
        // levels 0 to 15.
        for (int level = 0; level * width < height; ++level) {
            Settlement kind = Settlement::Town;
            if (row == 32) kind = Settlement::Village;
            // In this row and the next, levels go in pairs: the even one is the ground floor and
            // the odd one after it an upper floor.
            if (row == 33) kind = level % 2 ? Settlement::UpperFloor : Settlement::Keep;
            if (row == 34) kind = level % 2 ? Settlement::UpperFloor : Settlement::Castle;
            // Adding the row makes the files start at different points of the list. Row 32 begins
            // with 32 % 7 = 4, Swamp, and reaches Meadow at level 3, where 35 % 7 is 0. The 7 must
            // stay equal to the length of kAround.
            Surroundings around = kAround[(level + row) % 7];
            // Each level is a square of its own with its own seed, so levels of the same kind do
            // not start from the same random state.
            TerrainGrid one = demo::MakeSettlement(width, width, seed + static_cast<uint64_t>(level) * 7919u, kind, around);
            // The second condition cuts off the last level if the height is not a multiple of the
            // width, which keeps the copy inside the grid.
            for (int y = 0; y < width && level * width + y < height; ++y)
                for (int x = 0; x < width; ++x) stacked.At(x, level * width + y) = one.At(x, y);
        }
        return stacked;
    }
    SettlementPlan plan = SettlementFor(row);
    return demo::MakeSettlement(width, height, seed, plan.kind, plan.around);
}

// Invented names for the sample worlds' places, taken in turn.
const char* const kTownNames[] = {"Amberfold", "Brindlewick", "Cinderholm", "Dunmarrow", "Eastwend",
                                  "Fallowmere", "Greywater", "Hollowbrook", "Ivystone", "Juniper Cross",
                                  "Kestrel Point", "Larkspur"};
// The name lists are at least as long as the largest counts in MakeRow's plans: 10 towns, 8
// villages, 4 castles, 8 dungeons and 8 shrines. Within those counts Take has no need to number a
// name.
const char* const kVillageNames[] = {"Mossy Hollow", "Nettlecombe", "Oakhearth", "Pebblestead", "Quillby",
                                     "Rushford", "Sorrelby", "Thistledown", "Underleaf", "Wicker End"};
const char* const kCastleNames[] = {"Castle Aldermoor", "Castle Brightspire", "Castle Corvane",
                                    "Castle Dawnhaven", "Castle Emberwatch"};
const char* const kDungeonNames[] = {"Gloamdeep", "The Ashpit", "Hollowgrave", "Murkmouth", "Stonegullet",
                                     "The Drowned Stair", "Wyrmhole", "Blackvein", "The Sunken Vault"};
const char* const kShrineNames[] = {"Shrine of Patience", "Shrine of Candour", "Shrine of Mercy",
                                    "Shrine of Resolve", "Shrine of Modesty", "Shrine of Diligence",
                                    "Shrine of Kindness", "Shrine of Vigilance", "Shrine of Wonder"};
// Sixteen names, enough for one in each 64 x 64 block of a 256 x 256 map.
const char* const kCaveNames[] = {"Glimmer Grotto", "The Echoing Hall", "Saltpetre Gallery", "Fungus Garden",
                                  "The Long Drop", "Crystal Chapel", "Bat Roost", "The Still Pool",
                                  "Wormway", "The Deep Door", "Quartz Hollow", "The Lantern Cave",
                                  "Dripstone Court", "The Narrows", "Ember Vent", "The Silent Deep"};

template <size_t N>
std::string Take(const char* const (&names)[N], size_t& used) {
    // When the list runs out it starts again with a number added. With 12 names, the call that
    // finds used at 12 gives "Amberfold 2", and at 24 it gives "Amberfold 3". The caller keeps one
    // counter for each list, starting at 0.
    std::string name = names[used % N];
    if (used >= N) name += " " + std::to_string(used / N + 1);
    ++used;
    return name;
}

// The sample place file of a catalogue row: the worlds' settlements, dungeons and shrines
// under invented names, landmarks in the caves, and a sign at the gate of a settlement.
// Empty for the stacked files.
std::string DemoPlaces(int row) {
    const MapEntry& e = g_MapEntries[row];
    const int width = e.uwChunksAcross * e.uwChunkWidth;
    const int height = e.uwChunksDown * e.uwChunkHeight;
    if (height > width) return std::string();
    // Makes the map a second time instead of reading it from disk, so the places fit the generated
    // map and not whatever file lies there.
    const TerrainGrid grid = MakeRow(row, width, height);
    // The header is there even when no place is found, so a map that is not stacked gets a text
    // that holds at least this.
    std::string text = kSamplePlacesHeader;
    size_t towns = 0, villages = 0, castles = 0, dungeons = 0, shrines = 0, caves = 0;
    if (row == 30) {
        // A landmark on the first open cell of every 64 x 64 block.
        for (int by = 0; by < height; by += 64)
            for (int bx = 0; bx < width; bx += 64) {
                // Ends both inner loops at the first hit, giving at most one landmark a block. A
                // block without open floor in the searched part gets none and uses up no name.
                bool placed = false;
                // The search starts 16 cells in from the block's top and left edges: the block at
                // 64 is searched from 80 to 127. The loops do not test the map's edge, so width
                // and height have to be multiples of 64.
                for (int y = by + 16; y < by + 64 && !placed; ++y)
                    for (int x = bx + 16; x < bx + 64 && !placed; ++x)
                        if (grid.At(x, y) == demo::Terrain::CaveFloor) {
                            text += PlaceLine(Take(kCaveNames, caves), x, y, "landmark");
                            placed = true;
                        }
            }
        return text;
    }
    const bool world = row == 0 || row == 1 || row == 13 || row == 31;
    // Goes row by row from the top left, so names are handed out in reading order.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const demo::Terrain t = grid.At(x, y);
            if (world) {
                if (t == demo::Terrain::Town) text += PlaceLine(Take(kTownNames, towns), x, y, "town");
                if (t == demo::Terrain::Village) text += PlaceLine(Take(kVillageNames, villages), x, y, "village");
                if (t == demo::Terrain::Castle) text += PlaceLine(Take(kCastleNames, castles), x, y, "castle");
                // A fixed name that takes nothing from the castle list, so the numbering of the
                // other castles is unaffected.
                if (t == demo::Terrain::CastleGate) text += PlaceLine("The High Keep", x, y, "castle");
                if (t == demo::Terrain::Dungeon) text += PlaceLine(Take(kDungeonNames, dungeons), x, y, "dungeon");
                if (t == demo::Terrain::Shrine) text += PlaceLine(Take(kShrineNames, shrines), x, y, "shrine");
            } else if (t == demo::Terrain::Gate && towns == 0) {
                // Outside the worlds, towns serves as a flag meaning "sign placed". It limits the
                // map to one sign, at the topmost gate, and keeps the door search below from
                // adding another.
                text += PlaceLine("WELCOME", x, y, "sign");
                ++towns;
            }
        }
    // A settlement without a gate gets its sign at its first door.
    for (int y = 0; y < height && !world && towns == 0; ++y)
        for (int x = 0; x < width && towns == 0; ++x)
            if (grid.At(x, y) == demo::Terrain::Door) {
                text += PlaceLine("OPEN", x, y, "sign");
                ++towns;
            }
    return text;
}

}  // namespace

namespace {

// One file of the sample data and how to make it; made only when it is to be written.
struct DemoItem {
    std::string dosPath;
    std::function<std::vector<uint8_t>()> make;
    // Being empty is also how RunDemo recognises an item that is not a place file.
    std::string mapPath = std::string();   // for a place file: the map it belongs to
};

// Maps come first, then place files, then tile sets. No content is made here; each item carries a
// function that does it later.
std::vector<DemoItem> DemoItems() {
    std::vector<DemoItem> items;
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        bool seen = false;
        // Several rows can show the same file. The first of them makes it and the others are
        // passed over, so one path is not written twice with different content.
        for (const DemoItem& i : items) seen = seen || i.dosPath == e.pMapPath;
        if (seen) continue;
        // The row is captured by value because the function runs after this loop has ended, when
        // the loop variable no longer exists.
        items.push_back({e.pMapPath, [row] {
                             const MapEntry& entry = g_MapEntries[row];
                             int width = entry.uwChunksAcross * entry.uwChunkWidth;
                             int height = entry.uwChunksDown * entry.uwChunkHeight;
                             return demo::ToFileBytes(MakeRow(row, width, height), TableFor(entry), entry);
                         }});
    }
    // The place files beside the maps, for the viewer's enhanced mode.
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        // DemoPlaces returns an empty text for stacked files, so leaving them out here avoids
        // writing empty place files.
        if (e.uwChunksDown * e.uwChunkHeight > e.uwChunksAcross * e.uwChunkWidth) continue;
        char path[128];
        // A map path from which no place file name can be made simply gets no place file. The name
        // in the local buffer is copied into the item's string, so it outlives this round of the
        // loop.
        if (!PlaceFileName(e.pMapPath, path, sizeof path)) continue;
        items.push_back({path,
                         [row] {
                             const std::string text = DemoPlaces(row);
                             return std::vector<uint8_t>(text.begin(), text.end());
                         },
                         e.pMapPath});
    }
    items.push_back({"DATA\\ULTIMA3\\ULTIMA3.QVT",
                     [] { return SerializeQvt(demo::MakeTileSet(demo::Ultima3Tiles(), "Ultima III")); }});
    items.push_back({"DATA\\ULTIMA4\\ULTIMA4.QVT",
                     [] { return SerializeQvt(demo::MakeTileSet(demo::Ultima4Tiles(), "Ultima IV")); }});
    items.push_back({"DATA\\ULTIMA5\\ULTIMA5.QVT",
                     [] { return SerializeQvt(demo::MakeTileSet(demo::Ultima5Tiles(), "Ultima V")); }});
    return items;
}

}  // namespace

// Makes all the content in memory and touches no disk; existing files and the manifest play no
// part.
std::vector<DemoFile> GenerateDemoFiles() {
    std::vector<DemoFile> files;
    for (const DemoItem& item : DemoItems()) files.push_back({item.dosPath, item.make()});
    return files;
}

namespace {

// Gives one spelling to paths that differ in letter case or slashes, so "data/ultima5/ultima5.qvt"
// from the manifest and the DOS path of the same file meet under one key.
std::string ManifestKey(const std::string& dosPath) {
    std::string key = UpperAscii(dosPath);
    for (char& c : key)
        if (c == '/') c = '\\';
    return key;
}

std::string ManifestText(const SampleManifest& manifest) {
    std::string text =
        "# Written by velquor-data demo: the generated sample files below this folder (made up,\n"
        "# not the games' maps), each with its size and FNV-1a hash. A file that no longer\n"
        "# matches its line has been replaced, by imported game files for example.\n";
    for (const auto& [key, record] : manifest) {
        // Sixteen hexadecimal digits and the closing zero byte. The format pads with zeros on the
        // left, which matters because ReadSampleManifest rejects a hash of any other length.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(record.hash));
        // Written with forward slashes for people to read; ManifestKey turns them back when the
        // file is read.
        std::string path = key;
        for (char& c : path)
            if (c == '\\') c = '/';
        text += std::to_string(record.size) + " " + hash + " " + path + "\n";
    }
    return text;
}

}  // namespace

// FNV-1a over 64 bits: each byte is mixed in by exclusive or before the multiplication, which
// wraps around. Empty input gives the starting value. A change to the order or the constants would
// make the samples recorded earlier look replaced.
uint64_t SampleHash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

SampleManifest ReadSampleManifest(const std::filesystem::path& root) {
    SampleManifest manifest;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(ResolveBelow(root, kSampleManifest), bytes, kMaxGameFileBytes, nullptr)) return manifest;
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string size, hash, path;
        if (!(words >> size >> hash >> path)) continue;
        char* end = nullptr;
        SampleRecord record;
        record.size = std::strtoull(size.c_str(), &end, 10);
        if (*end != '\0') continue;
        record.hash = std::strtoull(hash.c_str(), &end, 16);
        if (*end != '\0' || hash.size() != 16) continue;
        manifest[ManifestKey(path)] = record;
    }
    return manifest;
}

bool IsSampleFile(const SampleManifest& manifest, const std::string& dosPath, const std::vector<uint8_t>& bytes) {
    auto it = manifest.find(ManifestKey(dosPath));
    // The tests run from cheap to costly: the hash is computed when the path is recorded and the
    // size agrees. All three must match, so a file edited without changing its length is still
    // noticed.
    return it != manifest.end() && it->second.size == bytes.size() && it->second.hash == SampleHash(bytes);
}

int RunDemo(const std::filesystem::path& root, DemoMode mode, std::ostream& out, std::ostream& err) {
    const SampleManifest before = ReadSampleManifest(root);
    SampleManifest manifest;
    int written = 0, kept = 0, replaced = 0, failed = 0;
    const std::vector<DemoItem> items = DemoItems();
    // Unless forced, the sample places never go beside a map that was already there (an
    // imported one): their invented names would stand on the real map.
    std::vector<std::string> mapsThere;
    for (const DemoItem& f : items) {
        std::error_code ec;
        if (f.mapPath.empty() && std::filesystem::exists(ResolveBelow(root, f.dosPath), ec)) mapsThere.push_back(f.dosPath);
    }
    for (const DemoItem& f : items) {
        std::string folder, name;
        SplitDosPath(f.dosPath, folder, name);
        std::filesystem::path existing = ResolveBelow(root, f.dosPath);
        std::error_code ec;
        bool exists = std::filesystem::exists(existing, ec);
        const bool besideKeptMap =
            !f.mapPath.empty() && std::find(mapsThere.begin(), mapsThere.end(), f.mapPath) != mapsThere.end();
        if (mode == DemoMode::kKeepExisting && (exists || besideKeptMap)) {
            ++kept;
            // A kept file is still the sample written before if it matches that record.
            auto it = before.find(ManifestKey(f.dosPath));
            if (it != before.end()) manifest[it->first] = it->second;
            continue;
        }
        std::string why;
        std::optional<std::filesystem::path> dir = MakeDirectoriesBelow(root, folder, &why);
        if (!dir) {
            err << "velquor-data: " << why << "\n";
            ++failed;
            break;
        }
        std::optional<std::filesystem::path> named = FindCaseless(*dir, name);
        std::filesystem::path target = named ? *named : *dir / name;
        const std::vector<uint8_t> bytes = f.make();
        if (!WriteFileAtomic(target, bytes, &why)) {
            err << "velquor-data: " << why << "\n";
            ++failed;
            break;
        }
        manifest[ManifestKey(f.dosPath)] = {bytes.size(), SampleHash(bytes)};
        ++written;
        if (exists) ++replaced;
    }
    if (written > 0 || manifest != before) {
        std::string why;
        std::optional<std::filesystem::path> dir = MakeDirectoriesBelow(root, "DATA", &why);
        const std::string text = ManifestText(manifest);
        if (!dir || !WriteFileAtomic(ResolveBelow(root, kSampleManifest), text.data(), text.size(), &why)) {
            err << "velquor-data: cannot record the sample files: " << why << "\n";
            ++failed;
        }
    }
    out << "sample data below " << hostpaths::ForMessage(CanonicalForm(root).string()) << ": " << written << " files written";
    if (replaced) out << " (" << replaced << " of them replaced existing files)";
    if (kept) out << ", " << kept << " existing files kept (--force replaces them)";
    out << "\n";
    if (failed) {
        err << "velquor-data: the sample data is incomplete; every file written is whole\n";
        return 1;
    }
    if (written) out << "these are generated sample maps, not the games' own; 'velquor-data import GAMEDIR' reads yours\n";
    return 0;
}

}  // namespace vdata

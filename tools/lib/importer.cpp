/*
 * Turns the files of installed games into the map, tile set and place files that the viewer's
 * catalogue names. RunImport first recognises the games in the given directories; then a GameBuild
 * per game reads and checks the inputs and keeps its outputs in memory. Only a build without
 * problems leads to a folder being created, locked and written, so one bad input costs that game
 * but not the others. The steps after the writes (old hand tiles, automatic tiles, sample places,
 * the list of unused files) rely on what was written and must stay behind them.
 */
#include "tools/lib/importer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "base/locations.h"
#include "pc/machine.h"
#include "pc/safe_read.h"
#include "tools/lib/fileio.h"
#include "tools/lib/lzw.h"
#include "tools/lib/places.h"
#include "tools/lib/tileset.h"
#include "tools/lib/tilesheets.h"
#include "tools/lib/u5_places.h"
#include "viewer/catalogue.h"
#include "viewer/tilenames.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace vdata {

// Accepts a table in which the chunk numbers 0 to 204 each occur exactly once and the remaining
// entries are 0xFF. It stops at the first fault and describes it in `error`, which may be null.
// PlaceChunksByTable relies on this check, because it uses the entries as offsets without testing
// them.
bool CheckChunkTable(const uint8_t* table, std::string* error) {
    // For each chunk, the table entry that names it, or -1 while none has. Keeping the entry
    // instead of a flag lets the message about a duplicate give both places.
    int seenAt[kBritChunkCount];
    for (int& s : seenAt) s = -1;
    for (size_t k = 0; k < kChunkTableSize; ++k) {
        uint8_t v = table[k];
        // The filler mark has to be passed over before the range test: 0xFF is 255, above 204, and
        // would be refused there. The range test in turn keeps `v` a valid index into `seenAt`.
        if (v == 0xFF) continue;
        if (v >= kBritChunkCount) {
            if (error)
                *error = "entry " + std::to_string(k) + " is " + std::to_string(v) +
                         ", neither a chunk number 0-204 nor 0xFF";
            return false;
        }
        if (seenAt[v] >= 0) {
            if (error)
                *error = "chunk " + std::to_string(v) + " is named twice (entries " + std::to_string(seenAt[v]) +
                         " and " + std::to_string(k) + ")";
            return false;
        }
        seenAt[v] = static_cast<int>(k);
    }
    // The first loop cannot notice a chunk that no entry names, so a second pass looks for the
    // ones still at -1.
    for (size_t c = 0; c < kBritChunkCount; ++c) {
        if (seenAt[c] < 0) {
            if (error) *error = "chunk " + std::to_string(c) + " of BRIT.DAT is never placed";
            return false;
        }
    }
    return true;
}

// Block k of `out` is filled according to entry k of the table: if entry 3 holds 7, chunk 7 of
// `brit` is copied to the fourth block. `out` needs room for kChunkTableSize blocks of kChunkBytes
// each, and the table must have passed CheckChunkTable.
void PlaceChunksByTable(const uint8_t* brit, const uint8_t* table, uint8_t* out) {
    for (size_t k = 0; k < kChunkTableSize; ++k) {
        uint8_t* chunk = out + k * kChunkBytes;
        // A filler entry has no data in `brit`; its whole block gets the byte 1.
        if (table[k] == 0xFF)
            std::memset(chunk, 1, kChunkBytes);
        else
            std::memcpy(chunk, brit + static_cast<size_t>(table[k]) * kChunkBytes, kChunkBytes);
    }
}

namespace {

// Where the complete map has filler chunks according to the converter's built-in list;
// only used to tell the user how the game's own table differs from it.
const uint8_t kConverterFillerChunks[51] = {
    0,   1,   14,  16,  31,  47,  107, 119, 120, 121, 124, 128, 135, 136, 137, 140, 151,
    153, 154, 155, 156, 159, 167, 169, 170, 173, 174, 175, 176, 177, 184, 185, 186, 187,
    188, 189, 194, 195, 200, 201, 204, 210, 211, 216, 217, 220, 228, 240, 241, 244, 245,
};

// The comparisons are with upper-case text, so they count on the index holding its names in upper
// case, as ListOthers does with UpperAscii.
bool LooksLikeGog(const FileIndex& files) {
    for (const auto& [name, path] : files) {
        (void)path;
        if (name.rfind("GOGGAME", 0) == 0) return true;
        // Asking for more than four characters keeps `size() - 4` from wrapping round on a short
        // name, and a file called just ".GOG" does not count.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".GOG") == 0) return true;
    }
    return false;
}

// One game recognised in one directory; a directory with the files of two games gives two of
// these. GameBuild keeps a reference to it, so it must outlive the build.
struct Found {
    Game game;
    fs::path dir;
    FileIndex files;
    bool gog = false;
    FileIndex others;   // the entries that are not regular files, by upper-case name
};

// What an entry that is not a regular file is: "a folder", "a FIFO", ..., "a link to nothing".
std::string KindOfEntry(const fs::path& path) {
    const std::string kind = saferead::KindOf(path.string());
    if (!kind.empty()) return kind;
    // lstat looks at the link itself and not at its target, which is how a link whose target does
    // not exist can still be told from other entries.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "a link to nothing";
    return "not a regular file";
}

// The entries of `dir` that ListFiles leaves out (folders, FIFOs, devices, sockets, broken
// links) under names no regular file of the folder has, so that a game file that is one of
// them is said to be one instead of missing.
FileIndex ListOthers(const fs::path& dir, const FileIndex& files) {
    FileIndex others;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string upper = UpperAscii(it->path().filename().string());
        // The test of a single entry has its own error code. With `ec`, which the loop condition
        // checks, one unreadable entry would end the whole listing.
        std::error_code sec;
        if (files.count(upper) || fs::is_regular_file(it->path(), sec)) continue;
        auto [at, added] = others.emplace(upper, it->path());
        // Names that differ only in case share one key. The smaller path wins, so the result does
        // not depend on the order in which the system lists the folder.
        if (!added && it->path() < at->second) at->second = it->path();
    }
    return others;
}

// A finished file that waits in memory until RunImport writes it.
struct Output {
    std::string dosPath;        // as the catalogue names it
    std::vector<uint8_t> bytes;
    std::string from;           // for the report
    bool editable = false;      // a place file: one the player changed is kept
};

// The catalogue's file names of one game's maps, in row order, and its tile set's name.
std::vector<std::string> CatalogueMaps(Game game, std::string& tileSet) {
    std::string prefix = std::string("DATA\\") + GameFolder(game) + "\\";
    std::vector<std::string> names;
    for (const MapEntry& e : g_MapEntries) {
        std::string path = e.pMapPath;
        if (path.rfind(prefix, 0) != 0) continue;
        std::string name = path.substr(prefix.size());
        // Several catalogue rows may show the same file; it is kept once, at the place of its
        // first row, so it is not built twice.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        // The last matching row decides, and without a matching row `tileSet` stays as the caller
        // passed it. Cutting off the map's prefix requires that the tile set's path begins with
        // the same folder.
        tileSet = std::string(e.pTileSetPath).substr(prefix.size());
    }
    return names;
}

// Cuts at the last dot: "WORLD.MAP" gives "WORLD", and a name without a dot comes back unchanged.
std::string Stem(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Collects a game's inputs, checks them, and builds its outputs in memory.
class GameBuild {
public:
    // `found` and `err` are kept as references and must live as long as the build does.
    GameBuild(const Found& found, bool vga, std::ostream& err) : found_(found), vga_(vga), err_(err) {}

    // Call it once per object, since the outputs and problems are only ever appended to. When it
    // returns false, Outputs() may still hold the files that did succeed; they must not be
    // written, as the set is incomplete.
    bool Build() {
        switch (found_.game) {
            case Game::Ultima3: BuildUltima3(); break;
            case Game::Ultima4: BuildUltima4(); break;
            case Game::Ultima5: BuildUltima5(); break;
        }
        return problems_.empty();
    }

    const std::vector<Output>& Outputs() const { return outputs_; }
    const std::vector<std::string>& Problems() const { return problems_; }
    const std::vector<std::string>& Missing() const { return missing_; }
    // The upper-case names of the game's files that the outputs were made from.
    const std::set<std::string>& Used() const { return used_; }

private:
    // True when the folder has an entry of that name, a file or not (Need says what it is).
    bool Has(const std::string& name) const { return found_.files.count(name) != 0 || found_.others.count(name) != 0; }

    // "DATA.OVL is a FIFO, not a file" for a name the folder has only as something else.
    std::string NotAFile(const std::string& name) const {
        // An empty result means that the folder has no such entry of any kind; Need and Optional
        // then speak of a missing file.
        auto other = found_.others.find(name);
        if (other == found_.others.end()) return {};
        return other->second.filename().string() + " is " + KindOfEntry(other->second) + ", not a file";
    }

    // Reads a needed file; `size` 0 means any size. Records what is wrong.
    const std::vector<uint8_t>* Need(const std::string& name, size_t size, const char* what) {
        auto it = found_.files.find(name);
        if (it == found_.files.end()) {
            if (const std::string other = NotAFile(name); !other.empty()) {
                problems_.push_back(other + " (" + what + ")");
                return nullptr;
            }
            missing_.push_back(name + " (" + what + ")");
            problems_.push_back("missing " + name + " (" + what + ")");
            return nullptr;
        }
        // Each file gets a heap block of its own, so that the pointer returned at the end stays
        // good while `loaded_` grows. BuildUltima4 depends on it: it still holds the tile data
        // when it loads the palette.
        auto data = std::make_unique<std::vector<uint8_t>>();
        std::string why;
        uint64_t found = 0;
        // The expected size doubles as the read limit, so a file that is too long fails here, with
        // its length in `found`. If 5120 bytes are wanted and the file has 6000, the message names
        // both numbers. A file that is too short is read without error and is caught by the size
        // comparison further down.
        if (!ReadWholeFile(it->second, *data, size != 0 ? size : kMaxGameFileBytes, &why, &found)) {
            if (size != 0 && found > size) {
                problems_.push_back(it->second.filename().string() + " is " + std::to_string(found) + " bytes; " +
                                    what + " must be " + std::to_string(size));
                return nullptr;
            }
            // The message names the game directory already: the file's own name is enough.
            const std::string full = hostpaths::ForMessage(it->second.string()) + ": ";
            if (why.rfind(full, 0) == 0) why = it->second.filename().string() + ": " + why.substr(full.size());
            problems_.push_back("cannot read " + why);
            return nullptr;
        }
        if (size != 0 && data->size() != size) {
            problems_.push_back(it->second.filename().string() + " is " + std::to_string(data->size()) +
                                " bytes; " + what + " must be " + std::to_string(size));
            return nullptr;
        }
        loaded_.push_back(std::move(data));
        // Recorded only after a successful read; ReportUnused lists the files of the folder that
        // are not in this set.
        used_.insert(name);
        return loaded_.back().get();
    }

    // Gives the name as it is spelled on the disk, for messages and reports, or the upper-case
    // name when the folder has no such file.
    std::string SourceName(const std::string& upper) const {
        auto it = found_.files.find(upper);
        return it == found_.files.end() ? upper : it->second.filename().string();
    }

    void AddOutput(const std::string& dosPath, std::vector<uint8_t> bytes, std::string from) {
        // `editable` keeps its default of false here, so RunImport replaces an existing file of
        // this name without asking whether it was changed.
        outputs_.push_back({dosPath, std::move(bytes), std::move(from)});
    }

    // A place file beside the map `mapName` (the viewer's enhanced mode reads it).
    void AddPlaces(const std::string& mapName, const std::string& text, std::string from) {
        // The place file takes the map's name with another extension: "WORLD.MAP" gets
        // "WORLD.PLC". RunImport derives the same name again when it looks for sample place files,
        // so the two rules must agree.
        Output o{Prefix() + Stem(mapName) + ".PLC", std::vector<uint8_t>(text.begin(), text.end()), std::move(from)};
        o.editable = true;
        outputs_.push_back(std::move(o));
    }

    std::string Prefix() const { return std::string("DATA\\") + GameFolder(found_.game) + "\\"; }

    void AddTileSet(const std::string& tileSetName, TileSet& set, const std::string& from) {
        AddOutput(Prefix() + tileSetName, SerializeQvt(set),
                  std::to_string(set.Count()) + " tiles from " + from);
    }

    // The text stored inside a tile set. It ends with 0x1A, the character that DOS programs take
    // as the end of a text file.
    static std::string Identification(Game game, const std::string& what) {
        return std::string("Velquor tile set for ") + GameName(game) + "\r\n" +
               "Made by velquor-data import from " + what + "\r\n" +
               "16 x 16 pixels per tile, one palette index per pixel\r\n\x1A";
    }

    void BuildUltima3() {
        std::string tileSetName;
        for (const std::string& name : CatalogueMaps(Game::Ultima3, tileSetName)) {
            // The catalogue's name and the game's own file differ only in the extension.
            std::string source = Stem(name) + ".ULT";
            const std::vector<uint8_t>* data = Need(source, 4648, "a map of the third game");
            // A map that fails does not end the loop, so one run reports the problems of all maps.
            // The problem that Need recorded already makes Build return false.
            if (!data) continue;
            // Tile numbers are stored shifted left by two bits; the catalogue's files hold
            // the plain numbers, exactly as the converter writes them.
            std::vector<uint8_t> bytes(data->size());
            // For example, a stored 0x14 (20) becomes tile 5.
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((*data)[i] >> 2);
            AddOutput(Prefix() + name, std::move(bytes), SourceName(source) + ", tile numbers divided by 4");
        }
        const std::vector<uint8_t>* shapes = Need("SHAPES.ULT", 5120, "the tile set");
        if (!shapes) return;
        TileSet set;
        SetEgaPalette(set);
        // Four colours take 2 bits per pixel, so a tile of 16 x 16 pixels takes 64 bytes and the
        // 5120 bytes hold 80 tiles.
        size_t count = shapes->size() / kCgaTileBytes;
        // The decoder gets a bare pointer, so the pixel buffer must have its full size before the
        // call.
        set.pixels.resize(count * kTilePixels);
        DecodeCgaTiles(shapes->data(), count, set.pixels.data());
        set.text = Identification(Game::Ultima3, SourceName("SHAPES.ULT") + " (CGA, 4 colours)");
        AddTileSet(tileSetName, set, SourceName("SHAPES.ULT"));
    }

    void BuildUltima4() {
        std::string tileSetName;
        for (const std::string& name : CatalogueMaps(Game::Ultima4, tileSetName)) {
            bool world = name == "WORLD.MAP";
            // The world map is 256 x 256 = 65536 bytes, one per tile. A town file has 1280 bytes,
            // of which the 32 x 32 = 1024 bytes of the map are what the search for signs below
            // covers.
            const std::vector<uint8_t>* data = Need(name, world ? 65536 : 1280, world ? "the world map" : "a town map");
            if (!data) continue;
            AddOutput(Prefix() + name, *data, SourceName(name) + ", as it is");
            if (world) {
                AddPlaces(name, Ultima4WorldPlaces(),
                          "velquor's table of the world's places (the game keeps them in AVATAR.EXE)");
            } else {
                int leftOut = 0;
                std::string signs = Ultima4Signs(data->data(), 32, 32, &leftOut);
                // Signs beyond the limit of a place file bring a warning, not a problem: the map
                // and the other signs are still imported.
                if (leftOut > 0)
                    Warn(SourceName(name) + ": " + std::to_string(leftOut) + " signs left out: a place file holds " +
                         std::to_string(PLACE_COUNT_MAX) + " entries");
                // A town without signs gets no place file at all, rather than one with only the
                // heading.
                if (!signs.empty()) {
                    AddPlaces(name, "# The signs of " + SourceName(name) + ": text, column, row, sign\n" + signs,
                              "the signs written in letter tiles in " + SourceName(name));
                }
            }
        }

        TileSet set;
        if (vga_) {
            // Has also counts folders, FIFOs and the like. With such an entry in place of one of
            // the two files, Need records a problem, and the import does not quietly fall back to
            // the EGA tiles.
            bool haveShapes = Has("SHAPES.VGA"), havePalette = Has("U4VGA.PAL");
            if (haveShapes && havePalette) {
                const std::vector<uint8_t>* shapes = Need("SHAPES.VGA", 65536, "the VGA upgrade's tile set");
                const std::vector<uint8_t>* palette = Need("U4VGA.PAL", 768, "the VGA upgrade's palette");
                // Both files are read before either result is tested, so two bad files are
                // reported in one run. From here on a fault ends the build; only an absent file
                // leads to the EGA tiles.
                if (!shapes || !palette) return;
                for (uint8_t v : *palette) {
                    // VGA palette registers take 6 bits per colour part, 0 to 63. The 768 bytes
                    // are 256 colours of three parts each, and a greater value shows that the file
                    // is in another form.
                    if (v > 63) {
                        problems_.push_back(SourceName("U4VGA.PAL") + " holds a value above 63; not a 6-bit palette");
                        return;
                    }
                }
                std::string note = BuildVgaTileSet(shapes->data(), 256, palette->data(), set);
                // A note from the conversion is only passed on; the tile set is still used.
                if (!note.empty()) err_ << "velquor-data: warning: " << GameName(found_.game) << ": " << note << "\n";
                std::string from = SourceName("SHAPES.VGA") + " and " + SourceName("U4VGA.PAL");
                set.text = Identification(Game::Ultima4, from + " (VGA upgrade)");
                AddTileSet(tileSetName, set, from);
                return;
            }
            err_ << "velquor-data: warning: " << GameName(found_.game) << " in " << hostpaths::ForMessage(found_.dir.string()) << ": --vga asked for "
                 << (haveShapes ? "U4VGA.PAL" : havePalette ? "SHAPES.VGA" : "SHAPES.VGA and U4VGA.PAL")
                 << ", which is not here; using the EGA tiles\n";
        }
        // 16 colours take 4 bits per pixel, so a tile is 128 bytes and 256 tiles are 32768.
        // Reached without --vga, or with it when the upgrade is not complete.
        const std::vector<uint8_t>* shapes = Need("SHAPES.EGA", 32768, "the tile set");
        if (!shapes) return;
        SetEgaPalette(set);
        set.pixels.resize(256 * kTilePixels);
        DecodeEgaTiles(shapes->data(), 256, set.pixels.data());
        set.text = Identification(Game::Ultima4, SourceName("SHAPES.EGA") + " (EGA, 16 colours)");
        AddTileSet(tileSetName, set, SourceName("SHAPES.EGA"));
    }

    void BuildUltima5() {
        std::string tileSetName;
        for (const std::string& name : CatalogueMaps(Game::Ultima5, tileSetName)) {
            // The surface map cannot be copied like the others: it is put together from the chunks
            // in BRIT.DAT.
            if (name == "NEWBRIT.DAT") {
                BuildBritannia5(name);
                continue;
            }
            bool under = name == "UNDER.DAT";
            const std::vector<uint8_t>* data =
                Need(name, under ? 65536 : 16384, under ? "the underworld map" : "16 levels of 32 x 32");
            if (!data) continue;
            AddOutput(Prefix() + name, *data, SourceName(name) + ", as it is");
        }

        // The packed file may have any length, hence size 0; what is checked is the size after
        // unpacking.
        const std::vector<uint8_t>* packed = Need("TILES.16", 0, "the tile set");
        if (!packed) return;
        std::vector<uint8_t> raw;
        std::string why;
        if (!LzwDecodeFile(packed->data(), packed->size(), raw, &why)) {
            problems_.push_back(SourceName("TILES.16") + " cannot be unpacked: " + why);
            return;
        }
        // DecodeEgaTiles is told to read 512 tiles, so the buffer must hold exactly 512 x 128 =
        // 65536 bytes.
        if (raw.size() != 512 * kEgaTileBytes) {
            problems_.push_back(SourceName("TILES.16") + " unpacks to " + std::to_string(raw.size()) +
                                " bytes; 512 tiles need 65536");
            return;
        }
        TileSet set;
        SetEgaPalette(set);
        set.pixels.resize(512 * kTilePixels);
        DecodeEgaTiles(raw.data(), 512, set.pixels.data());
        set.text = Identification(Game::Ultima5, SourceName("TILES.16") + " (EGA, 16 colours, LZW-packed)");
        AddTileSet(tileSetName, set, SourceName("TILES.16"));
        // The legend and the place files are extras to a complete set of maps and tiles. After a
        // problem the outputs are dropped anyway, and warnings about optional files would only
        // hide the real cause.
        if (problems_.empty()) BuildUltima5Legend();
    }

    // Writes to `err_` at once and leaves `problems_` alone, so a warning does not make Build
    // fail.
    void Warn(const std::string& what) {
        err_ << "velquor-data: warning: " << GameName(found_.game) << " in " << hostpaths::ForMessage(found_.dir.string()) << ": " << what
             << "\n";
    }

    // A file the maps do not need: nullptr, with a warning saying `without`, when it is
    // missing or cannot be read.
    const std::vector<uint8_t>* Optional(const std::string& name, const std::string& without) {
        // The counterpart of Need for files whose absence is no problem: the same lookup and
        // ownership, but faults go to Warn, and no exact size is asked for.
        auto it = found_.files.find(name);
        if (it == found_.files.end()) {
            const std::string other = NotAFile(name);
            Warn((other.empty() ? name + " is missing" : other) + ", so " + without);
            return nullptr;
        }
        auto data = std::make_unique<std::vector<uint8_t>>();
        std::string why;
        if (!ReadWholeFile(it->second, *data, kMaxGameFileBytes, &why)) {
            Warn(why + "; so " + without);
            return nullptr;
        }
        loaded_.push_back(std::move(data));
        used_.insert(name);
        return loaded_.back().get();
    }

    // The pointer leads into an element of `outputs_`. Adding another output may move the
    // elements, so use the result before the next AddOutput or AddPlaces.
    const std::vector<uint8_t>* OutputBytes(const std::string& name) const {
        for (const Output& o : outputs_)
            if (o.dosPath == Prefix() + name) return &o.bytes;
        return nullptr;
    }

    // The legend's tile descriptions and the place files, from the player's LOOK2.DAT,
    // DATA.OVL and SIGNS.DAT. A missing or bad one costs only what it gives, with a warning.
    void BuildUltima5Legend() {
        if (const std::vector<uint8_t>* look = Optional("LOOK2.DAT", "the legend keeps velquor's own tile names")) {
            // CheckLookFile returns null for a good file and otherwise the reason for refusing it.
            if (const char* why = CheckLookFile(look->data(), static_cast<uint32_t>(look->size())))
                Warn(SourceName("LOOK2.DAT") + " is not used (" + why + "); the legend keeps velquor's own tile names");
            else
                AddOutput(Prefix() + "LOOK2.DAT", *look, SourceName("LOOK2.DAT") + ", as it is (the legend's tile names)");
        }
        // These two are fetched after LOOK2.DAT has been added and last used before the first
        // AddPlaces below; in another order they could point to memory that `outputs_` has given
        // up.
        const std::vector<uint8_t>* surface = OutputBytes("NEWBRIT.DAT");
        const std::vector<uint8_t>* under = OutputBytes("UNDER.DAT");
        const std::string without = "no place files are written for Ultima V";
        const std::vector<uint8_t>* overlay = Optional("DATA.OVL", without);
        // Optional has already warned about DATA.OVL, so nothing more is said here. The surface
        // and the underworld are both needed, because their bytes go to Ultima5PlaceFiles.
        if (!surface || !under || !overlay) return;
        U5Overlay locations;
        std::string why;
        if (!ReadU5Overlay(*overlay, locations, &why)) {
            Warn(SourceName("DATA.OVL") + " has no usable location tables (" + why + "), so " + without);
            return;
        }
        std::vector<U5Sign> signs;
        // Kept apart from `signs`, because a usable file with no signs in it is not the same as an
        // unusable one: in the second case Ultima5PlaceFiles gets a null pointer instead of an
        // empty list.
        bool haveSigns = false;
        if (const std::vector<uint8_t>* file = Optional("SIGNS.DAT", "the place files hold no signs")) {
            haveSigns = ReadU5Signs(*file, signs, &why);
            if (!haveSigns) Warn(SourceName("SIGNS.DAT") + " is not used (" + why + "), so the place files hold no signs");
        }
        std::vector<std::string> notes;
        const auto files = Ultima5PlaceFiles(locations, surface->data(), under->data(), haveSigns ? &signs : nullptr, notes);
        for (const std::string& note : notes) Warn(SourceName("SIGNS.DAT") + ": " + note);
        for (const auto& [map, text] : files) {
            // Only the reported source depends on this: the two large maps get locations and
            // perhaps signs, while the others have signs alone.
            const bool world = map == "NEWBRIT.DAT" || map == "UNDER.DAT";
            AddPlaces(map, text,
                      world ? "the locations of " + SourceName("DATA.OVL") + (haveSigns ? " and the signs of " + SourceName("SIGNS.DAT") : "")
                            : "the signs of " + SourceName("SIGNS.DAT") + " placed by " + SourceName("DATA.OVL"));
        }
    }

    void BuildBritannia5(const std::string& name) {
        const std::vector<uint8_t>* brit = Need("BRIT.DAT", kBritChunkCount * kChunkBytes, "205 chunks of the surface");
        if (!brit) return;
        // Without any DATA.OVL the converter's list stands in, with a warning. A DATA.OVL that is
        // there but unreadable, too short or wrong is a problem instead, so that a damaged game
        // file does not lead to a slightly different map unnoticed.
        if (!Has("DATA.OVL")) {
            err_ << "velquor-data: warning: " << GameName(found_.game) << " in " << hostpaths::ForMessage(found_.dir.string())
                 << ": DATA.OVL is missing, so the surface map is built with the converter's built-in chunk list,"
                    " which places some southern island chunks one chunk to the left of where the game draws them\n";
            BuildBritannia5WithConverter(name);
            return;
        }
        const std::vector<uint8_t>* overlay = Need("DATA.OVL", 0, "the game's chunk table");
        if (!overlay) return;
        // The whole table must lie inside the file before a pointer into it is formed, since
        // CheckChunkTable reads kChunkTableSize entries without knowing the length.
        if (overlay->size() < kDataOvlChunkTableOffset + kChunkTableSize) {
            problems_.push_back(SourceName("DATA.OVL") + " is " + std::to_string(overlay->size()) +
                                " bytes, too short to hold the chunk table at 0x3886");
            return;
        }
        const uint8_t* table = overlay->data() + kDataOvlChunkTableOffset;
        std::string why;
        if (!CheckChunkTable(table, &why)) {
            problems_.push_back(SourceName("DATA.OVL") + " has no valid chunk table at 0x3886: " + why);
            return;
        }
        std::vector<uint8_t> bytes(kChunkTableSize * kChunkBytes);
        PlaceChunksByTable(brit->data(), table, bytes.data());

        std::set<int> listed(std::begin(kConverterFillerChunks), std::end(kConverterFillerChunks));
        std::vector<int> differences;
        // Records the positions that are filler in one list and not in the other. Chunk 14 is in
        // the built-in list, so it is recorded only if the game's table places a real chunk there.
        for (int k = 0; k < static_cast<int>(kChunkTableSize); ++k)
            if ((table[k] == 0xFF) != (listed.count(k) != 0)) differences.push_back(k);
        std::string from = SourceName("BRIT.DAT") + " placed by the chunk table of " + SourceName("DATA.OVL");
        if (!differences.empty()) {
            from += " (the converter's list differs at chunks";
            for (size_t i = 0; i < differences.size(); ++i) from += (i ? ", " : " ") + std::to_string(differences[i]);
            from += ")";
        }
        AddOutput(Prefix() + name, std::move(bytes), from);
    }

    void BuildBritannia5WithConverter(const std::string& name) {
        static int serial = 0;
        fs::path temp = fs::temp_directory_path() /
                        ("velquor-brit-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".dat");
        // at() throws for an unknown name; BuildBritannia5 has loaded BRIT.DAT through Need before
        // it calls this, so the entry exists.
        std::string source = found_.files.at("BRIT.DAT").string();
        std::string target = temp.string();
        // The captured text may already hold earlier output. Its length before the call lets the
        // error message quote only what this conversion printed.
        size_t printed = pc::StdoutText().size();
        ConvertBRIT(source.c_str(), target.c_str());
        std::vector<uint8_t> bytes;
        std::string why;
        bool ok = ReadWholeFile(temp, bytes, kChunkTableSize * kChunkBytes, &why);
        std::error_code ignored;
        // Removed before the result is judged, so the temporary file also goes when the conversion
        // failed.
        fs::remove(temp, ignored);
        // The converter's success is judged by the file alone: it must be readable and have
        // exactly the size of the full map.
        if (!ok || bytes.size() != kChunkTableSize * kChunkBytes) {
            std::string said = pc::StdoutText().size() > printed ? pc::StdoutText().substr(printed) : "";
            problems_.push_back("the converter did not build the surface map" + (said.empty() ? "" : ": " + said));
            return;
        }
        AddOutput(Prefix() + name, std::move(bytes), SourceName("BRIT.DAT") + " placed by the converter's list");
    }

    const Found& found_;
    bool vga_;
    std::ostream& err_;
    // Owns the input files for as long as the build lives; the pointers from Need and Optional
    // lead here.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> loaded_;
    std::vector<Output> outputs_;
    // One entry is enough to make Build return false.
    std::vector<std::string> problems_;
    // The absent files only; each of them has an entry in `problems_` too.
    std::vector<std::string> missing_;
    std::set<std::string> used_;
};

// Why a file of the game's folder that the import did not read is not needed: a map of the
// game that no menu item shows, a tile set other than the one used, or anything else.
std::string WhyUnused(Game game, const std::string& upper, bool vga) {
    const std::string extension = upper.rfind('.') == std::string::npos ? "" : upper.substr(upper.rfind('.'));
    // The fifth game has no maps with this extension, so the test is limited to the other two.
    // SHAPES.ULT shares the extension but holds tiles, which is why the next line excludes it.
    const bool mapLike = (game == Game::Ultima3 || game == Game::Ultima4) && extension == ".ULT";
    if (mapLike && upper != "SHAPES.ULT") return "maps that no menu item shows";
    if (upper == "SHAPES.VGA" || upper == "U4VGA.PAL") {
        // When --vga was given and both files were good, both are in the used set and do not get
        // here. With --vga set, this therefore means that the other file of the pair was absent.
        return vga ? "the VGA upgrade's tiles, incomplete" : "the VGA upgrade's tiles: import with --vga to use them";
    }
    if (upper == "SHAPES.EGA" || upper == "TILES.4") return "other tiles than the ones used";
    return "not a map or tile set of the menu";
}

// One line per reason, with the files of the game's folder that the import did not use.
void ReportUnused(const Found& found, const std::set<std::string>& used, bool vga, std::ostream& out) {
    // A vector rather than a map, so that the reasons are printed in the order in which they first
    // come up.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& [upper, path] : found.files) {
        if (used.count(upper)) continue;
        const std::string why = WhyUnused(found.game, upper, vga);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == why; });
        // insert may move the groups, so the iterator it returns replaces the one from the search.
        if (group == groups.end()) group = groups.insert(groups.end(), {why, {}});
        group->second.push_back(path.filename().string());
    }
    constexpr size_t kShown = 12;
    for (const auto& [why, names] : groups) {
        out << "  not used:";
        for (size_t i = 0; i < names.size() && i < kShown; ++i) out << " " << names[i];
        // With 15 names, 12 are printed, followed by "and 3 more".
        if (names.size() > kShown) out << " and " << names.size() - kShown << " more";
        out << " (" << why << ")\n";
    }
}

// For display only: "DATA\X.QVT" is shown as "DATA/X.QVT". Files are found through SplitDosPath
// and FindCaseless, not through this form.
std::string HostForm(const std::string& dosPath) {
    std::string s = dosPath;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

// Returns 0 when all went well and 1 as soon as a directory or a game failed. A failure does not
// stop the run: the remaining directories and games are still handled. Warnings alone leave the
// result at 0.
int RunImport(const ImportOptions& options, std::ostream& out, std::ostream& err) {
    int status = 0;
    fs::path root = CanonicalForm(options.root);
    std::vector<fs::path> gameDirs;
    // Runs parallel to options.gameDirs, entry for entry, as the loop below uses one index for
    // both. The canonical forms serve the later test of whether the output would fall into a game
    // directory.
    for (const fs::path& d : options.gameDirs) gameDirs.push_back(CanonicalForm(d));

    // Recognise every directory first (its own files, else each subdirectory's, as some
    // distributions keep each game in a folder of its own).
    std::vector<Found> found;
    for (size_t i = 0; i < options.gameDirs.size(); ++i) {
        const fs::path& given = options.gameDirs[i];
        std::error_code ec;
        if (!fs::is_directory(given, ec)) {
            err << "velquor-data: " << gameDirs[i].string()
                << (fs::exists(given, ec) ? ": not a directory\n" : ": no such directory\n");
            status = 1;
            continue;
        }
        std::vector<Found> here;
        FileIndex files = ListFiles(given);
        for (Game g : GamesIn(files)) here.push_back({g, gameDirs[i], files, LooksLikeGog(files), ListOthers(given, files)});
        // Subfolders are looked at only when the directory itself holds no game, and only one
        // level down.
        if (here.empty()) {
            std::vector<fs::path> subdirs;
            fs::directory_iterator it(given, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::error_code sec;
                if (it->is_directory(sec)) subdirs.push_back(it->path());
            }
            // Sorted because the first folder with a game wins below; the order in which the
            // system lists them must not decide that.
            std::sort(subdirs.begin(), subdirs.end());
            // A marker file in the parent directory counts for the games in its subfolders as
            // well.
            bool gog = LooksLikeGog(files);
            for (const fs::path& sub : subdirs) {
                FileIndex subFiles = ListFiles(sub);
                for (Game g : GamesIn(subFiles))
                    here.push_back({g, CanonicalForm(sub), subFiles, gog || LooksLikeGog(subFiles), ListOthers(sub, subFiles)});
            }
        }
        if (here.empty()) {
            err << "velquor-data: " << gameDirs[i].string()
                << ": no files of Ultima III, IV or V here (looked for SHAPES.ULT, SOSARIA.ULT, WORLD.MAP, "
                   "SHAPES.EGA, BRIT.DAT, TILES.16 and others, in any case)\n";
            status = 1;
            continue;
        }
        for (Found& f : here) {
            bool duplicate = false;
            // The first find wins, in the order of the given directories and then of the sorted
            // subfolders. The same directory given twice ends here too.
            for (const Found& earlier : found) duplicate = duplicate || earlier.game == f.game;
            if (duplicate) {
                err << "velquor-data: warning: " << GameName(f.game) << " is also in " << hostpaths::ForMessage(f.dir.string())
                    << "; only the first directory that holds it is imported\n";
                continue;
            }
            found.push_back(std::move(f));
        }
    }

    for (const Found& f : found) {
        out << GameName(f.game) << " found in " << hostpaths::ForMessage(f.dir.string()) << (f.gog ? " (GOG installation)" : "") << "\n";

        // Never write into a game directory or below one.
        fs::path target = CanonicalForm(ResolveBelow(root, std::string("DATA\\") + GameFolder(f.game)));
        bool refused = false;
        // Protects the directories given by the user, even those in which no game was found, and
        // the game's own folder. The latter is needed because a subfolder may be a link to
        // somewhere outside the given directory.
        std::vector<fs::path> protectedDirs = gameDirs;
        protectedDirs.push_back(f.dir);
        for (const fs::path& g : protectedDirs) {
            if (IsSameOrInside(target, g)) {
                err << "velquor-data: " << GameName(f.game) << ": the output folder " << hostpaths::ForMessage(target.string())
                    << " lies in the game directory " << hostpaths::ForMessage(g.string()) << "; choose another root with --root\n";
                refused = true;
                break;
            }
        }
        if (refused) {
            out << "  nothing written for " << GameName(f.game) << "\n";
            status = 1;
            continue;
        }

        GameBuild build(f, options.vga, err);
        // Nothing has been changed on the disk up to here, so a game with problems leaves its
        // earlier import as it was.
        if (!build.Build()) {
            for (const std::string& p : build.Problems())
                err << "velquor-data: " << GameName(f.game) << " in " << hostpaths::ForMessage(f.dir.string()) << ": " << p << "\n";
            out << "  nothing written for " << GameName(f.game) << " (" << build.Problems().size()
                << (build.Problems().size() == 1 ? " problem" : " problems") << ")\n";
            status = 1;
            continue;
        }

        std::string why;
        // Made only after the build has succeeded, so a failed import leaves no empty folder
        // behind.
        std::optional<fs::path> dir = MakeDirectoriesBelow(root, std::string("DATA\\") + GameFolder(f.game), &why);
        if (!dir) {
            err << "velquor-data: " << GameName(f.game) << ": " << why << "\n";
            out << "  nothing written for " << GameName(f.game) << "\n";
            status = 1;
            continue;
        }
        // The game's folder is locked while its files are written and its automatic tiles
        // made, so that a "tiles import" or "tiles auto" of its set, or another import, never
        // writes over the .QVH between the reading and the writing of another.
        FolderLock lock;
        if (!lock.Lock(*dir, &why, [&] {
                err << "velquor-data: note: waiting for another velquor-data that writes in " << hostpaths::ForMessage(dir->string()) << "\n";
            })) {
            err << "velquor-data: " << GameName(f.game) << ": cannot lock " << why << "\n";
            out << "  nothing written for " << GameName(f.game) << "\n";
            status = 1;
            continue;
        }
        // Compared with `planned` at the end; each step that raises one must keep the other in
        // line, or the last message reports missing files wrongly.
        size_t written = 0;
        std::optional<fs::path> autoLevelsOf;  // a 16-colour tile set just written
        // The .QVH beside a tile set this import replaces with another one, and who made it.
        std::optional<std::pair<fs::path, HandTilesMaker>> earlierHand;
        for (const Output& o : build.Outputs()) {
            std::string folder, name;
            SplitDosPath(o.dosPath, folder, name);
            // An existing file is reused whatever the case of its name. Otherwise a case-sensitive
            // file system could end up with two files that differ only in case.
            std::optional<fs::path> existing = FindCaseless(*dir, name);
            fs::path file = existing ? *existing : *dir / name;
            if (o.editable && existing) {
                // A place file the player may have edited is not overwritten; the sample
                // data's are.
                std::vector<uint8_t> now;
                // One that cannot be read (larger than a place file may be, say) is kept too.
                ReadWholeFile(file, now, PLACE_FILE_BYTES_MAX, nullptr);
                // A file with the same bytes, or one from the sample data, goes on to be written;
                // anything else is taken for the player's work and kept.
                if (now != o.bytes && !IsSamplePlaceFile(now)) {
                    // A kept file counts as done, so the final line does not speak of an
                    // incomplete import.
                    ++written;
                    out << "  kept " << hostpaths::ForMessage(HostForm(o.dosPath)) << ": it differs from the imported one (edited?); "
                        << "remove it to get the imported one\n";
                    continue;
                }
            }
            const bool tileSet = LowerAscii(fs::path(name).extension().string()) == ".qvt";
            std::optional<std::pair<fs::path, HandTilesMaker>> hand;
            if (tileSet && existing) {
                std::vector<uint8_t> now;
                // If the bytes are the same, no tile set is replaced and its .QVH stays valid. The
                // maker has to be asked for now, because after the write below `file` holds the
                // new set.
                if (ReadWholeFile(file, now, kQvtMaxSize, nullptr) && now != o.bytes) {
                    fs::path qvh;
                    const HandTilesMaker maker = HandTilesMadeBy(file, &qvh);
                    if (maker == HandTilesMaker::kAutomatic || maker == HandTilesMaker::kPlayer)
                        hand.emplace(qvh, maker);
                }
            }
            if (!WriteFileAtomic(file, o.bytes, &why)) {
                err << "velquor-data: " << GameName(f.game) << ": " << why << "\n";
                status = 1;
                // Gives up on the rest of this game's files. `written` then stays below `planned`,
                // and the last message says how many were written.
                break;
            }
            ++written;
            out << "  wrote " << hostpaths::ForMessage(HostForm(o.dosPath)) << " (" << o.bytes.size() << " bytes) from " << o.from << "\n";
            // Taken over only after the write succeeded: if it failed, the old set is still in
            // place and its .QVH still belongs to it.
            if (hand) earlierHand = hand;
            if (options.autoLevels && tileSet &&
                o.bytes.size() >= kQvtHeaderSize &&
                SixteenColourTiles(o.bytes.data() + kQvtHeaderSize, (o.bytes.size() - kQvtHeaderSize) / 256))
                autoLevelsOf = file;
        }
        // A .QVH made for the tile set this import replaced: the automatic tiles of that set go
        // (the new set gets its own below); tiles the player drew for it stay, for that set.
        // Named below the root, as the lines above name what they wrote.
        const std::string earlierShown =
            earlierHand ? hostpaths::ForMessage(HostForm(std::string("DATA\\") + GameFolder(f.game) + "\\" +
                                                         earlierHand->first.filename().string()))
                        : std::string();
        if (earlierHand && earlierHand->second == HandTilesMaker::kAutomatic) {
            std::error_code ec;
            // remove also returns false, without an error, when the file is no longer there; the
            // system's message is therefore added only if there is one.
            if (fs::remove(earlierHand->first, ec)) {
                out << "  removed " << earlierShown << ": its automatic tiles were made for the tile set imported before\n";
            } else {
                err << "velquor-data: " << GameName(f.game) << ": cannot remove " << hostpaths::ForMessage(earlierHand->first.string())
                    << (ec ? ": " + ec.message() : "") << "\n";
                status = 1;
            }
        } else if (earlierHand) {
            out << "  kept " << earlierShown << ": it holds tiles drawn by hand for the tile set imported before, which velquor --enhanced "
                   "ignores with this one (import that set again to use them)\n";
            // Cancels the automatic tiles for the new set, so that the .QVH just reported as kept
            // is left alone.
            autoLevelsOf.reset();
        }
        // The reduced tiles that keep each tile's look, for the enhanced mode (tiles the player
        // drew are kept).
        size_t planned = build.Outputs().size();
        if (autoLevelsOf) {
            std::ostringstream said;
            // The folder lock taken above is still held here, which this call requires by its
            // name. The text goes to `said` first, so that its paths can be shortened before they
            // are shown.
            if (AutoTilesInLockedFolder(autoLevelsOf->string(), root, false, said, err) != 0) {
                status = 1;
                ++planned;  // the .QVH it was to write
            }
            // Its lines name the files as the lines above do, below the root; its .QVH is one
            // more file written.
            const std::string folder = dir->string() + "/";
            const std::string shown = HostForm(std::string("DATA\\") + GameFolder(f.game) + "\\");
            std::istringstream lines(said.str());
            for (std::string line; std::getline(lines, line);) {
                // Replaces each mention of the folder in the line. The search goes on behind the
                // inserted text, so that text is not examined again and the loop ends even if it
                // should contain the folder's name.
                for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at + shown.size())) {
                    line.replace(at, folder.size(), shown);
                }
                // A file announced here was not among the outputs, so both counts go up and still
                // agree.
                if (line.rfind("wrote ", 0) == 0) {
                    ++written;
                    ++planned;
                }
                out << "  " << line << "\n";
            }
        }
        // The sample data's place files beside maps now imported would name invented places
        // on the real maps: they go, unless the import wrote a place file there.
        const std::string prefix = std::string("DATA\\") + GameFolder(f.game) + "\\";
        for (const Output& o : build.Outputs()) {
            if (o.editable) continue;
            std::string folder, name;
            SplitDosPath(o.dosPath, folder, name);
            const size_t dot = name.rfind('.');
            // Tile sets have no place file. Each other output is treated as a map whose place file
            // has the same stem.
            if (dot == std::string::npos || name.substr(dot) == ".QVT") continue;
            const std::string plc = name.substr(0, dot) + ".PLC";
            bool imported = false;
            // A place file of this import may have been written or kept above; in both cases it is
            // in the outputs and must not be removed here.
            for (const Output& p : build.Outputs()) imported = imported || (p.editable && p.dosPath == prefix + plc);
            if (imported) continue;
            std::optional<fs::path> there = FindCaseless(*dir, plc);
            std::vector<uint8_t> bytes;
            // Only a file that can be read within the size limit and is recognised as sample data
            // goes; one that cannot be read stays.
            if (!there || !ReadWholeFile(*there, bytes, PLACE_FILE_BYTES_MAX, nullptr) || !IsSamplePlaceFile(bytes)) continue;
            std::error_code ec;
            if (fs::remove(*there, ec))
                out << "  removed " << hostpaths::ForMessage(HostForm(prefix + plc)) << ": the sample data's places\n";
        }
        ReportUnused(f, build.Used(), options.vga, out);
        if (written == planned)
            out << "  " << GameName(f.game) << ": " << written << " files written below " << hostpaths::ForMessage(root.string()) << "\n";
        else
            out << "  " << GameName(f.game) << ": only " << written << " of " << planned
                << " files written; each written file is complete\n";
    }
    return status;
}

}  // namespace vdata

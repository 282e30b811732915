// Whole-map export: a catalogue map drawn at one zoom level into one PNG or GIF picture, with the
// viewer's own loading and reduced tiles and the tile set's palette.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/map_names.h"
#include "viewer/types.h"

namespace vdata {

// Lays out a loaded map at zoom level `zoom` (0..4): every cell becomes its tile's image of
// (1 << zoom) pixels square; a cell whose tile number is not below the tile count (from the
// 1035-byte header) is drawn in palette index 0.
void RenderMap(const LoadedMap& map, const uint8_t* header, int zoom, std::vector<uint8_t>& pixels, int& width,
               int& height);

enum class PictureFormat { kPng, kGif };

// What a picture is drawn from: the reduced tiles as the plain program computes them, or with
// the tile set's hand-drawn tiles (its .QVH) put over them, as velquor --enhanced shows them.
enum class ReducedTiles { kComputed, kHandDrawn };

// The names of the map's places written on the picture (export --labels), as the map view of
// velquor --enhanced writes them with `n` (viewer/labels.h): what became of them.
struct LabelReport {
    bool placeFile = false;              // the map has a place file
    int named = 0;                       // names written
    std::vector<std::string> leftOut;    // names with no room at this zoom, in the order they chose
    std::vector<std::string> warnings;   // what the place file's bad lines said, a line each
};

// Why `output` may not be written by an export of catalogue row `row` (-1: of every map), or
// an empty string when it may: it lies in the data root's DATA folder (the folders above it
// compared with that folder by device and inode, so links, other spellings of the path and
// bind mounts all count), or it is another name (a hard or symbolic link) of a file the export
// reads or of any file of that folder.
std::string OutputProblem(const std::filesystem::path& root, int row, const std::filesystem::path& output);

// Loads catalogue row `row` from below `root` and lays it out at `zoom` (RenderMap), with the
// tile set's palette (256 entries of 6-bit red, green, blue) and its reduced tiles as `tiles`
// says. On failure returns false with the reason (the loader's own message included); a
// hand-drawn tile file that is ignored (it does not fit the set) is said in `warning`. With
// `labels` the names of the map's places are written on the picture and reported there.
bool RenderCatalogueMap(const std::filesystem::path& root, int row, int zoom, std::vector<uint8_t>& pixels, int& width,
                        int& height, uint8_t (&palette6)[768], std::string* error,
                        ReducedTiles tiles = ReducedTiles::kComputed, std::string* warning = nullptr,
                        LabelReport* labels = nullptr);

// Where an export's picture went: a file made under its name, or a stream written as it is
// (standard output, standard error, or another descriptor or device).
enum class PictureWent { kFile, kStandardOutput, kStandardError, kOtherStream };

// The open descriptor a path names through /proc/self/fd: "/dev/stdout" gives 1, "/dev/fd/3"
// 3, as do "/proc/self/fd/3" and links to any of them (a shell's ">(...)" names one); -1 when
// the path names none.
int DescriptorNamed(const std::filesystem::path& path);

// Loads catalogue row `row` from below `root` and writes it as a PNG (or a GIF), with the tile
// set's palette, unless OutputProblem refuses the picture's path. On failure returns false with
// the reason (the loader's own message included). A hand-drawn tile file that is ignored (it
// does not fit the set) is said in `warning`. With `labels` the names of the map's places are
// written on the picture (its size unchanged) and reported there.
//
// A picture named "-", a link into /proc/self/fd (/dev/stdout, /dev/fd/N) or a character
// device (/dev/null, a terminal) is no file to make: the picture is written into that stream
// as it is (the descriptor named, standard output for "-"), and the name is never replaced.
// `went` (when given) says which it was.
bool ExportMap(const std::filesystem::path& root, int row, int zoom, const std::filesystem::path& picture,
               std::string* error, PictureFormat format = PictureFormat::kPng,
               ReducedTiles tiles = ReducedTiles::kComputed, std::string* warning = nullptr,
               LabelReport* labels = nullptr, PictureWent* went = nullptr);

// True when the row's map file exists below `root`.
bool MapPresent(const std::filesystem::path& root, int row);

// Exports every present map into `dir` as "<game>-<menu name>.png" (or .gif), reports each and
// the missing ones. Returns 0 when every present map was written and at least one was present.
// With `labels` each picture gets its places' names, and the names left out are said on `err`.
int ExportAll(const std::filesystem::path& root, const std::filesystem::path& dir, int zoom, std::ostream& out,
              std::ostream& err, PictureFormat format = PictureFormat::kPng,
              ReducedTiles tiles = ReducedTiles::kComputed, bool labels = false);

// The line that names the names a picture of `map` at `zoom` left out ("velquor-data: ...:
// no room for ..."), or an empty string when there are none.
std::string LeftOutLine(const std::string& map, int zoom, const LabelReport& labels);

}  // namespace vdata

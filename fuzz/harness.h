// The fuzz harnesses: one entry point for each kind of outside input the program and its
// tools decode. Each takes one input as libFuzzer hands it over, runs it through the code it
// aims at and checks what that code promises; a fault shows as a sanitizer report, a crash,
// or an abort with a message on standard error.
//
// The same entry points serve the libFuzzer programs (fuzz/target.cpp, clang builds with
// VELQUOR_FUZZ) and the test that replays kept crash inputs and the generated seeds
// (tests/fuzz, every build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vfuzz {

// How far an input got: refused on the way (a message printed, nothing held), or through
// the whole path the target drives. libFuzzer ignores it; the seed test expects every seed
// to get through.
enum class Reach { Refused, Through };

// Input layouts (numbers little-endian):
//   map        row (mod 36) | key count (mod 9) | keys | map length (3 bytes) | map file |
//              tile set file (the rest). The row's map and tile set are loaded and reduced;
//              the map is drawn at its first view and again after each key byte, as the
//              viewing loop does (flash included), then everything is given back.
//   enhanced   the map view with the enhancements on (velquor --enhanced): row | key count
//              (mod 17) | keys | map length (3 bytes) | map file | place file length (3 bytes)
//              | place file (.PLC) | hand-drawn tiles length (3 bytes) | hand-drawn tiles
//              (.QVH; the harness writes the tile set's count and checksum into bytes 6-11)
//              | tile set file (the rest). Keys go through the selector, prompt and square
//              as well as the map view's own table (the screen key, which changes to a VBE
//              screen, is skipped: the view stays on the 320x200 screen).
//   logo       LOGO.RAW length (3 bytes) | LOGO.RAW | LOGO.FNT (the rest). The program runs
//              from its start until its menu has shown a few dozen frames.
//   keyscript  the text of a key script.
//   import     decoder (first byte mod 6) | its input: 0 a TILES.16 file (LZW), 1 SHAPES.ULT
//              (CGA tiles), 2 SHAPES.EGA (EGA tiles), 3 U4VGA.PAL (768 bytes) then
//              SHAPES.VGA, 4 the DATA.OVL chunk table (256 bytes) then BRIT.DAT chunks,
//              5 a .QVT tile set. Decoded tiles go through the tile set writer and back.
//   png        a PNG file, read as the tests and tools read pictures.
//   gif        a GIF file, read likewise.
//   sheets     level (mod 5) | a PNG file: the tile sheet of that level (tiles-16.png for 4,
//              tiles-8.png for 3, ...) beside the other sheets of a 20-tile set as exported,
//              read back by `velquor-data tiles import`; a hand-drawn tile file it writes must
//              pass the viewer's check.
//   places     game (first byte mod 2) | its files: 0 a town map of the fourth game (32 x 32
//              cells), 1 the fifth game's DATA.OVL length (3 bytes) | DATA.OVL | SIGNS.DAT (the
//              rest). The place files the importer writes from them must read back whole.
//   music      the text of a music list (music.txt), parsed against a music folder the
//              harness makes; only in builds with the window host.
Reach FuzzMap(const uint8_t* data, size_t size);
Reach FuzzEnhancedMap(const uint8_t* data, size_t size);
Reach FuzzLogo(const uint8_t* data, size_t size);
Reach FuzzKeyScript(const uint8_t* data, size_t size);
Reach FuzzImport(const uint8_t* data, size_t size);
Reach FuzzPng(const uint8_t* data, size_t size);
Reach FuzzGif(const uint8_t* data, size_t size);
Reach FuzzTileSheets(const uint8_t* data, size_t size);
Reach FuzzPlaces(const uint8_t* data, size_t size);
Reach FuzzMusicList(const uint8_t* data, size_t size);

struct Target {
    const char* name;   // the libFuzzer program is fuzz_NAME; kept inputs lie in fuzz/regressions/NAME
    Reach (*run)(const uint8_t* data, size_t size);
};
extern const Target kTargets[];
extern const size_t kTargetCount;

// The folder of the sheets target's tile set as exported (made on first use).
const std::string& SheetsExported();

// Seed inputs for one target, made by the project's own generators (the sample data, the
// asset builder, the PNG writer and encoders of the games' formats).
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<Seed> MakeSeeds(const std::string& target);

}  // namespace vfuzz

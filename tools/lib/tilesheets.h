// Tile sheets: every level of a tile set as a PNG picture with the set's palette, to be edited
// in any image editor, and the edited reduced levels read back into the set's hand-drawn tile
// file (the .QVH beside the .QVT, which the viewer uses with --enhanced).
//
// A sheet holds the set's tiles in order, 16 a row, left to right and top to bottom, each at
// its level's size with no gap: tiles-16.png (the tiles as the set holds them), tiles-8.png,
// tiles-4.png, tiles-2.png and tiles-1.png (the reduced levels as the enhanced viewer shows
// them: hand-drawn tiles where the set has them, the computed ones elsewhere). Places after
// the last tile are colour 0 and are not read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/lib/tile_kinds.h"

namespace vdata {

constexpr int kSheetTilesPerRow = 16;

// "tiles-8.png" for level 3, and so on (level 4: "tiles-16.png").
std::string SheetName(int level);
// A sheet's size in pixels for a set of `count` tiles.
void SheetSize(size_t count, int level, int& width, int& height);

// SET is u3, u4 or u5 (the tile set of that game below ROOT/DATA) or the path of a .QVT file.
// Both return 0 when done, 1 when the work could not be done (the message says why; nothing
// is written then).
//
// A sheet already in DIR that shows something else than what would be written (drawing not
// yet imported, say) is not replaced unless `force` is set: then no sheet is written.
int ExportTileSheets(const std::string& set, const std::filesystem::path& root, const std::filesystem::path& dir,
                     bool force, std::ostream& out, std::ostream& err);
// Reads the reduced sheets found in DIR: every tile pixel must have a colour of the palette and
// every sheet the size of its level. Tiles that differ from the computed ones become the set's
// hand-drawn tiles; a level whose sheet is missing keeps the hand-drawn tiles it had. Writes the
// .QVH (or removes it when no tile differs), or says that nothing changed.
int ImportTileSheets(const std::string& set, const std::filesystem::path& root, const std::filesystem::path& dir,
                     std::ostream& out, std::ostream& err);

// The automatic reduced tiles, which keep each tile's look at every zoom level: a block of the
// 16x16 tile becomes the colour that covers most of it, where black (a palette entry of
// colour 0,0,0) counts only in a block that holds no other colour, so the sparse coloured
// drawing of a tile on black (grass, waves, trees) stays visible. On equal areas the colour
// that covers more of the whole tile wins, then the lower palette index. In a set of 16
// colours (`sixteenColours`: every tile uses only the palette's first 16 entries), a block of
// at least kAutoDenseMinBlock pixels whose non-black pixels cover at least kAutoDensePercent
// of it takes that colour's BrightPartner instead, so that dense drawing (forest) reads
// brighter than sparse drawing of the same colour (grass), as the eye sees it from afar.
// `level` is 0 to 3; writes (1 << level)^2 palette indices, row by row.
void AutoReduceTile(const uint8_t* tile, const uint8_t* palette, bool sixteenColours, int level, uint8_t* out);

// A block is dense from this share of non-black pixels (the real fourth game's forest covers
// 45 % of its tile; its water, scrub, hills and mountains 12 to 31 %).
constexpr int kAutoDensePercent = 40;
// The smallest block (in pixels, 4 x 4) where density counts: the levels of 1, 2 and 4 pixels.
constexpr int kAutoDenseMinBlock = 16;

// The bright partner of palette entry `index` among the first 16 entries: the entry, no
// darker than it in any channel, nearest to its colour with 21 (a third of the 6-bit range,
// what the EGA's intensity bit adds) added to every channel, capped at 63; `index` itself
// unless another entry is strictly nearer. Between equally near others, the brighter (the
// greater sum of channels), then the lower index. With the EGA colours: 0-8, 1-9, 2-10, 3-11,
// 4-12, 5-13, 6-14, 7-15, 8-7; 9 to 15 keep themselves.
uint8_t BrightPartner(const uint8_t* palette, uint8_t index);

// The automatic reduced tiles of a whole tile set of `count` tiles (count x 256 indices), as
// `tiles auto` writes them: levels[z] gets count x (1 << z)^2 palette indices, tile after tile.
// Every tile first takes AutoReduceTile's images; then, where `kinds` (KindsOfTiles or
// KindsOfSetFile, one a tile; empty for none) gives a tile a kind, its images at 1 and 2
// pixels a tile are the kind's colour throughout (ChooseKindColours), so that on the overview
// no kind of ground looks like another and the places stand out. Scrub and brush keep their
// own colour unless another kind than grass and forest has it: then they take the grass's.
void AutoReduceSet(const uint8_t* palette, const uint8_t* tiles, size_t count, const std::vector<TileKind>& kinds,
                   std::vector<uint8_t> (&levels)[4]);

// True when every pixel of every tile of the set is one of the palette's first 16 entries.
bool SixteenColourTiles(const uint8_t* tiles, size_t count);

// Writes the automatic reduced tiles of SET (as for ExportTileSheets; AutoReduceSet with the
// set's KindsOfSetFile) into its .QVH, where they differ from the computed ones, and marks the
// file as automatic when it holds no other (docs/data.md). A tile of the .QVH that differs both
// from what this rule gives and from what AutoReduceTile alone gives (what earlier versions
// wrote), in a file not marked so, was drawn by the player and is kept, unless `force` is set;
// so is a .QVH that does not fit the set (made for another one, or damaged). Says what it wrote
// and what it kept. Returns 0 when done (also when nothing changed), 1 when it could not be done.
//
// ImportTileSheets and AutoTiles hold the lock of the set's folder (FolderLock, fileio.h) from
// reading the .QVH to writing it, so that they and an import never write over each other's
// tiles; one started while another writes there waits for it.
int AutoTiles(const std::string& set, const std::filesystem::path& root, bool force, std::ostream& out,
              std::ostream& err);
// AutoTiles for a caller that holds the lock of the set's folder already (the importer).
int AutoTilesInLockedFolder(const std::string& set, const std::filesystem::path& root, bool force, std::ostream& out,
                            std::ostream& err);

// Who made the hand-drawn tile file beside the tile set `qvt`, judged against that set as the
// file stands now: there is none (or no set); every tile is automatic (as AutoTiles writes
// them: the file says so by its mark, or each tile is what the rule gives for the set); some
// tile was drawn by the player; or the file does not fit the set, so it cannot be told.
// `hand` is set to the file's path.
enum class HandTilesMaker { kNone, kAutomatic, kPlayer, kUnknown };
HandTilesMaker HandTilesMadeBy(const std::filesystem::path& qvt, std::filesystem::path* hand);

}  // namespace vdata

// The place files the importer writes, from what it decodes of the games' files: the signs
// of the fourth game's town maps and the fifth game's locations and signs (DATA.OVL,
// SIGNS.DAT). What it writes must read back whole: every line that is not one of a file's
// comment lines at its top is an entry the viewer's reader keeps.
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/harness_util.h"
#include "pc/machine.h"
#include "tools/lib/places.h"
#include "tools/lib/u5_places.h"
#include "viewer/places.h"

namespace vfuzz {

namespace {

// `text` read as the viewer reads a place file of a `width` x `height` map: no line skipped,
// and an entry for every line after the first `comments`.
void ReadsBackWhole(const std::string& file, const std::string& text, int width, int height, size_t comments) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') Broken(file + ": the last line has no end");
    if (lines < comments) Broken(file + ": fewer lines than its comment lines");
    std::vector<Place> places(PLACE_COUNT_MAX);
    PlaceTable table{places.data(), 0, 0};
    pc::SetStdoutEcho(false);
    ParsePlaces(file.c_str(), text.data(), static_cast<uint32_t>(text.size()), static_cast<uint16_t>(width),
                static_cast<uint16_t>(height), &table);
    if (table.uwBadLines != 0) Broken(file + ": " + std::to_string(table.uwBadLines) + " lines are skipped by the reader");
    if (table.uwCount != lines - comments)
        Broken(file + ": " + std::to_string(lines - comments) + " entries written, " + std::to_string(table.uwCount) +
               " read back");
}

// The comment lines at the top of one of the fifth game's place files: those up to the one
// that invites edits, with which every such header ends.
size_t HeaderLines(const std::string& file, const std::string& text) {
    static const std::string kLast = " Edit or extend freely.\n";
    const size_t end = text.find(kLast);
    if (end == std::string::npos) Broken(file + ": no header ending in \"Edit or extend freely.\"");
    size_t lines = 1;
    for (size_t i = 0; i < end; ++i) lines += text[i] == '\n';
    return lines;
}

Reach Ultima4Town(InputReader& in) {
    std::vector<uint8_t> cells = in.Take(32 * 32);
    cells.resize(32 * 32, 0);
    const std::string signs = vdata::Ultima4Signs(cells.data(), 32, 32);
    ReadsBackWhole("town", signs, 32, 32, 0);
    return signs.empty() ? Reach::Refused : Reach::Through;
}

// The surface: the place tiles of the fifth game's set (towns, keeps, dungeons, shrines, ...)
// and others, in stripes; the underworld: dungeon entrances everywhere.
const std::vector<uint8_t>& Surface() {
    static const std::vector<uint8_t> map = [] {
        std::vector<uint8_t> m(65536);
        for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(14 + (i * 7 + i / 256) % 16);
        return m;
    }();
    return map;
}

Reach Ultima5Files(InputReader& in) {
    const std::vector<uint8_t> overlay = in.Take(in.Number24());
    const std::vector<uint8_t> signsFile = in.Rest();
    vdata::U5Overlay locations;
    std::string why;
    if (!vdata::ReadU5Overlay(overlay, locations, &why)) return Reach::Refused;
    std::vector<vdata::U5Sign> signs;
    const bool haveSigns = vdata::ReadU5Signs(signsFile, signs, &why);
    static const std::vector<uint8_t> under(65536, 22);
    std::vector<std::string> notes;
    const auto files = vdata::Ultima5PlaceFiles(locations, Surface().data(), under.data(), haveSigns ? &signs : nullptr, notes);
    for (const auto& [map, text] : files) {
        const bool world = map == "NEWBRIT.DAT" || map == "UNDER.DAT";
        ReadsBackWhole(map, text, world ? 256 : 32, world ? 256 : 512, HeaderLines(map, text));
    }
    return haveSigns && !files.empty() ? Reach::Through : Reach::Refused;
}

}  // namespace

Reach FuzzPlaces(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    return in.Byte() % 2 == 0 ? Ultima4Town(in) : Ultima5Files(in);
}

}  // namespace vfuzz

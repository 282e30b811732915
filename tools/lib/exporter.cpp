/*
 * Turns one map of the catalogue, or all of them, into GIF or PNG pictures, and refuses an output
 * that would land in the data folders or on a file the export reads. ExportMap first settles where
 * the picture goes (a file, an open descriptor or a character device), then has RenderCatalogueMap
 * load the map and its tiles, paint the cells and, on request, write the place names. A file is
 * written straight away; for a stream the picture is first encoded in a temporary folder and then
 * sent. ExportAll repeats this for each map that is present and gathers the results. The loader's
 * messages are taken from the modelled program's stdout text, so a length noted before a call
 * marks where that call's messages begin.
 */
#include "tools/lib/exporter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pictures/gif.h"
#include "base/locations.h"
#include "pictures/png.h"
#include "pc/fonts/romfonts.h"
#include "pc/machine.h"
#include "tools/lib/fileio.h"
#include "tools/lib/tileset.h"
#include "viewer/catalogue.h"
#include "viewer/labels.h"
#include "viewer/map_internal.h"
#include "viewer/places.h"
#include "viewer/viewer.h"

namespace vdata {

namespace {

// The data root's DATA folders (any spelling of the name).
std::vector<std::filesystem::path> DataFolders(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec);
    // A root that cannot be opened sets ec, so the loop is skipped and the list stays empty.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (UpperAscii(it->path().filename().string()) == "DATA" && it->is_directory(ec)) folders.push_back(it->path());
    }
    return folders;
}

// True when `a` and `b` are the same file (the same inode), links followed.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // An error, such as one of the paths not existing, counts as "not the same file".
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// The device and inode of an existing path, links followed.
bool Identity(const std::filesystem::path& path, dev_t& device, ino_t& inode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// The data folder that `output` is or lies in, compared by device and inode with each folder
// above it (so that a bind mount or any other name of a data folder counts); empty when none.
std::filesystem::path DataFolderHolding(const std::filesystem::path& output,
                                        const std::vector<std::filesystem::path>& dataFolders) {
    // One entry for each data folder, in the same order, because the index of a match also picks
    // the folder to return. A folder that cannot be looked up gets a zero pair instead of being
    // dropped, which keeps the two lists in step.
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (const std::filesystem::path& data : dataFolders) {
        dev_t device{};
        ino_t inode{};
        ids.emplace_back(Identity(data, device, inode) ? std::make_pair(device, inode) : std::make_pair(dev_t{}, ino_t{}));
    }
    // Climbs from the output towards the root. Parts that do not exist yet fail the lookup and are
    // passed over, so for DATA/new/x.png with no "new" folder the match comes at DATA. The root is
    // its own parent, which ends the loop.
    for (std::filesystem::path at = CanonicalForm(output);; at = at.parent_path()) {
        dev_t device{};
        ino_t inode{};
        if (Identity(at, device, inode)) {
            for (size_t k = 0; k < ids.size(); ++k)
                if (ids[k] == std::make_pair(device, inode)) return dataFolders[k];
        }
        if (at == at.parent_path() || at.empty()) return {};
    }
}

}  // namespace

// Returns the reason why nothing may be written at `output`, or an empty string when there is
// none. The folder test comes first because it also works for an output that does not exist yet;
// the later tests look for hard links and other names of existing files, which need a file to
// compare. A row outside the catalogue, such as the -1 that ExportAll passes for its folder, skips
// the test against the map and tile set files.
std::string OutputProblem(const std::filesystem::path& root, int row, const std::filesystem::path& output) {
    const std::string refused = hostpaths::ForMessage(output.string()) + " is ";
    const std::string keep = "; the export writes no file there";
    const std::vector<std::filesystem::path> dataFolders = DataFolders(root);
    if (const std::filesystem::path data = DataFolderHolding(output, dataFolders); !data.empty())
        return refused + "in the data folder " + CanonicalForm(data).string() + keep;
    std::error_code ec;
    // A path that does not exist cannot be a second name of anything, so the walk through the data
    // folders is spared.
    if (!std::filesystem::exists(output, ec)) return {};
    // Another name of a file the export reads, or of any file of the data folders.
    if (row >= 0 && row < MAP_COUNT) {
        for (const char* dosPath : {g_MapEntries[row].pMapPath, g_MapEntries[row].pTileSetPath}) {
            const std::filesystem::path read = ResolveBelow(root, dosPath);
            if (SameFile(output, read)) return refused + "another name of " + hostpaths::ForMessage(read.string()) + ", which the export reads" + keep;
        }
    }
    for (const std::filesystem::path& data : dataFolders) {
        // The walk goes through all levels below the data folder, since a hard link to a deeply
        // nested file would overwrite that file just the same.
        std::filesystem::recursive_directory_iterator it(data, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && SameFile(output, it->path())) {
                return refused + "another name of " + it->path().string() + " of the data folder" + keep;
            }
        }
    }
    return {};
}

// Paints the whole map as palette indices, one byte per pixel, row after row without padding.
// `map` must hold the tile images for `zoom`, and `header` is the tile set's header. A tile's edge
// is 1 << zoom pixels, so a map 64 cells wide at zoom 4 gives a picture 1024 pixels wide.
void RenderMap(const LoadedMap& map, const uint8_t* header, int zoom, std::vector<uint8_t>& pixels, int& width,
               int& height) {
    const int s = 1 << zoom;
    // The tile count is stored low byte first: the bytes 0x00 0x01 mean 256, and then every cell
    // value of one byte has a tile.
    const uint32_t count = static_cast<uint32_t>(header[kQvtCountOffset]) |
                           (static_cast<uint32_t>(header[kQvtCountOffset + 1]) << 8);
    width = map.uwWidth * s;
    height = map.uwHeight * s;
    // The fill with 0 matters, because cells without a tile are skipped below and keep this value.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const uint8_t* tiles = map.pubTiles[zoom];
    const size_t tileBytes = static_cast<size_t>(s) * static_cast<size_t>(s);
    for (int r = 0; r < map.uwHeight; ++r) {
        const uint8_t* cells = map.pubMap + static_cast<size_t>(r) * map.uwWidth;
        // First pixel of the cell row: each row of cells takes s picture rows. With s = 16 and
        // width = 1024, cell row 2 starts at 2 * 16 * 1024 = 32768.
        uint8_t* band = pixels.data() + static_cast<size_t>(r) * s * width;
        for (int c = 0; c < map.uwWidth; ++c) {
            uint32_t t = cells[c];
            if (t >= count) continue;   // no such tile: stays index 0
            const uint8_t* image = tiles + t * tileBytes;
            uint8_t* at = band + static_cast<size_t>(c) * s;
            // Tile images lie one after another, s bytes per row, while the picture's rows are
            // `width` bytes apart, so each tile row is copied on its own.
            for (int k = 0; k < s; ++k) std::memcpy(at + static_cast<size_t>(k) * width, image + k * s, s);
        }
    }
}

// Looks for the map file alone: a map whose tile set is missing still counts as present, and its
// export then reports the failure. `row` must be a valid catalogue row, as it is not checked here.
bool MapPresent(const std::filesystem::path& root, int row) {
    std::error_code ec;
    return std::filesystem::is_regular_file(ResolveBelow(root, g_MapEntries[row].pMapPath), ec);
}

// The text the modelled program printed since `printed`, without its line breaks and its
// "ERROR: " or "WARNING: " words, with host paths for the DOS ones.
static std::string PrintedSince(size_t printed) {
    // Text that has not grown past the mark gives an empty string, which the callers take as
    // "nothing was said".
    std::string said = pc::StdoutText().size() > printed ? pc::StdoutText().substr(printed) : "";
    while (!said.empty() && (said.front() == '\n' || said.front() == '\r')) said.erase(0, 1);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    // The words are removed in this order and from the front only, so "ERROR: WARNING: x" becomes
    // "x".
    for (const char* word : {"ERROR: ", "WARNING: "}) {
        while (!said.empty() && said.rfind(word, 0) == 0) said.erase(0, std::strlen(word));
    }
    return hostpaths::WithHostPaths(said);
}

// Writes the names of the places of the map's place file (read as the map view reads it) on
// the whole map's picture at `zoom`, in the overlay's colours of the tile set's palette.
static void WriteLabels(const std::filesystem::path& root, int row, const LoadedMap& map, const uint8_t* header, int zoom, std::vector<uint8_t>& pixels,
                        int width, int height, LabelReport* report) {
    *report = LabelReport{};
    char placePath[128];
    // A map without a place file name leaves the report empty and the picture as it was.
    if (!PlaceFileName(g_MapEntries[row].pMapPath, placePath, sizeof placePath)) return;
    const size_t printed = pc::StdoutText().size();
    // With the echo off the loader's warnings are not shown at once; they are cut out of the
    // stdout text below and handed over in the report.
    pc::SetStdoutEcho(false);
    std::error_code ec;
    report->placeFile = std::filesystem::is_regular_file(ResolveBelow(root, placePath), ec);
    PlaceTable places{};
    LoadPlaces(placePath, map.uwWidth, map.uwHeight, &places);
    pc::SetStdoutEcho(true);
    // The place file's bad lines, one warning each.
    const std::string said = pc::StdoutText().size() > printed ? pc::StdoutText().substr(printed) : "";
    // Cuts the text at its line breaks. A last line without a break ends at the end of the text,
    // and at = end + 1 then lies past it and stops the loop.
    for (size_t at = 0; at < said.size();) {
        size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("WARNING: ", 0) == 0) line.erase(0, 9);
        if (!line.empty()) report->warnings.push_back(hostpaths::WithHostPaths(line));
    }
    // The area spans the whole map from cell 0, 0, with cells of 1 << zoom pixels, and the whole
    // picture, so the names are laid out for the full export and not for a window on it.
    LabelArea area{0, 0, map.uwWidth, map.uwHeight, 0, 0, int32_t{1} << zoom, width, height, {0, 0}, {0, 0}};
    auto layout = std::make_unique<LabelLayout>();
    LayOutLabels(&places, pc::fonts::kRom8x8, &area, layout.get());
    uint8_t bright = 0, dark = 0;
    OverlayColours(header + MAP_PALETTE_OFFSET, &bright, &dark);
    DrawLabels(&places, layout.get(), pc::fonts::kRom8x8, bright, dark, pixels.data(), width, height);
    // Each label laid out is counted as named or listed as left out, so the two together give the
    // total that LeftOutLine prints. The names are read from the place table, so this must come
    // before FreePlaces.
    for (uint16_t i = 0; i < layout->uwCount; ++i) {
        const Label& label = layout->labels[i];
        if (label.placed) {
            ++report->named;
        } else {
            report->leftOut.push_back(places.pPlaces[label.uwPlace].name);
        }
    }
    FreePlaces(&places);
}

// Loads a map and paints it into `pixels`, with the tile set's palette in `palette6`. On failure
// it returns false and leaves the pixels, the size and the palette untouched. `error`, `warning`
// and `labels` may be null. The data root set here is global state of the modelled machine and
// stays set after the call.
bool RenderCatalogueMap(const std::filesystem::path& root, int row, int zoom, std::vector<uint8_t>& pixels, int& width,
                        int& height, uint8_t (&palette6)[768], std::string* error, ReducedTiles tiles,
                        std::string* warning, LabelReport* labels) {
    // Zoom 0 to 4 gives tile edges of 1, 2, 4, 8 and 16 pixels.
    if (row < 0 || row >= MAP_COUNT || zoom < 0 || zoom > 4) {
        if (error) *error = "no such map or zoom level";
        return false;
    }
    // Must come before the load: the catalogue rows hold DOS paths, which say nothing about the
    // host folder they lie below.
    pc::SetDataRoot(CanonicalForm(root).string());
    size_t printed = pc::StdoutText().size();
    LoadedMap map{};
    uint8_t header[kQvtHeaderSize];
    if (!LoadMapAndTiles(&g_MapEntries[row], &map, header)) {
        if (error) {
            // The loader's message names the DOS path; the host path says where that was.
            const std::string said = PrintedSince(printed);
            *error = MapMenuName(row) + " cannot be loaded" + (said.empty() ? "" : ": " + said);
        }
        return false;
    }
    // This has to happen between the load and RenderMap, which reads the tile images from `map`.
    // Messages from this step end up as a warning and do not fail the export, unlike those of the
    // load above.
    if (tiles == ReducedTiles::kHandDrawn) {
        // The mark is moved forward so that the load's own messages do not turn up in this
        // warning.
        printed = pc::StdoutText().size();
        pc::SetStdoutEcho(false);
        MapLoadHandTiles(g_MapEntries[row].pTileSetPath, &map, header);
        pc::SetStdoutEcho(true);
        const std::string said = PrintedSince(printed);
        if (warning && !said.empty()) *warning = said + "; " + MapMenuName(row) + " is drawn with the computed tiles";
    }
    RenderMap(map, header, zoom, pixels, width, height);
    // The names are written over the painted tiles, so this must follow RenderMap, and it still
    // needs the loaded map's size.
    if (labels != nullptr) WriteLabels(root, row, map, header, zoom, pixels, width, height, labels);
    FreeLoadedMap(&map);
    // `palette6` is a reference to an array, so sizeof gives its full 768 bytes; with a plain
    // pointer parameter it would give the size of the pointer.
    std::memcpy(palette6, header + kQvtPaletteOffset, sizeof palette6);
    return true;
}

// Returns the number of this process's own descriptor that `path` leads to, or -1 when it leads to
// none. On Linux, /dev/stdout is a link to /proc/self/fd/1: the first hop follows it, the second
// finds the folder to be /proc/<pid>/fd and returns 1. Descriptor folders of other processes do
// not match.
int DescriptorNamed(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path at = fs::absolute(path, ec);
    if (ec) return -1;
    const std::string own = "/proc/" + std::to_string(::getpid());
    // Each link on the way is followed by hand, up to the entry of a descriptor folder: that
    // entry's own link names the open file, which may have no path at all (a pipe).
    for (int hops = 0; hops < 40; ++hops) {
        // Only the folder is resolved in full; the last part keeps its name, because resolving it
        // too would step past the descriptor entry to the open file.
        const fs::path folder = fs::canonical(at.parent_path(), ec);
        if (ec) return -1;
        const std::string name = at.filename().string();
        const std::string f = folder.string();
        const bool descriptors = f == own + "/fd" || (f.rfind(own + "/task/", 0) == 0 && folder.filename() == "fd");
        // At most nine digits are taken, so the largest number, 999999999, still fits an int.
        if (descriptors && !name.empty() && name.size() < 10 &&
            name.find_first_not_of("0123456789") == std::string::npos)
            return std::atoi(name.c_str());
        const fs::path entry = folder / name;
        // An ordinary file, or a name that does not exist, ends the search here.
        if (!fs::is_symlink(entry, ec)) return -1;
        const fs::path target = fs::read_symlink(entry, ec);
        if (ec) return -1;
        // A relative link counts from the folder that holds it, not from the current folder.
        at = target.is_absolute() ? target : folder / target;
    }
    return -1;
}

namespace {

// A picture's stream: a descriptor of the process (borrowed) or a device opened for it.
struct Stream {
    // -1 means that the picture goes to a file; ExportMap branches on this.
    int fd = -1;
    // Set only for a device that FindStream opened itself. Borrowed descriptors, such as standard
    // output, must stay open for the rest of the process. The struct is handed on by reference,
    // since a copy with this flag set would close the descriptor a second time.
    bool opened = false;
    PictureWent went = PictureWent::kFile;
    std::string name;
    ~Stream() {
        if (opened) ::close(fd);
    }
};

// Whether `picture` names a stream and, when it does, the stream. False (with `error`) for a
// stream that cannot be written.
bool FindStream(const std::filesystem::path& root, int row, const std::filesystem::path& picture, Stream& stream,
                std::string* error) {
    // "-" stands for standard output, descriptor 1. A return of true with stream.fd still -1 means
    // that `picture` is no stream and is to be made as a file.
    const std::string name = picture.string();
    int fd = name == "-" ? 1 : DescriptorNamed(picture);
    if (fd >= 0) {
        // fcntl fails for a number that is not open, which catches a path such as /dev/fd/9 when
        // nothing is open there.
        const int flags = ::fcntl(fd, F_GETFL);
        struct stat st {};
        if (flags < 0 || ::fstat(fd, &st) != 0) {
            if (error) *error = name + ": descriptor " + std::to_string(fd) + " is not open";
            return false;
        }
        // The access mode is a field of values and not single bits (O_RDONLY is 0), so it is
        // masked out and compared.
        if ((flags & O_ACCMODE) == O_RDONLY) {
            if (error) *error = name + ": descriptor " + std::to_string(fd) + " is open for reading only";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (error) *error = name + ": descriptor " + std::to_string(fd) + " is a folder";
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            // A file opened by the shell: one of the data folder is refused as by its name.
            std::error_code ec;
            // The shell hands over only a number, so the file's path is taken from the
            // descriptor's own link and put through the same test as a named output. Pipes and
            // terminals have no such file and skip this.
            const std::filesystem::path file =
                std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
            if (const std::string problem = ec ? std::string() : OutputProblem(root, row, file); !problem.empty()) {
                if (error) *error = name + ": " + problem;
                return false;
            }
        }
        stream.fd = fd;
        stream.went = fd == 1 ? PictureWent::kStandardOutput : fd == 2 ? PictureWent::kStandardError
                                                                       : PictureWent::kOtherStream;
        stream.name = name;
        return true;
    }
    struct stat st {};
    // Only character devices are opened as streams; any other path, existing or not, goes the way
    // of a file.
    if (::stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return true;   // a file to make
    // A device opens without waiting (a line waiting for its carrier would block), then
    // takes the bytes as they come.
    fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = name + ": " + std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream.fd = fd;
    stream.opened = true;
    stream.went = PictureWent::kOtherStream;
    stream.name = name;
    return true;
}

// All of `bytes` into the stream (waiting while a non-blocking one is full).
bool WriteStream(const Stream& stream, const std::vector<uint8_t>& bytes, std::string* error) {
    // write may take only part of the bytes: of 100000 it might accept 65536, and the next turn
    // offers the remaining 34464 from that offset.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(stream.fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A signal interrupted the call before anything was written, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Sleeps without a time limit until the stream takes bytes again, instead of spinning
            // on write.
            pollfd wait{stream.fd, POLLOUT, 0};
            ::poll(&wait, 1, -1);
            continue;
        }
        // A result of 0 sets no errno, so it gets a text of its own; it also ends the loop, which
        // would make no progress.
        if (error) *error = stream.name + ": " + (n < 0 ? std::strerror(errno) : "nothing could be written");
        return false;
    }
    return true;
}

bool WritePicture(const std::string& path, PictureFormat format, int width, int height, const uint8_t* pixels,
                  const uint8_t* palette, std::string* error) {
    return format == PictureFormat::kGif ? hostgif::WriteIndexed(path, width, height, pixels, palette, error)
                                         : hostpng::WriteIndexed(path, width, height, pixels, palette, error);
}

// The picture's file, made in a folder of its own below the temporary folder and read back,
// then gone again.
bool EncodePicture(PictureFormat format, int width, int height, const uint8_t* pixels, const uint8_t* palette,
                   std::vector<uint8_t>& bytes, std::string* error) {
    // mkdtemp replaces the six X characters in place, so `folder` holds the real name afterwards.
    // The fresh folder keeps exports running at the same time from sharing a picture file.
    std::string folder = (std::filesystem::temp_directory_path() / "velquor-export-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        if (error) *error = "cannot make a temporary folder for the picture: " + std::string(std::strerror(errno));
        return false;
    }
    const std::string file = folder + (format == PictureFormat::kGif ? "/picture.gif" : "/picture.png");
    // The file is read back only when it was written, so `error` keeps the message of the step
    // that failed.
    bool ok = WritePicture(file, format, width, height, pixels, palette, error) &&
              ReadWholeFile(file, bytes, uint64_t{1} << 32, error);
    std::error_code ec;
    // Runs after success and failure alike; a failed removal does not change the result.
    std::filesystem::remove_all(folder, ec);
    return ok;
}

}  // namespace

// Exports one map to a file or a stream. The target is examined before anything is loaded, so a
// refused output costs no rendering. `went` starts as a file and changes only once the last byte
// is in the stream, so after a failure it does not tell where the picture was meant to go.
bool ExportMap(const std::filesystem::path& root, int row, int zoom, const std::filesystem::path& picture,
               std::string* error, PictureFormat format, ReducedTiles tiles, std::string* warning, LabelReport* labels,
               PictureWent* went) {
    if (went) *went = PictureWent::kFile;
    if (row < 0 || row >= MAP_COUNT || zoom < 0 || zoom > 4) {
        if (error) *error = "no such map or zoom level";
        return false;
    }
    Stream stream;
    if (!FindStream(root, row, picture, stream, error)) return false;
    // For a file the output test is made here; for a descriptor FindStream has already made it.
    if (stream.fd < 0) {
        if (const std::string problem = OutputProblem(root, row, picture); !problem.empty()) {
            if (error) *error = problem;
            return false;
        }
    }
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    uint8_t palette[768];
    if (stream.fd < 0) {
        if (!RenderCatalogueMap(root, row, zoom, pixels, width, height, palette, error, tiles, warning, labels)) return false;
        std::string why;
        if (!WritePicture(picture.string(), format, width, height, pixels.data(), palette, &why)) {
            if (error) *error = why;  // it names the file
            return false;
        }
        return true;
    }
    // Nothing but the picture goes into the stream: the loader's messages reach the caller
    // through `error` and `warning` alone.
    pc::SetStdoutEcho(false);
    const bool rendered = RenderCatalogueMap(root, row, zoom, pixels, width, height, palette, error, tiles, warning, labels);
    // The echo comes back before the result is looked at, so a failed rendering does not leave it
    // off.
    pc::SetStdoutEcho(true);
    if (!rendered) return false;
    std::vector<uint8_t> bytes;
    // The picture is complete before its first byte is sent, so a failure in encoding leaves the
    // stream without half a picture.
    if (!EncodePicture(format, width, height, pixels.data(), palette, bytes, error)) return false;
    if (!WriteStream(stream, bytes, error)) return false;
    if (went) *went = stream.went;
    return true;
}

// One line that lists the names without room, or an empty string when all were placed. With 10
// named and 2 left out it reads "no room for 2 of 12 names", followed by the two names.
std::string LeftOutLine(const std::string& map, int zoom, const LabelReport& labels) {
    if (labels.leftOut.empty()) return {};
    const size_t all = labels.leftOut.size() + static_cast<size_t>(labels.named);
    std::string line = "velquor-data: " + map + " at zoom " + std::to_string(zoom) + ": no room for " +
                       std::to_string(labels.leftOut.size()) + " of " + std::to_string(all) + " names, left out:";
    for (size_t i = 0; i < labels.leftOut.size(); ++i) line += (i == 0 ? " " : ", ") + labels.leftOut[i];
    return line;
}

// Exports each map that is present into `dir` and returns an exit status, 0 or 1. A map that fails
// is reported and counted, and the loop goes on with the next. Missing maps are listed but are no
// failure as long as at least one map was written.
int ExportAll(const std::filesystem::path& root, const std::filesystem::path& dir, int zoom, std::ostream& out,
              std::ostream& err, PictureFormat format, ReducedTiles tiles, bool labels) {
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
        err << "velquor-data: " << hostpaths::ForMessage(dir.string()) << ": not a directory\n";
        return 1;
    }
    // Asked before the folder is made, so that a refused path leaves no new folder among the data.
    // The -1 stands for no single map; ExportMap tests each picture again with its own row.
    if (const std::string problem = OutputProblem(root, -1, dir); !problem.empty()) {
        err << "velquor-data: " << problem << "\n";
        return 1;
    }
    std::filesystem::create_directories(dir, ec);
    // The folder itself is checked instead of `ec`, which only adds the reason to the message.
    if (!std::filesystem::is_directory(dir)) {
        err << "velquor-data: cannot create the folder " << hostpaths::ForMessage(dir.string()) << (ec ? ": " + ec.message() : "") << "\n";
        return 1;
    }
    int written = 0, failed = 0;
    std::vector<std::string> missing;
    for (int row = 0; row < MAP_COUNT; ++row) {
        if (!MapPresent(root, row)) {
            missing.push_back(MapMenuName(row));
            continue;
        }
        std::string name = MapMenuName(row);
        std::string file = name;
        // A slash in a menu name would be taken as a folder, so "A/B" becomes the file name "A-B";
        // the messages keep the name as it is.
        for (char& c : file)
            if (c == '/') c = '-';
        std::filesystem::path picture = dir / (file + (format == PictureFormat::kGif ? ".gif" : ".png"));
        std::string why, warning;
        LabelReport report;
        // Without labels the report stays empty, so the loop over its warnings and LeftOutLine
        // below yield nothing.
        if (ExportMap(root, row, zoom, picture, &why, format, tiles, &warning, labels ? &report : nullptr)) {
            if (!warning.empty()) err << "velquor-data: warning: " << warning << "\n";
            for (const std::string& w : report.warnings) err << "velquor-data: warning: " << w << "\n";
            if (const std::string line = LeftOutLine(name, zoom, report); !line.empty()) err << line << "\n";
            ++written;
            out << "wrote " << hostpaths::ForMessage(picture.string()) << " (" << name;
            if (labels && report.named > 0) out << ", " << report.named << (report.named == 1 ? " name" : " names");
            out << ")\n";
        } else {
            ++failed;
            err << "velquor-data: " << why << "\n";
        }
    }
    if (!missing.empty()) {
        out << "not present below " << hostpaths::ForMessage(CanonicalForm(root).string()) << ":";
        for (const std::string& m : missing) out << " " << m;
        out << "\n";
    }
    out << written << " of " << MAP_COUNT << " maps exported";
    if (failed) out << ", " << failed << " failed";
    out << "\n";
    // Reached when no map was present at all. If maps were there but failed, their messages are
    // already out and the last line returns 1.
    if (written == 0 && failed == 0) {
        err << "velquor-data: no map files below " << hostpaths::ForMessage(CanonicalForm(root).string())
            << " (import the games' files or make the sample maps first)\n";
        return 1;
    }
    // With 3 written and 2 missing the status is 0; a single failure makes it 1, however many were
    // written.
    return failed ? 1 : 0;
}

}  // namespace vdata

/*
 * Works out from sizes, a few header bytes and the sample manifest whether a file is missing,
 * damaged, a sample or imported, and prints the results as a listing. The checks start from Look,
 * which calls a present regular file imported; later steps may turn that into damaged or sample.
 * ListDataRoot reads the manifest once and hands it to the checks of tile sets and maps, while the
 * viewer's own files are checked without it. The data itself is not validated, so a file of
 * sufficient length with wrong contents still counts as imported.
 */
#include "tools/lib/listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "pc/safe_read.h"
#include "tools/lib/exporter.h"
#include "tools/lib/fileio.h"
#include "tools/lib/tileset.h"
#include "viewer/catalogue.h"

namespace vdata {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kLogoHeaderBytes = 80;   // 32-byte header and 48 palette bytes
constexpr uint64_t kFontBytes = 8192;

// Up to `n` bytes from the start of a regular file (nothing from anything else).
std::vector<uint8_t> Head(const std::string& path, size_t n) {
    // The buffer gets its full size first and is cut to the bytes read at the end, so a caller
    // sees a short or failed read by comparing size() with `n`. If the open fails, the loop is
    // skipped and the result is empty.
    std::vector<uint8_t> bytes(n);
    const int fd = saferead::OpenRegular(path, O_RDONLY);
    size_t got = 0;
    while (fd >= 0 && got < n) {
        const ssize_t r = ::read(fd, bytes.data() + got, n - got);
        // A signal can interrupt a read before it delivers anything; that is no failure, so the
        // read is tried again.
        if (r < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative value an error; both keep what was read so
        // far.
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    if (fd >= 0) ::close(fd);
    bytes.resize(got);
    return bytes;
}

// Size and presence; the state is decided by the caller.
FileCheck Look(const std::string& hostPath) {
    FileCheck check;
    check.hostPath = hostPath;
    std::error_code ec;
    // With `ec` given, a failed lookup returns false instead of throwing, so a directory or an
    // unreachable path is reported as missing with size 0.
    if (!fs::is_regular_file(hostPath, ec)) return check;
    check.size = fs::file_size(hostPath, ec);
    check.state = FileState::kImported;
    return check;
}

// Look must have filled in the size before this, because the reason quotes it: size 100 with 1024
// needed reads "100 of 1024 bytes".
void Damaged(FileCheck& check, uint64_t needed) {
    check.state = FileState::kDamaged;
    check.needed = needed;
    check.why = std::to_string(check.size) + " of " + std::to_string(needed) + " bytes";
}

// A present, whole file is a sample when the manifest recorded exactly these bytes there.
void TellSample(FileCheck& check, const std::string& dosPath, const SampleManifest& samples) {
    // Damage takes precedence: a file already found too short keeps that state and its reason.
    if (check.state != FileState::kImported) return;
    std::string key = UpperAscii(dosPath);
    auto it = samples.find(key);
    // Comparing sizes first avoids reading a file that cannot be the sample; only one with the
    // recorded size is loaded and compared.
    if (it == samples.end() || it->second.size != check.size) return;
    std::vector<uint8_t> bytes;
    // If the read fails, the file stays imported, since nothing showed it to be the sample.
    if (ReadWholeFile(check.hostPath, bytes, check.size, nullptr) && IsSampleFile(samples, dosPath, bytes)) {
        check.state = FileState::kSample;
    }
}

std::string StateText(const FileCheck& check) {
    switch (check.state) {
        case FileState::kMissing: return "missing";
        case FileState::kDamaged: return "damaged: " + check.why;
        case FileState::kSample: return "sample";
        case FileState::kImported: return "imported";
    }
    return "missing";
}


}  // namespace

FileCheck CheckMapFile(const fs::path& root, const std::string& dosPath, uint64_t needed,
                       const SampleManifest& samples) {
    FileCheck check = Look(ResolveBelow(root, dosPath).string());
    if (check.state == FileState::kMissing) return check;
    // Only a file that is too short is damaged; extra bytes at the end are accepted.
    if (check.size < needed) {
        Damaged(check, needed);
        return check;
    }
    TellSample(check, dosPath, samples);
    return check;
}

FileCheck CheckTileSet(const fs::path& root, const std::string& dosPath, const SampleManifest& samples) {
    FileCheck check = Look(ResolveBelow(root, dosPath).string());
    if (check.state == FileState::kMissing) return check;
    if (check.size < kQvtHeaderSize) {
        Damaged(check, kQvtHeaderSize);
        return check;
    }
    const std::vector<uint8_t> header = Head(check.hostPath, kQvtHeaderSize);
    // The size test above does not prove that the bytes could be read: the open may fail or the
    // file may shrink in between. Without this test the count below could be read past the end of
    // the vector.
    if (header.size() < kQvtHeaderSize) {
        Damaged(check, kQvtHeaderSize);
        return check;
    }
    // The tile count is stored low byte first: the bytes 0x2C 0x01 give 0x012C, or 300 tiles, and
    // the file then needs the header plus 300 times kTilePixels.
    const uint64_t count = header[kQvtCountOffset] | (static_cast<uint64_t>(header[kQvtCountOffset + 1]) << 8);
    const uint64_t needed = kQvtHeaderSize + count * kTilePixels;
    if (check.size < needed) {
        Damaged(check, needed);
        return check;
    }
    TellSample(check, dosPath, samples);
    return check;
}

FileCheck CheckProgramFile(const std::string& dosPath, const std::string& hostPath) {
    FileCheck check = Look(hostPath);
    if (check.state == FileState::kMissing) return check;
    // The name alone decides the check: a path containing LOGO.FNT, in upper or lower case, is
    // measured as the font, and any other is read as a picture.
    if (UpperAscii(dosPath).find("LOGO.FNT") != std::string::npos) {
        if (check.size < kFontBytes) Damaged(check, kFontBytes);
        return check;
    }
    // The fields used here end at byte 13, so the first 32 bytes are enough; the palette is
    // covered by the size test at the end.
    const std::vector<uint8_t> header = Head(hostPath, 32);
    if (header.size() < 32) {
        Damaged(check, kLogoHeaderBytes);
        return check;
    }
    // These fields are stored high byte first, unlike the tile count above: 0x01 0x40 is 320.
    const uint64_t width = (header[8] << 8) | header[9];
    const uint64_t height = (header[10] << 8) | header[11];
    const unsigned colours = (header[12] << 8) | header[13];
    if (colours != 16) {
        // The reason is set directly instead of through Damaged, because the length is not what is
        // wrong; `needed` stays 0.
        check.state = FileState::kDamaged;
        check.why = "a picture of " + std::to_string(colours) + " colours; the menu needs 16";
        return check;
    }
    // One byte per pixel follows the header and palette, so a 320 x 200 picture needs 80 + 64000 =
    // 64080 bytes.
    if (check.size < kLogoHeaderBytes + width * height) Damaged(check, kLogoHeaderBytes + width * height);
    return check;
}

void ListDataRoot(const hostpaths::DataRoot& root, const std::string& origin, std::ostream& out) {
    const fs::path rootPath = root.path;
    const SampleManifest samples = ReadSampleManifest(rootPath);
    char line[256];

    out << "data root: " << hostpaths::ForMessage(root.path) << " (" << origin << ")\n\n";

    out << "the viewer's own files:\n";
    for (const std::string& dos : hostpaths::ProgramFiles()) {
        const hostpaths::Located at = hostpaths::FindProgramFile(root.path, dos);
        std::string state = hostpaths::WhereName(at.where);
        if (at.where != hostpaths::Where::kMissing) {
            FileCheck check = CheckProgramFile(dos, at.path);
            if (check.state == FileState::kDamaged) state += ", damaged: " + check.why;
        }
        std::snprintf(line, sizeof line, "  %-26s %-12s %s\n", hostpaths::SlashForm(dos).c_str(), state.c_str(),
                      at.where == hostpaths::Where::kMissing ? "" : at.path.c_str());
        out << line;
    }

    out << "\ntile sets:\n";
    std::vector<std::string> tileSets;
    for (const MapEntry& e : g_MapEntries) {
        bool seen = false;
        // Several maps may use the same tile set; comparing the text of the paths lists it once,
        // at the place of its first use.
        for (const std::string& t : tileSets) seen = seen || t == e.pTileSetPath;
        if (!seen) tileSets.push_back(e.pTileSetPath);
    }
    for (const std::string& dos : tileSets) {
        FileCheck check = CheckTileSet(rootPath, dos, samples);
        std::snprintf(line, sizeof line, "  %-26s %s\n", hostpaths::SlashForm(dos).c_str(), StateText(check).c_str());
        out << line;
    }

    out << "\nmaps:\n";
    // Indexed by the value of FileState, so the array needs as many elements as that enum has
    // states. Only maps are counted, not tile sets or the viewer's own files.
    int counts[4] = {0, 0, 0, 0};
    for (int row = 0; row < MAP_COUNT; ++row) {
        const MapEntry& e = g_MapEntries[row];
        // One byte per cell. The cast comes first so that the whole product is computed in 64
        // bits; 16 x 16 chunks of 16 x 16 cells need 65536 bytes.
        const uint64_t needed = static_cast<uint64_t>(e.uwChunksAcross) * e.uwChunksDown * e.uwChunkWidth * e.uwChunkHeight;
        FileCheck check = CheckMapFile(rootPath, e.pMapPath, needed, samples);
        ++counts[static_cast<int>(check.state)];
        std::string names = MapMenuName(row);
        if (MapFileName(row) != names) names += "  " + MapFileName(row);
        std::snprintf(line, sizeof line, "%2d  %-36s %-26s %s\n", row, names.c_str(),
                      hostpaths::SlashForm(e.pMapPath).c_str(), StateText(check).c_str());
        out << line;
    }
    const int missing = counts[static_cast<int>(FileState::kMissing)];
    const int damaged = counts[static_cast<int>(FileState::kDamaged)];
    out << "\n" << MAP_COUNT << " maps: " << counts[static_cast<int>(FileState::kImported)] << " imported, "
        << counts[static_cast<int>(FileState::kSample)] << " sample, " << missing << " missing, " << damaged
        << " damaged\n";
    if (missing + damaged > 0) {
        // A root taken from the option or the current directory is repeated in the suggested
        // command, quoted for the shell, so that the import goes to the root just listed.
        const std::string into =
            root.from == hostpaths::RootFrom::kOption || root.from == hostpaths::RootFrom::kCurrentDirectory
                ? " --root " + hostpaths::ShellWord(root.path)
                : "";
        out << "import your games with 'velquor-data import" << into << " GAMEDIR'\n";
    }
}

}  // namespace vdata

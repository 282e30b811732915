// The sample data set: a map for every catalogue row, in its exact geometry, and the three
// tile sets, all generated (nothing of the games' own).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vdata {

struct DemoFile {
    std::string dosPath;          // as the catalogue names it
    std::vector<uint8_t> bytes;
};

// Every map of the catalogue (one file per distinct path) and the three tile sets. The
// same bytes on every run and every machine.
std::vector<DemoFile> GenerateDemoFiles();

enum class DemoMode {
    kKeepExisting,  // a file that already exists (in any spelling of its name) is left alone
    kReplace,       // every sample file is written, replacing what is there (--force)
};

// Writes the sample data below `root` and records what it wrote in the sample manifest.
// Returns 0 when every file was written or kept, 1 when a file could not be written.
int RunDemo(const std::filesystem::path& root, DemoMode mode, std::ostream& out, std::ostream& err);

// The sample manifest, DATA/SAMPLES.TXT below the root: one line per sample file written, with
// its size and a 64-bit FNV-1a hash of its bytes, so that a sample file can be told from a file
// that has since replaced it (an imported one, for example) without trusting the names alone.
constexpr const char* kSampleManifest = "DATA\\SAMPLES.TXT";

struct SampleRecord {
    uint64_t size = 0;
    uint64_t hash = 0;
    bool operator==(const SampleRecord&) const = default;
};
// Keys: the DOS path in upper case with "\\" separators.
using SampleManifest = std::map<std::string, SampleRecord>;

uint64_t SampleHash(const std::vector<uint8_t>& bytes);
// The manifest below `root`; empty when there is none (lines that do not parse are skipped).
SampleManifest ReadSampleManifest(const std::filesystem::path& root);
// True when `bytes`, read from `dosPath`, are the sample file the manifest recorded there.
bool IsSampleFile(const SampleManifest& manifest, const std::string& dosPath, const std::vector<uint8_t>& bytes);

}  // namespace vdata

// The two data preparation converters, run offline (velquor-data convert-u3 / convert-brit):
//   ConvertU3Map  divides every byte of a third-game map by four, one tile number per byte;
//   ConvertBRIT   rebuilds the fifth game's outdoor map from its 205 stored chunks by putting
//                 a chunk of tile 1 at each of the 51 positions the game leaves out.
//
// Both build the output as a new file that takes the output's name only once every byte has
// been written (PC_CreateNew), so a failure part-way leaves any earlier output untouched and no
// other file is ever emptied. An output that names the source file itself is refused (it
// would be replaced by a conversion of itself), and so is one that names something other than
// a regular file (a FIFO or a device would be replaced by a file). The source's length comes
// from the file system; only regular files are opened.
#include <cstdio>

#include "COMMON/MEM.h"
#include "pc/pc.h"
#include "viewer/viewer.h"

namespace {

constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kStoredChunks = 205;
constexpr uint16_t kMapChunks = 256;

// The chunk numbers of the complete map that get a filler chunk, ascending; the zeros after
// them end the list (0 is used up at chunk 0 and never matches again).
const uint8_t FillerChunkList[100] = {
    0,   1,   14,  16,  31,  47,  107, 119, 120, 121, 124, 128, 135, 136, 137, 140, 151,
    153, 154, 155, 156, 159, 167, 169, 170, 173, 174, 175, 176, 177, 184, 185, 186, 187,
    188, 189, 194, 195, 200, 201, 204, 210, 211, 216, 217, 220, 228, 240, 241, 244, 245,
};

// Opens the source for reading; refuses (message printed, nothing open) a source that cannot
// be opened or an output that names the source file itself.
FILE* OpenSource(const char* source, const char* output) {
    FILE* in = PC_FOpen(source, "rb");
    if (in == nullptr) {
        PC_Printf("\nERROR: Could not open file %s\n", source);
        return nullptr;
    }
    if (PC_SameFile(source, output) != 0) {
        PC_Printf("\nERROR: Output file %s is the source file\n", output);
        std::fclose(in);
        return nullptr;
    }
    return in;
}

// The output under construction: a new file in the output's folder that no name reaches
// until it is complete (so no existing file, the source included, is touched before then).
struct Output {
    const char* name;  // as the caller gave it, for messages
    PC_NewFile* handle;
    FILE* file;
};

bool CreateOutput(const char* name, Output* out) {
    out->name = name;
    out->handle = nullptr;
    out->file = nullptr;
    const int result = PC_CreateNew(name, &out->handle);
    if (result == PC_NEW_NOT_REGULAR) {
        PC_Printf("\nERROR: Output file %s is not a regular file\n", name);
        return false;
    }
    if (result != PC_NEW_OK) {
        PC_Printf("\nERROR: Could not create file %s\n", name);
        return false;
    }
    out->file = PC_NewFileStream(out->handle);
    return true;
}

// When everything was read and written, gives the new file the output's name (replacing an
// earlier file whole); otherwise throws it away. `complete` is false when reading the source
// failed.
void FinishOutput(Output* out, bool complete, const char* source) {
    if (!complete) {
        PC_DiscardNew(out->handle);
        PC_Printf("\nERROR: Could not read file %s\n", source);
        return;
    }
    if (std::ferror(out->file) != 0) {
        PC_DiscardNew(out->handle);
        PC_Printf("\nERROR: Could not write file %s\n", out->name);
        return;
    }
    switch (PC_CommitNew(out->handle)) {
        case PC_NEW_OK: return;
        case PC_NEW_WRITE_FAILED: PC_Printf("\nERROR: Could not write file %s\n", out->name); return;
        case PC_NEW_NOT_REGULAR: PC_Printf("\nERROR: Output file %s is not a regular file\n", out->name); return;
        default: PC_Printf("\nERROR: Could not create file %s\n", out->name); return;
    }
}

}  // namespace

void ConvertU3Map(const char* source, const char* output) {
    FILE* in = OpenSource(source, output);
    if (in == nullptr) return;
    Output out;
    if (!CreateOutput(output, &out)) {
        std::fclose(in);
        return;
    }

    const long length = PC_FileLength(in);
    bool complete = length >= 0;
    for (long i = 0; i < length; ++i) {
        const int byte = std::fgetc(in);
        if (byte == EOF) {
            complete = false;
            break;
        }
        std::fputc(byte >> 2, out.file);
    }

    std::fclose(in);
    FinishOutput(&out, complete, source);
}

// A source holding fewer than the 205 stored chunks is refused before anything is written:
// the map cannot be completed from it, and filling the gap with invented chunks would put a
// plausible but wrong map in the catalogue's place. Bytes after the 205th chunk are ignored.
void ConvertBRIT(const char* source, const char* output) {
    FILE* in = OpenSource(source, output);
    if (in == nullptr) return;
    const long length = PC_FileLength(in);
    if (length < 0) {
        PC_Printf("\nERROR: Could not read file %s\n", source);
        std::fclose(in);
        return;
    }
    if (length < static_cast<long>(kStoredChunks * kChunkBytes)) {
        PC_Printf("\nERROR: File %s is too short\n", source);
        std::fclose(in);
        return;
    }
    Output out;
    if (!CreateOutput(output, &out)) {
        std::fclose(in);
        return;
    }

    uint8_t filler[kChunkBytes];
    uint8_t chunk[kChunkBytes];
    MEM_MemSetB(filler, 1, kChunkBytes);

    bool complete = true;
    uint8_t n = 0;
    uint16_t i = 0;
    while (i < kMapChunks) {
        if (std::fread(chunk, 1, kChunkBytes, in) != kChunkBytes) {
            complete = false;
            break;
        }
        while (FillerChunkList[n] == i) {
            std::fwrite(filler, 1, kChunkBytes, out.file);
            ++n;
            ++i;
        }
        std::fwrite(chunk, 1, kChunkBytes, out.file);
        ++i;
    }

    std::fclose(in);
    FinishOutput(&out, complete, source);
}

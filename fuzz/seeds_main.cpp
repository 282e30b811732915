// fuzz_seeds DIR: writes the seed inputs of every target as DIR/TARGET/NAME, replacing what
// an earlier run left there.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/harness.h"

// Takes the entries of kTargets in turn, asks MakeSeeds for the inputs by target name and writes
// their bytes unchanged, ending with status 1 at the first folder or file it cannot make. The
// usage text serves two cases: asked for with --help it goes to standard output with status 0,
// while a wrong argument count sends it to standard error with status 2.
int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: fuzz_seeds DIR\n  writes the seed inputs of every fuzz target as DIR/TARGET/NAME\n");
        return argc == 2 ? 0 : 2;
    }
    namespace fs = std::filesystem;
    for (size_t i = 0; i < vfuzz::kTargetCount; ++i) {
        const vfuzz::Target& target = vfuzz::kTargets[i];
        const fs::path dir = fs::path(argv[1]) / target.name;
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "fuzz_seeds: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
            return 1;
        }
        size_t count = 0;
        for (const vfuzz::Seed& seed : vfuzz::MakeSeeds(target.name)) {
            std::ofstream out(dir / seed.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
            // A seed file that could not be opened is caught here too, since writing to such a
            // stream leaves it failed.
            if (!out) {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / seed.name).c_str());
                return 1;
            }
            ++count;
        }
        std::printf("%-10s %zu seeds\n", target.name, count);
    }
    return 0;
}

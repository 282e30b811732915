// The two data converters: what they write, and what they refuse.
#include <gtest/gtest.h>

#include <csignal>
#if defined(__linux__)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "map_fixtures.h"
#include "viewer/viewer.h"

namespace {

using namespace maptest;

const uint8_t kFillerAt[51] = {0,   1,   14,  16,  31,  47,  107, 119, 120, 121, 124, 128, 135,
                               136, 137, 140, 151, 153, 154, 155, 156, 159, 167, 169, 170, 173,
                               174, 175, 176, 177, 184, 185, 186, 187, 188, 189, 194, 195, 200,
                               201, 204, 210, 211, 216, 217, 220, 228, 240, 241, 244, 245};

struct ConverterFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override { FreshMachine(dir.path()); }
    std::string Path(const std::string& name) const { return dir / name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }
    // Nothing but the files named is left in the folder (no temporary files).
    void ExpectOnly(std::initializer_list<std::string> names) const {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ++n;
            EXPECT_NE(std::find(names.begin(), names.end(), entry.path().filename().string()), names.end())
                << "unexpected " << entry.path();
        }
        EXPECT_EQ(n, names.size());
    }
};

// Source chunk k holds k in its first byte and a pattern that is never all ones.
Bytes BritSource(size_t chunks, size_t extra = 0) {
    Bytes src;
    for (size_t k = 0; k < chunks; ++k) {
        for (int i = 0; i < 256; ++i) src.push_back(static_cast<uint8_t>(i == 0 ? k : (k * 3 + i) | 0x80));
    }
    src.insert(src.end(), extra, 0xCC);
    return src;
}

TEST_F(ConverterFixture, U3MapDropsTheLowTwoBits) {
    struct Case { Bytes in, out; };
    Bytes all(256), quarters(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<uint8_t>(i);
        quarters[i] = static_cast<uint8_t>(i >> 2);
    }
    const Case cases[] = {{{0, 4, 8, 255}, {0, 1, 2, 63}}, {{}, {}}, {all, quarters}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.size());
        WriteFile(Path("in.map"), c.in);
        std::filesystem::remove(Path("out.map"));
        ConvertU3Map(Path("in.map").c_str(), Path("out.map").c_str());
        ASSERT_TRUE(Exists("out.map"));
        EXPECT_EQ(ReadFile(Path("out.map")), c.out);
        EXPECT_EQ(ReadFile(Path("in.map")), c.in);
        ExpectOnly({"in.map", "out.map"});
    }
    EXPECT_EQ(pc::StdoutText(), "");
}

TEST_F(ConverterFixture, BritInsertsFillerChunksAtTheListedPlaces) {
    for (size_t extra : {size_t(0), size_t(300)}) {  // bytes after the 205th chunk are ignored
        SCOPED_TRACE(extra);
        WriteFile(Path("brit.dat"), BritSource(205, extra));
        ConvertBRIT(Path("brit.dat").c_str(), Path("newbrit.dat").c_str());
        const Bytes out = ReadFile(Path("newbrit.dat"));
        ASSERT_EQ(out.size(), 65536u);
        const Bytes filler(256, 1);
        const Bytes src = BritSource(205);
        size_t next = 0;
        for (int chunk = 0; chunk < 256; ++chunk) {
            const Bytes got(out.begin() + chunk * 256, out.begin() + (chunk + 1) * 256);
            if (std::find(std::begin(kFillerAt), std::end(kFillerAt), chunk) != std::end(kFillerAt)) {
                EXPECT_EQ(got, filler) << "chunk " << chunk;
            } else {
                EXPECT_EQ(got, Bytes(src.begin() + next * 256, src.begin() + (next + 1) * 256)) << "chunk " << chunk;
                ++next;
            }
        }
        EXPECT_EQ(next, 205u);
        // The named places.
        EXPECT_EQ(out[0 * 256 + 5], 1);
        EXPECT_EQ(out[1 * 256 + 5], 1);
        EXPECT_EQ(out[2 * 256], 0);     // the source's first chunk
        EXPECT_EQ(out[14 * 256 + 5], 1);
        EXPECT_EQ(out[15 * 256], 12);   // the thirteenth
        for (int chunk = 246; chunk < 256; ++chunk) EXPECT_EQ(out[chunk * 256], chunk - 51);  // the last ten
        ExpectOnly({"brit.dat", "newbrit.dat"});
    }
    EXPECT_EQ(pc::StdoutText(), "");
}

// A source of fewer than 205 chunks cannot give the whole map: it is refused and nothing is
// written (an earlier output stays as it was).
TEST_F(ConverterFixture, BritRefusesAShortSource) {
    for (size_t bytes : {size_t(0), size_t(256), size_t(205 * 256 - 1)}) {
        SCOPED_TRACE(bytes);
        pc::ClearStdoutText();
        Bytes src = BritSource(205);
        src.resize(bytes);
        WriteFile(Path("brit.dat"), src);
        WriteFile(Path("newbrit.dat"), Bytes{9, 9, 9});
        ConvertBRIT(Path("brit.dat").c_str(), Path("newbrit.dat").c_str());
        EXPECT_EQ(pc::StdoutText(), "\nERROR: File " + Path("brit.dat") + " is too short\n");
        EXPECT_EQ(ReadFile(Path("newbrit.dat")), (Bytes{9, 9, 9}));
        ExpectOnly({"brit.dat", "newbrit.dat"});
    }
}

using Converter = void (*)(const char*, const char*);
struct Named { const char* name; Converter convert; Bytes source; };

std::vector<Named> Converters() {
    return {{"ConvertU3Map", ConvertU3Map, Bytes{0, 4, 8, 255}}, {"ConvertBRIT", ConvertBRIT, BritSource(205)}};
}

// Relative paths are found below the data root without regard to case; absolute ones are
// taken as they are.
TEST_F(ConverterFixture, OutputNamingTheSourceIsRefused) {
    std::filesystem::create_directories(dir.path() / "sub");
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("Source.DAT"), c.source);
        std::filesystem::remove(Path("link.dat"));
        std::filesystem::create_symlink(Path("Source.DAT"), Path("link.dat"));
        const std::string spellings[] = {
            "Source.DAT",
            "SOURCE.DAT",          // the same name in another case
            "sub\\..\\source.dat",
            Path("Source.DAT"),     // the absolute path
            Path("sub/../Source.DAT"),
            "LINK.DAT",            // another name of the same file
        };
        for (const std::string& out : spellings) {
            SCOPED_TRACE(out);
            pc::ClearStdoutText();
            c.convert("source.dat", out.c_str());
            EXPECT_EQ(pc::StdoutText(), "\nERROR: Output file " + out + " is the source file\n");
            EXPECT_EQ(ReadFile(Path("Source.DAT")), c.source);
            ExpectOnly({"Source.DAT", "link.dat", "sub"});
        }
    }
}

TEST_F(ConverterFixture, UnopenableSourceAndUncreatableOutput) {
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        pc::ClearStdoutText();
        c.convert(Path("missing.dat").c_str(), Path("out.dat").c_str());
        EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not open file " + Path("missing.dat") + "\n");
        EXPECT_FALSE(Exists("out.dat"));

        pc::ClearStdoutText();
        WriteFile(Path("src.dat"), c.source);
        c.convert(Path("src.dat").c_str(), Path("nowhere/out.dat").c_str());
        EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not create file " + Path("nowhere/out.dat") + "\n");
        ExpectOnly({"src.dat"});
    }
}

// A good earlier output survives a conversion that fails part-way: here the file size limit
// stops the writing after 1000 bytes.
TEST_F(ConverterFixture, FailurePartWayKeepsTheEarlierOutput) {
#if defined(__linux__)
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        pc::ClearStdoutText();
        Bytes big = c.source;
        if (big.size() < 4096) big.assign(4096, 200);
        WriteFile(Path("src.dat"), big);
        const Bytes good(2000, 42);
        WriteFile(Path("out.dat"), good);

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limit = saved;
        limit.rlim_cur = 1000;
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        c.convert(Path("src.dat").c_str(), Path("out.dat").c_str());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not write file " + Path("out.dat") + "\n");
        EXPECT_EQ(ReadFile(Path("out.dat")), good);
        ExpectOnly({"src.dat", "out.dat"});
    }
#else
    GTEST_SKIP() << "needs a file size limit";
#endif
}

// The output is built where no name reaches it: a source whose name is the output's with
// ".part" added, or an unrelated file of that name, is never emptied, replaced or removed.
TEST_F(ConverterFixture, NoFileButTheOutputIsTouched) {
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        for (const std::string name : {"X.MAP", "NB.DAT"}) {
            SCOPED_TRACE(name);
            std::filesystem::remove_all(dir.path());
            std::filesystem::create_directories(dir.path());
            pc::ClearStdoutText();
            // The source named OUT.part.
            WriteFile(Path(name + ".part"), c.source);
            c.convert(Path(name + ".part").c_str(), Path(name).c_str());
            EXPECT_EQ(pc::StdoutText(), "");
            EXPECT_EQ(ReadFile(Path(name + ".part")), c.source);
            const Bytes converted = ReadFile(Path(name));
            EXPECT_EQ(converted.size(), c.convert == ConvertBRIT ? 65536u : c.source.size());
            // An unrelated OUT.part beside the output.
            const Bytes unrelated{1, 2, 3};
            WriteFile(Path("src"), c.source);
            WriteFile(Path(name + ".part"), unrelated);
            c.convert(Path("src").c_str(), Path(name).c_str());
            EXPECT_EQ(pc::StdoutText(), "");
            EXPECT_EQ(ReadFile(Path(name + ".part")), unrelated);
            EXPECT_EQ(ReadFile(Path(name)), converted);
            ExpectOnly({"src", name, name + ".part"});
        }
    }
}

#if defined(__linux__)
// An output that names something other than a regular file is refused with its own message
// and stays what it was (a FIFO is not turned into a file).
TEST_F(ConverterFixture, AnOutputThatIsNotARegularFileIsRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directories(dir.path() / "folder");
    std::filesystem::create_symlink(Path("fifo"), Path("link"));
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("src"), c.source);
        for (const std::string& out : {Path("fifo"), std::string("FIFO"), Path("folder"), Path("link")}) {
            SCOPED_TRACE(out);
            pc::ClearStdoutText();
            c.convert(Path("src").c_str(), out.c_str());
            EXPECT_EQ(pc::StdoutText(), "\nERROR: Output file " + out + " is not a regular file\n");
        }
        EXPECT_TRUE(std::filesystem::is_fifo(Path("fifo")));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "folder"));
        ExpectOnly({"src", "fifo", "folder", "link"});
    }
}

// Only regular files are read: a FIFO with no writer is refused at once (it would block the
// open for ever), and a device's length is not taken for an empty file's.
TEST_F(ConverterFixture, ASourceThatIsNotARegularFileCannotBeOpened) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    std::filesystem::create_directories(dir.path() / "folder");
    ::alarm(20);  // a hang ends the test program instead of the whole run
    for (const Named& c : Converters()) {
        SCOPED_TRACE(c.name);
        for (const std::string& source : {Path("fifo"), std::string("/dev/zero"), Path("folder")}) {
            SCOPED_TRACE(source);
            pc::ClearStdoutText();
            c.convert(source.c_str(), Path("out").c_str());
            EXPECT_EQ(pc::StdoutText(), "\nERROR: Could not open file " + source + "\n");
            EXPECT_FALSE(Exists("out"));
        }
    }
    ::alarm(0);
    ExpectOnly({"fifo", "folder"});
}
#endif

// Converting over an existing output replaces it whole.
TEST_F(ConverterFixture, AnEarlierOutputIsReplaced) {
    WriteFile(Path("in.map"), Bytes{252, 253});
    WriteFile(Path("out.map"), Bytes(5000, 7));
    ConvertU3Map(Path("in.map").c_str(), Path("out.map").c_str());
    EXPECT_EQ(ReadFile(Path("out.map")), (Bytes{63, 63}));
}

}  // namespace

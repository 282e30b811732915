// The headless host running a small program of its own on the modelled PC: keys delivered at
// their retraces, frames captured, the ways a run ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/png.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kRed = 1, kGreen = 2, kBlue = 3;

// What the program saw: each key code read and the retrace count when it arrived.
struct Seen {
    int code;
    uint64_t frame;
};

void SetMode13() {
    PC_Regs r = {};
    r.eax = 0x0013;
    PC_Int386(0x10, &r, &r);
}

void SetDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    PC_OutB(0x3C8, index);
    PC_OutB(0x3C9, red);
    PC_OutB(0x3C9, green);
    PC_OutB(0x3C9, blue);
}

void Fill(uint8_t colour) { PC_BusFill(0xA0000, colour, 1, 64000); }
// The middle row only: cheap enough (32 us of bus time) that a burst of keys is read within
// the retrace it arrived in.
void FillMiddleRow(uint8_t colour) { PC_BusFill(0xA0000 + 100 * 320, colour, 1, 320); }

// Mode 13h in red; each key read turns the middle row green, then blue after `keys` keys, and
// the program says so and returns.
void ColourProgram(int keys, std::vector<Seen>& seen) {
    SetMode13();
    SetDac(kRed, 63, 0, 0);
    SetDac(kGreen, 0, 63, 0);
    SetDac(kBlue, 0, 0, 63);
    Fill(kRed);
    for (int i = 0; i < keys; ++i) {
        int c = PC_GetCh();
        seen.push_back({c, pc::FrameCount()});
        FillMiddleRow(kGreen);
    }
    FillMiddleRow(kBlue);
    PC_Printf("read %d keys\n", keys);
}

// The colour of the picture's centre: 'r', 'g', 'b' for a saturated primary, '?' otherwise.
char Colour(const pc::Picture& p) {
    if (p.width <= 0 || p.height <= 0) return '?';
    size_t at = (static_cast<size_t>(p.height / 2) * p.width + p.width / 2) * 3;
    const uint8_t* px = &p.rgb[at];
    auto hi = [](uint8_t v) { return v > 200; };
    auto lo = [](uint8_t v) { return v < 50; };
    if (hi(px[0]) && lo(px[1]) && lo(px[2])) return 'r';
    if (lo(px[0]) && hi(px[1]) && lo(px[2])) return 'g';
    if (lo(px[0]) && lo(px[1]) && hi(px[2])) return 'b';
    return '?';
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velquor-headless-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    headless::Result RunColour(headless::Options options, int keys) {
        options.echoStdout = false;
        seen_.clear();
        return headless::Run(options, [&] { ColourProgram(keys, seen_); });
    }

    fs::path dir_;
    std::vector<Seen> seen_;
};

TEST_F(HeadlessTest, KeysArriveAtTheirRetraces) {
    headless::Options o;
    // Out of order on purpose: delivered by retrace; an extended key comes as 0 then its scan
    // code; three keys at one retrace are read in script order without waiting.
    o.keyScript = "@19 x @14 y +3 Up \"ab\" @30 0x1C0D";
    headless::Result r = RunColour(o, 7);
    EXPECT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(seen_.size(), 7u);
    const std::vector<std::pair<int, uint64_t>> expected = {
        {'y', 14}, {0, 17}, {0x48, 17}, {'a', 17}, {'b', 17}, {'x', 19}, {13, 30}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen_[i].code, expected[i].first) << i;
        EXPECT_EQ(seen_[i].frame, expected[i].second) << i;
    }
    EXPECT_EQ(r.stdoutText, "read 7 keys\n");
    EXPECT_EQ(r.frames, 30u);
    EXPECT_EQ(pc::CurrentHost(), nullptr);
}

TEST_F(HeadlessTest, WaysARunEnds) {
    struct EndCase {
        const char* name;
        std::string script;
        int keys;
        uint64_t maxFrames;
        int status;
        std::string message;
        uint64_t frames;
    };
    const std::vector<EndCase> cases = {
        {"returns", "@13 a", 1, 0, 0, "", 13},
        {"script used up while waiting", "@13 a @15 b", 3, 0, 3,
         "key script used up at frame 15 while the program waits for a key", 15},
        // Used up from the start: it ends at the first wait, whenever the set-up is done.
        {"no script at all", "", 1, 0, 3, "key script used up at frame # while the program waits for a key", 0},
        {"frame limit while waiting for a later key", "@1000 a", 1, 40, 4, "frame limit 40 reached", 40},
        {"frame limit not reached", "@15 a", 1, 40, 0, "", 15},
        {"bad script: the program does not run", "@0 a", 1, 0, 2, "key script line 1", 0},
    };
    for (const EndCase& c : cases) {
        headless::Options o;
        o.keyScript = c.script;
        o.maxFrames = c.maxFrames;
        headless::Result r = RunColour(o, c.keys);
        EXPECT_EQ(r.status, c.status) << c.name;
        std::string message = c.message;
        if (size_t at = message.find('#'); at != std::string::npos) {
            message.replace(at, 1, std::to_string(r.frames));
        } else if (c.status != 2) {
            EXPECT_EQ(r.frames, c.frames) << c.name;
        }
        if (message.empty()) {
            EXPECT_EQ(r.message, "") << c.name;
        } else {
            EXPECT_NE(r.message.find(message), std::string::npos) << c.name << ": " << r.message;
        }
        if (c.status == 2) {
            EXPECT_TRUE(seen_.empty()) << c.name;
        }
        EXPECT_EQ(pc::CurrentHost(), nullptr) << c.name;
    }
}

TEST_F(HeadlessTest, TheProgramsOwnExitPassesThrough) {
    headless::Options o;
    o.echoStdout = false;
    headless::Result r = headless::Run(o, [] {
        PC_Printf("before\n");
        throw pc::Exit{7, "gave up"};
    });
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.message, "gave up");
    EXPECT_EQ(r.stdoutText, "before\n");
    EXPECT_EQ(pc::CurrentHost(), nullptr);
}

TEST_F(HeadlessTest, CapturesChosenFramesInMemoryAndAsFiles) {
    headless::Options o;
    o.keyScript = "@15 a @25 b";
    o.captureFrames = {12, 15, 16, 90};  // 90 is never reached
    o.captureEvery = 10;
    o.captureLast = true;
    o.outDir = (dir_ / "new" / "frames").string();  // made by the run
    headless::Result r = RunColour(o, 2);
    ASSERT_EQ(r.status, 0) << r.message;

    // Frame 15 is taken at its retrace start, before its key is read; the last picture, drawn
    // after the start of retrace 25, is numbered with the retrace that would show it (26).
    std::vector<std::pair<uint64_t, char>> expected = {{10, 'r'}, {12, 'r'}, {15, 'r'},
                                                       {16, 'g'}, {20, 'g'}, {26, 'b'}};
    ASSERT_EQ(r.captured.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const headless::CapturedFrame& f = r.captured[i];
        EXPECT_EQ(f.frame, expected[i].first) << i;
        EXPECT_EQ(f.picture.width, 320) << i;
        EXPECT_EQ(f.picture.height, 200) << i;
        EXPECT_EQ(Colour(f.picture), expected[i].second) << "frame " << f.frame;

        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(f.frame));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(hostpng::ReadRgb((fs::path(o.outDir) / name).string(), w, h, rgb, &error)) << error;
        EXPECT_EQ(w, f.picture.width);
        EXPECT_EQ(h, f.picture.height);
        EXPECT_TRUE(rgb == f.picture.rgb) << name;
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(o.outDir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, expected.size());
}

TEST_F(HeadlessTest, FramesOnlyOnDiskWhenNotKept) {
    headless::Options o;
    o.keyScript = "@12 a";
    o.captureLast = true;
    o.keepFrames = false;
    o.outDir = dir_.string();
    headless::Result r = RunColour(o, 1);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_TRUE(r.captured.empty());
    EXPECT_TRUE(fs::exists(dir_ / "frame-000013.png"));
}

// With every frame captured, the last picture gets a number of its own and the last retrace's
// frame keeps what that retrace showed. At the frame limit the last picture is the limit
// retrace's own, under its number.
TEST_F(HeadlessTest, TheLastPictureNeverReplacesACapturedFrame) {
    headless::Options o;
    o.keyScript = "@12 a";
    o.captureEvery = 1;
    o.captureLast = true;
    o.outDir = dir_.string();
    headless::Result r = RunColour(o, 1);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.frames, 12u);
    ASSERT_EQ(r.captured.size(), 13u);
    EXPECT_EQ(r.captured[11].frame, 12u);
    EXPECT_EQ(Colour(r.captured[11].picture), 'r');  // retrace 12 came before the key was read
    EXPECT_EQ(r.captured[12].frame, 13u);
    EXPECT_EQ(Colour(r.captured[12].picture), 'b');
    for (uint64_t frame : {12u, 13u}) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(hostpng::ReadRgb((dir_ / name).string(), w, h, rgb, &error)) << error;
        EXPECT_TRUE(rgb == r.captured[frame - 1].picture.rgb) << name;
    }

    o.keyScript = "@40 a";
    o.maxFrames = 20;
    o.outDir.clear();
    r = RunColour(o, 1);
    EXPECT_EQ(r.status, 4);
    ASSERT_EQ(r.captured.size(), 20u);
    EXPECT_EQ(r.captured.back().frame, 20u);
}

TEST_F(HeadlessTest, AFrameThatCannotBeWrittenEndsTheRun) {
    // The output folder exists, but a folder stands where the frame's file should go.
    fs::create_directories(dir_ / "frame-000012.png");
    headless::Options o;
    o.keyScript = "@15 a";
    o.captureFrames = {12};
    o.outDir = dir_.string();
    headless::Result r = RunColour(o, 1);
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.message.find("cannot write frame 12"), std::string::npos) << r.message;
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(r.frames, 12u);

    // An output folder that cannot be made: the program does not run.
    std::ofstream(dir_ / "plain-file") << "x";
    o.outDir = (dir_ / "plain-file" / "sub").string();
    r = RunColour(o, 1);
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.message.find("output folder"), std::string::npos) << r.message;
    EXPECT_EQ(r.frames, 0u);
}

TEST_F(HeadlessTest, EachRunStartsFromAFreshMachine) {
    headless::Options o;
    o.keyScript = "@13 a";
    o.captureLast = true;
    headless::Result first = RunColour(o, 1);
    ASSERT_EQ(first.status, 0) << first.message;
    // Keys left in the buffer, the clock and the output of the first run are gone.
    pc::PushKey(0x1E61);
    o.keyScript = "@16 b";
    headless::Result second = RunColour(o, 1);
    ASSERT_EQ(second.status, 0) << second.message;
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].code, 'b');
    EXPECT_EQ(seen_[0].frame, 16u);
    EXPECT_EQ(second.stdoutText, "read 1 keys\n");
}

}  // namespace

// The whole program on the headless host, over small DATA trees made by each test: start, the
// menu, a map view and back, QUIT and the closing text; and the ways a run ends early.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "COMMON/INT386.h"
#include "program_fixture.h"

namespace program_test {
namespace {

// What the plain 50-row text screen looks like before the program touches it: the ROM 8x8
// glyphs and the mode's own palette.
struct TextModeReference {
    std::array<uint8_t, 8> bulletGlyph{};
    std::array<uint8_t, 768> palette{};
};

const TextModeReference& Reference() {
    static const TextModeReference reference = [] {
        TextModeReference r;
        headless::Options options;
        options.echoStdout = false;
        headless::Run(options, [] {
            INT_SetVideoModeClear(3);
            INT_SetTextMode50();
        });
        for (int row = 0; row < 8; ++row) r.bulletGlyph[row] = pc::Vga().planes[2][0xFE * 32 + row];
        std::memcpy(r.palette.data(), pc::Vga().dac, 768);
        return r;
    }();
    return reference;
}

// A DATA tree with the fixture logo and font, and optionally the third game's LB CASTLE map
// with a four-tile tile set.
class RunTest : public ProgramTest {
protected:
    RunTest() : picture_(100, 60) {}

    void WriteLogoAndFont() {
        WriteFile(Data() / "LOGO.RAW", picture_.RawFile());
        WriteFile(Data() / "LOGO.FNT", FixtureFont());
    }

    void WriteCastleMap() {
        std::vector<uint8_t> map(64 * 64);
        for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>((i / 64 + i % 64) % 4);
        WriteFile(Data() / "ULTIMA3" / "BRITISH.MAP", map);
        std::vector<uint8_t> tiles(1035 + 4 * 256, 0);
        for (int e = 0; e < 256; ++e) {
            tiles[261 + e * 3 + 0] = static_cast<uint8_t>(e % 64);
            tiles[261 + e * 3 + 1] = static_cast<uint8_t>((e * 3) % 64);
            tiles[261 + e * 3 + 2] = 40;
        }
        tiles[1029] = 4;
        for (int t = 0; t < 4; ++t)
            for (int p = 0; p < 256; ++p) tiles[1035 + t * 256 + p] = static_cast<uint8_t>(1 + t * 10 + p % 7);
        WriteFile(Data() / "ULTIMA3" / "ULTIMA3.QVT", tiles);
        std::memcpy(tilePalette_.data(), tiles.data() + 261, 768);
    }

    fs::path Data() const { return dir_.Path() / "DATA"; }

    // Runs the program with keys typed at chosen menu frames and, while a map is shown, one
    // map key each time the map view waits.
    headless::Result RunProgram(Recorder& recorder, std::map<std::pair<int, int>, std::vector<uint16_t>> plan,
                                std::vector<uint16_t> mapKeys = {}, bool captureLast = false) {
        recorder.onMenuFrame = [plan](const MenuFrame& m) {
            auto it = plan.find({m.pass, m.index});
            if (it != plan.end())
                for (uint16_t key : it->second) pc::PushKey(key);
        };
        size_t next = 0;
        recorder.onKeyWait = [&next, mapKeys] {
            if ((pc::Vga().gc[6] & 1) != 0 && next < mapKeys.size()) pc::PushKey(mapKeys[next++]);
        };
        return RunRecorded(recorder, dir_.Str(), [] { Introduction(); }, 4000, captureLast);
    }

    static std::string TextRow(const std::vector<uint16_t>& cells, int row, int length = 80) {
        std::string out;
        for (int c = 0; c < length; ++c) out += static_cast<char>(cells[row * 80 + c] & 0xFF);
        return out;
    }
    static std::vector<uint16_t> ScreenCells() { return TakeSnapshot(0).cells; }
    static std::array<uint8_t, 768> Dac() {
        std::array<uint8_t, 768> out;
        std::memcpy(out.data(), pc::Vga().dac, 768);
        return out;
    }

    TempDir dir_;
    DriftPicture picture_;
    std::array<uint8_t, 768> tilePalette_{};
};

TEST_F(RunTest, MenuMapViewMenuAgainAndQuitToTheClosingText) {
    WriteLogoAndFont();
    WriteCastleMap();
    const TextModeReference& reference = Reference();
    Recorder recorder(picture_);
    // Pass 1: two Downs to LB CASTLE, Enter. In the map: a move right, then ESC.
    // Pass 2: ESC to QUIT, Enter.
    const headless::Result result = RunProgram(
        recorder, {{{1, 70}, {kKeyDown}}, {{1, 74}, {kKeyDown}}, {{1, 80}, {kKeyEnter}}, {{2, 70}, {kKeyEsc}}, {{2, 74}, {kKeyEnter}}},
        {Typed('6', 0x07), kKeyEsc}, true);
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.stdoutText.find("ERROR"), std::string::npos) << result.stdoutText;

    // The menu twice, the second time with the map just seen still selected.
    const std::vector<MenuFrame> first = recorder.Pass(1);
    const std::vector<MenuFrame> second = recorder.Pass(2);
    ASSERT_GE(first.size(), 80u);
    ASSERT_GE(second.size(), 74u);
    EXPECT_EQ(recorder.Pass(3).size(), 0u);
    EXPECT_EQ(first.front().selected, 0);
    EXPECT_EQ(first.back().selected, 2);
    EXPECT_EQ(second.front().selected, 2);
    EXPECT_EQ(second.front().x, 1);
    EXPECT_EQ(second.back().selected, QUIT_ITEM);

    // Between them the map view, in graphics mode, faded up to the tile set's palette.
    bool mapShown = false;
    for (const Snapshot& s : recorder.Snapshots())
        if (s.frame > first.back().snapshot->frame && s.frame < second.front().snapshot->frame && s.graphics &&
            s.dac == tilePalette_)
            mapShown = true;
    EXPECT_TRUE(mapShown);

    // The closing text: printed once, at the top of a plain 50-row screen.
    const std::string closing = std::string(g_ClosingText) + "\n";
    ASSERT_GE(result.stdoutText.size(), closing.size());
    EXPECT_EQ(result.stdoutText.substr(result.stdoutText.size() - closing.size()), closing);
    EXPECT_EQ(pc::Vga().crtc[9] & 0x1F, 7) << "8-line character cells: 50 rows";
    EXPECT_EQ(pc::Vga().gc[6] & 1, 0) << "text mode";
    const std::vector<uint16_t> cells = ScreenCells();
    const std::string text = g_ClosingText;
    EXPECT_EQ(TextRow(cells, 0, 12), "Velquor v1.2");
    EXPECT_EQ(TextRow(cells, 2, 19), "Ehancements wished:");
    EXPECT_EQ(cells[4 * 80 + 0] & 0xFF, 0xFE);
    EXPECT_EQ(cells[10 * 80 + 2] & 0xFF, 0xFE);
    // The two long paragraphs take two screen rows each; the second rows start with a word.
    const size_t line17 = text.find("\n\n", text.find("Many thanks")) + 2;
    EXPECT_EQ(TextRow(cells, 16), text.substr(line17, 80));
    EXPECT_EQ(TextRow(cells, 17, 71), text.substr(line17 + 80, 71));
    const size_t line19 = text.rfind('\n') + 1;
    EXPECT_EQ(TextRow(cells, 19), text.substr(line19, 80));
    EXPECT_EQ(TextRow(cells, 20, 56), text.substr(line19 + 80, 56));

    // The standard character set is back: the bullet is the ROM's square, not the menu font's.
    std::array<uint8_t, 8> bullet;
    for (int row = 0; row < 8; ++row) bullet[row] = pc::Vga().planes[2][0xFE * 32 + row];
    EXPECT_EQ(bullet, reference.bulletGlyph);
    const std::vector<uint8_t> menuFont = FixtureFont();
    ASSERT_FALSE(std::equal(bullet.begin(), bullet.end(), menuFont.begin() + 0xFE * 32));

    // What the monitor shows at the end: the bullet cell of line 5 drawn from the ROM glyph in
    // the text's grey.
    ASSERT_FALSE(result.captured.empty());
    const pc::Picture& shown = result.captured.back().picture;
    ASSERT_EQ(shown.height, 400);
    const uint8_t* grey = &reference.palette[7 * 3];
    for (int row = 0; row < 8; ++row)
        for (int px = 0; px < 8; ++px) {
            const bool ink = (reference.bulletGlyph[row] & (0x80 >> px)) != 0;
            const uint8_t* rgb = &shown.rgb[((4 * 8 + row) * shown.width + px) * 3];
            if (ink) {
                ASSERT_GT(rgb[0], 0) << row << "," << px;
                ASSERT_EQ(rgb[0] >> 2, grey[0]) << row << "," << px;
            } else {
                ASSERT_EQ(rgb[0] + rgb[1] + rgb[2], 0) << row << "," << px;
            }
        }

    // Faded in from black: the first frame showing the text is black, then the colours rise
    // step by step to the mode's own palette.
    const std::vector<Snapshot>& snaps = recorder.Snapshots();
    size_t start = snaps.size();
    for (size_t i = 0; i < snaps.size(); ++i)
        if (!snaps[i].graphics && TextRow(snaps[i].cells, 0, 12) == "Velquor v1.2") {
            start = i;
            break;
        }
    ASSERT_LT(start, snaps.size());
    EXPECT_EQ(snaps[start].dac, (std::array<uint8_t, 768>{}));
    for (size_t i = start + 1; i < snaps.size(); ++i)
        for (int k = 0; k < 768; ++k) ASSERT_GE(snaps[i].dac[k], snaps[i - 1].dac[k]);
    EXPECT_GE(snaps.size() - start, 62u);
    EXPECT_EQ(Dac(), reference.palette);

    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

// How long the closing text's fade lasts, counted in the frames the headless host captures:
// 63 steps of one frame each, of which the first leaves the text's grey (42) at floor(42 / 63)
// = 0, so 62 frames from the last black one to the first at full colour. The fade ends the
// run: a first run tells where it ends, a second captures its frames.
TEST_F(RunTest, TheClosingTextFadesInOneFrameAStep) {
    WriteLogoAndFont();
    headless::Options options;
    options.dataRoot = dir_.Str();
    options.keyScript = "@80 Esc Enter";
    options.echoStdout = false;
    options.maxFrames = 2000;
    const uint64_t end = headless::Run(options, [] { Introduction(); }).frames;
    ASSERT_GT(end, 200u);
    ViewerReleaseAll();

    for (uint64_t f = end - 66; f <= end; ++f) options.captureFrames.push_back(f);
    options.captureLast = true;
    const headless::Result result = headless::Run(options, [] { Introduction(); });
    ViewerReleaseAll();
    ASSERT_EQ(result.status, 0) << result.message;
    ASSERT_EQ(result.frames, end);
    ASSERT_FALSE(result.captured.empty());
    const pc::Picture& shown = result.captured.back().picture;
    auto black = [](const pc::Picture& p) { return std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v == 0; }); };
    ASSERT_FALSE(black(shown));
    uint64_t lastBlack = 0, firstShown = 0;
    for (const headless::CapturedFrame& f : result.captured) {
        if (black(f.picture)) lastBlack = f.frame;
        if (firstShown == 0 && f.picture == shown) firstShown = f.frame;
    }
    ASSERT_NE(lastBlack, 0u) << "no black frame in the " << result.captured.size() << " frames before the end";
    EXPECT_EQ(firstShown - lastBlack, 62u) << "black at " << lastBlack << ", full colour at " << firstShown;
}

TEST_F(RunTest, TheItemSelectedWhenTheDarkeningEndsIsTheOneOpened) {
    WriteLogoAndFont();  // no maps: the map view reports the missing file and returns
    Recorder recorder(picture_);
    const headless::Result result = RunProgram(
        recorder, {{{1, 70}, {kKeyEnter}}, {{1, 80}, {kKeyDown}}, {{2, 70}, {kKeyEsc}}, {{2, 72}, {kKeyEnter}}});
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_NE(result.stdoutText.find("\nERROR: Could not open file DATA\\ULTIMA3\\AMBROSIA.MAP\n"), std::string::npos)
        << result.stdoutText;
    EXPECT_EQ(result.stdoutText.find("SOSARIA"), std::string::npos);
    ASSERT_GE(recorder.Pass(2).size(), 1u);
    EXPECT_EQ(recorder.Pass(2).front().selected, 1);
    EXPECT_EQ(ViewerLiveBlocks(), 0u);
}

TEST_F(RunTest, AFontFileRemovedBetweenPassesEndsTheRunReadably) {
    WriteLogoAndFont();
    Recorder recorder(picture_);
    const fs::path font = Data() / "LOGO.FNT";
    // The font goes once the first pass has loaded it; Enter opens SOSARIA, which is missing,
    // so the next pass follows at once.
    recorder.onMenuFrame = [&](const MenuFrame& m) {
        if (m.pass == 1 && m.index == 5) fs::remove(font);
        if (m.pass == 1 && m.index == 70) pc::PushKey(kKeyEnter);
    };
    const headless::Result result = RunRecorded(recorder, dir_.Str(), [] { Introduction(); });
    ASSERT_EQ(result.status, 0) << result.message;
    const std::string tail = "\nERROR: Could not open file DATA\\LOGO.FNT\n";
    ASSERT_GE(result.stdoutText.size(), tail.size());
    EXPECT_EQ(result.stdoutText.substr(result.stdoutText.size() - tail.size()), tail);
    EXPECT_EQ(recorder.Pass(2).size(), 0u);
    EXPECT_EQ(ViewerLiveBlocks(), 0u);

    // The message stands on a readable screen: text mode with its own palette, standard font.
    EXPECT_EQ(pc::Vga().gc[6] & 1, 0);
    EXPECT_NE(Dac()[7 * 3], 0) << "the text's grey is not black";
    bool found = false;
    const std::vector<uint16_t> cells = ScreenCells();
    for (int row = 0; row < 25 && !found; ++row) found = TextRow(cells, row, 40) == "ERROR: Could not open file DATA\\LOGO.FNT";
    EXPECT_TRUE(found);
    EXPECT_NE(result.stdoutText.find("\nERROR: Could not open file DATA\\ULTIMA3\\SOSARIA.MAP\n"), std::string::npos);
}

TEST_F(RunTest, AMissingLogoGivesBothMessagesAndLeavesTheScreenAlone) {
    WriteFile(Data() / "LOGO.FNT", FixtureFont());
    headless::Options options;
    options.dataRoot = dir_.Str();
    options.echoStdout = false;
    options.maxFrames = 100;
    std::array<uint8_t, 768> before{};
    const headless::Result result = headless::Run(options, [&] {
        std::memcpy(before.data(), pc::Vga().dac, 768);
        pc::ClearIntLog();
        Introduction();
    });
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.stdoutText,
              "\nERROR: Could not open file DATA\\LOGO.RAW\n"
              "ERROR: Could not turn file DATA\\LOGO.RAW in ASCII\n");
    for (const pc::IntRecord& r : pc::IntLog()) EXPECT_NE(r.intno, 0x10) << "no video service was called";
    EXPECT_EQ(Dac(), before);
    EXPECT_EQ(ViewerAllocCount(), 0u);
}

// A FIFO in place of the logo or the font fails as a missing file does, instead of hanging
// the program before its first frame.
TEST_F(RunTest, AFifoInPlaceOfTheLogoOrTheFontIsAFileThatCannotBeOpened) {
    const struct {
        const char* fifo;
        const char* said;
    } cases[] = {
        {"LOGO.RAW", "\nERROR: Could not open file DATA\\LOGO.RAW\nERROR: Could not turn file DATA\\LOGO.RAW in ASCII\n"},
        {"LOGO.FNT", "\nERROR: Could not open file DATA\\LOGO.FNT\n"},
    };
    ::alarm(30);  // a hang ends the test program instead of the whole run
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        fs::remove_all(Data());
        WriteLogoAndFont();
        fs::remove(Data() / c.fifo);
        ASSERT_EQ(::mkfifo((Data() / c.fifo).c_str(), 0644), 0);
        headless::Options options;
        options.dataRoot = dir_.Str();
        options.echoStdout = false;
        options.maxFrames = 100;
        const headless::Result result = headless::Run(options, [] { Introduction(); });
        ViewerReleaseAll();
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(result.stdoutText.find(c.said) + std::strlen(c.said), result.stdoutText.size()) << result.stdoutText;
    }
    ::alarm(0);
}

// A failure while setting up a pass: the message, everything released, a readable screen.
TEST_F(RunTest, SetUpAllocationFailuresAreReportedReadably) {
    const struct {
        uint32_t failAt;  // allocations: 1 pixels, 2 cells, 3 font buffer, 4 TextScreen
        const char* output;
    } cases[] = {
        {1, "ERROR: Could not allocate 6000 bytes\nERROR: Could not turn file DATA\\LOGO.RAW in ASCII\n"},
        {2, "ERROR: Could not allocate 12000 bytes\nERROR: Could not turn file DATA\\LOGO.RAW in ASCII\n"},
        {3, "ERROR: Could not allocate 8192 bytes\n"},
        {4, "ERROR: Could not allocate 8000 bytes\n"},
    };
    WriteLogoAndFont();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ViewerAllocReset();
        headless::Options options;
        options.dataRoot = dir_.Str();
        options.echoStdout = false;
        options.maxFrames = 1000;
        const headless::Result result = headless::Run(options, [&] {
            ViewerAllocFailAt(c.failAt);
            Introduction();
        });
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(result.stdoutText, c.output);
        EXPECT_EQ(ViewerLiveBlocks(), 0u);
        EXPECT_EQ(ViewerAllocCount(), c.failAt - 1);
        EXPECT_EQ(pc::Vga().gc[6] & 1, 0);
        EXPECT_NE(Dac()[7 * 3], 0) << "the text's grey is not black";
    }
}

TEST_F(RunTest, AShortFontFileLeavesTheGlyphsItDoesNotReachBlank) {
    WriteLogoAndFont();
    std::vector<uint8_t> font = FixtureFont();
    font.resize(0x41 * 32 + 1);  // up to the first byte of 'A'
    WriteFile(Data() / "LOGO.FNT", font);
    Recorder recorder(picture_);
    std::array<uint8_t, 3 * 32> glyphs{};  // '@', 'A', 'B' as the menu shows them
    recorder.onMenuFrame = [&](const MenuFrame& m) {
        if (m.index == 2) std::memcpy(glyphs.data(), &pc::Vga().planes[2][0x40 * 32], glyphs.size());
        if (m.index == 3) pc::PushKey(kKeyEsc);
        if (m.index == 5) pc::PushKey(kKeyEnter);
    };
    const headless::Result result = RunRecorded(recorder, dir_.Str(), [] { Introduction(); });
    ASSERT_EQ(result.status, 0) << result.message;
    const std::vector<uint8_t> full = FixtureFont();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(glyphs[i], full[0x40 * 32 + i]) << "'@' byte " << i;
    EXPECT_EQ(glyphs[32], full[0x41 * 32]);
    for (int i = 33; i < 96; ++i) EXPECT_EQ(glyphs[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace program_test

// The menu screen on the headless host: what each frame shows (window position, text, items,
// highlight), how the keys move the selection, and how the brightening and darkening run.
//
// Timing as the recorder sees it: the snapshot of menu frame k is taken while the program
// waits for the retrace of frame k + 1, whose key it has already read; a key typed at frame k
// is therefore read by frame k + 2, and an arrow's scan code by frame k + 3.
#include <map>

#include "program_fixture.h"
#include "viewer/enhanced.h"

namespace program_test {
namespace {

// Keys to type at chosen frames of chosen passes: {pass, frame} -> codes.
using KeyPlan = std::map<std::pair<int, int>, std::vector<uint16_t>>;

struct MenuRun {
    headless::Result result;
    uint8_t selected = 0;
    int passes = 0;
};

// Runs `passes` menu passes over `picture`, each after the outer loop's display set-up (the
// font is irrelevant here: the tests read the cells). `early` keys are typed before the
// first pass starts.
MenuRun RunMenu(Recorder& recorder, const DriftPicture& picture, uint8_t selected, const KeyPlan& plan,
                int passes = 1, const std::vector<uint16_t>& early = {}) {
    DriftPicture::Image image;
    picture.Fill(image);
    recorder.onMenuFrame = [&plan](const MenuFrame& m) {
        auto it = plan.find({m.pass, m.index});
        if (it != plan.end())
            for (uint16_t key : it->second) pc::PushKey(key);
    };
    MenuRun run;
    run.selected = selected;
    run.result = RunRecorded(recorder, "", [&] {
        uint8_t palette[768];
        BuildMenuPalette(&image.image, palette);
        std::vector<uint16_t> screen(4000);
        for (int p = 0; p < passes; ++p) {
            SetUpMenuDisplay();
            if (p == 0)
                for (uint16_t key : early) pc::PushKey(key);
            MenuScreen(&image.image, palette, screen.data(), &run.selected);
            ++run.passes;
        }
    });
    return run;
}

// The menu palette as the DAC should hold it after k steps of the brightening.
std::array<uint8_t, 768> BrightenedPalette(const DriftPicture& picture, int k) {
    std::array<uint8_t, 768> out{};
    for (int j = 0; j < 16; ++j)
        for (int c = 0; c < 3; ++c) {
            const int level = picture.palette8[j * 3 + c] >> 2;
            out[COLORS_ubTxtColorRegs[j] * 3 + c] = static_cast<uint8_t>(k * level / 63);
        }
    return out;
}

// The window position of frame k (1 = first) on an axis with `extra` cells more than the
// screen: a triangle wave that starts at 1, rests one frame on each edge.
int TrianglePosition(int k, int extra) {
    if (extra <= 0) return 0;
    const int t = k % (2 * extra);
    return t <= extra ? t : 2 * extra - t;
}

// The fixed text of the menu screen, row by row, as placed on screen (leading spaces written
// as cells too): rows not listed are empty.
std::map<int, std::string> MenuLines() {
    const struct {
        int row, column;
        std::string text;
    } pieces[] = {
        {7, 26, "QUORVEL Welcomes the to the"},
        {9, 34, "\xFE Velquor \xFE"},
        {12, 28, "Select thy map, avatar !"},
        {14, 14, "\xFE ULTIMA III \xFE"},
        {14, 34, "\xFE ULTIMA IV \xFE"},
        {14, 54, "\xFE ULTIMA V \xFE"},
        {36, 28, "Keys when viewing a map:"},
        {38, 19, "ESC ..................... Back to menu"},
        {39, 19, "Numeric keypad .......... Move in map"},
        {40, 19, "+, - .................... Zoom in/out"},
        {41, 19, "PUP, PDOWN, HOME, END ... Jump to corners"},
    };
    std::map<int, std::string> lines;
    for (const auto& p : pieces) {
        std::string& line = lines[p.row];
        line.resize(p.column, ' ');
        line += p.text;
    }
    return lines;
}

// The whole screen of a menu frame, built from the rules of the screen's layers.
std::vector<uint16_t> ExpectedScreen(const DriftPicture& picture, int x, int y, int selected) {
    std::vector<uint16_t> cells(4000);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 80; ++c) cells[r * 80 + c] = static_cast<uint16_t>((picture.At(x + c, y + r) << 12) | 0x20);
    for (const auto& [row, line] : MenuLines())
        for (size_t c = 0; c < line.size(); ++c) {
            uint16_t& cell = cells[row * 80 + c];
            cell = static_cast<uint16_t>((cell & 0xF000) | 0x0800 | static_cast<uint8_t>(line[c]));
        }
    for (int i = 0; i < MENU_ITEM_COUNT; ++i) {
        const MenuItem& item = g_MenuItems[i];
        for (int k = 0; k < 17; ++k) {
            uint16_t& cell = cells[item.ubRow * 80 + item.ubColumn + k];
            const uint8_t c = static_cast<uint8_t>(item.pLabel[k]);
            cell = static_cast<uint16_t>(i == selected ? (0x9800 | c) : ((cell & 0xF000) | 0x0800 | c));
        }
    }
    return cells;
}

class MenuTest : public ProgramTest {};

TEST_F(MenuTest, FirstFrameShowsTheWindowAtOneOneAndKeysTypedBeforeArePassedOver) {
    const DriftPicture picture(100, 60);
    Recorder recorder(picture);
    // Typed before the pass: an arrow, a capital letter, Enter, ESC. None may act.
    const std::vector<uint16_t> early = {kKeyDown, Typed('P', 0x19), kKeyEnter, kKeyEsc};
    const MenuRun run = RunMenu(recorder, picture, 5, {{{1, 70}, {kKeyEnter}}}, 1, early);
    ASSERT_EQ(run.result.status, 0) << run.result.message;

    const std::vector<MenuFrame> frames = recorder.Pass(1);
    ASSERT_GE(frames.size(), 70u);
    EXPECT_EQ(frames[0].x, 1);
    EXPECT_EQ(frames[0].y, 1);
    EXPECT_EQ(frames[0].snapshot->cells, ExpectedScreen(picture, 1, 1, 5));
    for (const MenuFrame& m : frames) ASSERT_EQ(m.selected, 5) << "frame " << m.index;
    EXPECT_EQ(run.selected, 5);

    // The first frame is already one step out of black.
    EXPECT_EQ(frames[0].snapshot->dac, BrightenedPalette(picture, 1));
}

TEST_F(MenuTest, EveryFrameRecomposesTheWholeScreen) {
    const DriftPicture picture(97, 58);
    Recorder recorder(picture);
    const MenuRun run = RunMenu(recorder, picture, 20, {{{1, 30}, {kKeyUp}}, {{1, 40}, {kKeyEnter}}});
    ASSERT_EQ(run.result.status, 0) << run.result.message;
    for (const MenuFrame& m : recorder.Pass(1)) {
        ASSERT_EQ(m.snapshot->cells, ExpectedScreen(picture, m.x, m.y, m.selected)) << "frame " << m.index;
    }
}

// With --enhanced the keys of the enhancements follow the map view's own lines, which stay
// as they are; everything else of the screen is unchanged.
TEST_F(MenuTest, EnhancedModeListsItsKeysBelowTheMapViewsKeys) {
    const DriftPicture picture(97, 58);
    Recorder recorder(picture);
    g_Enhanced.enabled = true;
    const MenuRun run = RunMenu(recorder, picture, 20, {{{1, 40}, {kKeyEnter}}});
    g_Enhanced = EnhancedSettings{};
    ASSERT_EQ(run.result.status, 0) << run.result.message;
    const std::map<int, std::string> added = {
        {43, std::string(19, ' ') + "s ....................... Tile selector, legend"},
        {44, std::string(19, ' ') + "j ....................... Jump to a place"},
        {45, std::string(19, ' ') + "z, ENTER ................ Zoom to a square"},
        {46, std::string(19, ' ') + "n ....................... Names of places on the map"},
        {47, std::string(19, ' ') + "v ....................... Screen 320x200/640x480/800x600"},
        {48, std::string(19, ' ') + "(keypad moves the selector when it is on)"},
    };
    for (const MenuFrame& m : recorder.Pass(1)) {
        std::vector<uint16_t> expected = ExpectedScreen(picture, m.x, m.y, m.selected);
        for (const auto& [row, line] : added)
            for (size_t c = 0; c < line.size(); ++c) {
                uint16_t& cell = expected[row * 80 + c];
                cell = static_cast<uint16_t>((cell & 0xF000) | 0x0800 | static_cast<uint8_t>(line[c]));
            }
        ASSERT_EQ(m.snapshot->cells, expected) << "frame " << m.index;
    }
}

TEST_F(MenuTest, TheWindowDriftsDiagonallyAndRestsOneFrameOnEachEdge) {
    const struct {
        int width, height;
    } cases[] = {{81, 51}, {83, 54}, {200, 120}, {90, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        COLORS_TestReset();
        const DriftPicture picture(c.width, c.height);
        Recorder recorder(picture);
        const MenuRun run = RunMenu(recorder, picture, 0, {{{1, 300}, {kKeyEnter}}});
        ASSERT_EQ(run.result.status, 0) << run.result.message;
        const std::vector<MenuFrame> frames = recorder.Pass(1);
        ASSERT_GE(frames.size(), 300u);
        for (const MenuFrame& m : frames) {
            ASSERT_EQ(m.x, TrianglePosition(m.index, c.width - 80)) << "frame " << m.index;
            ASSERT_EQ(m.y, TrianglePosition(m.index, c.height - 50)) << "frame " << m.index;
        }
    }
}

// A picture not larger than the screen on an axis is shown without drift on that axis, and
// the cells it does not reach stay blank on colour 0; nothing outside the picture is read (its
// cells lie in a buffer of exactly its size).
TEST_F(MenuTest, APictureNoLargerThanTheScreenStaysStillOnThatAxis) {
    const struct {
        int width, height;
    } cases[] = {{80, 50}, {60, 40}, {200, 50}, {80, 120}, {30, 90}, {150, 12}};
    const std::map<int, std::string> lines = MenuLines();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        COLORS_TestReset();
        const DriftPicture picture(c.width, c.height);
        Recorder recorder(picture);
        const MenuRun run = RunMenu(recorder, picture, 3, {{{1, 120}, {kKeyEnter}}});
        ASSERT_EQ(run.result.status, 0) << run.result.message;
        const std::vector<MenuFrame> frames = recorder.Pass(1);
        ASSERT_GE(frames.size(), 120u);
        for (const MenuFrame& m : frames) {
            ASSERT_EQ(m.x, TrianglePosition(m.index, c.width - 80)) << "frame " << m.index;
            ASSERT_EQ(m.y, TrianglePosition(m.index, c.height - 50)) << "frame " << m.index;
        }
        const std::vector<uint16_t>& cells = frames.back().snapshot->cells;
        for (int r = 0; r < 50; ++r)
            for (int col = 0; col < 80; ++col) {
                if (col < c.width && r < c.height) continue;
                const uint16_t cell = cells[r * 80 + col];
                const auto line = lines.find(r);
                const bool text = line != lines.end() && col < static_cast<int>(line->second.size());
                bool item = false;
                for (const MenuItem& it : g_MenuItems)
                    item = item || (it.ubRow == r && col >= it.ubColumn && col < it.ubColumn + 17);
                if (item) continue;
                if (text) {
                    ASSERT_EQ(cell, 0x0800 | static_cast<uint8_t>(line->second[col])) << r << "," << col;
                } else {
                    ASSERT_EQ(cell, 0x0020) << r << "," << col;
                }
            }
    }
}

TEST_F(MenuTest, KeysMoveTheSelectionInTableOrder) {
    const struct {
        const char* what;
        uint8_t start;
        std::vector<uint16_t> keys;  // typed four frames apart
        uint8_t expected;
    } cases[] = {
        {"Up on the first item", 0, {kKeyUp}, 0},
        {"Down on QUIT", 36, {kKeyDown}, 36},
        {"Down from MOON to BRITANNIA", 12, {kKeyDown}, 13},
        {"Down from YEW to UNDERWORLD", 29, {kKeyDown}, 30},
        {"Down from TOWNES to QUIT", 35, {kKeyDown}, 36},
        {"Up from UNDERWORLD to YEW", 30, {kKeyUp}, 29},
        {"Up from BRITANNIA to MOON", 13, {kKeyUp}, 12},
        {"H as a character moves up", 5, {Typed('H', 0x23)}, 4},
        {"P as a character moves down", 5, {Typed('P', 0x19)}, 6},
        {"h and p do nothing", 5, {Typed('h', 0x23), Typed('p', 0x19)}, 5},
        {"other keys do nothing", 5, {Typed('8', 0x09), Typed(' ', 0x39), 0x4B00, 0x4D00}, 5},
        {"ESC selects QUIT", 7, {kKeyEsc}, 36},
        {"ESC then Up", 7, {kKeyEsc, kKeyUp}, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COLORS_TestReset();
        const DriftPicture picture(120, 70);
        Recorder recorder(picture);
        KeyPlan plan;
        int frame = 70;
        for (uint16_t key : c.keys) {
            plan[{1, frame}] = {key};
            frame += 4;
        }
        plan[{1, frame + 4}] = {kKeyEnter};
        const MenuRun run = RunMenu(recorder, picture, c.start, plan);
        ASSERT_EQ(run.result.status, 0) << run.result.message;
        EXPECT_EQ(run.selected, c.expected);
        // The bar stands on that item from before Enter to the end.
        const std::vector<MenuFrame> frames = recorder.Pass(1);
        ASSERT_GT(frames.size(), static_cast<size_t>(frame + 4));
        EXPECT_EQ(frames[frame + 3].selected, c.expected);
        EXPECT_EQ(frames.back().selected, c.expected);
    }
}

TEST_F(MenuTest, OneKeyCodeIsReadPerFrame) {
    const DriftPicture picture(120, 70);
    Recorder recorder(picture);
    // Three arrows at once: six codes, so the bar moves on every second frame.
    const MenuRun run = RunMenu(recorder, picture, 0,
                                {{{1, 70}, {kKeyDown, kKeyDown, kKeyDown}}, {{1, 90}, {kKeyEnter}}});
    ASSERT_EQ(run.result.status, 0) << run.result.message;
    EXPECT_EQ(run.selected, 3);
    std::vector<int> changes;
    const std::vector<MenuFrame> frames = recorder.Pass(1);
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].selected != frames[i - 1].selected) changes.push_back(frames[i].index);
    EXPECT_EQ(changes, (std::vector<int>{73, 75, 77}));
}

TEST_F(MenuTest, EscAloneStaysInTheMenuAndEnterThenQuits) {
    const DriftPicture picture(120, 70);
    Recorder recorder(picture);
    const MenuRun run = RunMenu(recorder, picture, 4, {{{1, 70}, {kKeyEsc}}, {{1, 100}, {kKeyEsc}}, {{1, 300}, {kKeyEnter}}});
    ASSERT_EQ(run.result.status, 0) << run.result.message;
    EXPECT_EQ(run.selected, QUIT_ITEM);
    const std::vector<MenuFrame> frames = recorder.Pass(1);
    // Still running long after ESC, with the bar on QUIT and the colours fully up.
    ASSERT_GE(frames.size(), 300u);
    EXPECT_EQ(frames[299].selected, QUIT_ITEM);
    EXPECT_EQ(frames[299].snapshot->dac, BrightenedPalette(picture, 63));
    // Enter at frame 300 is read by frame 302, which takes the first of 63 darkening steps;
    // frame 364 takes the last and ends the menu before a retrace shows it.
    EXPECT_EQ(frames.size(), 363u);
    const std::array<uint8_t, 768> black{};
    std::array<uint8_t, 768> finalDac;
    std::memcpy(finalDac.data(), pc::Vga().dac, 768);
    EXPECT_EQ(finalDac, black);
}

TEST_F(MenuTest, KeysDuringTheDarkeningStillMoveTheSelection) {
    const DriftPicture picture(120, 70);
    // The same pass with and without a second Enter during the darkening.
    size_t lengths[2] = {};
    for (int second = 0; second < 2; ++second) {
        SCOPED_TRACE(second ? "with a second Enter" : "with one Enter");
        COLORS_TestReset();
        Recorder recorder(picture);
        KeyPlan plan = {{{1, 70}, {kKeyEnter}}, {{1, 90}, {kKeyDown}}, {{1, 100}, {kKeyDown}}};
        if (second) plan[{1, 110}] = {kKeyEnter};
        const MenuRun run = RunMenu(recorder, picture, 10, plan);
        ASSERT_EQ(run.result.status, 0) << run.result.message;
        EXPECT_EQ(run.selected, 12);
        const std::vector<MenuFrame> frames = recorder.Pass(1);
        lengths[second] = frames.size();
        EXPECT_EQ(frames[95].selected, 11);
        EXPECT_EQ(frames.back().selected, 12);
        // The darkening went on undisturbed: each frame darker or equal, black at the end.
        for (size_t i = 72; i < frames.size(); ++i)
            for (int k = 0; k < 768; ++k)
                ASSERT_LE(frames[i].snapshot->dac[k], frames[i - 1].snapshot->dac[k]) << "frame " << frames[i].index;
        std::array<uint8_t, 768> finalDac;
        std::memcpy(finalDac.data(), pc::Vga().dac, 768);
        EXPECT_EQ(finalDac, (std::array<uint8_t, 768>{}));
    }
    EXPECT_EQ(lengths[0], lengths[1]);
}

// Enter before the brightening is over: the darkening starts from the partly bright colours,
// and the next pass carries on the unfinished brightening instead of starting again.
TEST_F(MenuTest, EnterDuringTheBrighteningAndTheNextPassResumesIt) {
    const DriftPicture picture(120, 70);
    Recorder recorder(picture);
    const MenuRun run = RunMenu(recorder, picture, 0, {{{1, 10}, {kKeyEnter}}, {{2, 100}, {kKeyEnter}}}, 2);
    ASSERT_EQ(run.result.status, 0) << run.result.message;
    ASSERT_EQ(run.passes, 2);
    // Colour 15's red is 63: its level is the number of brightening steps taken.
    const int entry = COLORS_ubTxtColorRegs[15] * 3;
    ASSERT_EQ(picture.palette8[15 * 3] >> 2, 63);

    const std::vector<MenuFrame> first = recorder.Pass(1);
    // Frames 1 to 11 brighten; Enter, read by frame 12, turns that frame's step into the first
    // darkening step.
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(first[k - 1].snapshot->dac, BrightenedPalette(picture, k)) << k;
    EXPECT_EQ(first[11].snapshot->dac, BrightenedPalette(picture, 11));
    EXPECT_EQ(first[11].snapshot->dac[entry], 11);
    EXPECT_EQ(first.size(), 11u + 62u);

    const std::vector<MenuFrame> second = recorder.Pass(2);
    ASSERT_GE(second.size(), 100u);
    // The second pass picks up at step 12 and reaches the full palette after 52 frames.
    for (int k = 1; k <= 52; ++k) {
        ASSERT_EQ(second[k - 1].snapshot->dac, BrightenedPalette(picture, 11 + k)) << "frame " << k;
    }
    for (int k = 53; k <= 100; ++k) ASSERT_EQ(second[k - 1].snapshot->dac, BrightenedPalette(picture, 63)) << k;
    EXPECT_EQ(COLORS_TestWorkTablesHeld(), 0);
}

// The pointer in the enhanced menu: a click on a map's name selects it, a second click on it
// soon after opens it; a click elsewhere, or a slow second click, only selects; the plain
// menu ignores the mouse.
TEST_F(MenuTest, EnhancedMenuClickSelectsAndDoubleClickOpens) {
    // The dot of item i's label: its cells are 9 x 8 dots on the 720 x 400 screen.
    auto on = [](int item) {
        return std::pair<int, int>{g_MenuItems[item].ubColumn * 9 + 20, g_MenuItems[item].ubRow * 8 + 3};
    };
    struct Click {
        int frame;
        std::pair<int, int> at;
    };
    const struct {
        const char* what;
        bool enhanced;
        std::vector<Click> clicks;
        int enterAt;         // 0: no Enter
        int wantStatus;
        uint8_t wantSelected;
    } cases[] = {
        {"a click selects, Enter opens", true, {{70, on(13)}}, 100, 0, 13},
        {"a double-click opens", true, {{70, on(5)}, {72, on(5)}}, 0, 0, 5},
        {"two clicks far apart in time only select", true, {{70, on(5)}, {110, on(5)}}, 0, 4, 5},
        {"a second click on another item selects that one", true, {{70, on(5)}, {72, on(20)}}, 0, 4, 20},
        {"a click beside every item selects nothing", true, {{70, {4, 4}}}, 0, 4, 2},
        {"the plain menu ignores the mouse", false, {{70, on(5)}, {72, on(5)}}, 0, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COLORS_TestReset();
        g_Enhanced = EnhancedSettings{};
        g_Enhanced.enabled = c.enhanced;
        const DriftPicture picture(120, 70);
        DriftPicture::Image image;
        picture.Fill(image);
        Recorder recorder(picture);
        recorder.onMenuFrame = [&](const MenuFrame& m) {
            if (m.pass != 1) return;
            for (const Click& k : c.clicks) {
                if (k.frame != m.index) continue;
                pc::MouseSetPosition(k.at.first, k.at.second);
                pc::MouseSetButtons(1);
                pc::MouseSetButtons(0);
            }
            if (m.index == c.enterAt) pc::PushKey(kKeyEnter);
        };
        uint8_t selected = 2;
        const headless::Result result = RunRecorded(recorder, "", [&] {
            uint8_t palette[768];
            BuildMenuPalette(&image.image, palette);
            std::vector<uint16_t> screen(4000);
            SetUpMenuDisplay();
            MenuScreen(&image.image, palette, screen.data(), &selected);
        }, 400);
        g_Enhanced = EnhancedSettings{};
        EXPECT_EQ(result.status, c.wantStatus) << result.message;
        EXPECT_EQ(selected, c.wantSelected);
    }
}

}  // namespace
}  // namespace program_test

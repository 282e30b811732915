// The host core: pacing to real time, the changes not shown yet, the key table, screenshot
// names and links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/cli/command_line.h"
#include "hosts/core/changes.h"
#include "hosts/core/key_table.h"
#include "hosts/core/link_fragment.h"
#include "hosts/core/pacing.h"
#include "hosts/core/screenshot_name.h"

namespace {

// Checks the host logic that needs no window or real clock: when a retrace is due, which parts of
// a picture still wait to be shown, and how keys, screenshot numbers and link fragments become
// codes, names and options. Times are int64_t nanoseconds handed in by the tests, so nothing here
// sleeps. The pacing tests share one order of calls: StartPacing sets a Pacer's origin,
// EndIdleSleep may note a sleep, and PaceRetrace then works from both and may move the origin. The
// link tests take a fragment to arguments, on to the command line's parser, and its complaint back
// to the link's words.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kFrame = 14'268'000;  // a 70 Hz frame, near enough

TEST(HostPacing, RetraceStepsOnTimeLateAndBehindASleep) {
    struct Case {
        const char* what;
        int64_t sleptUntil;  // 0: no key-wait sleep yet
        // The model time of a retrace counts from the start of pacing, while now is real time; the
        // two meet through the pacer's origin, as due = origin + model.
        int64_t model, now;
        int64_t wakeAt, due;
        bool behind;
        int64_t originAfter;
    };
    // The third row is 40 - 14 = 26 ms late, more than a frame of 14.268 ms, so the origin moves
    // from 0 to 26 ms and the retrace falls due at 26 + 14 = 40 ms. The second is only 6 ms late
    // and keeps its origin. The fourth is 50 ms late and keeps it too: its due time lies before
    // the end of the sleep at 100 ms, so it counts as behind, not as a stall.
    const std::vector<Case> cases = {
        {"early: sleeps to the retrace", 0, 14 * kMs, 5 * kMs, 14 * kMs, 14 * kMs, false, 0},
        {"late by less than a frame: at once, clock kept", 0, 14 * kMs, 20 * kMs, 14 * kMs, 14 * kMs, false, 0},
        {"late by more: at once, clock taken up", 0, 14 * kMs, 40 * kMs, 40 * kMs, 40 * kMs, false, 26 * kMs},
        {"behind a key-wait sleep: run through", 100 * kMs, 50 * kMs, 100 * kMs, 50 * kMs, 50 * kMs, true, 0},
        {"past the sleep: paced again", 100 * kMs, 101 * kMs, 100 * kMs, 101 * kMs, 101 * kMs, false, 0},
    };
    for (const Case& c : cases) {
        // A new pacer for each row, because a moved origin or a noted sleep would carry over into
        // the next one.
        hostcore::Pacer pacer;
        hostcore::StartPacing(pacer, 0);
        if (c.sleptUntil != 0) hostcore::EndIdleSleep(pacer, c.sleptUntil);
        const hostcore::PaceStep step = hostcore::PaceRetrace(pacer, c.model, c.now, kFrame);
        // A wake time already past, such as 14 ms when it is 20 ms, means there is nothing to wait
        // for; the pacer does not raise it to the present.
        EXPECT_EQ(step.wakeAt, c.wakeAt) << c.what;
        EXPECT_EQ(step.due, c.due) << c.what;
        EXPECT_EQ(step.behind, c.behind) << c.what;
        EXPECT_EQ(pacer.origin, c.originAfter) << c.what;
    }
}

// After a stall the next frame is due one frame after the late one, not at once (no burst).
TEST(HostPacing, NoBurstAfterALateFrame) {
    hostcore::Pacer pacer;
    hostcore::StartPacing(pacer, 1000 * kMs);
    // The frame was due at 1014.268 ms and comes at 1500 ms, so the origin moves to 1500 - 14.268
    // = 1485.732 ms.
    hostcore::PaceRetrace(pacer, kFrame, 1000 * kMs + 500 * kMs, kFrame);
    const hostcore::PaceStep next = hostcore::PaceRetrace(pacer, 2 * kFrame, 1000 * kMs + 501 * kMs, kFrame);
    // Two frames of model time on the moved origin give 1485.732 + 28.536 = 1514.268 ms. With the
    // old origin the second frame would have been due at 1028.536 ms, long past, and would have
    // followed at once.
    EXPECT_EQ(next.wakeAt, 1000 * kMs + 500 * kMs + kFrame);
    EXPECT_FALSE(next.behind);
}

// Of the frames run through behind a sleep only the one that reaches the present is shown.
TEST(HostPacing, OnlyThePresentFrameOfACatchUpIsShown) {
    hostcore::Pacer pacer;
    hostcore::StartPacing(pacer, 0);
    // The sleep ends at the same 1000 ms that is passed as the present below, so the retraces due
    // before it are the ones to run through.
    hostcore::EndIdleSleep(pacer, 1000 * kMs);
    int shown = 0;
    int64_t shownDue = 0;
    // Frame 70 is due at 70 x 14.268 = 998.76 ms and frame 71 at 1013.028 ms, so 80 frames reach
    // well past the sleep and cover both sides of its end.
    for (int frame = 1; frame <= 80; ++frame) {
        const hostcore::PaceStep step = hostcore::PaceRetrace(pacer, frame * kFrame, 1000 * kMs, kFrame);
        // From frame 71 on the steps are no longer behind and are paced as usual, so they must not
        // be counted as part of the catch-up.
        if (step.behind && hostcore::ShowsFrame(step, 1000 * kMs, kFrame)) {
            ++shown;
            shownDue = step.due;
        }
    }
    EXPECT_EQ(shown, 1);
    // Together the two checks say that the present falls within the shown frame's own time: 998.76
    // <= 1000 < 1013.028. Frame 69 ends at 998.76 ms and is therefore passed over.
    EXPECT_GT(shownDue + kFrame, 1000 * kMs);
    EXPECT_LE(shownDue, 1000 * kMs);
}

TEST(HostPacing, IdleWakesTheFrameBeforeTheNextChange) {
    // The second argument is a period in frames, with changes at its multiples; 0 means there is
    // no such period, and the answer 0 then stands for no wake frame.
    EXPECT_EQ(hostcore::IdleWakeFrame(40, 0), 0u);   // nothing changes by itself: wait for a key
    EXPECT_EQ(hostcore::IdleWakeFrame(5, 8), 7u);     // cursor: changes at 8
    EXPECT_EQ(hostcore::IdleWakeFrame(7, 8), 7u);     // the frame before a change: no sleep
    // Frame 16 is itself a multiple of 16, so the next change is at 32 and the wake frame is 31,
    // not 15.
    EXPECT_EQ(hostcore::IdleWakeFrame(16, 16), 31u);  // blinking
    hostcore::Pacer pacer;
    hostcore::StartPacing(pacer, 100 * kMs);
    // The origin of 100 ms, the model time of 10 ms at frame 3 and two more frames of 2 ms each
    // give 100 + 10 + (5 - 3) x 2 = 114 ms.
    EXPECT_EQ(hostcore::DueOfFrame(pacer, 10 * kMs, 3, 5, 2.0 * kMs), 114 * kMs);
}

TEST(HostChanges, PendingRectanglesGrowUntilTheyAreTheWholePicture) {
    std::vector<pc::Rect> pending;
    hostcore::AddChanges(pending, {}, 720, 400, 3);
    EXPECT_TRUE(pending.empty());
    hostcore::AddChanges(pending, {{0, 0, 9, 8}, {9, 0, 9, 8}}, 720, 400, 3);
    EXPECT_EQ(pending.size(), 2u);
    // Two waiting and two new make four, over the limit of 3 given here, so the list is replaced
    // by one rectangle of the whole 720 x 400 picture.
    hostcore::AddChanges(pending, {{0, 8, 9, 8}, {9, 8, 9, 8}}, 720, 400, 3);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], (pc::Rect{0, 0, 720, 400}));
    hostcore::AddChanges(pending, {{5, 5, 1, 1}}, 720, 400, 3);  // already covered
    EXPECT_EQ(pending.size(), 1u);
}

// The window's list of changes not yet shown: the tracker's 1024 rectangles a frame fit four
// times, a fifth frame makes it the whole picture.
TEST(HostChanges, TheDefaultLimitHoldsFourFullFramesOfRectangles) {
    std::vector<pc::Rect> pending;
    // All 1024 are the same rectangle, which shows that equal ones are counted one by one and not
    // merged.
    const std::vector<pc::Rect> frame(1024, pc::Rect{1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) hostcore::AddChanges(pending, frame, 320, 200);
    // 4 x 1024 = 4096 rectangles just fill the limit without tripping it; the single one added
    // next is number 4097 and does.
    EXPECT_EQ(pending.size(), hostcore::kMaxPendingRects);
    hostcore::AddChanges(pending, {{0, 0, 1, 1}}, 320, 200);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], (pc::Rect{0, 0, 320, 200}));
}

TEST(HostChanges, RectangleAsOpaqueRgbaAndWhetherItIsLit) {
    pc::Picture p;
    p.width = 4;
    p.height = 3;
    p.rgb.assign(4 * 3 * 3, 0);
    p.rgb[(2 * 4 + 3) * 3 + 1] = 0x80;  // pixel (3, 2): green
    // Room for 2 x 2 pixels of four bytes. The filler 7 occurs nowhere in the expected result, so
    // a byte left unwritten would show.
    std::vector<uint8_t> rgba(2 * 2 * 4, 7);
    // The rectangle covers columns 2 and 3 of rows 1 and 2, and its pixels are packed without
    // gaps, so the green pixel (3, 2) comes last in the output.
    hostcore::RectToRgba(p, {2, 1, 2, 2}, rgba.data());
    const std::vector<uint8_t> expected = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0x80, 0, 255};
    EXPECT_EQ(rgba, expected);
    EXPECT_TRUE(hostcore::RectLit(p, {2, 1, 2, 2}));
    // This one stops at column 2, just short of the green pixel. A rectangle is lit as soon as one
    // of its pixels is not black.
    EXPECT_FALSE(hostcore::RectLit(p, {0, 0, 3, 3}));
}

// The key table both hosts' keyboards go through.
TEST(HostKeyTable, KeysByPlaceAndCtrlLetters) {
    using hostcore::HostKey;
    using hostcore::KeyDownCode;
    // A code holds the scan code in its high byte and the character in its low byte: 0x1C and 13
    // for Enter. A low byte of 0 marks an extended key, and a result of 0 means that the table has
    // no key to give.
    EXPECT_EQ(KeyDownCode(HostKey::kEnter, 0, 0), 0x1C0D);
    EXPECT_EQ(KeyDownCode(HostKey::kEscape, 0, hostcore::kModNumLock), 0x011B);
    EXPECT_EQ(KeyDownCode(HostKey::kTab, 0, 0), 0x0F09);
    EXPECT_EQ(KeyDownCode(HostKey::kTab, 0, hostcore::kModShift), 0x0F00);
    EXPECT_EQ(KeyDownCode(HostKey::kPageDown, 0, 0), 0x5100);
    // The keypad is the cursor block with NumLock off; with it on, it types (nothing here).
    EXPECT_EQ(KeyDownCode(HostKey::kPad8, 0, 0), 0x4800);
    EXPECT_EQ(KeyDownCode(HostKey::kPadDecimal, 0, 0), 0x5300);
    EXPECT_EQ(KeyDownCode(HostKey::kPad8, 0, hostcore::kModNumLock), 0);
    EXPECT_EQ(KeyDownCode(hostcore::FunctionKey(1), 0, 0), 0x3B00);
    // The ten function keys have consecutive scan codes: 0x3B + 9 = 0x44. From 11 on they share
    // one value that gives no code, even with a letter and Ctrl.
    EXPECT_EQ(KeyDownCode(hostcore::FunctionKey(10), 0, 0), 0x4400);
    EXPECT_EQ(hostcore::FunctionKey(11), HostKey::kOtherFunction);
    EXPECT_EQ(KeyDownCode(HostKey::kOtherFunction, 'a', hostcore::kModCtrl), 0);
    // Ctrl with the layout's letter; not with Alt too, and not without a letter.
    EXPECT_EQ(KeyDownCode(HostKey::kOther, 'a', hostcore::kModCtrl), 0x1E01);
    // The low byte is the letter's place in the alphabet, 3 for c, and Shift held as well makes no
    // difference.
    EXPECT_EQ(KeyDownCode(HostKey::kOther, 'c', hostcore::kModCtrl | hostcore::kModShift), 0x2E03);
    EXPECT_EQ(KeyDownCode(HostKey::kOther, 'a', hostcore::kModCtrl | hostcore::kModAlt), 0);
    EXPECT_EQ(KeyDownCode(HostKey::kOther, '8', hostcore::kModCtrl), 0);
    // A plain letter gets no code from this table; without Ctrl the character passed in is not
    // used.
    EXPECT_EQ(KeyDownCode(HostKey::kOther, 'a', 0), 0);
}

TEST(HostChanges, RectangleIntoTheWholePictureAsRgba) {
    pc::Picture p;
    p.width = 4;
    p.height = 3;
    p.rgb.assign(4 * 3 * 3, 0);
    p.rgb[(2 * 4 + 3) * 3 + 1] = 0x80;  // pixel (3, 2): green
    p.rgb[(0 * 4 + 0) * 3 + 0] = 0x40;  // pixel (0, 0): red, outside the rectangle
    std::vector<uint8_t> frame(4 * 3 * 4, 7);
    // The target here is a buffer of the whole picture's size, and the rectangle is written at its
    // own place in it. Bytes outside must stay as they were, hence the filler 7 and the red pixel
    // at (0, 0), which would appear if too much were copied.
    hostcore::RectIntoRgbaFrame(p, {2, 1, 2, 2}, frame.data());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* px = frame.data() + (y * 4 + x) * 4;
            const bool inside = x >= 2 && y >= 1;
            const std::vector<uint8_t> got(px, px + 4);
            const std::vector<uint8_t> want = !inside ? std::vector<uint8_t>{7, 7, 7, 7}
                                              : x == 3 && y == 2 ? std::vector<uint8_t>{0, 0x80, 0, 255}
                                                                 : std::vector<uint8_t>{0, 0, 0, 255};
            EXPECT_EQ(got, want) << "pixel " << x << ", " << y;
        }
    }
}

TEST(HostChanges, EveryPixelOfARectangleKeepsItsOwnColours) {
    pc::Picture p;
    p.width = 7;
    p.height = 5;
    p.rgb.resize(7 * 5 * 3);
    // 37 is odd, so i * 37 + 11 gives no value twice within 256 steps, and the 105 bytes here all
    // differ. A wrong row, column or colour order therefore cannot match by chance.
    for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = static_cast<uint8_t>(i * 37 + 11);
    // The whole picture, one with a margin at the left and right, the last pixel alone, and one
    // that touches the right edge.
    for (const pc::Rect r : {pc::Rect{0, 0, 7, 5}, pc::Rect{1, 2, 5, 3}, pc::Rect{6, 4, 1, 1}, pc::Rect{3, 0, 4, 2}}) {
        std::vector<uint8_t> rgba(static_cast<size_t>(r.w) * r.h * 4, 0);
        std::vector<uint8_t> frame(7 * 5 * 4, 0);
        hostcore::RectToRgba(p, r, rgba.data());
        hostcore::RectIntoRgbaFrame(p, r, frame.data());
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                const uint8_t* src = p.rgb.data() + ((r.y + y) * 7 + r.x + x) * 3;
                const std::vector<uint8_t> want = {src[0], src[1], src[2], 255};
                // The packed output steps by the rectangle's width, the frame below by the
                // picture's width of 7.
                const uint8_t* a = rgba.data() + (y * r.w + x) * 4;
                const uint8_t* b = frame.data() + ((r.y + y) * 7 + r.x + x) * 4;
                EXPECT_EQ(std::vector<uint8_t>(a, a + 4), want) << x << ", " << y;
                EXPECT_EQ(std::vector<uint8_t>(b, b + 4), want) << x << ", " << y;
            }
        }
    }
}

TEST(HostChanges, NeighbouringRectanglesAreJoinedForTheDisplay) {
    std::vector<pc::Rect> joined;
    hostcore::JoinForDisplay({}, joined, 100);
    EXPECT_TRUE(joined.empty());
    // Side by side and the row below: nothing between them, one rectangle.
    hostcore::JoinForDisplay({{0, 0, 9, 8}, {9, 0, 9, 8}, {0, 8, 18, 8}}, joined, 0);
    EXPECT_EQ(joined, (std::vector<pc::Rect>{{0, 0, 18, 16}}));
    // A gap of 9 x 8 = 72 pixels: joined when a call is worth that much, else kept apart.
    hostcore::JoinForDisplay({{0, 0, 9, 8}, {18, 0, 9, 8}}, joined, 72);
    EXPECT_EQ(joined, (std::vector<pc::Rect>{{0, 0, 27, 8}}));
    hostcore::JoinForDisplay({{0, 0, 9, 8}, {18, 0, 9, 8}}, joined, 71);
    EXPECT_EQ(joined, (std::vector<pc::Rect>{{0, 0, 9, 8}, {18, 0, 9, 8}}));
    // Far apart corners stay apart; empty rectangles are left out.
    hostcore::JoinForDisplay({{0, 0, 9, 8}, {5, 5, 0, 3}, {711, 392, 9, 8}}, joined, 2048);
    EXPECT_EQ(joined, (std::vector<pc::Rect>{{0, 0, 9, 8}, {711, 392, 9, 8}}));
    // Every pixel of the given rectangles is inside one of the joined ones.
    const std::vector<pc::Rect> cells = {{0, 0, 9, 8}, {27, 0, 9, 8}, {90, 8, 9, 16}, {0, 40, 720, 16}, {360, 200, 9, 8}};
    hostcore::JoinForDisplay(cells, joined, 2048);
    for (const pc::Rect& c : cells) {
        bool inside = false;
        for (const pc::Rect& j : joined) {
            // The cell must lie wholly within a single joined rectangle; being covered by two of
            // them together would not count.
            inside = inside || (c.x >= j.x && c.y >= j.y && c.x + c.w <= j.x + j.w && c.y + c.h <= j.y + j.h);
        }
        EXPECT_TRUE(inside) << c.x << ", " << c.y;
    }
}

TEST(HostScreenshots, NumberedNames) {
    EXPECT_EQ(hostcore::ScreenshotName(1, "png"), "velquor-0001.png");
    EXPECT_EQ(hostcore::ScreenshotName(9999, "gif"), "velquor-9999.gif");
    // Numbers run from 1 to 9999, as four digits allow; outside that range the name is empty,
    // which a caller has to check before using it.
    EXPECT_EQ(hostcore::ScreenshotName(0, "png"), "");
    EXPECT_EQ(hostcore::ScreenshotName(10000, "png"), "");
}

// A number is used when a shot of either format has it.
TEST(HostScreenshots, ANumberIsUsedInEitherFormat) {
    const auto folder = [](const std::vector<std::string>& names) {
        // The names are captured by copy, so the returned function does not depend on how long its
        // argument lives.
        return [names](const std::string& name) {
            for (const std::string& n : names) {
                if (n == name) return true;
            }
            return false;
        };
    };
    EXPECT_FALSE(hostcore::ScreenshotNumberUsed(1, folder({})));
    EXPECT_TRUE(hostcore::ScreenshotNumberUsed(1, folder({"velquor-0001.png"})));
    EXPECT_TRUE(hostcore::ScreenshotNumberUsed(2, folder({"velquor-0002.gif"})));
    // Neither name counts for 3: one is a known format with another number, the other has the
    // number but not one of the two formats.
    EXPECT_FALSE(hostcore::ScreenshotNumberUsed(3, folder({"velquor-0002.gif", "velquor-0003.jpg"})));
}

TEST(HostLinks, FragmentsAsTheOptionsThatDoTheSame) {
    struct Case {
        const char* fragment;
        std::vector<std::string> args;
        const char* error;  // a part of the message; nullptr: none
    };
    // A leading # is optional and empty parts between & are skipped. An open key brings --enhanced
    // with it, while goto alone does not. Values are %-decoded, so an escape cut short (%2) or
    // without hex digits (%zz) is an error.
    const std::vector<Case> cases = {
        {"", {}, nullptr},
        {"#", {}, nullptr},
        {"#open=u4/britannia&goto=Britain&zoom=2",
         {"--enhanced", "--open", "u4/britannia", "--goto", "Britain", "--zoom", "2"}, nullptr},
        {"open=u5/britannia&goto=Lord%20British's%20Castle",
         {"--enhanced", "--open", "u5/britannia", "--goto", "Lord British's Castle"}, nullptr},
        {"enhanced", {"--enhanced"}, nullptr},
        {"enhanced&vesa=640x480", {"--enhanced", "--vesa", "640x480"}, nullptr},
        {"goto=Britain", {"--goto", "Britain"}, nullptr},  // the command line refuses it
        {"open=u4/britannia&&zoom=1", {"--enhanced", "--open", "u4/britannia", "--zoom", "1"}, nullptr},
        {"open=u4%2", {}, "%-encoded"},
        {"open=u4%zz", {}, "%-encoded"},
        {"open", {}, "needs a value"},
        {"data=/etc", {}, "does not know"},
        {"enhanced=0", {}, "takes no value"},
    };
    for (const Case& c : cases) {
        const hostcore::LinkArguments got = hostcore::LinkFragmentArguments(c.fragment);
        if (c.error) {
            EXPECT_NE(got.error.find(c.error), std::string::npos) << c.fragment << ": " << got.error;
            // A fragment with an error yields no arguments at all, not even those of the parts
            // before the mistake.
            EXPECT_TRUE(got.args.empty()) << c.fragment;
        } else {
            EXPECT_EQ(got.error, "") << c.fragment;
            EXPECT_EQ(got.args, c.args) << c.fragment;
        }
    }
}

TEST(HostLinks, MadeLinksReadBack) {
    // The & in the name has to be encoded, since a bare one would end the value and start a new
    // key; the space must not appear as such either.
    const std::string fragment = hostcore::LinkFragment("u4/britannia", "Lord British's Castle & Moat", 3);
    EXPECT_EQ(fragment.find(' '), std::string::npos);
    const hostcore::LinkArguments back = hostcore::LinkFragmentArguments(fragment);
    const std::vector<std::string> expected = {"--enhanced", "--open", "u4/britannia", "--goto",
                                               "Lord British's Castle & Moat", "--zoom", "3"};
    EXPECT_EQ(back.args, expected);
}

// A link the command line refuses is told in the link's words: its keys, no options.
TEST(HostLinks, RefusedLinksAreToldInTheLinksWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"open=u4/britannia&zoom=9", "zoom must be 0 to 4"},
        {"goto=Britain", "goto works only with open=MAP"},
        {"zoom=2", "zoom works only with open=MAP"},
        {"enhanced&vesa=1024x768", "vesa must be 640x480 or 800x600"},
        {"open=u4/nowhere", "open: "},
        {"open=u4/britannia&goto=", "goto needs the name of a place"},
    };
    for (const auto& [fragment, words] : cases) {
        const hostcore::LinkArguments link = hostcore::LinkFragmentArguments(fragment);
        // Each of these fragments is well formed, so reading it succeeds and the refusal comes
        // from the command line. Even goto= passes, because its value is present though empty.
        ASSERT_EQ(link.error, "") << fragment;
        const cli::Parsed parsed = cli::ParseCommandLine(link.args);
        ASSERT_EQ(parsed.action, cli::Action::kUsage) << fragment;
        const std::string said = hostcore::LinkProblemInPageWords(parsed.error);
        // rfind from position 0 finds the words only at the very start, so the message must begin
        // with the link's key.
        EXPECT_EQ(said.rfind(words, 0), 0u) << fragment << ": " << parsed.error << " -> " << said;
        EXPECT_EQ(said.find("--"), std::string::npos) << fragment << ": " << said;
    }
}

}  // namespace

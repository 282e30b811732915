// Standard output: what the program printed since reset.
#include <string>
#include <vector>

#include "fixture.h"

using namespace pctest;

namespace {
class Stdout : public PcCore {};

// The BIOS's cursor position on page 0 (column, row), in its data area at 0x450.
uint16_t Cursor() {
    const auto* bda = static_cast<const uint8_t*>(PC_Linear(0x450));
    return static_cast<uint16_t>(bda[0] | bda[1] << 8);
}
}  // namespace

TEST_F(Stdout, PrintfCollectsTheText) {
    // The result counts formatted characters: 7 + 13 for the path, whose escaped backslash is one
    // character, + 8 + 1 for the newline.
    EXPECT_EQ(PC_Printf("ERROR: %s missing\n", "DATA\\LOGO.RAW"), 29);
    EXPECT_EQ(PC_Printf("%d bytes", 8192), 10);
    EXPECT_EQ(pc::StdoutText(), "ERROR: DATA\\LOGO.RAW missing\n8192 bytes");
    const std::string longLine(3000, 'x');
    EXPECT_EQ(PC_Printf("%s|", longLine.c_str()), 3001);
    // 39 is the 29 + 10 characters already collected, since calls append.
    EXPECT_EQ(pc::StdoutText().size(), 39u + 3001u);
    EXPECT_EQ(pc::StdoutText().back(), '|');
    pc::ClearStdoutText();
    EXPECT_TRUE(pc::StdoutText().empty());
    // Gives Reset some text to clear.
    PC_Printf("again");
    pc::Reset();
    EXPECT_TRUE(pc::StdoutText().empty());
}

TEST_F(Stdout, EchoCopiesToTheHostsStdoutOnlyWhenOn) {
    pc::SetStdoutEcho(true);
    testing::internal::CaptureStdout();
    PC_Printf("shown %c\n", 'A');
    // Echo goes off while capture still runs, so the second print would show up there if it
    // leaked.
    pc::SetStdoutEcho(false);
    PC_Printf("kept only");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown A\n");
    EXPECT_EQ(pc::StdoutText(), "shown A\nkept only");
}

TEST_F(Stdout, EchoShowsDosCharactersAsUtf8AndKeepsTheBytes) {
    pc::SetStdoutEcho(true);
    testing::internal::CaptureStdout();
    // A hex escape takes in every hex digit after it; the t and the spaces end these at one byte
    // each.
    PC_Printf("\xFE item \x82t\xE9 \xC4\n");
    pc::SetStdoutEcho(false);
    // 0xFE small square, 0x82 e acute, 0xE9 capital theta, 0xC4 box-drawing horizontal.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\u25A0 item \u00E9t\u0398 \u2500\n");
    EXPECT_EQ(pc::StdoutText(), "\xFE item \x82t\xE9 \xC4\n");
}

// The page prints through the machine while the program waits (the importer's converter):
// none of it may reach the program's screen, the host's stdout or what the program printed.
TEST_F(Stdout, SetAsideTextReachesNeitherTheScreenNorTheProgramsText) {
    PC_Printf("program\n");
    std::vector<uint8_t> screen(4000);
    PC_BusRead(0xB8000, screen.data(), screen.size());
    const uint16_t cursor = Cursor();
    pc::SetStdoutEcho(true);
    testing::internal::CaptureStdout();
    {
        pc::StdoutAside aside;
        PC_Printf("ERROR: the converter says\nsomething\n");
        EXPECT_EQ(pc::StdoutText(), "program\nERROR: the converter says\nsomething\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    pc::SetStdoutEcho(false);
    EXPECT_EQ(pc::StdoutText(), "program\n");
    std::vector<uint8_t> after(4000);
    PC_BusRead(0xB8000, after.data(), after.size());
    EXPECT_EQ(after, screen);
    EXPECT_EQ(Cursor(), cursor);
    PC_Printf("on");
    EXPECT_EQ(pc::StdoutText(), "program\non");
}

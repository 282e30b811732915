// Standard output: what the program printed since reset.
#include <string>

#include "fixture.h"

using namespace pctest;

namespace {
class Stdout : public PcCore {};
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

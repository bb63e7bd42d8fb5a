// Console output: plain text on a pipe or file, colours on a terminal, and
// the lines in the order they were printed whichever path they took.
#include "test_support.h"

#include "updater/console_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace ravflash;
using namespace updater_test;

namespace {

// Checks the three print functions on stdout. On a pipe or file they write the formatted text
// alone and return its length. Mixed with std::printf they keep the order of the calls. Text past
// the formatter's limit is cut. On a terminal each coloured text sits between its colour sequence
// and a reset.
TEST(ConsoleOut, PlainTextWhenNotATerminalAndCountsReturned)
{
    StdoutCapture out;
    EXPECT_EQ(print_red("set reboot error.\n"), 18);
    // 24 is the length of "Update block 29 success\r", 23 characters plus the carriage return. Off
    // a terminal, no colour bytes are written or counted.
    EXPECT_EQ(print_green("Update block %d success\r", 29), 24);
    EXPECT_EQ(print_plain("Please wait......\n"), 18);
    EXPECT_EQ(out.text(), "set reboot error.\nUpdate block 29 success\rPlease wait......\n");
}

TEST(ConsoleOut, BufferedAndDirectLinesKeepTheirOrder)
{
    StdoutCapture out;
    std::printf("one\n");
    print_green("two\n");
    std::printf("three\r");
    print_red("four\n");
    std::printf("five\n");
    print_plain("six\n");
    EXPECT_EQ(out.text(), "one\ntwo\nthree\rfour\nfive\nsix\n");
}

// The count returned is what was written, 1023, not the 1500 characters asked for.
TEST(ConsoleOut, LongTextIsCutAtTheFormattersLimit)
{
    std::string big(1500, 'x');
    StdoutCapture out;
    EXPECT_EQ(print_plain("%s", big.c_str()), 1023);
    EXPECT_EQ(out.text(), std::string(1023, 'x'));
}

TEST(ConsoleOut, ColoursOnATerminalAndTheSavedAttributesRestored)
{
    TerminalCapture terminal;
    if (!terminal.ok())
        GTEST_SKIP() << "no pseudo terminal";
    print_red("bad\n");
    print_green("good\n");
    print_plain("plain\n");
    EXPECT_EQ(terminal.text(), "\x1b[0;91mbad\n\x1b[0m\x1b[0;92mgood\n\x1b[0mplain\n");
}

}  // namespace

// Console output: plain text on a pipe or file, colours on a terminal, and
// the lines in the order they were printed whichever path they took.
#include "test_support.h"

#include "updater/console_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace updater_test;

namespace {

TEST(ConsoleOut, PlainTextWhenNotATerminalAndCountsReturned)
{
    StdoutCapture out;
    EXPECT_EQ(print_red("set reboot error.\n"), 18);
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

TEST(ConsoleOut, LongTextIsCutAtTheFormattersLimit)
{
    std::string big(1500, 'x');
    StdoutCapture out;
    EXPECT_EQ(print_plain("%s", big.c_str()), 1023);
    EXPECT_EQ(out.text(), std::string(1023, 'x'));
}

TEST(ConsoleOut, ColoursOnATerminalAndTheSavedAttributesRestored)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo terminal";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::fflush(stdout);
    int saved = dup(1);
    dup2(slave, 1);
    print_red("bad\n");
    print_green("good\n");
    print_plain("plain\n");
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(slave);

    std::string got;
    char buf[512];
    // The terminal turns "\n" into "\r\n"; read what is there without blocking.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    close(master);
    EXPECT_EQ(got, "\x1b[0;91mbad\r\n\x1b[0m\x1b[0;92mgood\r\n\x1b[0mplain\r\n");
}

}  // namespace

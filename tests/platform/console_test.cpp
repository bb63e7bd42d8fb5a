/*
 * Tests the Win32 console calls of the platform layer. wvsprintfA must format like the Windows
 * call and cap its output. Colour changes on a redirected stdout must leave the written bytes
 * untouched and restore the saved attribute. Sleep must go through a hook that a test installs.
 */
#include "platform/test_seam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The '#' fill means a terminator that wvsprintfA did not write cannot pass for one already in the
// buffer, so the strlen check confirms the count it returned.
std::string format(const char *fmt, ...)
{
    char out[1100];
    std::memset(out, '#', sizeof out);
    va_list args;
    va_start(args, fmt);
    int n = wvsprintfA(out, fmt, args);
    va_end(args);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(out));
    return out;
}

}  // namespace

TEST(Console, FormatsLikeWvsprintfAndStopsAt1024Bytes)
{
    EXPECT_EQ(format("Update block %d success\r", 29), "Update block 29 success\r");
    EXPECT_EQ(format("%s %02X", "serial", 0x2A), "serial 2A");
    // A 2000-character argument comes back as 1023 characters plus the terminator, which is 1024
    // bytes. The 1100-byte buffer leaves room for '#' bytes past that point.
    EXPECT_EQ(format("%s", std::string(2000, 'a').c_str()).size(), 1023u);
}

TEST(Console, ColoursOnAPipeOrFileChangeNothingInTheOutput)
{
    testing::internal::CaptureStdout();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    // With stdout captured to a file, the screen-buffer query and attribute calls must still
    // succeed, because callers set colours without checking where output goes.
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    EXPECT_TRUE(SetConsoleTextAttribute(out, FOREGROUND_RED | FOREGROUND_INTENSITY));
    DWORD n;
    EXPECT_TRUE(WriteFile(out, "red\n", 4, &n, nullptr));
    EXPECT_TRUE(SetConsoleTextAttribute(out, info.wAttributes));
    CONSOLE_SCREEN_BUFFER_INFO after;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &after));
    EXPECT_EQ(after.wAttributes, info.wAttributes);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "red\n");
    // Closing a standard handle reports success, and the zero-length write after it shows the
    // handle still works.
    EXPECT_TRUE(CloseHandle(out));  // standard handles stay usable
    EXPECT_TRUE(WriteFile(out, "", 0, &n, nullptr));
}

TEST(Console, SleepGoesThroughTheHook)
{
    DWORD slept = 0;
    // The hook adds up the milliseconds instead of sleeping (5000 + 500 = 5500), and is reset to
    // nullptr before the check so later tests sleep normally.
    platform::set_sleep_hook([&](DWORD ms) { slept += ms; });
    Sleep(5000);
    Sleep(500);
    platform::set_sleep_hook(nullptr);
    EXPECT_EQ(slept, 5500u);
}

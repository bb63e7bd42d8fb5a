// Console handles, colours and timing. Colours become ANSI sequences on a
// terminal and nothing at all when the output goes to a pipe or a file.
#include "platform/test_seam.h"

#include "handle.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Three handles for fds 0, 1 and 2, set up once under call_once and marked as consoles; each call
// for the same fd returns the same pointer.
platform::FileHandle *std_handle(int fd)
{
    static platform::FileHandle handles[3];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            handles[i].fd = i;
            handles[i].console = true;
        }
    });
    return &handles[fd];
}

constexpr WORD kDefaultAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
// Kept so that GetConsoleScreenBufferInfo reports the last attributes set, even when output is not
// a terminal.
WORD currentAttributes = kDefaultAttributes;

std::mutex sleepMutex;
std::function<void(DWORD)> sleepHook;

}  // namespace

HANDLE GetStdHandle(DWORD which)
{
    if (which == STD_INPUT_HANDLE)
        return std_handle(0);
    if (which == STD_OUTPUT_HANDLE)
        return std_handle(1);
    if (which == STD_ERROR_HANDLE)
        return std_handle(2);
    return INVALID_HANDLE_VALUE;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode)
{
    platform::FileHandle *h = platform::to_file(console);
    // A standard handle redirected to a pipe or a file fails isatty, so callers see no console
    // mode.
    if (!h || !h->console || !isatty(h->fd))
        return FALSE;
    if (mode)
        *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;  // a console's defaults
    return TRUE;
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, PCONSOLE_SCREEN_BUFFER_INFO info)
{
    platform::FileHandle *h = platform::to_file(console);
    if (!h || !h->console || !info)
        return FALSE;
    *info = CONSOLE_SCREEN_BUFFER_INFO();
    // A fixed 80x25 buffer is reported, whatever the terminal's real size.
    info->dwSize = {80, 25};
    info->srWindow = {0, 0, 79, 24};
    info->dwMaximumWindowSize = {80, 25};
    info->wAttributes = currentAttributes;
    return TRUE;
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes)
{
    platform::FileHandle *h = platform::to_file(console);
    if (!h || !h->console)
        return FALSE;
    currentAttributes = attributes;
    // The attributes are recorded before this check, so redirected output still reports them but
    // gets no escape bytes.
    if (!isatty(h->fd))
        return TRUE;
    char seq[16];
    // The default white resets the terminal to its own colours instead of choosing one.
    if (attributes == kDefaultAttributes) {
        std::snprintf(seq, sizeof seq, "\x1b[0m");
    } else {
        // Maps Windows bits R=4, G=2, B=1 to ANSI's R=1, G=2, B=4. Example: FOREGROUND_RED |
        // FOREGROUND_INTENSITY gives colour 1 and then 90 + 1 = 91, so "\x1b[0;91m".
        int colour = ((attributes & FOREGROUND_RED) ? 1 : 0) | ((attributes & FOREGROUND_GREEN) ? 2 : 0) |
                     ((attributes & FOREGROUND_BLUE) ? 4 : 0);
        std::snprintf(seq, sizeof seq, "\x1b[0;%dm",
                      ((attributes & FOREGROUND_INTENSITY) ? 90 : 30) + colour);
    }
    DWORD written;
    return WriteFile(console, seq, static_cast<DWORD>(std::char_traits<char>::length(seq)), &written,
                     nullptr);
}

int wvsprintfA(LPSTR out, LPCSTR format, va_list args)
{
    // Like the Windows call, the output buffer is limited to 1024 bytes.
    if (!out || !format)
        return 0;
    int n = std::vsnprintf(out, 1024, format, args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // vsnprintf returns the full length it would have written; only 1023 characters fit before the
    // NUL.
    return n > 1023 ? 1023 : n;
}

void Sleep(DWORD milliseconds)
{
    // The hook is copied under the lock and called outside it, so a slow hook never blocks
    // set_sleep_hook or other sleepers.
    std::function<void(DWORD)> hook;
    {
        std::lock_guard<std::mutex> lock(sleepMutex);
        hook = sleepHook;
    }
    if (hook)
        hook(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform {

void set_sleep_hook(std::function<void(DWORD)> hook)
{
    std::lock_guard<std::mutex> lock(sleepMutex);
    // A null hook makes Sleep really sleep again.
    sleepHook = std::move(hook);
}

}  // namespace platform

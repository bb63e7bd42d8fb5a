#include "updater/console_out.h"

#include "platform/winapi.h"

#include <cstdarg>
#include <cstdio>

namespace ravflash {

namespace {

constexpr WORD kBrightRed = FOREGROUND_RED | FOREGROUND_INTENSITY;      // 12
constexpr WORD kBrightGreen = FOREGROUND_GREEN | FOREGROUND_INTENSITY;  // 10

int write_text(const char *format, va_list args)
{
    char text[1024];
    int count = wvsprintfA(text, format, args);
    // Lines printed through printf are still in the runtime's buffer; let them
    // out first so that a pipe or a file gets the lines in order too.
    std::fflush(stdout);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(count), &written, nullptr);
    return count;
}

int write_coloured(WORD attributes, const char *format, va_list args)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO saved = {};
    BOOL haveSaved = GetConsoleScreenBufferInfo(out, &saved);
    std::fflush(stdout);
    SetConsoleTextAttribute(out, attributes);
    int count = write_text(format, args);
    // Without a console there is nothing to restore (and nothing was changed).
    if (haveSaved)
        SetConsoleTextAttribute(out, saved.wAttributes);
    return count;
}

}  // namespace

int print_plain(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = write_text(format, args);
    va_end(args);
    return count;
}

int print_red(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = write_coloured(kBrightRed, format, args);
    va_end(args);
    return count;
}

int print_green(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = write_coloured(kBrightGreen, format, args);
    va_end(args);
    return count;
}

void show_printf_output_at_once()
{
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        std::setvbuf(stdout, nullptr, _IONBF, 0);
}
}  // namespace ravflash

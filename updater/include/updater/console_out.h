// Console output of ravflash: plain, bright red (errors) and bright green
// (progress and success). Each formats one text of at most 1023 characters
// and returns the number of characters formatted.
#ifndef UPDATER_CONSOLE_OUT_H
#define UPDATER_CONSOLE_OUT_H

#ifdef __GNUC__
#define UPDATER_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define UPDATER_PRINTF_LIKE
#endif

namespace ravflash {

int print_plain(const char *format, ...) UPDATER_PRINTF_LIKE;
int print_red(const char *format, ...) UPDATER_PRINTF_LIKE;
int print_green(const char *format, ...) UPDATER_PRINTF_LIKE;

// On a console, what printf prints reaches the screen at the end of each call,
// as a Windows console shows it: a progress line ending in "\r" must not wait
// in the runtime's buffer for the next line. Output to a pipe or a file stays
// buffered (its order holds anyway: the printers above flush it first). Call
// once at the start, before anything is printed.
void show_printf_output_at_once();

}  // namespace ravflash

#endif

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

}  // namespace ravflash

#endif

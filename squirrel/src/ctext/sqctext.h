// Character classes and number texts by the rules of the "C" locale, whatever
// locale the host has set: a Qt host calls setlocale(LC_ALL, "") at start, and
// scripts must still read and print '.' as the decimal point and treat only
// ASCII letters as letters. Used by the lexer, the built-in library and the
// aux library alike, so that every number text goes through one conversion.
#ifndef SQCTEXT_H
#define SQCTEXT_H

#include <cstddef>

inline bool sqi_c_isdigit(int c) { return c >= '0' && c <= '9'; }
inline bool sqi_c_isxdigit(int c) { return sqi_c_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool sqi_c_isupper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool sqi_c_islower(int c) { return c >= 'a' && c <= 'z'; }
inline bool sqi_c_isalpha(int c) { return sqi_c_isupper(c) || sqi_c_islower(c); }
inline bool sqi_c_isalnum(int c) { return sqi_c_isalpha(c) || sqi_c_isdigit(c); }
inline bool sqi_c_iscntrl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }
inline bool sqi_c_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int sqi_c_toupper(int c) { return sqi_c_islower(c) ? c - 'a' + 'A' : c; }
inline int sqi_c_tolower(int c) { return sqi_c_isupper(c) ? c - 'A' + 'a' : c; }
// Value of a hexadecimal digit (sqi_c_isxdigit must hold).
inline int sqi_c_xdigit_value(int c) { return sqi_c_isdigit(c) ? c - '0' : sqi_c_toupper(c) - 'A' + 10; }

// strtod in the "C" locale: leading white space, a sign, a decimal or
// hexadecimal ("0x") number or inf/nan; too large gives +-HUGE_VAL, too small
// 0. `*end` gets the first character not used (`s` when nothing was read).
double sqi_c_strtod(const char *s, const char **end);

// The text of `d` as printf's "%.<precision>g" gives it in the "C" locale
// ("1e+06", "-0", "inf", "-nan"), NUL-terminated in `buf` of `n` bytes.
// Returns its length (0 and an empty text when it does not fit).
size_t sqi_c_format_g(double d, int precision, char *buf, size_t n);

#endif

// Number texts by the "C" locale's rules, without the C library's
// locale-dependent strtod and printf.
#include "sqctext.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// For a number text that from_chars found out of range: whether it is too
// large (else too small). Compares the position of its first significant
// digit, plus the exponent, with the units place; hexadecimal digits weigh
// four binary places and their exponent is binary.
bool too_large(const char *p, const char *end, bool hex)
{
    long long mag = 0;
    bool significant = false, point = false;
    for (; p < end; ++p) {
        int c = (unsigned char)*p;
        if (c == '.') { point = true; continue; }
        if (!(hex ? sqi_c_isxdigit(c) : sqi_c_isdigit(c)))
            break;
        if (!point) {
            if (significant || c != '0') { significant = true; ++mag; }
        } else if (!significant) {
            if (c == '0') --mag; else significant = true;
        }
    }
    long long exp = 0;
    if (p < end && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'))) {
        ++p;
        bool neg = p < end && *p == '-';
        if (p < end && (*p == '+' || *p == '-')) ++p;
        for (; p < end && sqi_c_isdigit((unsigned char)*p); ++p)
            if (exp < 1000000000) exp = exp * 10 + (*p - '0');
        if (neg) exp = -exp;
    }
    return (hex ? mag * 4 : mag) + exp > 0;
}

} // namespace

double sqi_c_strtod(const char *s, const char **end)
{
    const char *p = s;
    while (sqi_c_isspace((unsigned char)*p))
        ++p;
    bool neg = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char *last = p + std::strlen(p);
    double d = 0;
    bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (hex) {
        const char *h = p + 2;
        if (sqi_c_isxdigit((unsigned char)h[0]) || (h[0] == '.' && sqi_c_isxdigit((unsigned char)h[1])))
            r = std::from_chars(h, last, d, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) {
            // "0x" with no hexadecimal digits: the number is the "0".
            *end = p + 1;
            return neg ? -0.0 : 0.0;
        }
    } else if (*p != '+' && *p != '-') {
        r = std::from_chars(p, last, d);
    }
    if (r.ec == std::errc::invalid_argument) {
        *end = s;
        return 0;
    }
    if (r.ec == std::errc::result_out_of_range)
        d = too_large(hex ? p + 2 : p, r.ptr, hex) ? HUGE_VAL : 0.0;
    *end = r.ptr;
    return neg ? -d : d;
}

size_t sqi_c_format_g(double d, int precision, char *buf, size_t n)
{
    if (n == 0)
        return 0;
    const char *special = nullptr;
    if (std::isnan(d))
        special = std::signbit(d) ? "-nan" : "nan";
    else if (std::isinf(d))
        special = d < 0 ? "-inf" : "inf";
    size_t len = 0;
    if (special) {
        len = std::strlen(special);
        if (len >= n)
            len = 0;
        else
            std::memcpy(buf, special, len);
    } else {
        std::to_chars_result r = std::to_chars(buf, buf + n - 1, d, std::chars_format::general, precision);
        if (r.ec == std::errc())
            len = (size_t)(r.ptr - buf);
    }
    buf[len] = '\0';
    return len;
}

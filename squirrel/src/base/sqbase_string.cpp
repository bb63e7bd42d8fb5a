// Default delegates of numbers (integer, float, bool) and strings.
#include "sqbase_internal.h"
#include "sqctext.h"

#include <cstdlib>
#include <cstring>
#include <string>

// ---- numbers ---------------------------------------------------------------

static SQInteger number_as_integer(HSQUIRRELVM v, SQInteger idx)
{
    // Booleans become 1 or 0. Integers and floats go through sq_getinteger, so a value it cannot
    // read gives 0.
    if (sq_gettype(v, idx) == OT_BOOL) {
        SQBool b = SQFalse;
        sq_getbool(v, idx, &b);
        return b ? 1 : 0;
    }
    SQInteger i = 0;
    sq_getinteger(v, idx, &i);
    return i;
}

static SQInteger number_tointeger(HSQUIRRELVM v)
{
    sq_pushinteger(v, number_as_integer(v, 1));
    return 1;
}

static SQInteger number_tofloat(HSQUIRRELVM v)
{
    if (sq_gettype(v, 1) == OT_BOOL) {
        // A bool becomes 1.0 or 0.0, since sq_getfloat does not read bools.
        sq_pushfloat(v, number_as_integer(v, 1) ? 1.0f : 0.0f);
        return 1;
    }
    SQFloat f = 0;
    sq_getfloat(v, 1, &f);
    sq_pushfloat(v, f);
    return 1;
}

static SQInteger number_tochar(HSQUIRRELVM v)
{
    // The number is cut to one character: 65 gives a one-character string holding the character
    // with code 65.
    SQChar c = (SQChar)number_as_integer(v, 1);
    sq_pushstring(v, &c, 1);
    return 1;
}

static const SQRegFunction number_funcs[] = {
    {"tointeger", number_tointeger, 1, "n|b"},
    {"tofloat", number_tofloat, 1, "n|b"},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"tochar", number_tochar, 1, "n|b"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_number(HSQUIRRELVM v) { sqbase_register_funcs(v, number_funcs); }

// ---- strings ---------------------------------------------------------------

// Parses a number the way string conversions do: texts with a '.' (or, for
// bases up to 13, an exponent letter) are read as floats, everything else
// with strtoll in `base`. Fails when no digit starts the text.
static bool parse_number(const SQChar *s, int base, bool *is_float, SQInteger *i, SQFloat *f)
{
    // Examples: "1.5" and "2e3" are read as floats, "ff" in base 16 goes to strtoll and gives 255,
    // and "abc" in base 10 fails because strtoll consumes nothing. For bases above 13, an e is not
    // taken as an exponent.
    bool floaty = std::strchr(s, '.') != nullptr ||
                  (base <= 13 && (std::strchr(s, 'e') || std::strchr(s, 'E')));
    char *end = nullptr;
    if (floaty) {
        const char *fend = nullptr;
        double d = sqi_c_strtod(s, &fend);
        // No character was consumed, so the text does not start with a number.
        if (fend == s)
            return false;
        *is_float = true;
        *f = (SQFloat)d;
        return true;
    }
    // Leading whitespace is skipped and text after the number is ignored by strtoll, so "12px"
    // gives 12.
    long long n = std::strtoll(s, &end, base);
    if (end == s)
        return false;
    *is_float = false;
    *i = n;
    return true;
}

static SQInteger string_tointeger(HSQUIRRELVM v)
{
    const SQChar *s = "";
    sq_getstring(v, 1, &s);
    SQInteger base = 10;
    if (sq_gettop(v) >= 2)
        sq_getinteger(v, 2, &base);
    bool is_float = false;
    SQInteger i = 0;
    SQFloat f = 0;
    // Base 0 lets strtoll choose the base from the text, such as a 0x prefix. Other bases outside
    // 2 to 36 get the same error as unparseable text.
    bool base_ok = base == 0 || (base >= 2 && base <= 36);
    if (!base_ok || !parse_number(s, (int)base, &is_float, &i, &f))
        return sq_throwerror(v, "cannot convert the string");
    if (is_float) {
        // The VM's own float-to-integer rule, so that "1e30" and NaN texts
        // convert like the float values they stand for.
        sq_pushfloat(v, f);
        sq_getinteger(v, -1, &i);
        sq_pop(v, 1);
    }
    sq_pushinteger(v, i);
    return 1;
}

static SQInteger string_tofloat(HSQUIRRELVM v)
{
    const SQChar *s = "";
    sq_getstring(v, 1, &s);
    bool is_float = false;
    SQInteger i = 0;
    SQFloat f = 0;
    if (!parse_number(s, 10, &is_float, &i, &f))
        return sq_throwerror(v, "cannot convert the string");
    // An integer text becomes a float as well: "7" gives 7.0.
    sq_pushfloat(v, is_float ? f : (SQFloat)i);
    return 1;
}

static SQInteger string_len(HSQUIRRELVM v)
{
    sq_pushinteger(v, sq_getsize(v, 1));
    return 1;
}

static SQInteger string_slice(HSQUIRRELVM v)
{
    const SQChar *s = "";
    sq_getstring(v, 1, &s);
    SQInteger start, end;
    // Example: "hello".slice(1, -1) resolves to 1 and 4 and pushes the 3 characters "ell".
    if (SQ_FAILED(sqbase_slice_range(v, sq_getsize(v, 1), &start, &end)))
        return SQ_ERROR;
    sq_pushstring(v, s + start, end - start);
    return 1;
}

static SQInteger string_find(HSQUIRRELVM v)
{
    const SQChar *s = "", *sub = "";
    if (SQ_FAILED(sq_getstring(v, 1, &s)) || SQ_FAILED(sq_getstring(v, 2, &sub)))
        return sq_throwerror(v, "invalid param");
    SQInteger start = 0;
    if (sq_gettop(v) >= 3)
        sq_getinteger(v, 3, &start);
    SQInteger len = sq_getsize(v, 1);
    // A start outside the string gives no result (null), even when searching for an empty string.
    if (start < 0 || start >= len)
        return 0;
    // The search runs from `start` up to the next zero byte (the text after an
    // embedded zero is reached only with a start offset past it).
    const SQChar *hit = std::strstr(s + start, sub);
    if (!hit)
        return 0;
    // The offset counts from the beginning of the whole string, not from start:
    // "banana".find("an", 2) gives 3.
    sq_pushinteger(v, (SQInteger)(hit - s));
    return 1;
}

static SQInteger change_case(HSQUIRRELVM v, int (*conv)(int))
{
    const SQChar *s = "";
    sq_getstring(v, 1, &s);
    SQInteger len = sq_getsize(v, 1);
    SQInteger start, end;
    if (SQ_FAILED(sqbase_slice_range(v, len, &start, &end)))
        return SQ_ERROR;
    // The whole string is copied and only positions start to end - 1 are converted, so
    // "hello".toupper(1, 3) gives "hELlo". Each byte passes through unsigned char, so bytes above
    // 127 reach the converter as non-negative values.
    std::string out(s, (size_t)len);
    for (SQInteger i = start; i < end; ++i)
        out[(size_t)i] = (SQChar)conv((unsigned char)out[(size_t)i]);
    sq_pushstring(v, out.data(), len);
    return 1;
}

static SQInteger string_tolower(HSQUIRRELVM v) { return change_case(v, sqi_c_tolower); }
static SQInteger string_toupper(HSQUIRRELVM v) { return change_case(v, sqi_c_toupper); }

// Spaces in the masks are skipped by sq_setparamscheck; the extra letters give the types of the
// optional arguments.
static const SQRegFunction string_funcs[] = {
    {"len", string_len, 1, "s"},
    {"tointeger", string_tointeger, -1, "sn"},
    {"tofloat", string_tofloat, 1, "s"},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"slice", string_slice, -1, "s n  n"},
    {"find", string_find, -2, "s s n "},
    {"tolower", string_tolower, -1, "s n n"},
    {"toupper", string_toupper, -1, "s n n"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_string(HSQUIRRELVM v) { sqbase_register_funcs(v, string_funcs); }

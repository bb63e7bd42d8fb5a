// The `stream` class: binary reads and writes, positioning, and the class
// declaration that file and blob share.
#include "sqstdstream.h"
#include "sqstdblob.h"

#include <cstring>
#include <vector>

// Fetches the SQStream behind `this` in stack slot 1. File and blob instances pass the tag check
// too, because sqstd_declare_stream derives their classes from the base tagged
// SQSTD_STREAM_TYPE_TAG. A null pointer, or one whose IsValid() fails, is refused.
static SQRESULT get_stream(HSQUIRRELVM v, SQStream **out)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, (SQUserPointer)SQSTD_STREAM_TYPE_TAG)))
        return sq_throwerror(v, "invalid type tag");
    SQStream *s = static_cast<SQStream *>(p);
    if (!s || !s->IsValid())
        return sq_throwerror(v, "the stream is invalid");
    *out = s;
    return SQ_OK;
}

// Declares `s` and makes the calling native return SQ_ERROR when get_stream fails, so every native
// starts with it.
#define GET_STREAM(v, s)                   \
    SQStream *s = nullptr;                 \
    if (SQ_FAILED(get_stream(v, &s)))      \
        return SQ_ERROR

template <typename T>
static bool read_raw(SQStream *s, T *out)
{
    return s->Read(out, sizeof(T)) == (SQInteger)sizeof(T);
}

static SQInteger stream_readn(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    SQInteger fmt = 0;
    sq_getinteger(v, 2, &fmt);
    bool ok = true;
    switch (fmt) {
    case 'l': { long long x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 'i': { int x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 's': { short x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 'w': { unsigned short x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 'c': { signed char x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 'b': { unsigned char x; ok = read_raw(s, &x); if (ok) sq_pushinteger(v, x); break; }
    case 'f': { float x; ok = read_raw(s, &x); if (ok) sq_pushfloat(v, x); break; }
    case 'd': { double x; ok = read_raw(s, &x); if (ok) sq_pushfloat(v, (SQFloat)x); break; }
    default: return sq_throwerror(v, "invalid format");
    }
    if (!ok)
        return sq_throwerror(v, "io error");
    return 1;
}

template <typename T>
static void write_raw(SQStream *s, T x)
{
    s->Write(&x, sizeof(T));
}

// Parameter 2 is read both as an integer and as a float, so every format works whichever number
// type the script passes. Integer formats truncate by cast, so 300 written with 'b' stores 44.
static SQInteger stream_writen(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    SQInteger fmt = 0, i = 0;
    SQFloat f = 0;
    sq_getinteger(v, 3, &fmt);
    sq_getinteger(v, 2, &i);
    sq_getfloat(v, 2, &f);
    switch (fmt) {
    case 'l': write_raw(s, (long long)i); break;
    case 'i': write_raw(s, (int)i); break;
    case 's': write_raw(s, (short)i); break;
    case 'w': write_raw(s, (unsigned short)i); break;
    case 'c': write_raw(s, (signed char)i); break;
    case 'b': write_raw(s, (unsigned char)i); break;
    case 'f': write_raw(s, (float)f); break;
    case 'd': write_raw(s, (double)f); break;
    default: return sq_throwerror(v, "invalid format");
    }
    return 0;
}

static SQInteger stream_readblob(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    SQInteger want = 0;
    sq_getinteger(v, 2, &want);
    // Clamps the request to [0, Len()], so len 10 and a request of 50 ask for 10. got, not want,
    // then sizes the blob.
    SQInteger total = s->Len();
    if (want > total)
        want = total;
    if (want < 0)
        want = 0;
    std::vector<unsigned char> buf((size_t)want);
    SQInteger got = want > 0 ? s->Read(buf.data(), want) : 0;
    // Covers a zero request as well as an empty read, so readblob never returns an empty blob.
    if (got <= 0)
        return sq_throwerror(v, "no data left to read");
    SQUserPointer dest = sqstd_createblob(v, got);
    if (!dest) {
        // No blob class in this VM: put the bytes back and fail cleanly.
        s->Seek(-got, SQ_SEEK_CUR);
        return sq_throwerror(v, "cannot create blob");
    }
    std::memcpy(dest, buf.data(), (size_t)got);
    return 1;
}

static SQInteger stream_writeblob(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sqstd_getblob(v, 2, &data)))
        return sq_throwerror(v, "invalid parameter");
    SQInteger size = sqstd_getblobsize(v, 2);
    if (size > 0 && s->Write(data, size) != size)
        return sq_throwerror(v, "io error");
    sq_pushinteger(v, size);
    return 1;
}

// Maps 'b', 'c' and 'e' to SQ_SEEK_SET, CUR and END, with 'b' when the origin is omitted; Seek's
// result goes to the script unchanged.
static SQInteger stream_seek(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    SQInteger offset = 0, origin = 'b';
    sq_getinteger(v, 2, &offset);
    if (sq_gettop(v) >= 3)
        sq_getinteger(v, 3, &origin);
    SQInteger whence;
    switch (origin) {
    case 'b': whence = SQ_SEEK_SET; break;
    case 'c': whence = SQ_SEEK_CUR; break;
    case 'e': whence = SQ_SEEK_END; break;
    default: return sq_throwerror(v, "invalid origin");
    }
    sq_pushinteger(v, s->Seek(offset, whence));
    return 1;
}

static SQInteger stream_tell(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    sq_pushinteger(v, s->Tell());
    return 1;
}

static SQInteger stream_len(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    sq_pushinteger(v, s->Len());
    return 1;
}

// Returns null, not false, while not at the end.
static SQInteger stream_eos(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    if (!s->EOS())
        return 0;
    sq_pushinteger(v, 1);
    return 1;
}

static SQInteger stream_flush(HSQUIRRELVM v)
{
    GET_STREAM(v, s);
    if (s->Flush() != 0)
        return 0;
    sq_pushinteger(v, 1);
    return 1;
}

static SQInteger stream_cloned(HSQUIRRELVM v)
{
    return sq_throwerror(v, "this object cannot be cloned");
}

// Each row holds a name, a native, a parameter-count check and a type mask; a negative count means
// at least that many, `this` included. The null row ends sqstd_add_funcs' loop.
static const SQRegFunction stream_methods[] = {
    {"readblob", stream_readblob, 2, "xn"},
    {"readn", stream_readn, 2, "xn"},
    {"writeblob", stream_writeblob, -2, "xx"},
    {"writen", stream_writen, 3, "xnn"},
    {"seek", stream_seek, -2, "xnn"},
    {"tell", stream_tell, 1, "x"},
    {"len", stream_len, 1, "x"},
    {"eos", stream_eos, 1, "x"},
    {"flush", stream_flush, 1, "x"},
    {"_cloned", stream_cloned, 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// `target` must be absolute, because each pass pushes a key and a closure before sq_newslot pops
// them.
void sqstd_add_funcs(HSQUIRRELVM v, SQInteger target, const SQRegFunction *funcs)
{
    for (const SQRegFunction *f = funcs; f->name; ++f) {
        sq_pushstring(v, f->name, -1);
        sq_newclosure(v, f->f, 0);
        sq_setparamscheck(v, f->nparamscheck, f->typemask);
        sq_setnativeclosurename(v, -1, f->name);
        sq_newslot(v, target, SQFalse);
    }
}

// On success the value replaces the registry table on the stack; on failure the registry table is
// popped again.
SQRESULT sqstd_push_registered(HSQUIRRELVM v, const SQChar *reg_name)
{
    sq_pushregistrytable(v);
    sq_pushstring(v, reg_name, -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    sq_remove(v, -2);
    return SQ_OK;
}

// The common base class, once per VM group.
static void ensure_stream_base(HSQUIRRELVM v)
{
    // Already registered: pop the class to leave the stack unchanged.
    if (SQ_SUCCEEDED(sqstd_push_registered(v, "std_stream"))) {
        sq_pop(v, 1);
        return;
    }
    // Clears the error left by the failed look-up.
    sq_reseterror(v);
    SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_stream", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, (SQUserPointer)SQSTD_STREAM_TYPE_TAG);
    sqstd_add_funcs(v, sq_gettop(v), stream_methods);
    sq_pushroottable(v);
    sq_pushstring(v, "stream", -1);
    // The stack now holds registry, "std_stream", class, root and "stream". The class copy at -3
    // becomes root.stream, and after the root is popped, registry["std_stream"] takes the
    // original.
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar *name, SQUserPointer typetag,
                              const SQChar *reg_name, const SQRegFunction *methods,
                              const SQRegFunction *globals)
{
    // The destination table must be on top. Its index is kept as `target`, and the stack is cut
    // back to it on every later return.
    if (sq_gettype(v, -1) != OT_TABLE)
        return sq_throwerror(v, "table expected");
    SQInteger target = sq_gettop(v);
    ensure_stream_base(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, reg_name, -1);
    // sq_newclass with SQTrue takes the base just pushed, so the new class inherits the stream
    // methods.
    if (SQ_FAILED(sqstd_push_registered(v, "std_stream")) || SQ_FAILED(sq_newclass(v, SQTrue))) {
        sq_settop(v, target);
        return SQ_ERROR;
    }
    sq_settypetag(v, -1, typetag);
    sqstd_add_funcs(v, sq_gettop(v), methods);
    sq_newslot(v, -3, SQFalse);   // registry[reg_name] = class
    sq_pop(v, 1);

    sq_pushstring(v, name, -1);
    // The class was consumed by the slot above, so it is fetched again from the registry.
    sqstd_push_registered(v, reg_name);
    sq_newslot(v, target, SQFalse);
    if (globals)
        sqstd_add_funcs(v, target, globals);
    sq_settop(v, target);
    return SQ_OK;
}

SQInteger sqstd_release_stream(SQUserPointer p, SQInteger)
{
    delete static_cast<SQStream *>(p);
    return 1;
}

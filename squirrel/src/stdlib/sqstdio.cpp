// The io library: the SQFILE layer over C stdio, the `file` class, and
// loading scripts from files (source text or compiled code).
#include "sqstdio.h"
#include "sqstdstream.h"

#include <cstdio>

// ---- SQFILE layer --------------------------------------------------------------

SQFILE sqstd_fopen(const SQChar *filename, const SQChar *mode)
{
    return (SQFILE)std::fopen(filename, mode);
}

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file)
{
    return (SQInteger)std::fread(buffer, (size_t)size, (size_t)count, (FILE *)file);
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file)
{
    return (SQInteger)std::fwrite(buffer, (size_t)size, (size_t)count, (FILE *)file);
}

SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin)
{
    int whence;
    switch (origin) {
    case SQ_SEEK_CUR: whence = SEEK_CUR; break;
    case SQ_SEEK_END: whence = SEEK_END; break;
    case SQ_SEEK_SET: whence = SEEK_SET; break;
    default: return -1;
    }
    return std::fseek((FILE *)file, (long)offset, whence);
}

SQInteger sqstd_ftell(SQFILE file) { return std::ftell((FILE *)file); }
SQInteger sqstd_fflush(SQFILE file) { return std::fflush((FILE *)file); }
SQInteger sqstd_fclose(SQFILE file) { return std::fclose((FILE *)file); }
SQInteger sqstd_feof(SQFILE file) { return std::feof((FILE *)file); }

// ---- file class ----------------------------------------------------------------

namespace {

struct FileStream : SQStream {
    SQFILE handle;
    bool owns;

    FileStream(SQFILE h, bool own) : handle(h), owns(own) {}
    ~FileStream() override { Close(); }

    // Closing a borrowed handle (stdin, ...) leaves it usable.
    void Close()
    {
        if (handle && owns) {
            sqstd_fclose(handle);
            handle = nullptr;
        }
    }
    SQInteger Read(void *buffer, SQInteger size) override
    {
        return sqstd_fread(buffer, 1, size, handle);
    }
    SQInteger Write(void *buffer, SQInteger size) override
    {
        return sqstd_fwrite(buffer, 1, size, handle);
    }
    SQInteger Flush() override { return sqstd_fflush(handle); }
    SQInteger Tell() override { return sqstd_ftell(handle); }
    SQInteger Len() override
    {
        SQInteger here = Tell();
        Seek(0, SQ_SEEK_END);
        SQInteger size = Tell();
        Seek(here, SQ_SEEK_SET);
        return size;
    }
    SQInteger Seek(SQInteger offset, SQInteger origin) override
    {
        return sqstd_fseek(handle, offset, origin);
    }
    bool IsValid() override { return handle != nullptr; }
    bool EOS() override { return Tell() == Len(); }
};

} // namespace

static FileStream *file_of(SQUserPointer p)
{
    return static_cast<FileStream *>(static_cast<SQStream *>(p));
}

// The C handle sqstd_createfile is wrapping at this moment on this thread.
static thread_local SQFILE handing_over = nullptr;

static SQInteger file_constructor(HSQUIRRELVM v)
{
    // Only a file object may hold a file stream: the other stream classes
    // keep their own kind of object behind the same pointer.
    SQUserPointer old = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &old, (SQUserPointer)SQSTD_FILE_TYPE_TAG)))
        return sq_throwerror(v, "invalid type tag");
    SQFILE handle = nullptr;
    bool owns = true;
    if (sq_gettype(v, 2) == OT_STRING && sq_gettype(v, 3) == OT_STRING) {
        const SQChar *path = nullptr, *mode = nullptr;
        sq_getstring(v, 2, &path);
        sq_getstring(v, 3, &mode);
        handle = sqstd_fopen(path, mode);
        if (!handle)
            return sq_throwerror(v, "cannot open file");
    } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
        // Only the handle that sqstd_createfile is handing over: a script can
        // hold other userpointers (a host's own data), and taking one of those
        // for a FILE* would read or close memory that is no file.
        SQUserPointer p = nullptr;
        sq_getuserpointer(v, 2, &p);
        if (!p || p != handing_over)
            return sq_throwerror(v, "wrong parameter");
        handle = p;
        owns = sq_gettype(v, 3) != OT_NULL;
    } else {
        return sq_throwerror(v, "wrong parameter");
    }
    SQStream *stream = new FileStream(handle, owns);
    if (SQ_FAILED(sq_setinstanceup(v, 1, stream))) {
        delete stream;
        return SQ_ERROR;
    }
    delete static_cast<SQStream *>(old);   // a constructor run twice on one object
    sq_setreleasehook(v, 1, sqstd_release_stream);
    return 0;
}

static SQInteger file_close(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &p, (SQUserPointer)SQSTD_FILE_TYPE_TAG)) && p)
        file_of(p)->Close();
    return 0;
}

static SQInteger file_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "file", -1);
    return 1;
}

static const SQRegFunction file_methods[] = {
    {"constructor", file_constructor, 3, "x"},
    {"_typeof", file_typeof, 1, "x"},
    {"close", file_close, 1, "x"},
    {nullptr, nullptr, 0, nullptr}};

SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own)
{
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sqstd_push_registered(v, "std_file"))) {
        sq_pushroottable(v);   // stands for the `this` of the call
        sq_pushuserpointer(v, file);
        if (own)
            sq_pushinteger(v, 1);
        else
            sq_pushnull(v);
        SQFILE outer = handing_over;
        handing_over = file;
        SQRESULT called = sq_call(v, 3, SQTrue, SQFalse);
        handing_over = outer;
        if (SQ_SUCCEEDED(called)) {
            sq_remove(v, -2);
            return SQ_OK;
        }
    }
    sq_settop(v, top);
    return SQ_ERROR;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file)
{
    SQUserPointer p = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(v, idx, &p, (SQUserPointer)SQSTD_FILE_TYPE_TAG)) && p) {
        *file = file_of(p)->handle;
        return SQ_OK;
    }
    return sq_throwerror(v, "not a file");
}

// ---- loading ---------------------------------------------------------------------

namespace {

enum class Encoding { Bytes, Utf16Le, Utf16Be };

struct SourceReader {
    FILE *f;
    Encoding enc;
};

} // namespace

// Hands the compiler one character at a time; 0 ends the input (the lexer
// itself treats carriage returns as blanks, and keeps them inside strings).
static SQInteger read_source_char(SQUserPointer up)
{
    SourceReader *r = static_cast<SourceReader *>(up);
    SQInteger c;
    if (r->enc == Encoding::Bytes) {
        int b = std::fgetc(r->f);
        if (b == EOF)
            return 0;
        c = b;
    } else {
        int b0 = std::fgetc(r->f);
        int b1 = b0 == EOF ? EOF : std::fgetc(r->f);
        if (b1 == EOF)
            return 0;
        c = r->enc == Encoding::Utf16Le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
    }
    return c;
}

static SQInteger read_bytes(SQUserPointer up, SQUserPointer buf, SQInteger size)
{
    size_t got = std::fread(buf, 1, (size_t)size, (FILE *)up);
    return got > 0 ? (SQInteger)got : -1;
}

// Opens, identifies and compiles (or reads) the file; `f` is closed by the caller.
static SQRESULT load_from(HSQUIRRELVM v, FILE *f, const SQChar *filename, SQBool printerror)
{
    unsigned char head[2] = {0, 0};
    size_t n = std::fread(head, 1, 2, f);
    if (std::ferror(f))   // e.g. a directory: opens, but cannot be read
        return sq_throwerror(v, "io error");
    unsigned tag = n == 2 ? (unsigned)(head[0] | (head[1] << 8)) : 0;
    if (tag == SQ_BYTECODE_STREAM_TAG) {
        std::rewind(f);
        return sq_readclosure(v, read_bytes, f);
    }
    SourceReader reader{f, Encoding::Bytes};
    switch (tag) {
    case 0xFEFF: reader.enc = Encoding::Utf16Le; break;
    case 0xFFFE: reader.enc = Encoding::Utf16Be; break;
    case 0xBBEF: {   // must be the UTF-8 byte-order mark, which is skipped
        int third = std::fgetc(f);
        if (third == EOF)
            return sq_throwerror(v, "io error");
        if (third != 0xBF)
            return sq_throwerror(v, "Unrecognozed ecoding");
        break;
    }
    default: std::rewind(f); break;
    }
    SQRESULT r = sq_compile(v, read_source_char, &reader, filename, printerror);
    if (SQ_SUCCEEDED(r) && std::ferror(f)) {
        // A failed read ended the text early: what compiled is not the file.
        sq_pop(v, 1);
        return sq_throwerror(v, "io error");
    }
    return r;
}

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror)
{
    FILE *f = std::fopen(filename, "rb");
    if (!f)
        return sq_throwerror(v, "cannot open the file");
    SQRESULT r = load_from(v, f, filename, printerror);
    std::fclose(f);
    return r;
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror)
{
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror)))
        return SQ_ERROR;
    sq_push(v, -2);   // the `this` the caller left on top
    if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    sq_remove(v, retval ? -2 : -1);   // the main function
    return 1;
}

static SQInteger write_bytes(SQUserPointer up, SQUserPointer buf, SQInteger size)
{
    return (SQInteger)std::fwrite(buf, 1, (size_t)size, (FILE *)up);
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename)
{
    FILE *f = std::fopen(filename, "wb+");
    if (!f)
        return sq_throwerror(v, "cannot open the file");
    SQRESULT r = sq_writeclosure(v, write_bytes, f);
    if (std::fclose(f) != 0 && SQ_SUCCEEDED(r))
        r = sq_throwerror(v, "io error (write function failure)");
    if (SQ_FAILED(r))
        std::remove(filename);   // no half-written compiled script is left behind
    return r;
}

// ---- script functions -------------------------------------------------------------

static SQInteger io_loadfile(HSQUIRRELVM v)
{
    const SQChar *path = nullptr;
    SQBool raise = SQFalse;
    sq_getstring(v, 2, &path);
    if (sq_gettop(v) >= 3)
        sq_getbool(v, 3, &raise);
    if (SQ_FAILED(sqstd_loadfile(v, path, raise)))
        return SQ_ERROR;
    return 1;
}

static SQInteger io_dofile(HSQUIRRELVM v)
{
    const SQChar *path = nullptr;
    SQBool raise = SQFalse;
    sq_getstring(v, 2, &path);
    if (sq_gettop(v) >= 3)
        sq_getbool(v, 3, &raise);
    sq_push(v, 1);
    if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, raise)))
        return SQ_ERROR;
    return 1;
}

static SQInteger io_writeclosuretofile(HSQUIRRELVM v)
{
    const SQChar *path = nullptr;
    sq_getstring(v, 2, &path);
    if (SQ_FAILED(sqstd_writeclosuretofile(v, path)))
        return SQ_ERROR;
    return 1;   // the closure, still on top
}

static const SQRegFunction io_globals[] = {
    {"loadfile", io_loadfile, -2, ".sb"},
    {"dofile", io_dofile, -2, ".sb"},
    {"writeclosuretofile", io_writeclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr}};

static void publish_std_file(HSQUIRRELVM v, SQInteger target, const SQChar *name, FILE *f)
{
    sq_pushstring(v, name, -1);
    if (SQ_SUCCEEDED(sqstd_createfile(v, f, SQFalse)))
        sq_newslot(v, target, SQFalse);
    else
        sq_pop(v, 1);
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v)
{
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sqstd_declare_stream(v, "file", (SQUserPointer)SQSTD_FILE_TYPE_TAG, "std_file",
                                       file_methods, io_globals)))
        return SQ_ERROR;
    publish_std_file(v, top, "stdout", stdout);
    publish_std_file(v, top, "stdin", stdin);
    publish_std_file(v, top, "stderr", stderr);
    sq_settop(v, top);
    return SQ_OK;
}

// The `blob` class: a growable byte buffer that reads and writes like a
// stream, plus the byte-order helpers that come with it.
#include "sqstdblob.h"
#include "sqstdstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The blob's bytes are the vector's elements, so Len() is their count, while spare capacity is
// room that only Write turns into length. pos is the shared read/write position, and every method
// keeps it within 0..Len(): Write grows the vector to cover it, Seek refuses targets outside the
// range, and Resize clamps it.
struct BlobStream : SQStream {
    std::vector<unsigned char> bytes;
    SQInteger pos = 0;

    // The new bytes are zero-filled. reserve(1) gives even a size-0 blob allocated storage, so
    // Data() is not null and sqstd_createblob's nullptr can only mean failure.
    explicit BlobStream(SQInteger size) : bytes((size_t)size) { bytes.reserve(1); }

    unsigned char *Data() { return bytes.data(); }
    SQInteger Read(void *buffer, SQInteger size) override
    {
        // Reads at most the bytes left after pos: with Len 10, pos 8 and size 5, n is 2. A
        // negative result (pos at the end, or a negative size) reads nothing.
        SQInteger n = std::min(size, Len() - pos);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, bytes.data() + pos, (size_t)n);
        pos += n;
        return n;
    }
    SQInteger Write(void *buffer, SQInteger size) override
    {
        if (size <= 0)
            return 0;
        // Since pos never exceeds Len(), the grown part is filled entirely by the memcpy: with Len
        // 4, pos 2 and size 5, the vector becomes 7 bytes long. Growing may move the storage,
        // which makes older Data() pointers stale.
        if (pos + size > Len())
            bytes.resize((size_t)(pos + size));
        std::memcpy(bytes.data() + pos, buffer, (size_t)size);
        pos += size;
        return size;
    }
    SQInteger Flush() override { return 0; }
    SQInteger Tell() override { return pos; }
    SQInteger Len() override { return (SQInteger)bytes.size(); }
    SQInteger Seek(SQInteger offset, SQInteger origin) override
    {
        SQInteger from;
        switch (origin) {
        case SQ_SEEK_SET: from = 0; break;
        case SQ_SEEK_CUR: from = pos; break;
        case SQ_SEEK_END: from = Len(); break;
        default: return -1;
        }
        // Checked before adding, so that no offset can overflow.
        if (offset < -from || offset > Len() - from)
            return -1;
        // With from = pos = 3 and Len 10, offsets -3..7 are accepted. Landing on Len() itself is
        // allowed, and EOS() is then true.
        pos = from + offset;
        return 0;
    }
    bool IsValid() override { return true; }
    bool EOS() override { return pos >= Len(); }
    // Room for n bytes. Growing keeps the length (writes past the end use the
    // room); shrinking below the length cuts the bytes beyond.
    void Resize(SQInteger n)
    {
        if (n >= Len()) {
            bytes.reserve((size_t)n);
            return;
        }
        bytes.resize((size_t)n);
        // Keeps pos within the shortened buffer, which Read's Len() - pos and Write's memcpy rely
        // on.
        pos = std::min(pos, n);
    }
};

} // namespace

// The tag check accepts only blob instances. A blob whose constructor has not yet attached a
// buffer returns nullptr here. The pointer was stored as SQStream*, so it is cast back through
// that type.
static BlobStream *blob_at(HSQUIRRELVM v, SQInteger idx)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, (SQUserPointer)SQSTD_BLOB_TYPE_TAG)) || !p)
        return nullptr;
    return static_cast<BlobStream *>(static_cast<SQStream *>(p));
}

// Declares b from `this` (stack index 1) and makes the enclosing native function return the thrown
// error when `this` is no working blob.
#define GET_BLOB(v, b)                                       \
    BlobStream *b = blob_at(v, 1);                           \
    if (!b)                                                  \
        return sq_throwerror(v, "the blob is invalid")

// True when `this` is a blob object that holds no buffer yet (a blob being
// constructed); other instances keep other objects behind the
// pointer, or a buffer that must not be dropped.
static bool is_empty_blob(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    return SQ_SUCCEEDED(sq_getinstanceup(v, 1, &p, (SQUserPointer)SQSTD_BLOB_TYPE_TAG)) && !p;
}

// Takes ownership of b: it is deleted here if it cannot be stored, and otherwise the release hook
// frees it when the instance is collected.
static SQRESULT attach(HSQUIRRELVM v, BlobStream *b)
{
    if (SQ_FAILED(sq_setinstanceup(v, 1, static_cast<SQStream *>(b)))) {
        delete b;
        return sq_throwerror(v, "cannot create blob");
    }
    sq_setreleasehook(v, 1, sqstd_release_stream);
    return SQ_OK;
}

static SQInteger blob_constructor(HSQUIRRELVM v)
{
    // Only blob(size) sizes the blob: with more arguments it starts empty.
    SQInteger size = 0;
    if (sq_gettop(v) == 2)
        sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "cannot create blob with negative size");
    if (!is_empty_blob(v))
        return sq_throwerror(v, "cannot create blob");
    return SQ_FAILED(attach(v, new BlobStream(size))) ? SQ_ERROR : 0;
}

static SQInteger blob_resize(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    SQInteger size = 0;
    sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "resize failed");
    b->Resize(size);
    return 0;
}

template <size_t N>
static void swap_units(unsigned char *p, SQInteger len)
{
    // Only whole units are reversed, and a trailing remainder stays as it is: with len 7 and N 4,
    // bytes 0..3 are swapped and 4..6 are left.
    for (SQInteger i = 0; i + (SQInteger)N <= len; i += N)
        std::reverse(p + i, p + i + N);
}

static SQInteger blob_swap2(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    swap_units<2>(b->Data(), b->Len());
    return 0;
}

static SQInteger blob_swap4(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    swap_units<4>(b->Data(), b->Len());
    return 0;
}

// Any key that is not a class member comes here: a name (also one of the
// instance delegate's, like `tostring`) fails the index's type check.
static SQInteger blob_get(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    if (i < 0 || i >= b->Len())
        return sq_throwerror(v, "index out of range");
    // Each element reads back as 0..255.
    sq_pushinteger(v, b->Data()[i]);
    return 1;
}

static SQInteger blob_set(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    SQInteger i = 0, value = 0;
    sq_getinteger(v, 2, &i);
    sq_getinteger(v, 3, &value);
    if (i < 0 || i >= b->Len())
        return sq_throwerror(v, "index out of range");
    // Only the low 8 bits are stored (300 becomes 44, -1 becomes 255), yet the value pushed back
    // is the argument as given.
    b->Data()[i] = (unsigned char)value;
    sq_push(v, 3);
    return 1;
}

static SQInteger blob_nexti(HSQUIRRELVM v)
{
    GET_BLOB(v, b);
    SQInteger next = 0;
    // A null key starts the iteration at index 0. Each later call returns the next index, and
    // returning 0 ends the foreach, which for an empty blob happens at once.
    if (sq_gettype(v, 2) != OT_NULL) {
        if (SQ_FAILED(sq_getinteger(v, 2, &next)))
            return sq_throwerror(v, "internal error (_nexti) wrong argument type");
        ++next;
    }
    if (next >= b->Len())
        return 0;
    sq_pushinteger(v, next);
    return 1;
}

static SQInteger blob_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "blob", -1);
    return 1;
}

static SQInteger blob_cloned(HSQUIRRELVM v)
{
    // Index 2 holds the blob being cloned, and index 1 the new, still empty instance. Only the
    // bytes are copied: the copy starts at position 0, and its capacity is that of the copied
    // bytes only.
    BlobStream *original = blob_at(v, 2);
    if (!original)
        return sq_throwerror(v, "cannot clone blob");
    BlobStream *copy = new BlobStream(0);
    copy->bytes = original->bytes;
    return SQ_FAILED(attach(v, copy)) ? SQ_ERROR : 0;
}

static const SQRegFunction blob_methods[] = {
    {"constructor", blob_constructor, -1, "xn"},
    {"resize", blob_resize, 2, "xn"},
    {"swap2", blob_swap2, 1, "x"},
    {"swap4", blob_swap4, 1, "x"},
    {"_set", blob_set, 3, "xnn"},
    {"_get", blob_get, 2, "xn"},
    {"_typeof", blob_typeof, 1, "x"},
    {"_nexti", blob_nexti, 2, "x"},
    {"_cloned", blob_cloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr}};

// ---- global helpers ---------------------------------------------------------------

static SQInteger blob_casti2f(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    // The low 32 bits of the integer are taken as float bits: 0x3F800000 gives 1.0.
    int bits = (int)i;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    sq_pushfloat(v, f);
    return 1;
}

static SQInteger blob_castf2i(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    int bits;
    std::memcpy(&bits, &f, sizeof bits);
    sq_pushinteger(v, bits);
    return 1;
}

static SQInteger blob_swap2_value(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    unsigned short s = (unsigned short)i;
    // The swapped value is read as a signed 16-bit number: swap2(0x00FF) gives 0xFF00, that is
    // -256.
    sq_pushinteger(v, (short)((s >> 8) | (s << 8)));
    return 1;
}

static SQInteger blob_swap4_value(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    unsigned int u = (unsigned int)i;
    u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
    sq_pushinteger(v, (SQInteger)u);   // unsigned: swap4(-1) is 4294967295
    return 1;
}

static SQInteger blob_swapfloat(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    std::reverse(b, b + 4);
    std::memcpy(&f, b, 4);
    sq_pushfloat(v, f);
    return 1;
}

static const SQRegFunction blob_globals[] = {
    {"casti2f", blob_casti2f, 2, ".n"},
    {"castf2i", blob_castf2i, 2, ".n"},
    {"swap2", blob_swap2_value, 2, ".n"},
    {"swap4", blob_swap4_value, 2, ".n"},
    {"swapfloat", blob_swapfloat, 2, ".n"},
    {nullptr, nullptr, 0, nullptr}};

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v)
{
    // The "std_blob" name is the one that sqstd_createblob looks up to build blobs from native
    // code.
    return sqstd_declare_stream(v, "blob", (SQUserPointer)SQSTD_BLOB_TYPE_TAG, "std_blob",
                                blob_methods, blob_globals);
}

SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size)
{
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sqstd_push_registered(v, "std_blob"))) {
        sq_pushroottable(v);
        sq_pushinteger(v, size);
        // Calls the class with the root table in the `this` slot and the size as the argument. The
        // new instance is left on top and the class beneath it is removed.
        if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse))) {
            sq_remove(v, -2);
            BlobStream *b = blob_at(v, -1);
            if (b)
                return b->Data();
        }
    }
    // On any failure, the stack is restored to how the caller left it.
    sq_settop(v, top);
    return nullptr;
}

SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr)
{
    BlobStream *b = blob_at(v, idx);
    if (!b)
        return SQ_ERROR;
    *ptr = b->Data();
    return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx)
{
    BlobStream *b = blob_at(v, idx);
    // Gives -1 when the value at idx is no blob with a buffer.
    return b ? b->Len() : -1;
}

// libFuzzer target: arbitrary bytes through the compiled-closure reader, the
// path a script's `loadfile` takes for a file that starts with the bytecode
// tag. A damaged file must fail with an error, never crash. A closure that
// loads is not run: its code may be anything.
#include <squirrel.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Source {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

SQInteger read_bytes(SQUserPointer user, SQUserPointer buf, SQInteger size)
{
    Source *src = static_cast<Source *>(user);
    if (size < 0)
        return -1;
    size_t left = src->size - src->pos;
    size_t n = size_t(size) < left ? size_t(size) : left;
    std::memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return SQInteger(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HSQUIRRELVM v = sq_open(1024);
    if (!v)
        return 0;
    Source src{data, size, 0};
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_readclosure(v, read_bytes, &src))) {
        if (sq_gettype(v, -1) != OT_CLOSURE)
            __builtin_trap();   // success must leave a closure on the stack
    } else if (sq_gettop(v) != top) {
        __builtin_trap();       // failure must push nothing
    }
    sq_close(v);
    return 0;
}

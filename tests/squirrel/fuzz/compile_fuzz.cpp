// libFuzzer target: arbitrary bytes through the compiler. A fresh VM per input
// keeps runs independent (const and enum declarations land in the VM's const
// table). The compiled function is not run: an input may loop forever.
#include <squirrel.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HSQUIRRELVM v = sq_open(1024);
    if (!v)
        return 0;
    SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data), SQInteger(size),
                                      "fuzz", SQFalse))) {
        if (sq_gettype(v, -1) != OT_CLOSURE)
            __builtin_trap();   // success must leave the main function on the stack
    } else if (sq_gettop(v) != top) {
        __builtin_trap();       // failure must push nothing
    }
    sq_close(v);
    return 0;
}

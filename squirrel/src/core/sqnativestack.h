// Native stack room for the recursive parts of the engine (parser, code
// generator, closure reader): they check it at every level instead of counting
// to a fixed depth, so nesting is limited by the stack of the thread they run
// on and never overflows it.
#ifndef SQNATIVESTACK_H
#define SQNATIVESTACK_H

#if defined(_MSC_VER)
#include <intrin.h>
#endif

struct SQNativeStackGuard {
    const char *floor;          // lowest frame address the recursion may reach
    SQNativeStackGuard();       // measures the room left on the calling thread
    // The frame address, not that of a local: under AddressSanitizer locals
    // may live on a heap-allocated fake stack.
    static const char *Here() {
#if defined(_MSC_VER)
        return (const char *)_AddressOfReturnAddress();
#else
        return (const char *)__builtin_frame_address(0);
#endif
    }
    bool Exhausted() const { return Here() < floor; }
    // The floor of the calling thread for the VM's nesting of natives,
    // metamethods and threads: the same room kept free below it.
    static const char *ThreadFloor();
};

#endif

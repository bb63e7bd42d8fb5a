// Where the current thread's stack ends, and the floor the recursive parts of
// the engine keep above it. Stacks grow downwards on every supported target.
#include "sqnativestack.h"
#include <cstddef>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

// Room kept below the floor: what runs between two checks (lexer, allocator,
// throwing the compile error) and whatever the host needs afterwards.
static const size_t SQ_STACK_RESERVE = 256 * 1024;
// Stack assumed to be available where the thread's bounds are unknown.
static const size_t SQ_STACK_ASSUMED = 1024 * 1024;
// Most stack the recursion may use even where the stack is unlimited, so a
// hostile source cannot make the compiler map gigabytes of it.
static const ptrdiff_t SQ_STACK_MOST = (ptrdiff_t)256 * 1024 * 1024;

// Lowest address of the current thread's stack, or null when unknown.
static const char *thread_stack_low() {
#if defined(_WIN32)
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(SQNativeStackGuard::Here(), &mbi, sizeof mbi))
        return (const char *)mbi.AllocationBase;
#elif defined(__APPLE__)
    pthread_t t = pthread_self();
    return (const char *)pthread_get_stackaddr_np(t) - pthread_get_stacksize_np(t);
#elif defined(__GLIBC__) || defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *addr = nullptr;
        size_t size = 0;
        int r = pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
        if (r == 0 && addr) return (const char *)addr;
    }
#endif
    return nullptr;
}

// A thread's stack never moves: the system is asked once per thread (on
// Linux the main thread's bounds come from reading /proc).
static thread_local const char *known_low = nullptr;
static thread_local bool asked = false;

static const char *known_stack_low() {
    if (!asked) {
        known_low = thread_stack_low();
        asked = true;
    }
    return known_low;
}

SQNativeStackGuard::SQNativeStackGuard() {
    const char *here = Here();
    const char *low = known_stack_low();
    if (!low || low >= here) low = here - SQ_STACK_ASSUMED;
    if (here - low > SQ_STACK_MOST) low = here - SQ_STACK_MOST;
    floor = here - low > (ptrdiff_t)(2 * SQ_STACK_RESERVE) ? low + SQ_STACK_RESERVE : here - (here - low) / 2;
}

// Measured where the thread first asks (the bottom of its script work).
const char *SQNativeStackGuard::ThreadFloor() {
    static thread_local const char *floor = nullptr;
    if (!floor) floor = SQNativeStackGuard().floor;
    return floor;
}

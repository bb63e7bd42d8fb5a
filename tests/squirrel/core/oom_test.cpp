// Running out of memory in the middle of a script: the script gets its "out of
// memory" error and the host and its VM go on. Its own executable, because it
// replaces the global allocator with one that can be told to start failing.
#include "core_fixture.h"
#include <cstdlib>
#include <new>

// The replacements below pair malloc with free; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// While armed, allocations succeed until `g_budget` bytes have been handed out,
// then every allocation fails.
bool g_armed = false;
size_t g_budget = 0;
}

void *operator new(size_t n) {
    if (g_armed) {
        if (n > g_budget) throw std::bad_alloc();
        g_budget -= n;
    }
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

struct Armed {
    explicit Armed(size_t budget) { g_budget = budget; g_armed = true; }
    ~Armed() { g_armed = false; }
};

class OutOfMemory : public CoreTest, public ::testing::WithParamInterface<const char *> {};

// Frames that end while memory is exhausted release many objects; releasing
// must not need memory itself.
TEST_P(OutOfMemory, IsTheScriptsErrorAndTheVmGoesOn) {
    std::string err;
    {
        Armed a(8u << 20);
        err = run(GetParam());
    }
    EXPECT_EQ(err, "out of memory");
    EXPECT_EQ(run("local a = []; for (local i = 0; i < 1000; i++) a.append(@() i); if (a.len() != 1000) throw \"lost\""), "");
}

INSTANTIATE_TEST_SUITE_P(Growth, OutOfMemory, ::testing::Values(
    "local a = []; while (true) a.append(function() { return 1 })",
    "class C { x = 1; y = [] } local a = []; while (true) a.append(C())",
    "local a = []; while (true) { local t = {}; t.x <- a; a.append(t) }",
    "function f(n) { local x = [n]; return f(n + 1) + x[0] } f(0)",
    "local s = \"\"; local a = []; while (true) { a.append(s + a.len()) }"));

// Runaway scripts end with a script error, never a crash.
#include "core_fixture.h"
#include "sqstdaux.h"
#ifndef _WIN32
#include <pthread.h>
#endif

struct LimitCase { const char *script; const char *error; };
class Limits : public CoreTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, RaiseAScriptError) { EXPECT_EQ(run(GetParam().script), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(Cases, Limits, ::testing::Values(
    LimitCase{"function f(n) { return 1 + f(n + 1) } f(0)", "stack overflow"},
    LimitCase{"local t = {}.setdelegate({ _get = function(k) { return this[k] } }); t.x", "Native stack overflow"},
    LimitCase{"class R { function _tostring() { return \"\" + this } } \"\" + R()", "Native stack overflow"},
    LimitCase{"function f() { return [1].map(@(x) f()) } f()", "Native stack overflow"},
    // a long delegate chain is walked without recursion: a plain miss
    LimitCase{"local t = {}; for (local i = 0; i < 2000; i++) t = {}.setdelegate(t); t.nope", "the index 'nope' does not exist"},
    // metamethods reaching the stack limit say so in the reference's words (two blanks)
    LimitCase{"function d(n) { return n == 0 ? 0 : 1 + ::d(n - 1) } local t = {}.setdelegate({ _get = @(k) ::d(1 << 30) }); t.x",
              "stack overflow, cannot resize stack while in  a metamethod"},
    LimitCase{"print(1 % 0)", "modulo by zero"},
    LimitCase{"print((-9223372036854775807 - 1) / -1)", "integer overflow"},
    LimitCase{"print((-9223372036854775807 - 1) % -1)", "integer overflow"}));

// Runaway recursion is reported in full by the host's handler, which runs at
// the depth of the overflow: the script stack gives it room beyond the budget.
TEST_F(CoreTest, StackOverflowIsReportedInFull) {
    sqstd_seterrorhandlers(v);
    // the call in the dead branch gives each frame many registers (and the
    // report few lines), so the value stack runs out before the frames
    std::string args = "n";
    for (int k = 0; k < 60; k++) args += ",n";
    const std::string src = "function f(n) {\n if (n < 0) f(" + args + ")\n return f(n + 1) + 1\n}\nf(0)";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "deep", SQTrue)));
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
    sq_pop(v, 1);
    const std::string &o = out();
    EXPECT_EQ(o.rfind("\nAN ERROR HAS OCCURED [stack overflow]\n\nCALLSTACK\n*FUNCTION [f()] deep line [3]\n", 0), 0u) << o.substr(0, 300);
    EXPECT_NE(o.find("\nLOCALS\n[n] "), std::string::npos);
    EXPECT_EQ(last_error(), "stack overflow");
}

// Nesting deeper than the native stack allows is a compile error, whatever
// the shape; nesting that holds a register per level runs out of registers
// first, with the message of a function with too many locals.
static std::string nested(const char *open, int n, const char *prefix = "local x = ") {
    std::string src = prefix;
    for (int i = 0; i < n; i++) src += open;
    return src;
}

TEST_F(CoreTest, NestingBeyondTheNativeStackIsACompileError) {
    for (const char *open : {"(", "-", "!", "typeof ", "function(){return ", "@()", "1?1:", "x="}) {
        EXPECT_EQ(run(nested(open, 1000000)), "too many nested expressions or statements") << open;
    }
    for (const char *open : {"{", "if (1) ", "while (0) ", "try ", "for (;;) "}) {
        EXPECT_EQ(run(nested(open, 1000000, "if (0) ;")), "too many nested expressions or statements") << open;
    }
}

TEST_F(CoreTest, NestingThatHoldsRegistersRunsOutOfLocals) {
    struct Shape { const char *open, *inner, *close; };
    for (const Shape &c : {Shape{"[", "", "]"}, Shape{"{a=", "1", "}"}, Shape{"1+(", "1", ")"},
                           Shape{"[1,", "1", "]"}, Shape{"class{a=", "1", "}"}, Shape{"f(", "1", ")"}}) {
        std::string src = nested(c.open, 300) + c.inner;
        for (int i = 0; i < 300; i++) src += c.close;
        EXPECT_EQ(run(src), "internal compiler error: too many locals") << c.open;
    }
}

#ifndef _WIN32
// ravdump compiles and runs its script on a worker thread, whose stack may be
// smaller than the main thread's: deep sources and deep native nesting still
// fail cleanly there, and what fits works.
struct CompileOnThread { std::string src; bool run; std::string result; };

static void *compile_on_thread(void *arg) {
    auto *job = static_cast<CompileOnThread *>(arg);
    HSQUIRRELVM v = sq_open(1024);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, job->src.data(), (SQInteger)job->src.size(), "t", SQFalse));
    if (ok && job->run) {
        sq_pushroottable(v);
        ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    }
    if (ok) {
        job->result = job->run ? "ran" : "compiled";
    } else {
        const SQChar *msg = "?";
        sq_getlasterror(v);
        sq_getstring(v, -1, &msg);
        job->result = msg;
    }
    sq_close(v);
    return nullptr;
}

static std::string compile_with_stack(const std::string &src, size_t stack, bool run = false) {
    CompileOnThread job{src, run, ""};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t t;
    if (pthread_create(&t, &attr, compile_on_thread, &job) != 0) return "no thread";
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    return job.result;
}

TEST_F(CoreTest, CompilingOnASmallerStackFailsCleanly) {
    std::string deep_blocks = nested("{", 200000, ""), deep_parens = nested("(", 200000);
    std::string deep_funcs = nested("function(){return ", 200000);
    for (size_t stack : {size_t(256) << 10, size_t(1) << 20, size_t(8) << 20}) {
        EXPECT_EQ(compile_with_stack(deep_blocks, stack), "too many nested expressions or statements") << stack;
        EXPECT_EQ(compile_with_stack(deep_parens, stack), "too many nested expressions or statements") << stack;
        EXPECT_EQ(compile_with_stack(deep_funcs, stack), "too many nested expressions or statements") << stack;
    }
    std::string fits = nested("{", 2000, "") + std::string(2000, '}') + nested("(", 1000) + "1" + std::string(1000, ')');
    EXPECT_EQ(compile_with_stack(fits, size_t(8) << 20), "compiled");
    // An else-if chain costs no recursion at all.
    EXPECT_EQ(compile_with_stack(nested("else if (x == 1) x = 2\n", 100000, "local x = 0; if (x) x = 1\n"), size_t(256) << 10),
              "compiled");
}

// Threads that call threads nest on one C stack. Each thread counts only its
// own natives, so the nesting goes far beyond that count, and the room left
// on the running thread's stack ends runaway nesting with a script error.
TEST_F(CoreTest, ThreadsCallingThreadsStopBeforeTheEndOfTheCStack) {
    const std::string runaway = "function f() { return ::newthread(f).call() } f()";
    for (size_t stack : {size_t(256) << 10, size_t(1) << 20, size_t(2) << 20})
        EXPECT_EQ(compile_with_stack(runaway, stack, true), "Native stack overflow") << stack;
    EXPECT_EQ(compile_with_stack("function f(n) { return n == 0 ? 0 : 1 + ::newthread(f).call(n - 1) }\n"
                                 "if (f(1000) != 1000) throw \"wrong depth\"", size_t(32) << 20, true), "ran");
}
#endif

TEST_F(CoreTest, LongInheritanceChainsWork) {
    ASSERT_EQ(run("local C = class { v = 1 }; for (local i = 0; i < 100000; i++) C = class extends C {}; print(C().v)"), "");
    EXPECT_EQ(out(), "1");
}

TEST_F(CoreTest, TailCallsRunInConstantStack) {
    ASSERT_EQ(run("function f(n) { if (n == 0) return \"done\"; return f(n - 1) } print(f(2000000))"), "");
    EXPECT_EQ(out(), "done");
}

TEST_F(CoreTest, ShiftCountsOutsideTheWordAreDefined) {
    ASSERT_EQ(run("print((1 << 64) + \" \" + (1 << -1) + \" \" + (-8 >> 70) + \" \" + (8 >> 64) + \" \" + (-1 >>> 64) + \" \" + (-1 >>> 60))"), "");
    EXPECT_EQ(out(), "0 0 -1 0 0 15");
}

TEST_F(CoreTest, AnyByteSequenceCompilesOrFails) {
    // Every single byte and every pair of a few troublesome bytes.
    for (int a = 0; a < 256; a++) {
        std::string src(1, (char)a);
        run(src);
        for (char b : {'"', '\'', '\\', '/', '*', '@', '0', 'x', '\n', '.'}) run(src + b);
    }
    SUCCEED();
}

TEST_F(CoreTest, LongOperatorChainsCompileWithoutRecursion) {
    std::string sum = "local x = 1", any = "local y = 0", all = "local z = 1";
    for (int i = 0; i < 100000; i++) { sum += " + 1"; any += " || 0"; all += " && 1"; }
    ASSERT_EQ(run(sum + "\n" + any + " || 7\n" + all + "\nprint(x + \" \" + y + \" \" + z)"), "");
    EXPECT_EQ(out(), "100001 7 1");
}

TEST_F(CoreTest, LongPostfixChainIsACompileError) {
    std::string src = "local t = {}; t.a <- t; local x = t";
    for (int i = 0; i < 100000; i++) src += ".a";
    EXPECT_EQ(run(src), "too many nested expressions or statements");
}

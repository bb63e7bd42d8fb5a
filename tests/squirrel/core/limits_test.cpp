// Runaway scripts end with a script error, never a crash.
#include "core_fixture.h"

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
    // threads starting threads share one native-depth count
    LimitCase{"function f() { local t = ::newthread(f); return t.call() } f()", "Native stack overflow"},
    LimitCase{"print(1 % 0)", "modulo by zero"},
    LimitCase{"print((-9223372036854775807 - 1) / -1)", "integer overflow"},
    LimitCase{"print((-9223372036854775807 - 1) % -1)", "integer overflow"}));

TEST_F(CoreTest, DeepNestingIsACompileError) {
    for (const char *open : {"(", "[", "{a=", "-", "!", "typeof ", "function(){return ", "@()", "1?1:"}) {
        std::string src = "local x = ";
        for (int i = 0; i < 3000; i++) src += open;
        EXPECT_EQ(run(src), "too many nested expressions or statements") << open;
    }
    for (const char *open : {"{", "if (1) ", "while (1) ", "try "}) {
        std::string src;
        for (int i = 0; i < 3000; i++) src += open;
        EXPECT_EQ(run(src), "too many nested expressions or statements") << open;
    }
}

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

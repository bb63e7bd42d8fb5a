// The compiler error handler sees message, source, line and column; the
// column is the lexer's counter (line 1: last character of the token, later
// lines: the position after it).
#include "core_fixture.h"

namespace {
// Holds what the last call to on_error received; calls counts how many times it ran.
struct Seen { std::string desc, source; SQInteger line = -1, column = -1; int calls = 0; };
// The handler is a plain function with no user pointer, so the values it receives can only be kept
// in a global.
Seen g_seen;
void on_error(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column) {
    g_seen.desc = desc;
    g_seen.source = source;
    g_seen.line = line;
    g_seen.column = column;
    g_seen.calls++;
}
}

struct ErrCase { const char *src; const char *msg; SQInteger line, column; };
class CompileErrors : public CoreTest, public ::testing::WithParamInterface<ErrCase> {};

TEST_P(CompileErrors, ReportPosition) {
    g_seen = Seen();
    sq_setcompilererrorhandler(v, on_error);
    const ErrCase &c = GetParam();
    // SQTrue asks for errors to be raised, which is what makes the compiler call the handler.
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, c.src, (SQInteger)strlen(c.src), "src.nut", SQTrue)));
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.desc, c.msg);
    EXPECT_EQ(g_seen.source, "src.nut");
    EXPECT_EQ(g_seen.line, c.line);
    EXPECT_EQ(g_seen.column, c.column);
    // The compile error also becomes the VM's last error, with the same text the handler received.
    EXPECT_EQ(last_error(), c.msg);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompileErrors, ::testing::Values(
    ErrCase{"x = = 2", "expression expected", 1, 5},
    ErrCase{"\nx = = 2", "expression expected", 2, 6},
    ErrCase{"local = 1", "expected 'IDENTIFIER'", 1, 7},
    ErrCase{"local a = 1 +\n", "expression expected", 2, 1},
    ErrCase{"print(1 2,)", "expression expected, found ')'", 1, 11},
    ErrCase{"a <- \"abc\ndef\"", "newline in a constant", 1, 9}));

TEST_F(CoreTest, CompileErrorHandlerOnlyWhenAsked) {
    g_seen = Seen();
    sq_setcompilererrorhandler(v, on_error);
    // With SQFalse the handler is not called, yet the last error is still set.
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, "x = = 2", 7, "q", SQFalse)));
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(last_error(), "expression expected");
}

TEST_F(CoreTest, ReaderFailureEndsTheInput) {
    // A read callback that reports failure with a negative code forever.
    struct Src { const char *s; size_t pos; };
    auto read = [](SQUserPointer up) -> SQInteger {
        Src *src = static_cast<Src *>(up);
        // At the end of the text the reader returns -1 on every call, so reaching the end looks
        // like a failure code.
        return src->s[src->pos] ? (unsigned char)src->s[src->pos++] : -1;
    };
    for (const char *text : {"x <- \"abc", "/* open", "local a = ", "x <- 1"}) {
        Src src{text, 0};
        SQRESULT r = sq_compile(v, read, &src, "neg", SQFalse);
        // A successful compile leaves the closure on the stack, so it is popped to keep the stack
        // as it was.
        if (SQ_SUCCEEDED(r)) sq_pop(v, 1);
        // Only the complete source compiles: the negative code ends the input, and the three
        // unfinished texts fail.
        EXPECT_EQ(SQ_SUCCEEDED(r), std::string(text) == "x <- 1") << text;
    }
}

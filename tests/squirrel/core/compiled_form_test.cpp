// sq_writeclosure / sq_readclosure: round trip, and damaged streams are
// refused with a message instead of running.
#include "core_fixture.h"
#include <vector>

namespace {
// An in-memory stream: write_fn appends to data, and read_fn reads from pos onward.
struct Buf { std::vector<unsigned char> data; size_t pos = 0; };
SQInteger write_fn(SQUserPointer up, SQUserPointer p, SQInteger n) {
    auto *b = static_cast<Buf *>(up);
    b->data.insert(b->data.end(), (unsigned char *)p, (unsigned char *)p + n);
    return n;
}
// At the end of data this returns fewer bytes than asked; the truncated-stream test shows the
// loader then fails with an io error.
SQInteger read_fn(SQUserPointer up, SQUserPointer p, SQInteger n) {
    auto *b = static_cast<Buf *>(up);
    SQInteger avail = (SQInteger)(b->data.size() - b->pos);
    if (n > avail) n = avail;
    memcpy(p, b->data.data() + b->pos, (size_t)n);
    b->pos += (size_t)n;
    return n;
}
}

class CompiledForm : public CoreTest {
protected:
    // Compiles src, writes the closure left on top of the stack into a Buf, and pops the closure.
    Buf compiled(const std::string &src) {
        Buf b;
        EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "unit", SQFalse)));
        EXPECT_TRUE(SQ_SUCCEEDED(sq_writeclosure(v, write_fn, &b)));
        sq_pop(v, 1);
        return b;
    }
    // Loads `b` and runs it; returns the error text or the printed output.
    std::string load_and_run(Buf b) {
        // b is taken by value and its cursor reset, so one compiled Buf can be loaded any number
        // of times.
        b.pos = 0;
        SQInteger top = sq_gettop(v);
        // The stack is put back to top on every path, so repeated loads do not pile up values.
        if (SQ_FAILED(sq_readclosure(v, read_fn, &b))) { sq_settop(v, top); return "error: " + last_error(); }
        sq_pushroottable(v);
        std::string r = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse)) ? out() : "error: " + last_error();
        sq_settop(v, top);
        return r;
    }
};

TEST_F(CompiledForm, RoundTripRunsTheSameCode) {
    // Expected result: s is 0*1 + 1*2 + 2*3 = 8, and the catch adds 100 to make 108. P().get()
    // gives 2, resuming the generator gives 5, and __FILE__ is still "unit" after the round trip.
    Buf b = compiled(
        "local s = 0\n"
        "foreach (i, v in [1, 2, 3]) s += i * v\n"
        "try { throw \"x\" } catch (e) { s += 100 }\n"
        "class P { v = 2; function get() { return v } }\n"
        "local g = (function() { yield 5 })()\n"
        "print(s + \" \" + P().get() + \" \" + (resume g) + \" \" + __FILE__)");
    ASSERT_GE(b.data.size(), 2u);
    // Every stream written here starts with the two tag bytes 0xFA 0xFA; the damaged-tag test
    // below changes the first of them.
    EXPECT_EQ(b.data[0], 0xFA);
    EXPECT_EQ(b.data[1], 0xFA);
    EXPECT_EQ(load_and_run(b), "108 2 5 unit");
}

TEST_F(CompiledForm, ClosureWithFreeVariablesIsRefused) {
    // x is a local of the outer function, so f keeps it as a free variable.
    ASSERT_EQ(run("local x = 1; ::f <- function() { return x }"), "");
    sq_pushroottable(v);
    sq_pushstring(v, "f", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    Buf b;
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, write_fn, &b)));
    // The expected message is compared word for word with the text the VM gives.
    EXPECT_EQ(last_error(), "a closure with free valiables bound it cannot be serialized");
}

TEST_F(CompiledForm, DamagedStreamsAreRefused) {
    Buf good = compiled("local a = 1, b = 2; print(a + b)");
    ASSERT_EQ(load_and_run(good), "3");

    Buf badtag = good;
    badtag.data[0] = 0x00;
    EXPECT_EQ(load_and_run(badtag), "error: invalid stream");

    Buf truncated = good;
    // Cutting the stream in half makes read_fn return short, and the loader reports that as a read
    // failure.
    truncated.data.resize(truncated.data.size() / 2);
    EXPECT_EQ(load_and_run(truncated), "error: io error, read function failure, the origin stream could be corrupted/trucated");

    // Every single-byte change either loads a verified function or is refused;
    // none may crash (run under the sanitizers to see memory faults).
    for (size_t i = 2; i < good.data.size(); i++) {
        for (unsigned char x : {0x00, 0x7F, 0xFF}) {
            Buf b = good;
            b.data[i] = x;
            // Output is cleared before each load so that printed text from earlier runs does not
            // pile up.
            out().clear();
            load_and_run(b);
        }
    }
}

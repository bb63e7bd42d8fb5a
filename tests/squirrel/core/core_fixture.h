// A VM with print output captured, and helpers to run snippets.
#ifndef CORE_FIXTURE_H
#define CORE_FIXTURE_H

#include "squirrel.h"
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>

class CoreTest : public ::testing::Test {
protected:
    HSQUIRRELVM v = nullptr;
    static std::string &out() { static std::string s; return s; }

    static void print_fn(HSQUIRRELVM, const SQChar *fmt, ...) {
        char buf[4096];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        out() += buf;
    }

    void SetUp() override {
        out().clear();
        v = sq_open(1024);
        sq_setprintfunc(v, print_fn, print_fn);
    }
    void TearDown() override { sq_close(v); }

    // Compiles and runs `src` with the root table as `this`; returns the
    // error text (empty on success).
    std::string run(const std::string &src) {
        SQInteger top = sq_gettop(v);
        std::string err;
        if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "test", SQFalse))) {
            err = last_error();
        } else {
            sq_pushroottable(v);
            if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) err = last_error();
        }
        sq_settop(v, top);
        return err;
    }

    std::string last_error() {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        return r;
    }
};

#endif

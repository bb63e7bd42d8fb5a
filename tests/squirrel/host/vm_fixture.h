// A VM opened the way the project's script host opens one: print and error
// output captured, the io library and the standard error handlers installed.
#ifndef SQUIRREL_TEST_VM_FIXTURE_H
#define SQUIRREL_TEST_VM_FIXTURE_H

#include <gtest/gtest.h>

#include <squirrel.h>
#include <sqstdaux.h>
#include <sqstdio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

class VmFixture : public ::testing::Test {
protected:
    HSQUIRRELVM v = nullptr;
    std::string out;   // everything print() wrote
    std::string err;   // everything error() and the error handlers wrote

    void SetUp() override
    {
        v = sq_open(1024);
        ASSERT_NE(v, nullptr);
        sq_setforeignptr(v, this);
        sq_setprintfunc(v, &VmFixture::print_out, &VmFixture::print_err);
        sq_pushroottable(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sqstd_register_iolib(v)));
        sq_pop(v, 1);
        sqstd_seterrorhandlers(v);
        ASSERT_EQ(sq_gettop(v), 0);
    }

    void TearDown() override
    {
        if (v)
            sq_close(v);
    }

    static VmFixture *self(HSQUIRRELVM vm) { return static_cast<VmFixture *>(sq_getforeignptr(vm)); }

    static void append(std::string &to, const SQChar *format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        to += buffer;
    }

    static void print_out(HSQUIRRELVM vm, const SQChar *format, ...)
    {
        va_list args;
        va_start(args, format);
        append(self(vm)->out, format, args);
        va_end(args);
    }

    static void print_err(HSQUIRRELVM vm, const SQChar *format, ...)
    {
        va_list args;
        va_start(args, format);
        append(self(vm)->err, format, args);
        va_end(args);
    }

    // Registers `fn` under `name` in the root table; the stack is left as found.
    void register_native(const char *name, SQFUNCTION fn)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, fn, 0);
        sq_setnativeclosurename(v, -1, name);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    // Compiles and runs `source` with the root table as `this`.
    bool run(const std::string &source, const char *name = "test")
    {
        SQInteger top = sq_gettop(v);
        if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), name, SQTrue)))
            return false;
        sq_pushroottable(v);
        bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
        sq_settop(v, top);
        return ok;
    }

    // The last error as text ("" when it is not a string).
    std::string last_error()
    {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        std::string text = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "";
        sq_pop(v, 1);
        return text;
    }

    SQInteger integer_of_top()
    {
        SQInteger i = -12345;
        sq_getinteger(v, -1, &i);
        return i;
    }

    // Reads the root table's slot `name` onto the stack.
    void push_global(const char *name)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << name;
        sq_remove(v, -2);
    }
};

#endif

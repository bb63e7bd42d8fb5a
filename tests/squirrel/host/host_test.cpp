// The engine driven the way the project's script host drives it: natives in
// the root table, a script file run with sqstd_dofile, functions called by name
// with a user pointer and integers, errors from natives and from scripts.
#include "vm_fixture.h"

#include <functional>
#include <string>

namespace {

struct HostState {
    void *seen_pointer = nullptr;
    std::string seen_text;
    SQObjectType first_arg_type = OT_NULL;
    void *foreign_in_native = nullptr;
};

HostState g_host;

SQInteger host_log(HSQUIRRELVM v)
{
    g_host.first_arg_type = sq_gettype(v, 2);
    g_host.foreign_in_native = sq_getforeignptr(v);
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getuserpointer(v, 2, &p)))
        return sq_throwerror(v, "host_log: first argument must be the handle");
    const SQChar *text = nullptr;
    if (SQ_FAILED(sq_getstring(v, 3, &text)))
        return sq_throwerror(v, "host_log: second argument must be a string");
    g_host.seen_pointer = p;
    g_host.seen_text = text;
    return 0;
}

SQInteger host_add(HSQUIRRELVM v)
{
    SQInteger a = 0, b = 0;
    if (sq_gettop(v) != 3 || SQ_FAILED(sq_getinteger(v, 2, &a)) || SQ_FAILED(sq_getinteger(v, 3, &b)))
        return sq_throwerror(v, "host_add: two integers expected");
    sq_pushinteger(v, a + b);
    return 1;
}

SQInteger host_fail(HSQUIRRELVM v)
{
    return sq_throwerror(v, "device gone");
}

// Wants the handle and three integers, like the project's transfer natives.
SQInteger host_three(HSQUIRRELVM v)
{
    if (sq_gettop(v) < 5)
        return sq_throwerror(v, "argument number error");
    for (SQInteger i = 3; i <= 5; ++i)
        if (sq_gettype(v, i) != OT_INTEGER)
            return sq_throwerror(v, "argument type error");
    return 0;
}

class ScriptHost : public VmFixture {
protected:
    std::string script = std::string(SQ_HOST_FIXTURES) + "/host_script.nut";

    void SetUp() override
    {
        VmFixture::SetUp();
        g_host = HostState();
        register_native("host_log", host_log);
        register_native("host_add", host_add);
        register_native("host_fail", host_fail);
        register_native("host_three", host_three);
        sq_pushroottable(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, script.c_str(), SQFalse, SQTrue))) << err;
        sq_pop(v, 1);
        ASSERT_EQ(sq_gettop(v), 0);
    }

    // Calls root function `name` with this = root, the handle and `n`.
    SQRESULT call_with_handle(const char *name, void *handle, SQInteger n, bool with_n)
    {
        push_global(name);
        sq_pushroottable(v);
        sq_pushuserpointer(v, handle);
        if (with_n)
            sq_pushinteger(v, n);
        return sq_call(v, with_n ? 3 : 2, SQTrue, SQTrue);
    }
};

TEST_F(ScriptHost, DofileRanTheScriptInTheRootTable)
{
    push_global("loaded");
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "yes");
    sq_pop(v, 1);
    EXPECT_EQ(err, "");
}

TEST_F(ScriptHost, DofileWithRetvalPushesTheScriptResult)
{
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, script.c_str(), SQTrue, SQTrue)));
    ASSERT_EQ(sq_gettop(v), 2);
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "script result");
    sq_pop(v, 2);
}

TEST_F(ScriptHost, CallsAFunctionByNameWithHandleAndInteger)
{
    int device = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("run", &device, 5, true))) << err;
    // the closure stays, the result is pushed on top of it
    ASSERT_EQ(sq_gettop(v), 2);
    EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
    SQInteger result = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &result)));
    EXPECT_EQ(result, 70);
    EXPECT_EQ(sq_gettype(v, -2), OT_CLOSURE);
    sq_pop(v, 2);

    EXPECT_EQ(g_host.first_arg_type, OT_USERPOINTER);
    EXPECT_EQ(g_host.seen_pointer, &device);
    EXPECT_EQ(g_host.seen_text, "start 5");
    EXPECT_EQ(g_host.foreign_in_native, static_cast<void *>(this));
    EXPECT_EQ(out, "r=7\n");
    EXPECT_EQ(err, "");
}

TEST_F(ScriptHost, UserPointerIsUserdataToScripts)
{
    int device = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("kind", &device, 0, false)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "userdata");
    sq_settop(v, 0);
}

TEST_F(ScriptHost, NativeErrorFailsTheCallAndIsReported)
{
    int device = 0;
    EXPECT_TRUE(SQ_FAILED(call_with_handle("fails", &device, 0, false)));
    // arguments popped, the closure stays, no result
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pop(v, 1);
    EXPECT_EQ(last_error(), "device gone");
    EXPECT_EQ(err.rfind("\nAN ERROR HAS OCCURED [device gone]\n\nCALLSTACK\n", 0), 0u) << err;
    EXPECT_NE(err.find("*FUNCTION [fails()] " + script + " line [10]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\nLOCALS\n[d] USERPOINTER\n[this] TABLE\n"), std::string::npos) << err;
}

TEST_F(ScriptHost, NativeErrorCaughtByTheScriptIsNotReported)
{
    int device = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("catches", &device, 0, false)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "caught device gone");
    sq_pop(v, 2);
    EXPECT_EQ(err, "");
}

TEST_F(ScriptHost, CallWithoutErrorReportingStaysQuiet)
{
    int device = 0;
    push_global("fails");
    sq_pushroottable(v);
    sq_pushuserpointer(v, &device);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 2, SQFalse, SQFalse)));
    sq_pop(v, 1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(last_error(), "device gone");
}

TEST_F(ScriptHost, WrongArgumentCountIsAnError)
{
    push_global("run");
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
    EXPECT_EQ(last_error(), "wrong number of parameters");
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pop(v, 1);
    // with no script running, a frame that cannot start reaches the handler
    // even though the call asked for no reporting
    EXPECT_EQ(err.rfind("\nAN ERROR HAS OCCURED [wrong number of parameters]\n", 0), 0u) << err;
}

TEST_F(ScriptHost, MissingFunctionLeavesTheStackClean)
{
    sq_pushroottable(v);
    sq_pushstring(v, "no_such_function", -1);
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), 1);   // the key is popped, nothing pushed
    sq_pop(v, 1);
}

// The host's call pattern: remember the top, look the entry up, call it with
// no result kept and errors reported, then restore the top whatever happened.
TEST_F(ScriptHost, EntryCallPatternLeavesTheStackAsFound)
{
    ASSERT_TRUE(run("function entry(d, a, b) { host_three(d, a) }\n"
                    "function typed(d, a, b) { host_three(d, a, b, 1.5) }\n"
                    "function fine(d, a, b) { host_three(d, a, b, 3); return -1 }\n"));
    int device = 0;
    struct Case { const char *name; bool ok; const char *report; };
    const Case cases[] = {
        {"entry", false, "\nAN ERROR HAS OCCURED [argument number error]\n"},
        {"typed", false, "\nAN ERROR HAS OCCURED [argument type error]\n"},
        {"fine", true, ""},
        {"not_there", false, ""},
    };
    sq_pushinteger(v, 99);   // something of the caller's below the call
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        err.clear();
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, c.name, -1);
        SQRESULT r = -1;
        if (SQ_SUCCEEDED(sq_get(v, -2))) {
            sq_pushroottable(v);
            sq_pushuserpointer(v, &device);
            sq_pushinteger(v, 1);
            sq_pushinteger(v, -2);
            r = sq_call(v, 4, SQFalse, SQTrue);
        }
        sq_settop(v, top);
        EXPECT_EQ(sq_gettop(v), 1);
        EXPECT_EQ(SQ_SUCCEEDED(r), c.ok);
        if (*c.report)
            EXPECT_EQ(err.rfind(c.report, 0), 0u) << err;
        else
            EXPECT_EQ(err, "");
    }
    EXPECT_EQ(integer_of_top(), 99);
}

TEST(SeparateVms, ShareNoGlobals)
{
    HSQUIRRELVM first = sq_open(1024);
    HSQUIRRELVM second = sq_open(1024);
    const char src[] = "::shared_name <- 1";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(first, src, sizeof src - 1, "first", SQFalse)));
    sq_pushroottable(first);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(first, 1, SQFalse, SQFalse)));
    sq_pushroottable(second);
    sq_pushstring(second, "shared_name", -1);
    EXPECT_TRUE(SQ_FAILED(sq_get(second, -2)));
    sq_close(first);
    sq_close(second);
}

TEST_F(VmFixture, DofileOfAMissingFileFailsWithoutTouchingTheStack)
{
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, "/nonexistent/dir/job.nut", SQFalse, SQTrue)));
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pop(v, 1);
    EXPECT_EQ(last_error(), "cannot open the file");
}

TEST_F(VmFixture, DofileReportsCompileErrorsThroughTheErrorFunction)
{
    // in the working directory, which belongs to this build tree
    std::string path = "sq_host_broken.nut";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("local ok = 1\nx = = 2\n", f);
    std::fclose(f);
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path.c_str(), SQFalse, SQTrue)));
    sq_pop(v, 1);
    EXPECT_EQ(err, path + " line = (2) column = (6) : error expression expected\n");
    EXPECT_EQ(last_error(), "expression expected");

    err.clear();
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path.c_str(), SQFalse, SQFalse)));
    sq_pop(v, 1);
    EXPECT_EQ(err, "");
    std::remove(path.c_str());
}

TEST_F(VmFixture, ScriptErrorReportShowsCallstackAndLocals)
{
    EXPECT_FALSE(run("local n = 3\nlocal s = \"x\"\nthrow \"stop\"\n", "job.nut"));
    EXPECT_EQ(err,
              "\nAN ERROR HAS OCCURED [stop]\n"
              "\nCALLSTACK\n"
              "*FUNCTION [main()] job.nut line [3]\n"
              "\nLOCALS\n"
              "[s] \"x\"\n"
              "[n] 3\n"
              "[vargv] ARRAY\n"
              "[this] TABLE\n");
}

TEST_F(VmFixture, ForeignPointerIsPerVmAndNotInheritedByThreads)
{
    EXPECT_EQ(sq_getforeignptr(v), static_cast<void *>(this));
    HSQUIRRELVM thread = sq_newthread(v, 256);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    EXPECT_EQ(sq_getforeignptr(thread), nullptr);
    sq_pop(v, 1);
}

// Positions outside the current frame (0, past the top, below the bottom) read
// as null: nothing outside the frame is touched and nothing is pushed or popped.
TEST_F(VmFixture, IndexesOutsideTheFrameReadAsNull)
{
    sq_pushinteger(v, 5);
    for (SQInteger idx : {SQInteger(0), SQInteger(2), SQInteger(5000), SQInteger(-2), SQInteger(-5000)}) {
        SCOPED_TRACE(idx);
        EXPECT_EQ(sq_gettype(v, idx), OT_NULL);
        SQInteger i = -1;
        EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, idx, &i)));
        const SQChar *s = nullptr;
        EXPECT_TRUE(SQ_FAILED(sq_getstring(v, idx, &s)));
        EXPECT_EQ(last_error(), "wrong argument type, expected 'string' got 'null'");
        sq_remove(v, idx);
        EXPECT_EQ(sq_gettop(v), 1);
        sq_push(v, idx);
        EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
        sq_pop(v, 1);
        ASSERT_EQ(sq_gettop(v), 1);
        EXPECT_EQ(integer_of_top(), 5);
    }
}


// A native that misuses the stack: pops and reads far more than its frame holds.
SQInteger greedy_native(HSQUIRRELVM v)
{
    SQObjectType below = sq_gettype(v, -3);   // frame holds `this` and one argument
    sq_remove(v, -7);
    sq_pop(v, 10);
    sq_settop(v, -4);
    sq_pushinteger(v, below == OT_NULL ? 1 : 0);
    return 1;
}


// A native cannot reach into its caller's frame: the script's locals survive.
TEST_F(VmFixture, NativeStackMisuseStaysInsideItsFrame)
{
    register_native("greedy", greedy_native);
    ASSERT_TRUE(run("local a = 11, b = 22\n"
                    "::r <- greedy(3)\n"
                    "::sum <- a + b\n"));
    push_global("r");
    EXPECT_EQ(integer_of_top(), 1);
    push_global("sum");
    EXPECT_EQ(integer_of_top(), 33);
    sq_pop(v, 2);
}

// Functions that take their operand from the top leave an empty stack alone.
TEST_F(VmFixture, EmptyStackOperandsChangeNothing)
{
    sq_seterrorhandler(v);
    sq_setdebughook(v);
    EXPECT_TRUE(SQ_FAILED(sq_setroottable(v)));
    EXPECT_TRUE(SQ_FAILED(sq_setconsttable(v)));
    EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_newclass(v, SQTrue)));
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 0, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_call(v, -1, SQTrue, SQFalse)));
    sq_pop(v, 3);
    sq_settop(v, -2);
    EXPECT_EQ(sq_gettop(v), 0);
    // the root table and the printing error handler are still in place
    EXPECT_FALSE(run("::x <- 1; throw \"after\""));
    EXPECT_EQ(err.rfind("\nAN ERROR HAS OCCURED [after]", 0), 0u) << err;
    EXPECT_EQ(sq_gettop(v), 0);
}

// Typed accessors name the expected type and print the value they found.
TEST_F(VmFixture, TypedAccessorsReportWhatTheyFound)
{
    struct Case {
        const char *what;
        std::function<void(HSQUIRRELVM)> push;
        std::function<SQRESULT(HSQUIRRELVM)> call;
        const char *message;
    };
    SQUserPointer p = nullptr;
    HSQUIRRELVM t = nullptr;
    const SQChar *s = nullptr;
    const Case cases[] = {
        {"string", [](HSQUIRRELVM vm) { sq_pushinteger(vm, 5); },
         [&](HSQUIRRELVM vm) { return sq_getstring(vm, 1, &s); },
         "wrong argument type, expected 'string' got '5'"},
        {"userpointer", [](HSQUIRRELVM vm) { sq_newtable(vm); },
         [&](HSQUIRRELVM vm) { return sq_getuserpointer(vm, 1, &p); },
         "wrong argument type, expected 'userdata' got 'table'"},
        {"userdata", [](HSQUIRRELVM vm) { sq_pushstring(vm, "abc", -1); },
         [&](HSQUIRRELVM vm) { return sq_getuserdata(vm, 1, &p, nullptr); },
         "wrong argument type, expected 'userdata' got 'abc'"},
        {"thread", [](HSQUIRRELVM vm) { sq_pushfloat(vm, 1.5f); },
         [&](HSQUIRRELVM vm) { return sq_getthread(vm, 1, &t); },
         "wrong argument type, expected 'thread' got '1.5'"},
        {"base", [](HSQUIRRELVM vm) { sq_pushnull(vm); },
         [](HSQUIRRELVM vm) { return sq_getbase(vm, 1); },
         "wrong argument type, expected 'class' got 'null'"},
        {"class of", [](HSQUIRRELVM vm) { sq_newarray(vm, 0); },
         [](HSQUIRRELVM vm) { return sq_getclass(vm, 1); },
         "wrong argument type, expected 'instance' got 'array'"},
        {"append", [](HSQUIRRELVM vm) { sq_newtable(vm); sq_pushinteger(vm, 1); },
         [](HSQUIRRELVM vm) { return sq_arrayappend(vm, 1); },
         "wrong argument type, expected 'array' got 'table'"},
        {"delete", [](HSQUIRRELVM vm) { sq_newarray(vm, 0); sq_pushinteger(vm, 0); },
         [](HSQUIRRELVM vm) { return sq_deleteslot(vm, 1, SQFalse); },
         "wrong argument type, expected 'table' got 'array'"},
        {"long value", [](HSQUIRRELVM vm) { sq_pushstring(vm, std::string(80, 'x').c_str(), -1); },
         [](HSQUIRRELVM vm) { return sq_createinstance(vm, 1); },
         "wrong argument type, expected 'class' got 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.push(v);
        SQInteger top = sq_gettop(v);
        EXPECT_TRUE(SQ_FAILED(c.call(v)));
        EXPECT_EQ(sq_gettop(v), top);
        EXPECT_EQ(last_error(), c.message);
        sq_settop(v, 0);
    }
}

// rawset refuses a null key whatever the target, popping key and value.
TEST_F(VmFixture, RawsetRefusesANullKeyOnEveryTarget)
{
    ASSERT_TRUE(run("class K { f = 1 } ::k <- K()"));
    const char *targets[] = {"table", "array", "class", "instance"};
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        std::string what = target;
        if (what == "table") sq_newtable(v);
        else if (what == "array") sq_newarray(v, 2);
        else push_global(what == "class" ? "K" : "k");
        sq_pushnull(v);
        sq_pushinteger(v, 3);
        EXPECT_TRUE(SQ_FAILED(sq_rawset(v, 1)));
        EXPECT_EQ(last_error(), "null key");
        EXPECT_EQ(sq_gettop(v), 1);
        sq_settop(v, 0);
    }
}

} // namespace

// The engine driven the way the project's script host drives it: natives in
// the root table, a script file run with sqstd_dofile, functions called by name
// with a user pointer and integers, errors from natives and from scripts.
#include "vm_fixture.h"

#include <functional>
#include <limits>
#include <string>

namespace {

// What host_log last observed, kept so a test can inspect it after the script call has returned;
// SetUp replaces it with a default value before every test.
struct HostState {
    void *seen_pointer = nullptr;
    std::string seen_text;
    // Starts as OT_NULL, so a test that never reaches host_log reads null rather than a leftover
    // type.
    SQObjectType first_arg_type = OT_NULL;
    void *foreign_in_native = nullptr;
};

// A global because natives are plain functions with nowhere else to put state; every ScriptHost
// test shares it, which is why SetUp resets it.
HostState g_host;

// Index 1 holds `this`, so the handle and the text are at 2 and 3. The argument type and foreign
// pointer are recorded before anything is checked, so a call that then fails still leaves them in
// g_host. The pointer and text are stored only once both checks pass. Returning 0 means the call
// yields no value.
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
    // Assigning to std::string copies the characters, so the stored text no longer depends on the
    // VM's string object.
    g_host.seen_text = text;
    return 0;
}

// The top must be exactly 3: `this` plus two integers. For example, host_add(3, 4) sees top 3,
// pushes 7 and returns 1, which makes 7 the call's result. A third argument or a float fails with
// the same message.
SQInteger host_add(HSQUIRRELVM v)
{
    SQInteger a = 0, b = 0;
    if (sq_gettop(v) != 3 || SQ_FAILED(sq_getinteger(v, 2, &a)) || SQ_FAILED(sq_getinteger(v, 3, &b)))
        return sq_throwerror(v, "host_add: two integers expected");
    sq_pushinteger(v, a + b);
    return 1;
}

// Throws on every call, which lets scripts exercise both uncaught and caught native errors.
SQInteger host_fail(HSQUIRRELVM v)
{
    return sq_throwerror(v, "device gone");
}

// Wants the handle and three integers, like the project's transfer natives.
SQInteger host_three(HSQUIRRELVM v)
{
    // Top 5 is `this`, the handle and three integers. "entry" in the call-pattern test passes only
    // (d, a), so top is 3 and it fails here.
    if (sq_gettop(v) < 5)
        return sq_throwerror(v, "argument number error");
    // Only indexes 3 to 5 are type-checked; the handle at 2 and anything past 5 go unchecked.
    // "typed" passes 1.5 at index 5 and fails. "fine" puts an integer 3 there and passes, even
    // though the only arguments checked are a, b and 3.
    for (SQInteger i = 3; i <= 5; ++i)
        if (sq_gettype(v, i) != OT_INTEGER)
            return sq_throwerror(v, "argument type error");
    return 0;
}

// Registers the four natives, then runs host_script.nut with the root table as `this`, so every
// test starts with the script's globals defined and an empty stack.
class ScriptHost : public VmFixture {
protected:
    // SQ_HOST_FIXTURES is a compile-time macro that gives the fixtures directory.
    std::string script = std::string(SQ_HOST_FIXTURES) + "/host_script.nut";

    void SetUp() override
    {
        VmFixture::SetUp();
        // Clears whatever an earlier test left in the shared global.
        g_host = HostState();
        register_native("host_log", host_log);
        register_native("host_add", host_add);
        register_native("host_fail", host_fail);
        register_native("host_three", host_three);
        sq_pushroottable(v);
        // retval SQFalse pushes nothing. printerror SQTrue routes compile errors to the fixture's
        // error output, which the assertion prints on failure.
        ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, script.c_str(), SQFalse, SQTrue))) << err;
        // Pops the root table pushed for the dofile; the next assertion checks that nothing else
        // was left behind.
        sq_pop(v, 1);
        ASSERT_EQ(sq_gettop(v), 0);
    }

    // Calls root function `name` with this = root, the handle and `n`.
    SQRESULT call_with_handle(const char *name, void *handle, SQInteger n, bool with_n)
    {
        // push_global leaves the function on the stack. nparams counts `this`: it is 3 with the
        // integer and 2 without. retval SQTrue pushes the result above the closure, and raiseerror
        // SQTrue lets errors reach the handler. The caller must pop the closure, plus the result
        // on success.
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
    // "loaded" is set by the script itself, so its presence in the root table shows the script ran
    // there.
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
    // With retval SQTrue, the script's return value lands above the root table, which makes the
    // top 2.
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
    // The script's `run` is expected to call host_log with the handle and "start 5", print "r=7"
    // and return 70.
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("run", &device, 5, true))) << err;
    // the closure stays, the result is pushed on top of it
    ASSERT_EQ(sq_gettop(v), 2);
    EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
    SQInteger result = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -1, &result)));
    EXPECT_EQ(result, 70);
    EXPECT_EQ(sq_gettype(v, -2), OT_CLOSURE);
    sq_pop(v, 2);

    // The pointer reaches the native unchanged and keeps its userpointer type on the way through
    // the script.
    EXPECT_EQ(g_host.first_arg_type, OT_USERPOINTER);
    EXPECT_EQ(g_host.seen_pointer, &device);
    EXPECT_EQ(g_host.seen_text, "start 5");
    // VmFixture sets the foreign pointer to the fixture object, and a native reads it back through
    // the VM handle it is given.
    EXPECT_EQ(g_host.foreign_in_native, static_cast<void *>(this));
    // `out` collects what the script prints.
    EXPECT_EQ(out, "r=7\n");
    EXPECT_EQ(err, "");
}

TEST_F(ScriptHost, UserPointerIsUserdataToScripts)
{
    int device = 0;
    // `kind` is expected to return the script-side type name of the handle, which must be
    // "userdata".
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("kind", &device, 0, false)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "userdata");
    // Drops both the closure and the result.
    sq_settop(v, 0);
}

TEST_F(ScriptHost, NativeErrorFailsTheCallAndIsReported)
{
    int device = 0;
    // raiseerror SQTrue is set, so the uncaught native error goes through the fixture's printing
    // handler.
    EXPECT_TRUE(SQ_FAILED(call_with_handle("fails", &device, 0, false)));
    // arguments popped, the closure stays, no result
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pop(v, 1);
    // The thrown string stays available as the VM's last error after the call fails.
    EXPECT_EQ(last_error(), "device gone");
    // rfind(prefix, 0) == 0 is a starts-with test: the report must open with exactly this header.
    EXPECT_EQ(err.rfind("\nAN ERROR HAS OCCURED [device gone]\n\nCALLSTACK\n", 0), 0u) << err;
    // The call stack names the script function `fails`, the script path and the line of the
    // failing call in the script file.
    EXPECT_NE(err.find("*FUNCTION [fails()] " + script + " line [10]\n"), std::string::npos) << err;
    // Locals of the failing frame are listed, the parameter d first and then this.
    EXPECT_NE(err.find("\nLOCALS\n[d] USERPOINTER\n[this] TABLE\n"), std::string::npos) << err;
}

TEST_F(ScriptHost, NativeErrorCaughtByTheScriptIsNotReported)
{
    int device = 0;
    // `catches` handles the error inside the script, so the call succeeds and no report is
    // printed.
    ASSERT_TRUE(SQ_SUCCEEDED(call_with_handle("catches", &device, 0, false)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "caught device gone");
    // Pops the closure and the returned string.
    sq_pop(v, 2);
    EXPECT_EQ(err, "");
}

TEST_F(ScriptHost, CallWithoutErrorReportingStaysQuiet)
{
    int device = 0;
    push_global("fails");
    sq_pushroottable(v);
    sq_pushuserpointer(v, &device);
    // raiseerror SQFalse keeps the handler silent even though the native failed inside a script
    // frame; the last error is set anyway.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 2, SQFalse, SQFalse)));
    // After a failed call only the closure remains.
    sq_pop(v, 1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(last_error(), "device gone");
}

TEST_F(ScriptHost, WrongArgumentCountIsAnError)
{
    push_global("run");
    sq_pushroottable(v);
    // nparams 1 passes only `this` to `run`, which declares more parameters, so the frame is
    // refused before the function starts.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
    EXPECT_EQ(last_error(), "wrong number of parameters");
    // Only the closure is left; the root table that served as `this` was popped.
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
    // A failed lookup pops the key, leaving just the table at top 1.
    EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettop(v), 1);   // the key is popped, nothing pushed
    sq_pop(v, 1);
}

// The host's call pattern: remember the top, look the entry up, call it with
// no result kept and errors reported, then restore the top whatever happened.
TEST_F(ScriptHost, EntryCallPatternLeavesTheStackAsFound)
{
    // Three entries differ only in what they pass to host_three: two arguments, a float as the
    // third integer, and a full valid set followed by `return -1`.
    ASSERT_TRUE(run("function entry(d, a, b) { host_three(d, a) }\n"
                    "function typed(d, a, b) { host_three(d, a, b, 1.5) }\n"
                    "function fine(d, a, b) { host_three(d, a, b, 3); return -1 }\n"));
    int device = 0;
    // `report` is a required prefix of the error output, or "" when nothing may be printed.
    struct Case { const char *name; bool ok; const char *report; };
    const Case cases[] = {
        {"entry", false, "\nAN ERROR HAS OCCURED [argument number error]\n"},
        {"typed", false, "\nAN ERROR HAS OCCURED [argument type error]\n"},
        {"fine", true, ""},
        {"not_there", false, ""},
    };
    // A sentinel below the call; the final check that 99 is still on top proves nothing of the
    // caller's was popped or overwritten.
    sq_pushinteger(v, 99);   // something of the caller's below the call
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        err.clear();
        // Recorded before any push, so the settop below restores the same height whether the
        // lookup failed, the call failed or it succeeded.
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, c.name, -1);
        // -1 stands as failure when the lookup fails, so "not_there" counts as not ok with no call
        // made and nothing printed.
        SQRESULT r = -1;
        // On success sq_get replaces the key with the closure. On failure it pops the key and
        // leaves only the root table, which settop then removes.
        if (SQ_SUCCEEDED(sq_get(v, -2))) {
            sq_pushroottable(v);
            sq_pushuserpointer(v, &device);
            sq_pushinteger(v, 1);
            sq_pushinteger(v, -2);
            // Four parameters: root as `this`, the handle, 1 and -2. No result is kept, and errors
            // are reported.
            r = sq_call(v, 4, SQFalse, SQTrue);
        }
        // Discards the root table, the closure and anything a call left, returning to the
        // sentinel.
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

// Each sq_open makes an independent VM with its own root table.
TEST(SeparateVms, ShareNoGlobals)
{
    HSQUIRRELVM first = sq_open(1024);
    HSQUIRRELVM second = sq_open(1024);
    const char src[] = "::shared_name <- 1";
    // sizeof src - 1 leaves out the terminating null from the buffer length.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(first, src, sizeof src - 1, "first", SQFalse)));
    sq_pushroottable(first);
    // Runs the compiled closure with the first VM's root as `this`, which creates the slot only
    // there.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(first, 1, SQFalse, SQFalse)));
    sq_pushroottable(second);
    sq_pushstring(second, "shared_name", -1);
    // The second VM's root table has no such slot, so the lookup fails.
    EXPECT_TRUE(SQ_FAILED(sq_get(second, -2)));
    sq_close(first);
    sq_close(second);
}

TEST_F(VmFixture, DofileOfAMissingFileFailsWithoutTouchingTheStack)
{
    sq_pushroottable(v);
    // A path in a directory that does not exist; the failure leaves the root table at top 1 and
    // sets the last error.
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
    // With printerror SQTrue, the compiler error goes to err in the form "source line = (l) column
    // = (c) : error message".
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path.c_str(), SQFalse, SQTrue)));
    sq_pop(v, 1);
    EXPECT_EQ(err, path + " line = (2) column = (6) : error expression expected\n");
    EXPECT_EQ(last_error(), "expression expected");

    err.clear();
    sq_pushroottable(v);
    // The same broken file with printerror SQFalse fails just the same but prints nothing.
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, path.c_str(), SQFalse, SQFalse)));
    sq_pop(v, 1);
    EXPECT_EQ(err, "");
    // Runs even if an EXPECT above failed, because EXPECT does not end the test.
    std::remove(path.c_str());
}

TEST_F(VmFixture, ScriptErrorReportShowsCallstackAndLocals)
{
    // Per the expected report, locals appear from the last declared back to the first (s before
    // n), followed by the main function's vargv and this.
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
    // The foreign pointer belongs to one VM: v carries the fixture's, while a thread made from it
    // starts with null.
    EXPECT_EQ(sq_getforeignptr(v), static_cast<void *>(this));
    HSQUIRRELVM thread = sq_newthread(v, 256);
    ASSERT_NE(thread, nullptr);
    // sq_newthread also pushes the thread object on v's stack, which the pop below removes.
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    EXPECT_EQ(sq_getforeignptr(thread), nullptr);
    sq_pop(v, 1);
}

// Positions outside the current frame (0, past the top, below the bottom) read
// as null: nothing outside the frame is touched and nothing is pushed or popped.
TEST_F(VmFixture, IndexesOutsideTheFrameReadAsNull)
{
    // With one value on the stack, valid indexes are only 1 and -1; 0, 2, 5000, -2 and -5000 all
    // fall outside the frame.
    sq_pushinteger(v, 5);
    for (SQInteger idx : {SQInteger(0), SQInteger(2), SQInteger(5000), SQInteger(-2), SQInteger(-5000)}) {
        SCOPED_TRACE(idx);
        EXPECT_EQ(sq_gettype(v, idx), OT_NULL);
        SQInteger i = -1;
        EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, idx, &i)));
        const SQChar *s = nullptr;
        EXPECT_TRUE(SQ_FAILED(sq_getstring(v, idx, &s)));
        // The failed string read describes its operand as null, the same as for a real null value.
        EXPECT_EQ(last_error(), "wrong argument type, expected 'string' got 'null'");
        // Removing at an outside index must not shrink the stack.
        sq_remove(v, idx);
        EXPECT_EQ(sq_gettop(v), 1);
        // Pushing from an outside index pushes a null, raising the top to 2, which the pop then
        // undoes.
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
    // Called as greedy(3), the frame holds two slots, so -3 lies below the frame. The native
    // reports 1 only if that read came back null.
    SQObjectType below = sq_gettype(v, -3);   // frame holds `this` and one argument
    // Removes, pops and sets the top with counts and indexes far beyond the frame's two slots.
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
    // The locals a and b live in the calling frame, so if greedy had reached them, the sum stored
    // in ::sum would change.
    ASSERT_TRUE(run("local a = 11, b = 22\n"
                    "::r <- greedy(3)\n"
                    "::sum <- a + b\n"));
    push_global("r");
    // 1 means the read below the frame saw null.
    EXPECT_EQ(integer_of_top(), 1);
    push_global("sum");
    // 11 + 22 = 33 shows the caller's locals survived the native's pops.
    EXPECT_EQ(integer_of_top(), 33);
    sq_pop(v, 2);
}

// Functions that take their operand from the top leave an empty stack alone.
TEST_F(VmFixture, EmptyStackOperandsChangeNothing)
{
    // Both take their new value from the top of an empty stack; the run at the end shows the
    // previous handler is still installed.
    sq_seterrorhandler(v);
    sq_setdebughook(v);
    EXPECT_TRUE(SQ_FAILED(sq_setroottable(v)));
    EXPECT_TRUE(SQ_FAILED(sq_setconsttable(v)));
    EXPECT_TRUE(SQ_FAILED(sq_resume(v, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_newclass(v, SQTrue)));
    // Both the zero and the negative parameter counts fail on an empty stack instead of reading
    // below it.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 0, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_call(v, -1, SQTrue, SQFalse)));
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(v, [](SQUserPointer, SQUserPointer, SQInteger size) { return size; }, nullptr)));
    // Popping 3 and setting a negative top on an empty stack both leave the top at 0.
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
    // `push` prepares operands with the target at index 1. `call` makes the failing typed access,
    // and `message` is the expected last error.
    struct Case {
        const char *what;
        std::function<void(HSQUIRRELVM)> push;
        std::function<SQRESULT(HSQUIRRELVM)> call;
        const char *message;
    };
    SQUserPointer p = nullptr;
    HSQUIRRELVM t = nullptr;
    const SQChar *s = nullptr;
    // Per the messages, numbers are shown by value, strings by their text, and tables, arrays and
    // null by their type name. The 80-character string comes back shortened.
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
        // A failing typed accessor must not change the stack height.
        EXPECT_TRUE(SQ_FAILED(c.call(v)));
        EXPECT_EQ(sq_gettop(v), top);
        EXPECT_EQ(last_error(), c.message);
        // Clears the stack so the next case again has its target at index 1.
        sq_settop(v, 0);
    }
}

// rawset refuses a null key whatever the target, popping key and value.
TEST_F(VmFixture, RawsetRefusesANullKeyOnEveryTarget)
{
    // Defines a class K with a field and an instance k, so both object kinds are available as
    // targets.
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
        // Key and value sit above the target at index 1; the refused rawset pops both, leaving the
        // target alone at top 1.
        EXPECT_TRUE(SQ_FAILED(sq_rawset(v, 1)));
        EXPECT_EQ(last_error(), "null key");
        EXPECT_EQ(sq_gettop(v), 1);
        sq_settop(v, 0);
    }
}

// Failing calls name the problem in the last error and leave the stack as the
// table says (most leave it untouched).
TEST_F(VmFixture, ApiErrorsNameTheProblem)
{
    ASSERT_TRUE(run("class A { f = 1 } ::a <- A()"));
    struct Case {
        const char *what;
        std::function<void()> push;
        std::function<SQRESULT(HSQUIRRELVM)> call;
        const char *message;
        // Most cases keep the height; rawget pops its key and rawset on an integer pops key and
        // value even when they fail, hence the fixed 1.
        SQInteger top_after;   // -1: as before the call
    };
    SQUserPointer up = nullptr;
    SQUnsignedInteger n1 = 0, n2 = 0;
    HSQMEMBERHANDLE handle{};
    // Pushes an integer target at index 1 for the cases that only need a value of the wrong type.
    const auto integer = [this]() { sq_pushinteger(v, 1); };
    const Case cases[] = {
        {"size of integer", integer, [](HSQUIRRELVM vm) { return sq_getsize(vm, 1); }, "unexpected type integer", -1},
        {"typetag of integer", integer, [&](HSQUIRRELVM vm) { return sq_gettypetag(vm, 1, &up); }, "invalid object type", -1},
        {"set typetag on integer", integer, [](HSQUIRRELVM vm) { return sq_settypetag(vm, 1, nullptr); },
         "invalid object type", -1},
        {"instance pointer of integer", integer, [&](HSQUIRRELVM vm) { return sq_getinstanceup(vm, 1, &up, nullptr); },
         "the object is not a class instance", -1},
        {"instance pointer, foreign tag", [this]() { push_global("a"); },
         [&](HSQUIRRELVM vm) { return sq_getinstanceup(vm, 1, &up, &n1); }, "invalid type tag", -1},
        {"udsize of integer", integer, [](HSQUIRRELVM vm) { return sq_setclassudsize(vm, 1, 8); },
         "the object is not a class", -1},
        {"udsize of a used class", [this]() { push_global("A"); },
         [](HSQUIRRELVM vm) { return sq_setclassudsize(vm, 1, 8); }, "the class is locked", -1},
        {"closure info of integer", integer, [&](HSQUIRRELVM vm) { return sq_getclosureinfo(vm, 1, &n1, &n2); },
         "the object is not a closure", -1},
        {"closure name of integer", integer, [](HSQUIRRELVM vm) { return sq_getclosurename(vm, 1); },
         "the target is not a closure", -1},
        {"native name of integer", integer, [](HSQUIRRELVM vm) { return sq_setnativeclosurename(vm, 1, "n"); },
         "the object is not a nativeclosure", -1},
        {"bindenv to integer", [this]() { sq_pushinteger(v, 1); sq_newtable(v); },
         [](HSQUIRRELVM vm) { return sq_bindenv(vm, 1); }, "the target is not a closure", -1},
        {"bindenv with integer env", [this]() { push_global("print"); sq_pushinteger(v, 1); },
         [](HSQUIRRELVM vm) { return sq_bindenv(vm, 1); }, "invalid environment", -1},
        {"closure root of native", [this]() { push_global("print"); sq_newtable(v); },
         [](HSQUIRRELVM vm) { return sq_setclosureroot(vm, 1); }, "closure expected", -1},
        {"closure root not a table", [this]() { push_global("A"); sq_pop(v, 1);
                                           // Pushing A and popping it again leaves the stack
                                           // empty, so the compiled closure lands at index 1 with
                                           // an integer above it as the proposed root.
                                           sq_compilebuffer(v, "1", 1, "c", SQFalse); sq_pushinteger(v, 1); },
         [](HSQUIRRELVM vm) { return sq_setclosureroot(vm, 1); }, "ivalid type", -1},
        {"member of unknown name", [this]() { push_global("A"); sq_pushstring(v, "g", -1);
                                                      // "g" is not a member of A, so setting its
                                                      // attributes fails.
                                                      sq_pushinteger(v, 1); },
         [](HSQUIRRELVM vm) { return sq_setattributes(vm, 1); }, "wrong index", -1},
        {"handle on integer", integer, [&](HSQUIRRELVM vm) { return sq_getbyhandle(vm, 1, &handle); },
         "wrong type(expected class or instance)", -1},
        {"member of a table", [this]() { sq_newtable(v); sq_pushstring(v, "k", -1);
                                                 // Key, value, attributes and the null above them all
                                                 // stay in place when the target is a table.
                                                 sq_pushinteger(v, 1); sq_pushnull(v); },
         [](HSQUIRRELVM vm) { return sq_newmember(vm, 1, SQFalse); }, "new member only works with classes", -1},
        {"free variable of integer", [this]() { sq_pushinteger(v, 1); sq_pushinteger(v, 2); },
         [](HSQUIRRELVM vm) { return sq_setfreevariable(vm, 1, 0); }, "unexpected type integer", -1},
        {"free variable out of range", [this]() { push_global("print"); sq_pushinteger(v, 2); },
         [](HSQUIRRELVM vm) { return sq_setfreevariable(vm, 1, 0); }, "invalid free var index", -1},
        {"weakref value of integer", integer, [](HSQUIRRELVM vm) { return sq_getweakrefval(vm, 1); },
         "the object must be a weakref", -1},
        {"clear integer", integer, [](HSQUIRRELVM vm) { return sq_clear(vm, 1); },
         "clear only works on table and array", -1},
        {"default delegate of bool", []() {},
         [](HSQUIRRELVM vm) { return sq_getdefaultdelegate(vm, OT_BOOL); },
         "the type doesn't have a default delegate", -1},
        {"callee from the host", []() {}, [](HSQUIRRELVM vm) { return sq_getcallee(vm); },
         "no closure in the calls stack", -1},
        {"function info without a call", []() {},
         [](HSQUIRRELVM vm) { SQFunctionInfo fi; return sq_getfunctioninfo(vm, 0, &fi); },
         "the object is not a closure", -1},
        {"pop from an empty array", [this]() { sq_newarray(v, 0); },
         [](HSQUIRRELVM vm) { return sq_arraypop(vm, 1, SQTrue); }, "empty array", -1},
        {"negative resize", [this]() { sq_newarray(v, 0); },
         [](HSQUIRRELVM vm) { return sq_arrayresize(vm, 1, -1); }, "negative size", -1},
        {"remove past the end", [this]() { sq_newarray(v, 1); },
         [](HSQUIRRELVM vm) { return sq_arrayremove(vm, 1, 1); }, "index out of range", -1},
        {"rawget on integer", [this]() { sq_pushinteger(v, 1); sq_pushstring(v, "k", -1); },
         [](HSQUIRRELVM vm) { return sq_rawget(vm, 1); }, "rawget works only on array/table/instance and class", 1},
        {"rawget with string on array", [this]() { sq_newarray(v, 1); sq_pushstring(v, "k", -1); },
         [](HSQUIRRELVM vm) { return sq_rawget(vm, 1); }, "invalid index type for an array", 1},
        {"rawget missing", [this]() { sq_newtable(v); sq_pushstring(v, "k", -1); },
         [](HSQUIRRELVM vm) { return sq_rawget(vm, 1); }, "the index doesn't exist", 1},
        {"rawset past the array", [this]() { sq_newarray(v, 1); sq_pushinteger(v, 4);
                                                     // The array has a single element, so index 4 does
                                                     // not exist.
                                                     sq_pushinteger(v, 0); },
         [](HSQUIRRELVM vm) { return sq_rawset(vm, 1); }, "the index '4' does not exist", -1},
        {"rawset on integer", [this]() { sq_pushinteger(v, 1); sq_pushinteger(v, 4);
                                                 sq_pushinteger(v, 0); },
         [](HSQUIRRELVM vm) { return sq_rawset(vm, 1); }, "rawset works only on array/table/class and instance", 1},
        {"newslot with a null key", [this]() { sq_newtable(v); sq_pushnull(v); sq_pushinteger(v, 0); },
         [](HSQUIRRELVM vm) { return sq_newslot(vm, 1, SQFalse); }, "null is not a valid key", -1},
        {"newslot with two values", [this]() { sq_newtable(v); sq_pushinteger(v, 0); },
         [](HSQUIRRELVM vm) { return sq_newslot(vm, 1, SQFalse); }, "not enough params in the stack", -1},
        {"const table not a table", integer, [](HSQUIRRELVM vm) { return sq_setconsttable(vm); },
         "ivalid type, expected table", -1},
        {"root table not a table", integer, [](HSQUIRRELVM vm) { return sq_setroottable(vm); }, "ivalid type", -1},
        {"resume a non-generator", integer, [](HSQUIRRELVM vm) { return sq_resume(vm, SQTrue, SQFalse); },
         "only generators can be resumed", -1},
        {"wake an idle vm", []() {},
         [](HSQUIRRELVM vm) { return sq_wakeupvm(vm, SQFalse, SQFalse, SQFalse, SQFalse); },
         "cannot resume a vm that is not running any code", -1},
        {"class with a table base", [this]() { sq_newtable(v); },
         [](HSQUIRRELVM vm) { return sq_newclass(vm, SQTrue); }, "invalid base type", -1},
        {"delegate of integer", [this]() { sq_pushinteger(v, 1); sq_newtable(v); },
         [](HSQUIRRELVM vm) { return sq_setdelegate(vm, 1); }, "unexpected type integer", -1},
        {"integer as a delegate", [this]() { sq_newtable(v); sq_pushinteger(v, 1); },
         [](HSQUIRRELVM vm) { return sq_setdelegate(vm, 1); }, "unexpected type table", -1},
        {"delegate of array", [this]() { sq_newarray(v, 0); },
         [](HSQUIRRELVM vm) { return sq_getdelegate(vm, 1); }, "wrong type", -1},
        {"paramscheck on a table", [this]() { sq_newtable(v); },
         [](HSQUIRRELVM vm) { return sq_setparamscheck(vm, 1, "t"); }, "native closure expected", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the last error, so each message comes only from the case being run.
        sq_reseterror(v);
        c.push();
        SQInteger top = sq_gettop(v);
        EXPECT_TRUE(SQ_FAILED(c.call(v)));
        // A negative top_after means the height must be unchanged.
        EXPECT_EQ(sq_gettop(v), c.top_after < 0 ? top : c.top_after);
        EXPECT_EQ(last_error(), c.message);
        sq_settop(v, 0);
    }
}

// Type masks: accepted spellings, refused ones, and the checks they make.
TEST_F(VmFixture, ParamsCheckMasks)
{
    // Each of these spellings is refused when the check is set, before any call is made.
    for (const char *mask : {"tz", "t|", "t|.", "|t", "t#"}) {
        SCOPED_TRACE(mask);
        // A closure with no free variables, placed at index 1 for sq_setparamscheck.
        sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
        EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 1, mask)));
        EXPECT_EQ(last_error(), "invalid typemask");
        sq_settop(v, 0);
    }
    struct Case {
        SQInteger nparams;
        const char *mask;
        // `nparams` per the cases: SQ_MATCHTYPEMASKSTRING takes the count from the mask. -2
        // demands at least two parameters counting `this`, so f("a", 1, 2) passes and f() does
        // not. A positive count with no mask fixes the number and checks no types.
        const char *script;   // calls the native `f`
        const char *error;    // "" when the call goes through
    };
    // The mask has one position per parameter, including `this`. `|` joins alternatives, `.`
    // accepts any type, and spaces between positions are ignored. The message numbers arguments
    // from 1 after `this`: in "t . s|o", the 3 passed second is parameter 2.
    const Case cases[] = {
        {SQ_MATCHTYPEMASKSTRING, "t n", "f(1.5)", ""},
        {SQ_MATCHTYPEMASKSTRING, "t n", "f()", "wrong number of parameters"},
        {-2, "t s", "f(\"a\", 1, 2)", ""},
        {-2, "t s", "f()", "wrong number of parameters"},
        {0, "t n", "f(\"x\")", "parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
        {0, "t c", "f(1)", "parameter 1 has an invalid type 'integer' ; expected: 'function|function'"},
        {0, "t|o .  s|o", "f([], null)", ""},
        {0, "t . s|o", "f([], 3)", "parameter 2 has an invalid type 'integer' ; expected: 'null|string'"},
        {0, "t x|y", "f(2)", "parameter 1 has an invalid type 'integer' ; expected: 'class|instance'"},
        {2, nullptr, "f(\"anything\")", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        sq_pushroottable(v);
        sq_pushstring(v, "f", -1);
        sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, c.nparams, c.mask)));
        // Index -3 is the root table; newslot pops the key and the closure, and the pop removes
        // the root.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        err.clear();
        // The script catches any error itself, so run always succeeds; ::e then holds "" or the
        // error text.
        std::string src = std::string("try { ") + c.script + "; ::e <- \"\" } catch (x) { ::e <- x }";
        ASSERT_TRUE(run(src));
        push_global("e");
        const SQChar *text = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &text)));
        EXPECT_STREQ(text, c.error);
        sq_settop(v, 0);
    }
}

// Closure inspection: parameter and free-variable counts, names, free values.
TEST_F(VmFixture, ClosureInfoNamesAndFreeVariables)
{
    // f has no free variables. g captures the local x, which is still 7 when g is made.
    ASSERT_TRUE(run("function f(a, b, ...) {} local x = 7; ::g <- function() { return x }"));
    SQUnsignedInteger nparams = 0, nfree = 0;
    push_global("f");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &nparams, &nfree)));
    EXPECT_EQ(nparams, 4u);   // this, a, b, vargv
    EXPECT_EQ(nfree, 0u);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosurename(v, -1)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "f");
    sq_settop(v, 0);

    push_global("g");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, 1, &nparams, &nfree)));
    // g takes only `this` and captures one free variable, x.
    EXPECT_EQ(nparams, 1u);
    EXPECT_EQ(nfree, 1u);
    // Returns the free variable's name and pushes its value.
    EXPECT_STREQ(sq_getfreevariable(v, 1, 0), "x");
    EXPECT_EQ(integer_of_top(), 7);
    sq_pop(v, 1);
    // An index past the last free variable returns null and pushes nothing.
    EXPECT_EQ(sq_getfreevariable(v, 1, 1), nullptr);
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pushinteger(v, 8);
    // Pops 8 into g's captured x, so the later g() returns 8 instead of 7.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setfreevariable(v, 1, 0)));
    sq_settop(v, 0);
    ASSERT_TRUE(run("::seen <- g()"));
    push_global("seen");
    EXPECT_EQ(integer_of_top(), 8);
    sq_settop(v, 0);

    // a native: pushed free values become variables 0, 1, … from the top down
    sq_pushinteger(v, 20);
    sq_pushinteger(v, 10);
    // Pops both values into the closure; the top afterwards is 1. 10 was pushed last, so it
    // becomes variable 0.
    sq_newclosure(v, [](HSQUIRRELVM) -> SQInteger { return 0; }, 2);
    EXPECT_EQ(sq_gettop(v), 1);
    // The count of 3 with "tii" is what getclosureinfo then reports as the parameter count.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, 3, "tii")));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, 1, &nparams, &nfree)));
    EXPECT_EQ(nparams, 3u);
    EXPECT_EQ(nfree, 2u);
    // Free variables of a native have no names of their own and report "@NATIVE".
    EXPECT_STREQ(sq_getfreevariable(v, 1, 0), "@NATIVE");
    EXPECT_EQ(integer_of_top(), 10);
    sq_pop(v, 1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosurename(v, 1)));
    // A native not yet named returns null rather than failing.
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);   // not named yet
    sq_pop(v, 1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setnativeclosurename(v, 1, "nat")));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosurename(v, 1)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "nat");
    sq_settop(v, 0);
}

// Member handles taken from a class work on the class, its instances and on
// derived classes; setting through a handle ignores the instantiation lock.
TEST_F(VmFixture, MemberHandlesReachClassesAndInstances)
{
    ASSERT_TRUE(run("class A { f = 1; function m() { return 2 } } class B extends A {} ::a <- A(); ::b <- B()"));
    push_global("A");
    HSQMEMBERHANDLE field{}, method{};
    sq_pushstring(v, "f", -1);
    // Each lookup pops its key string, so A stays alone on the stack.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getmemberhandle(v, 1, &field)));
    sq_pushstring(v, "m", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getmemberhandle(v, 1, &method)));
    EXPECT_EQ(sq_gettop(v), 1);
    // A field gets a handle with _static SQFalse and a method one with SQTrue.
    EXPECT_EQ(field._static, SQFalse);
    EXPECT_EQ(method._static, SQTrue);

    // Read from the class itself, the field handle yields the default value.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, 1, &field)));   // the default value
    EXPECT_EQ(integer_of_top(), 1);
    sq_settop(v, 0);
    // The handles taken from A also work on an instance of A, on an instance of B and on the
    // derived class B.
    for (const char *name : {"a", "b", "B"}) {
        SCOPED_TRACE(name);
        push_global(name);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, 1, &field)));
        EXPECT_EQ(integer_of_top(), 1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getbyhandle(v, 1, &method)));
        EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
        sq_settop(v, 0);
    }
    push_global("a");
    sq_pushinteger(v, 5);
    // Pops the 5 into a.f only. a.f + A().f * 10 = 5 + 1 * 10 = 15 shows that the class default
    // stays 1.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setbyhandle(v, 1, &field)));
    EXPECT_EQ(sq_gettop(v), 1);
    sq_settop(v, 0);
    ASSERT_TRUE(run("::seen <- a.f + A().f * 10"));
    push_global("seen");
    EXPECT_EQ(integer_of_top(), 15);
    sq_settop(v, 0);

    push_global("A");
    sq_pushstring(v, "nope", -1);
    // Unknown member names are refused with "wrong index".
    EXPECT_TRUE(SQ_FAILED(sq_getmemberhandle(v, 1, &field)));
    EXPECT_EQ(last_error(), "wrong index");
    sq_settop(v, 0);
}

// Host references keep objects alive; the hooks run when things are freed.
namespace hooks {
// The hooks sum the pointer values they are passed, so each total shows which VMs ran: 1 + 100 =
// 101 for both VMs, and 10 for the shared group.
int vm_released = 0, shared_released = 0;
SQInteger userdata_size = 0;
SQInteger on_vm(SQUserPointer p, SQInteger) { vm_released += int(reinterpret_cast<size_t>(p)); return 0; }
SQInteger on_shared(SQUserPointer p, SQInteger) { shared_released += int(reinterpret_cast<size_t>(p)); return 0; }
// Adds the size of the freed userdata, so 24 shows the one 24-byte block was released.
SQInteger on_userdata(SQUserPointer, SQInteger size) { userdata_size += size; return 0; }
} // namespace hooks

TEST(ReleaseHooks, RunForReferencesVmsAndTheGroup)
{
    hooks::vm_released = hooks::shared_released = 0;
    hooks::userdata_size = 0;
    HSQUIRRELVM v = sq_open(1024);
    // Foreign pointer 1 marks the main VM, and 100 later marks the thread. The shared pointer 10
    // is set once and read from the thread, so it is shared by the group.
    sq_setforeignptr(v, reinterpret_cast<void *>(1));
    sq_setvmreleasehook(v, hooks::on_vm);
    EXPECT_EQ(sq_getvmreleasehook(v), &hooks::on_vm);
    sq_setsharedforeignptr(v, reinterpret_cast<void *>(10));
    sq_setsharedreleasehook(v, hooks::on_shared);
    EXPECT_EQ(sq_getsharedreleasehook(v), &hooks::on_shared);
    HSQUIRRELVM thread = sq_newthread(v, 64);
    EXPECT_EQ(sq_getsharedforeignptr(thread), reinterpret_cast<void *>(10));
    sq_setforeignptr(thread, reinterpret_cast<void *>(100));
    sq_setvmreleasehook(thread, hooks::on_vm);

    sq_newuserdata(v, 24);
    sq_setreleasehook(v, -1, hooks::on_userdata);
    EXPECT_EQ(sq_getreleasehook(v, -1), &hooks::on_userdata);
    HSQOBJECT ud;
    sq_resetobject(&ud);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstackobj(v, -1, &ud)));
    // Two host references and then the stack's copy is popped, which leaves a count of 2. The
    // first release returns SQFalse and the hook stays quiet; the second frees the object, runs
    // the hook and resets the handle to null.
    sq_addref(v, &ud);
    sq_addref(v, &ud);
    sq_pop(v, 1);
    EXPECT_EQ(sq_getrefcount(v, &ud), 2u);
    EXPECT_EQ(sq_release(v, &ud), SQFalse);
    EXPECT_EQ(hooks::userdata_size, 0);
    EXPECT_EQ(sq_release(v, &ud), SQTrue);
    EXPECT_EQ(hooks::userdata_size, 24);
    EXPECT_EQ(sq_type(ud), OT_NULL);

    HSQOBJECT number;
    sq_pushinteger(v, 3);
    sq_getstackobj(v, -1, &number);
    // An integer is not reference counted: the count reads 0 and release returns SQTrue while the
    // handle still holds 3.
    sq_addref(v, &number);
    EXPECT_EQ(sq_getrefcount(v, &number), 0u);
    EXPECT_EQ(sq_release(v, &number), SQTrue);
    EXPECT_EQ(sq_objtointeger(&number), 3);
    EXPECT_EQ(sq_objtofloat(&number), 3.0f);
    // Per these checks, an integer handle converts to 3 and 3.0, reads SQFalse as a bool, and
    // gives null for the string and pointer forms.
    EXPECT_EQ(sq_objtobool(&number), SQFalse);
    EXPECT_EQ(sq_objtostring(&number), nullptr);
    EXPECT_EQ(sq_objtouserpointer(&number), nullptr);
    SQUserPointer tag = nullptr;
    EXPECT_TRUE(SQ_FAILED(sq_getobjtypetag(&number, &tag)));
    sq_settop(v, 0);

    // Closing the main VM also releases the thread: on_vm runs for both (1 + 100) and the shared
    // hook runs once with 10.
    sq_close(v);
    EXPECT_EQ(hooks::vm_released, 101);   // both VMs of the group
    EXPECT_EQ(hooks::shared_released, 10);
}
// Classes built and inspected from the host.
TEST_F(VmFixture, ClassesFromTheHost)
{
    // Statics give two distinct addresses to use as tags and keep them valid for the whole test.
    static int tag_base = 0, tag_other = 0;
    ASSERT_TRUE(run("class Base { constructor() { ::ran <- true } } ::ran <- false"));
    push_global("Base");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_settypetag(v, 1, &tag_base)));
    // With SQTrue the base on top is consumed, and the new derived class takes its place at index
    // 1.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newclass(v, SQTrue)));   // pops the base
    ASSERT_EQ(sq_gettop(v), 1);
    // Allowed because the class has no instances yet; later instances get 16 bytes of user memory.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setclassudsize(v, 1, 16)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getbase(v, 1)));
    SQUserPointer tag = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_gettypetag(v, -1, &tag)));
    EXPECT_EQ(tag, &tag_base);
    sq_pop(v, 1);

    // members: key, value, attributes stay on the stack
    sq_pushstring(v, "n", -1);
    sq_pushinteger(v, 4);
    sq_pushstring(v, "attr", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newmember(v, 1, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 4);
    sq_settop(v, 1);
    sq_pushstring(v, "n", -1);
    // Replaces the key "n" with the attributes stored for that member.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getattributes(v, 1)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "attr");
    sq_settop(v, 1);
    // A null key addresses the class's own attributes. The set pushes the previous ones, which are
    // null here.
    sq_pushnull(v);
    sq_pushinteger(v, 9);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setattributes(v, 1)));   // class attributes; the old ones come back
    EXPECT_EQ(sq_gettop(v), 2);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_settop(v, 1);

    // an instance made without the constructor; its user memory comes from udsize
    ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(v, 1)));
    EXPECT_EQ(sq_getsize(v, -1), 16);
    SQUserPointer up = nullptr;
    // The class has no tag of its own, but a tag matching its base is accepted, while an unrelated
    // tag is refused.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, &tag_base)));   // tag of a base class
    EXPECT_NE(up, nullptr);
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &up, &tag_other)));
    // Replaces the instance's user pointer with the address of tag_other, which the next read
    // returns.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setinstanceup(v, -1, &tag_other)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &up, nullptr)));
    EXPECT_EQ(up, &tag_other);
    // The derived class was never tagged, so its instance reports null even though its base has a
    // tag.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_gettypetag(v, -1, &tag)));   // an instance answers with its class's tag
    EXPECT_EQ(tag, nullptr);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclass(v, -1)));
    sq_push(v, 1);
    // The class pushed by getclass compares equal to the class at index 1.
    EXPECT_EQ(sq_cmp(v), 0);
    sq_pop(v, 2);
    sq_push(v, 1);
    // Per these pushes, the stack ends with the class followed by the instance, which is the pair
    // sq_instanceof compares.
    sq_push(v, -2);
    EXPECT_EQ(sq_instanceof(v), SQTrue);
    sq_settop(v, 1);
    // the class is locked now
    EXPECT_TRUE(SQ_FAILED(sq_setclassudsize(v, 1, 8)));
    push_global("ran");
    SQBool ran = SQTrue;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getbool(v, -1, &ran)));
    // sq_createinstance skipped the constructor, so ::ran is still false.
    EXPECT_EQ(ran, SQFalse);
    sq_settop(v, 0);
}

// Environments and roots: bindenv changes `this`, setclosureroot the globals.
TEST_F(VmFixture, BoundEnvironmentAndClosureRoot)
{
    // both are held weakly by the closure, so the script keeps them alive
    ASSERT_TRUE(run("::who <- \"root\"; ::f <- function() { return this.who + \"/\" + ::who }\n"
                    "::env <- { who = \"env\" }; ::other <- { who = \"other\" }"));
    push_global("f");
    push_global("env");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_bindenv(v, 1)));   // pops the env, pushes a bound copy
    ASSERT_EQ(sq_gettop(v), 2);
    push_global("other");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setclosureroot(v, 2)));   // pops the table
    ASSERT_EQ(sq_gettop(v), 2);
    sq_pushroottable(v);
    // Calls the bound copy at index 2 with root as `this`. The bound env still supplies `this`,
    // and `::who` resolves in `other`, giving "env/other".
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "env/other");
    sq_pop(v, 1);
    // Pushes the copy's root, which must be the same table as ::other.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureroot(v, 2)));
    push_global("other");
    EXPECT_EQ(sq_cmp(v), 0);
    sq_settop(v, 1);
    // the original closure is untouched
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(v, -1, &s)));
    EXPECT_STREQ(s, "root/root");
    sq_settop(v, 0);
}

// Weak references: plain values are their own reference; a dead target reads null.
TEST_F(VmFixture, WeakReferencesFollowTheirTarget)
{
    sq_pushinteger(v, 3);
    // For an integer, sq_weakref pushes the value itself, not a weakref.
    sq_weakref(v, 1);
    EXPECT_EQ(sq_gettype(v, -1), OT_INTEGER);
    sq_settop(v, 0);
    sq_newtable(v);
    sq_weakref(v, 1);
    ASSERT_EQ(sq_gettype(v, -1), OT_WEAKREF);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, -1)));
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    sq_pop(v, 1);
    // Removing the table leaves the weakref at index 1 as the only thing pointing at it.
    sq_remove(v, 1);   // the table's last strong reference
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getweakrefval(v, 1)));
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_settop(v, 0);
}

// A native debug hook sees calls, returns and, with debug info, lines.
TEST_F(VmFixture, NativeDebugHookSeesLines)
{
    // Static so the capture-less lambda, which must convert to a plain function pointer, can still
    // reach it.
    static std::string events;
    events.clear();
    sq_enabledebuginfo(v, SQTrue);
    sq_setnativedebughook(v, [](HSQUIRRELVM, SQInteger type, const SQChar *, SQInteger line, const SQChar *fn) {
        // Each event is written as the type character, the line and then the function name when
        // one is given.
        events += char(type);
        events += std::to_string(line);
        if (fn) events += fn;
        events += ' ';
    });
    ASSERT_TRUE(run("local a = 1\nfunction g() {\nreturn 2 }\ng()\n", "dbg"));
    sq_setnativedebughook(v, nullptr);
    // calls and returns carry the function name, lines only come from code with
    // debug info; a call starts at the line of the function's opening brace
    EXPECT_NE(events.find("c2g l2g l3g "), std::string::npos) << events;
    EXPECT_NE(events.find("r3g "), std::string::npos) << events;
    EXPECT_NE(events.find("l4main "), std::string::npos) << events;
    std::string before = events;
    ASSERT_TRUE(run("local b = 1\n"));
    // With the hook removed, a further run adds no events.
    EXPECT_EQ(events, before);   // removed
}

// Objects no longer reachable from anywhere are reported (and kept) until collected.
TEST_F(VmFixture, CollectorFindsAndResurrectsCycles)
{
    // Two tables refer to each other; once run returns, the locals are gone and only the cycle
    // holds them.
    ASSERT_TRUE(run("local a = {}; local b = { a = a }; a.b <- b"));
    // Both rounds report the same two tables, so reporting them keeps them from being freed.
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(SQ_SUCCEEDED(sq_resurrectunreachable(v)));
        ASSERT_EQ(sq_gettype(v, -1), OT_ARRAY);
        EXPECT_EQ(sq_getsize(v, -1), 2);
        sq_pop(v, 1);
    }
    // The collection frees the two tables, and afterwards there is nothing unreachable, so a null
    // is pushed.
    EXPECT_EQ(sq_collectgarbage(v), 2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_resurrectunreachable(v)));
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_pop(v, 1);
}
// Userdata memory is 8-aligned, as large as asked and tagged from the host.
TEST_F(VmFixture, UserdataMemoryAndTag)
{
    static int tag = 0;
    // Odd sizes such as 1 and 3 still get 8-aligned memory, and getsize reports the requested
    // size, not a rounded one.
    for (SQUnsignedInteger size : {1u, 3u, 24u}) {
        SCOPED_TRACE(size);
        SQUserPointer mem = sq_newuserdata(v, size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mem) % 8, 0u);
        EXPECT_EQ(sq_getsize(v, -1), SQInteger(size));
        ASSERT_TRUE(SQ_SUCCEEDED(sq_settypetag(v, -1, &tag)));
        SQUserPointer got = nullptr, gottag = nullptr;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserdata(v, -1, &got, &gottag)));
        EXPECT_EQ(got, mem);
        EXPECT_EQ(gottag, &tag);
        // A null tag pointer is accepted when only the memory is wanted.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getuserdata(v, -1, &got, nullptr)));
        sq_pop(v, 1);
    }
}
// A table's capacity is a hint: any value gives a usable table.
TEST_F(VmFixture, TableCapacityIsOnlyAHint)
{
    // The hints include a negative value, a value past 32 bits and the largest SQInteger; each
    // must still give a working table.
    for (SQInteger hint : {SQInteger(-5), SQInteger(0), SQInteger(100), SQInteger(1) << 40,
                           std::numeric_limits<SQInteger>::max()}) {
        SCOPED_TRACE(hint);
        sq_newtableex(v, hint);
        sq_pushstring(v, "k", -1);
        sq_pushinteger(v, 1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
        EXPECT_EQ(sq_getsize(v, 1), 1);
        sq_settop(v, 0);
    }
}
// Seen from a native: the script function that called it and its prototype.
TEST_F(VmFixture, NativeSeesItsCaller)
{
    static std::string seen;
    seen.clear();
    // Level 0 is the native itself, which is expected to fail, so the first text never appears.
    // Level 1 is the script's `outer`. sq_getcallee then pushes `outer`, whose name
    // sq_getclosurename puts on top.
    register_native("who_called", [](HSQUIRRELVM vm) -> SQInteger {
        SQFunctionInfo fi{};
        if (SQ_SUCCEEDED(sq_getfunctioninfo(vm, 0, &fi)))
            seen += "native is a closure?;";
        if (SQ_SUCCEEDED(sq_getfunctioninfo(vm, 1, &fi)))
            seen += std::string(fi.name) + "@" + fi.source + ":" + std::to_string(fi.line) + ";";
        if (SQ_FAILED(sq_getcallee(vm)))
            return SQ_ERROR;
        if (SQ_SUCCEEDED(sq_getclosurename(vm, -1))) {
            const SQChar *name = nullptr;
            if (SQ_SUCCEEDED(sq_getstring(vm, -1, &name)))
                seen += std::string("callee ") + name + ";";
        }
        return 0;
    });
    ASSERT_TRUE(run("\nfunction outer() {\n  who_called()\n}\nouter()\n", "caller.nut"));
    // Only level 1 and the callee's name add text; the level-0 lookup added nothing.
    EXPECT_EQ(seen, "outer@caller.nut:2;callee outer;");
}
} // namespace

// When the error handler hears about errors of host calls (sq_call).
#include "core_fixture.h"

namespace {
// Counts how many times count_report, the VM's error handler, has run.
int g_reports = 0;
SQInteger count_report(HSQUIRRELVM) { g_reports++; return 0; }
SQInteger failing_native(HSQUIRRELVM v) { return sq_throwerror(v, "native failed"); }
}

class HostCall : public CoreTest {
protected:
    // Installs count_report as the error handler and adds the native "failing" to the root table.
    // It then defines the script functions the tests call.
    void SetUp() override {
        CoreTest::SetUp();
        g_reports = 0;
        sq_newclosure(v, count_report, 0);
        sq_seterrorhandler(v);
        sq_pushroottable(v);
        sq_pushstring(v, "failing", -1);
        sq_newclosure(v, failing_native, 0);
        // At -3 sits the root table, so "failing" becomes a root slot; the root table is popped
        // next.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        ASSERT_EQ(run("function two(a, b) { return a + b }\n"
                      "function boom() { throw \"boom\" }\n"
                      "function guarded() { try { boom() } catch (e) { return e } }"), "");
    }
    // Calls root function `name` with `args` integers; returns the result of sq_call.
    SQRESULT call(const char *name, int nargs, SQBool raiseerror) {
        // Pushes the function, the root table as this, and the integers 0 to nargs-1. The argument
        // count passed to sq_call includes this, and the stack is set back to top afterwards.
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        EXPECT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        sq_pushroottable(v);
        for (int i = 0; i < nargs; i++) sq_pushinteger(v, i);
        SQRESULT r = sq_call(v, nargs + 1, SQFalse, raiseerror);
        sq_settop(v, top);
        return r;
    }
};

TEST_F(HostCall, UncaughtErrorIsReportedOnceWhenAsked) {
    EXPECT_TRUE(SQ_FAILED(call("boom", 0, SQTrue)));
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(last_error(), "boom");
}

TEST_F(HostCall, NoReportWithoutRaiseError) {
    EXPECT_TRUE(SQ_FAILED(call("boom", 0, SQFalse)));
    EXPECT_EQ(g_reports, 0);
}

TEST_F(HostCall, CaughtErrorIsNotReported) {
    EXPECT_TRUE(SQ_SUCCEEDED(call("guarded", 0, SQTrue)));
    EXPECT_EQ(g_reports, 0);
}

TEST_F(HostCall, WrongArgumentCountIsReportedEvenWithoutRaiseError) {
    // two takes two parameters but gets one; this mismatch reaches the handler even though
    // raiseerror is SQFalse.
    EXPECT_TRUE(SQ_FAILED(call("two", 1, SQFalse)));
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(last_error(), "wrong number of parameters");
}

TEST_F(HostCall, NativeCalledByTheHostIsNeverReported) {
    // The handler is not called for a native called straight from the host, even with raiseerror
    // set.
    EXPECT_TRUE(SQ_FAILED(call("failing", 0, SQTrue)));
    EXPECT_EQ(g_reports, 0);
    EXPECT_EQ(last_error(), "native failed");
}

TEST_F(HostCall, NotifyAllReportsCaughtErrors) {
    // Once all exceptions are notified, the exception that guarded catches also reaches the
    // handler.
    sq_notifyallexceptions(v, SQTrue);
    EXPECT_TRUE(SQ_SUCCEEDED(call("guarded", 0, SQTrue)));
    EXPECT_EQ(g_reports, 1);
}

namespace {
SQInteger g_caller_line = -1;
SQInteger where_native(HSQUIRRELVM v) {
    SQStackInfos si;
    // Level 1 is the script function that called this native, so its line is recorded.
    if (SQ_SUCCEEDED(sq_stackinfos(v, 1, &si))) g_caller_line = si.line;
    return 0;
}
}

TEST_F(CoreTest, LineInformationIsThatOfTheStatement) {
    sq_pushroottable(v);
    sq_pushstring(v, "where", -1);
    sq_newclosure(v, where_native, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // The call sits on line 3 of a statement that starts on line 2.
    ASSERT_EQ(run("local a = 0\nlocal t = [\n  where()\n]\nwhere()"), "");
    EXPECT_EQ(g_caller_line, 5);
    ASSERT_EQ(run("local a = 0\nlocal t = [\n  where()\n]"), "");
    EXPECT_EQ(g_caller_line, 2);
}

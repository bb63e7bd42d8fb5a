// Threads through the API: a native suspends the thread, the host wakes it.
#include "core_fixture.h"

// A native that returns sq_suspendvm's result, so a script call to it suspends the running thread.
// The value passed to it is what the host sees on the thread's stack.
static SQInteger suspend_native(HSQUIRRELVM v) { return sq_suspendvm(v); }

TEST_F(CoreTest, ThreadSuspendsAndWakesUp) {
    sq_pushroottable(v);
    sq_pushstring(v, "yieldto", -1);
    sq_newclosure(v, suspend_native, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    ASSERT_EQ(run("::body <- function(a) { local got = yieldto(a + 1); return got * 2 }"), "");

    // sq_newthread leaves the new thread on v's stack, which keeps it alive until the final
    // sq_pop(v, 1).
    HSQUIRRELVM t = sq_newthread(v, 256);
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    sq_pushroottable(t);
    sq_pushstring(t, "body", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(t, -2)));
    sq_pushroottable(t);
    sq_pushinteger(t, 10);
    // body(10) calls yieldto(11), so this call returns while the thread is suspended, with 11 on
    // the thread's stack.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 2, SQTrue, SQFalse)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_SUSPENDED);
    SQInteger n = 0;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(t, -1, &n)));
    EXPECT_EQ(n, 11);
    sq_pop(t, 1);

    sq_pushinteger(t, 5);
    // With resumedret set, the pushed 5 becomes yieldto's result. body then returns 5 * 2 = 10,
    // which retval leaves on the stack, and the thread goes back to idle.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQTrue, SQTrue, SQFalse, SQFalse)));
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getinteger(t, -1, &n)));
    EXPECT_EQ(n, 10);

    // Once the thread is idle there is nothing to resume, so a wakeup fails.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(t, SQFalse, SQFalse, SQFalse, SQFalse)));
    sq_pop(v, 1);
}

TEST_F(CoreTest, MainVmCannotSuspend) {
    sq_pushroottable(v);
    sq_pushstring(v, "yieldto", -1);
    sq_newclosure(v, suspend_native, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // Suspending the main VM is refused, and the error surfaces as the script's error.
    EXPECT_EQ(run("yieldto(1)"), "cannot suspend through native calls/metamethods");
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

TEST_F(CoreTest, WakeupThrowRaisesAtTheSuspension) {
    sq_pushroottable(v);
    sq_pushstring(v, "yieldto", -1);
    sq_newclosure(v, suspend_native, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    ASSERT_EQ(run("::body <- function() { try { yieldto(1) } catch (e) { return \"caught \" + e } }"), "");
    HSQUIRRELVM t = sq_newthread(v, 256);
    sq_pushroottable(t);
    sq_pushstring(t, "body", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(t, -2)));
    sq_pushroottable(t);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(t, 1, SQTrue, SQFalse)));
    sq_pop(t, 1);
    // The error set here is what the wakeup throws (its last argument is set). It is raised at the
    // suspended yieldto call, so the script's catch receives "stop".
    sq_throwerror(t, "stop");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(t, SQFalse, SQTrue, SQFalse, SQTrue)));
    const SQChar *s = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstring(t, -1, &s)));
    EXPECT_STREQ(s, "caught stop");
    sq_pop(v, 1);
}

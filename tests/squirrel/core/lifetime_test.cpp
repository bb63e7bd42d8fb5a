// Release hooks run when the last reference goes; cycles wait for the
// collector; long chains are freed without deep recursion.
#include "core_fixture.h"

static int g_released = 0;
static SQInteger count_release(SQUserPointer, SQInteger) { g_released++; return 0; }

class Lifetime : public CoreTest {
protected:
    // The counter is global, so it is reset before each test.
    void SetUp() override { CoreTest::SetUp(); g_released = 0; }
    // Pushes a userdata with the counting release hook into root slot `name`.
    void make_userdata(const char *name) {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newuserdata(v, 16);
        sq_setreleasehook(v, -1, count_release);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
};

TEST_F(Lifetime, ReleaseHookRunsWhenTheLastReferenceGoes) {
    make_userdata("u");
    // After the delete only the array in keep refers to u. When the script ends and keep goes, the
    // count reaches zero and the hook runs during run().
    ASSERT_EQ(run("local keep = [u]; delete ::u"), "");
    EXPECT_EQ(g_released, 1);
}

TEST_F(Lifetime, CyclesWaitForTheCollector) {
    make_userdata("u");
    // a and b refer to each other and b holds u, so reference counts alone never free them and the
    // hook has not run.
    ASSERT_EQ(run("local a = {}, b = { a = a, u = u }; a.b <- b; delete ::u"), "");
    EXPECT_EQ(g_released, 0);
    // The collector frees at least the two tables a and b, which releases u; a second pass finds
    // nothing left.
    EXPECT_GE(sq_collectgarbage(v), 2);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(sq_collectgarbage(v), 0);
}

TEST_F(Lifetime, ReachableObjectsSurviveTheCollector) {
    // keep refers to itself but is reachable from the root table, so the collector must leave it
    // and its value 42 alone.
    ASSERT_EQ(run("::keep <- {}; ::keep.self <- ::keep; ::keep.v <- 42"), "");
    sq_collectgarbage(v);
    ASSERT_EQ(run("print(::keep.self.v)"), "");
    EXPECT_EQ(out(), "42");
}

TEST_F(Lifetime, LongChainsAreFreedIteratively) {
    // The 300000 nested tables are all freed when head is set to null, and this must not overflow
    // the C stack.
    ASSERT_EQ(run("local head = null; for (local i = 0; i < 300000; i++) head = { next = head }; head = null; print(\"ok\")"), "");
    EXPECT_EQ(out(), "ok");
}

TEST_F(Lifetime, WeakReferenceDiesWithItsTarget) {
    ASSERT_EQ(run("local t = {}; local w = t.weakref(); print(w.ref() == t); t = null; print(w.ref())"), "");
    // "true" is printed while t is alive; after t is set to null, w.ref() prints as null.
    EXPECT_EQ(out(), "true(null : 0x(nil))");
}

TEST_F(Lifetime, HostReferencesKeepObjectsAlive) {
    make_userdata("u");
    sq_pushroottable(v);
    sq_pushstring(v, "u", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    HSQOBJECT h;
    sq_getstackobj(v, -1, &h);
    sq_addref(v, &h);
    // Pops both the userdata and the root table; from here on only the root slot and h refer to u.
    sq_pop(v, 2);
    ASSERT_EQ(run("delete ::u"), "");
    EXPECT_EQ(g_released, 0);
    // After the delete only the host reference is left, so the count is 1 and the hook has not
    // run.
    EXPECT_EQ(sq_getrefcount(v, &h), 1u);
    // sq_release drops the last reference: the hook runs, and h is reset to null.
    EXPECT_TRUE(sq_release(v, &h));
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(sq_type(h), OT_NULL);
}

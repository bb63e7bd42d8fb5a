// Stack effects and results of the C API functions, one behaviour per test.
#include "vm_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Api = VmFixture;

// Returns the string at idx, or a marker text, so that a wrong type shows up in the failed
// comparison and no null pointer is ever used.
std::string string_at(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar *s = nullptr;
    return SQ_SUCCEEDED(sq_getstring(v, idx, &s)) ? s : "<not a string>";
}

// The result of sq_getinteger is ignored. When the value is not a number, the sentinel -12345
// comes back and makes the expectation fail visibly.
SQInteger integer_at(HSQUIRRELVM v, SQInteger idx)
{
    SQInteger i = -12345;
    sq_getinteger(v, idx, &i);
    return i;
}

// Every push adds exactly one value of the expected type.
TEST_F(Api, PushesAddOneValueOfTheirType)
{
    // Each case pushes onto an empty stack, checks that the top is exactly 1 with the expected
    // type, then empties the stack for the next case. Note that a bool built from 42 is still
    // OT_BOOL, and a null string pointer pushes null.
    struct Case { const char *what; std::function<void(HSQUIRRELVM)> push; SQObjectType type; };
    // Only its address is used, as a pointer that is distinct and non-null.
    static int marker;
    const std::vector<Case> cases = {
        {"null", [](HSQUIRRELVM vm) { sq_pushnull(vm); }, OT_NULL},
        {"integer", [](HSQUIRRELVM vm) { sq_pushinteger(vm, -7); }, OT_INTEGER},
        {"float", [](HSQUIRRELVM vm) { sq_pushfloat(vm, 0.5f); }, OT_FLOAT},
        {"bool", [](HSQUIRRELVM vm) { sq_pushbool(vm, 42); }, OT_BOOL},
        {"string", [](HSQUIRRELVM vm) { sq_pushstring(vm, "abc", -1); }, OT_STRING},
        {"null string", [](HSQUIRRELVM vm) { sq_pushstring(vm, nullptr, -1); }, OT_NULL},
        {"userpointer", [](HSQUIRRELVM vm) { sq_pushuserpointer(vm, &marker); }, OT_USERPOINTER},
        {"table", [](HSQUIRRELVM vm) { sq_newtable(vm); }, OT_TABLE},
        {"tableex", [](HSQUIRRELVM vm) { sq_newtableex(vm, 10); }, OT_TABLE},
        {"array", [](HSQUIRRELVM vm) { sq_newarray(vm, 3); }, OT_ARRAY},
        {"userdata", [](HSQUIRRELVM vm) { sq_newuserdata(vm, 16); }, OT_USERDATA},
        {"root", [](HSQUIRRELVM vm) { sq_pushroottable(vm); }, OT_TABLE},
        {"registry", [](HSQUIRRELVM vm) { sq_pushregistrytable(vm); }, OT_TABLE},
        {"consts", [](HSQUIRRELVM vm) { sq_pushconsttable(vm); }, OT_TABLE},
        {"native", [](HSQUIRRELVM vm) { sq_newclosure(vm, [](HSQUIRRELVM) -> SQInteger { return 0; }, 0); }, OT_NATIVECLOSURE},
        {"class", [](HSQUIRRELVM vm) { sq_newclass(vm, SQFalse); }, OT_CLASS},
        {"thread", [](HSQUIRRELVM vm) { sq_newthread(vm, 64); }, OT_THREAD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.push(v);
        EXPECT_EQ(sq_gettop(v), 1);
        EXPECT_EQ(sq_gettype(v, -1), c.type);
        sq_settop(v, 0);
    }
}

TEST_F(Api, GettersConvertOrRefuse)
{
    sq_pushinteger(v, 7);
    sq_pushfloat(v, 2.75f);
    sq_pushbool(v, SQTrue);
    // The explicit length 3 keeps the embedded NUL, so sq_getsize reports 3 rather than 1.
    sq_pushstring(v, "a\0b", 3);
    SQInteger i = 0;
    SQFloat f = 0;
    SQBool b = SQFalse;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 1, &i)));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 2, &i)));
    EXPECT_EQ(i, 2);   // truncated
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, 1, &f)));
    EXPECT_EQ(f, 7.0f);
    EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 3, &i)));   // bools are not numbers
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getbool(v, 3, &b)));
    EXPECT_EQ(b, SQTrue);
    EXPECT_TRUE(SQ_FAILED(sq_getbool(v, 1, &b)));
    EXPECT_EQ(sq_getsize(v, 4), 3);
    const SQChar *s = nullptr;
    EXPECT_TRUE(SQ_FAILED(sq_getstring(v, 1, &s)));
    SQUserPointer p = nullptr;
    EXPECT_TRUE(SQ_FAILED(sq_getuserpointer(v, 1, &p)));
    EXPECT_EQ(sq_gettop(v), 4);   // getters never push or pop
}

TEST_F(Api, StackManipulation)
{
    for (int i = 1; i <= 4; ++i)
        sq_pushinteger(v, i);
    sq_push(v, 2);   // 1 2 3 4 2
    EXPECT_EQ(sq_gettop(v), 5);
    EXPECT_EQ(integer_at(v, -1), 2);
    sq_remove(v, 1);   // 2 3 4 2
    EXPECT_EQ(integer_at(v, 1), 2);
    EXPECT_EQ(sq_gettop(v), 4);
    sq_poptop(v);      // 2 3 4
    sq_pop(v, 2);      // 2
    EXPECT_EQ(sq_gettop(v), 1);
    // Raising the top fills the new slots with null.
    sq_settop(v, 3);   // 2 null null
    EXPECT_EQ(sq_gettop(v), 3);
    EXPECT_EQ(sq_gettype(v, 3), OT_NULL);
    sq_settop(v, 1);
    EXPECT_EQ(integer_at(v, -1), 2);
    // Reserving stack space leaves the top unchanged.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_reservestack(v, 100)));
    EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(Api, TableSlotOperations)
{
    // The table stays at absolute index 1, so pushes of keys and values never shift the target.
    sq_newtable(v);
    sq_pushstring(v, "k", -1);
    sq_pushinteger(v, 1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 1);   // key and value popped

    sq_pushstring(v, "k", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(sq_gettop(v), 2);   // key replaced by the value
    EXPECT_EQ(integer_at(v, -1), 1);
    sq_pop(v, 1);

    sq_pushstring(v, "k", -1);
    sq_pushinteger(v, 2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, 1)));
    EXPECT_EQ(sq_gettop(v), 1);

    sq_pushstring(v, "missing", -1);
    sq_pushinteger(v, 3);
    // sq_set fails on a key that is not there and leaves both key and value on the stack, hence
    // the pop of two.
    EXPECT_TRUE(SQ_FAILED(sq_set(v, 1)));   // set creates nothing
    EXPECT_EQ(sq_gettop(v), 3);
    sq_pop(v, 2);

    sq_pushstring(v, "k", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_rawget(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 2);
    sq_pop(v, 1);

    sq_pushstring(v, "missing", -1);
    // A failed raw get still consumes the key.
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, 1)));
    EXPECT_EQ(sq_gettop(v), 1);   // key popped
    EXPECT_EQ(last_error(), "the index doesn't exist");

    sq_pushstring(v, "r", -1);
    sq_pushinteger(v, 5);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_rawset(v, 1)));
    EXPECT_EQ(sq_getsize(v, 1), 2);

    sq_pushnull(v);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_newslot(v, 1, SQFalse)));
    EXPECT_EQ(last_error(), "null is not a valid key");
    sq_settop(v, 1);

    sq_pushstring(v, "r", -1);
    // With pushval set, the deleted slot's old value (5) replaces the key on the stack.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, 1, SQTrue)));
    EXPECT_EQ(sq_gettop(v), 2);   // key popped, old value pushed
    EXPECT_EQ(integer_at(v, -1), 5);
    sq_pop(v, 1);

    sq_pushstring(v, "r", -1);
    EXPECT_TRUE(SQ_FAILED(sq_deleteslot(v, 1, SQFalse)));
    EXPECT_EQ(last_error(), "the index 'r' does not exist");
    sq_settop(v, 1);

    sq_pushstring(v, "k", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_rawdeleteslot(v, 1, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(sq_getsize(v, 1), 0);
}

TEST_F(Api, GetFindsDefaultDelegateMethods)
{
    // len is found by sq_get through the array's default delegate. sq_rawget does not look there,
    // so the same key fails below.
    sq_newarray(v, 0);
    sq_pushstring(v, "len", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE);
    sq_pushstring(v, "len", -1);
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, 1)));
}

TEST_F(Api, ArrayOperations)
{
    sq_newarray(v, 0);
    for (int i = 0; i < 3; ++i) {
        sq_pushinteger(v, i * 10);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayappend(v, 1)));
    }
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(sq_getsize(v, 1), 3);   // [0 10 20]

    sq_pushinteger(v, 5);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, 1, 1)));   // [0 5 10 20]
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pushinteger(v, 9);
    // The array holds four elements, so index 9 is out of range and the insert fails.
    EXPECT_TRUE(SQ_FAILED(sq_arrayinsert(v, 1, 9)));
    EXPECT_EQ(last_error(), "index out of range");
    sq_settop(v, 1);

    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, 1, 0)));   // [5 10 20]
    // After the remove only indexes 0 to 2 exist, so index 3 fails.
    EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, 1, 3)));
    EXPECT_EQ(last_error(), "index out of range");

    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayreverse(v, 1)));     // [20 10 5]
    ASSERT_TRUE(SQ_SUCCEEDED(sq_arraypop(v, 1, SQTrue)));  // [20 10], pushes 5
    EXPECT_EQ(sq_gettop(v), 2);
    EXPECT_EQ(integer_at(v, -1), 5);
    sq_pop(v, 1);

    sq_pushinteger(v, 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 20);
    sq_pop(v, 1);

    // Growing from 2 to 4 elements pads with null, which the read of index 3 below confirms.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayresize(v, 1, 4)));
    EXPECT_EQ(sq_getsize(v, 1), 4);
    EXPECT_TRUE(SQ_FAILED(sq_arrayresize(v, 1, -1)));
    EXPECT_EQ(last_error(), "negative size");

    sq_pushinteger(v, 3);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_pop(v, 1);

    ASSERT_TRUE(SQ_SUCCEEDED(sq_clear(v, 1)));
    EXPECT_EQ(sq_getsize(v, 1), 0);
    // Clearing leaves the array empty, so pop fails and the stack keeps only the array.
    EXPECT_TRUE(SQ_FAILED(sq_arraypop(v, 1, SQFalse)));
    EXPECT_EQ(last_error(), "empty array");
    EXPECT_EQ(sq_gettop(v), 1);
}

TEST_F(Api, NextIteratesArraysInOrder)
{
    ASSERT_TRUE(run("::arr <- [\"a\", \"b\", \"c\"]"));
    push_global("arr");
    std::string seen;
    // The null pushed here is the iterator. Each successful sq_next pushes a key and a value above
    // the container and iterator, hence the top of 4. Popping those two leaves the updated
    // iterator for the next step.
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        EXPECT_EQ(sq_gettop(v), 4);
        seen += std::to_string(integer_at(v, -2)) + string_at(v, -1) + ";";
        sq_pop(v, 2);
    }
    EXPECT_EQ(sq_gettop(v), 2);
    sq_pop(v, 2);
    EXPECT_EQ(seen, "0a;1b;2c;");
}

TEST_F(Api, NextVisitsEveryTableSlot)
{
    ASSERT_TRUE(run("::tbl <- { a = 1, b = 2, c = 3 }"));
    push_global("tbl");
    SQInteger sum = 0, count = 0;
    sq_pushnull(v);
    // Table order depends on hashing, so the test checks count and sum (1 + 2 + 3 = 6) rather than
    // order.
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        sum += integer_at(v, -1);
        ++count;
        sq_pop(v, 2);
    }
    sq_pop(v, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sum, 6);
}

TEST_F(Api, CompareToStringToBoolTypeof)
{
    sq_pushinteger(v, 1);
    sq_pushinteger(v, 2);
    // sq_cmp compares the value below the top with the top and leaves both in place. 1 below 2
    // gives a positive result, "b" below "a" a negative one, and integer 3 against float 3.0 gives
    // zero.
    EXPECT_GT(sq_cmp(v), 0);   // the top (2) is greater
    EXPECT_EQ(sq_gettop(v), 2);
    sq_settop(v, 0);
    sq_pushstring(v, "b", -1);
    sq_pushstring(v, "a", -1);
    EXPECT_LT(sq_cmp(v), 0);
    sq_settop(v, 0);
    sq_pushinteger(v, 3);
    sq_pushfloat(v, 3.0f);
    EXPECT_EQ(sq_cmp(v), 0);
    sq_settop(v, 0);

    struct Str { std::function<void(HSQUIRRELVM)> push; const char *text; };
    const std::vector<Str> texts = {
        {[](HSQUIRRELVM vm) { sq_pushinteger(vm, -42); }, "-42"},
        {[](HSQUIRRELVM vm) { sq_pushfloat(vm, 1.0f); }, "1"},
        {[](HSQUIRRELVM vm) { sq_pushfloat(vm, 0.1f); }, "0.1"},
        {[](HSQUIRRELVM vm) { sq_pushbool(vm, SQFalse); }, "false"},
        {[](HSQUIRRELVM vm) { sq_pushstring(vm, "s", -1); }, "s"},
    };
    for (const Str &t : texts) {
        t.push(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_tostring(v, -1)));
        EXPECT_EQ(sq_gettop(v), 2);
        EXPECT_EQ(string_at(v, -1), t.text);
        sq_settop(v, 0);
    }

    struct Truth { std::function<void(HSQUIRRELVM)> push; SQBool expected; };
    const std::vector<Truth> truths = {
        {[](HSQUIRRELVM vm) { sq_pushnull(vm); }, SQFalse},
        {[](HSQUIRRELVM vm) { sq_pushinteger(vm, 0); }, SQFalse},
        {[](HSQUIRRELVM vm) { sq_pushfloat(vm, -0.0f); }, SQFalse},
        {[](HSQUIRRELVM vm) { sq_pushbool(vm, SQFalse); }, SQFalse},
        {[](HSQUIRRELVM vm) { sq_pushstring(vm, "", -1); }, SQTrue},
        {[](HSQUIRRELVM vm) { sq_newarray(vm, 0); }, SQTrue},
        {[](HSQUIRRELVM vm) { sq_pushinteger(vm, -1); }, SQTrue},
    };
    for (const Truth &t : truths) {
        t.push(v);
        // Preset to 2, a value neither true nor false, so an output that is never written fails
        // the check.
        SQBool b = 2;
        sq_tobool(v, -1, &b);
        EXPECT_EQ(b, t.expected);
        EXPECT_EQ(sq_gettop(v), 1);
        sq_settop(v, 0);
    }

    sq_pushfloat(v, 1.5f);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_typeof(v, -1)));
    EXPECT_EQ(string_at(v, -1), "float");
    EXPECT_EQ(sq_gettop(v), 2);
    sq_settop(v, 0);
}

TEST_F(Api, SizeOfEachKind)
{
    ASSERT_TRUE(run("::sized <- [\"four\", { a = 1, b = 2 }, [1, 2, 3], 5]"));
    push_global("sized");
    // For strings, tables and arrays the size is the length or slot count. For the integer 5 the
    // result is -1.
    const SQInteger expected[] = {4, 2, 3, -1};
    for (SQInteger i = 0; i < 4; ++i) {
        sq_pushinteger(v, i);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
        EXPECT_EQ(sq_getsize(v, -1), expected[i]) << i;
        sq_pop(v, 1);
    }
    sq_pop(v, 1);
}

TEST_F(Api, CloneIsShallowAndIndependent)
{
    ASSERT_TRUE(run("::orig <- { n = 1, inner = [] }"));
    push_global("orig");
    // The clone is pushed above the original. Setting n on the clone (index 2) leaves the
    // original's n at 1.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_clone(v, -1)));
    EXPECT_EQ(sq_gettop(v), 2);
    sq_pushstring(v, "n", -1);
    sq_pushinteger(v, 2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, 2)));
    sq_pushstring(v, "n", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 1);
    sq_settop(v, 0);

    sq_pushinteger(v, 1);
    // A plain integer cannot be cloned. The call fails and the stack stays at one value.
    EXPECT_TRUE(SQ_FAILED(sq_clone(v, -1)));
    EXPECT_EQ(last_error(), "cloning a integer");
    EXPECT_EQ(sq_gettop(v), 1);
    sq_pop(v, 1);
}

TEST_F(Api, DelegatesServeMissingKeys)
{
    sq_newtable(v);   // 1: object
    sq_newtable(v);   // 2: delegate
    sq_pushstring(v, "shared", -1);
    sq_pushinteger(v, 9);
    sq_newslot(v, 2, SQFalse);
    // sq_setdelegate pops the delegate it installs, so a copy is pushed to keep the original at
    // index 2.
    sq_push(v, 2);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_setdelegate(v, 1)));
    EXPECT_EQ(sq_gettop(v), 2);   // the delegate copy was popped

    sq_pushstring(v, "shared", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 9);
    sq_pop(v, 1);
    sq_pushstring(v, "shared", -1);
    // The key lives only in the delegate, so a raw get on the object fails.
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, 1)));

    ASSERT_TRUE(SQ_SUCCEEDED(sq_getdelegate(v, 1)));
    EXPECT_EQ(sq_gettop(v), 3);
    HSQOBJECT got, delegate;
    sq_getstackobj(v, -1, &got);
    sq_getstackobj(v, 2, &delegate);
    EXPECT_EQ(got._unVal.pTable, delegate._unVal.pTable);
    sq_pop(v, 1);

    // Pushing the object to serve as its own delegate's delegate would close a loop, so the call
    // is refused.
    sq_push(v, 1);   // the delegate delegating back to the object
    EXPECT_TRUE(SQ_FAILED(sq_setdelegate(v, 2)));
    EXPECT_EQ(last_error(), "delagate cycle");
    sq_settop(v, 0);
}

// These three natives raise errors in different ways. throws_text sets a string error.
// throws_object throws the integer 77. throws_nothing returns SQ_ERROR without setting any error.
SQInteger throws_text(HSQUIRRELVM v) { return sq_throwerror(v, "native says no"); }
SQInteger throws_object(HSQUIRRELVM v) { sq_pushinteger(v, 77); return sq_throwobject(v); }
SQInteger throws_nothing(HSQUIRRELVM) { return SQ_ERROR; }

TEST_F(Api, CallErrorsAndLastError)
{
    ASSERT_TRUE(run("function thrower(x) { throw x }"));
    push_global("thrower");
    sq_pushroottable(v);
    sq_pushstring(v, "boom", -1);
    // The failed call pops its two arguments and leaves the function, hence the top of 1.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(last_error(), "boom");
    // After a reset, the last error reads back as null.
    sq_reseterror(v);
    sq_getlasterror(v);
    EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
    sq_settop(v, 0);

    register_native("throws_text", throws_text);
    register_native("throws_object", throws_object);
    register_native("throws_nothing", throws_nothing);
    // The "stale" throw is caught just before throws_nothing runs. r3 still becomes "unknown
    // error", so that earlier error is not reused.
    EXPECT_TRUE(run("::r1 <- null; try { throws_text() } catch (e) { ::r1 = e }\n"
                    "::r2 <- null; try { throws_object() } catch (e) { ::r2 = e }\n"
                    "try { throw \"stale\" } catch (e) {}\n"
                    "::r3 <- null; try { throws_nothing() } catch (e) { ::r3 = e }\n"));
    push_global("r1");
    EXPECT_EQ(string_at(v, -1), "native says no");
    push_global("r2");
    EXPECT_EQ(integer_at(v, -1), 77);
    push_global("r3");
    EXPECT_EQ(string_at(v, -1), "unknown error");
    sq_settop(v, 0);
    // Errors caught by the script never reach the error output.
    EXPECT_EQ(err, "");
}

TEST_F(Api, CallingAClassMakesAnInstance)
{
    ASSERT_TRUE(run("class Pt { x = 0; constructor(a) { x = a } }"));
    push_global("Pt");
    sq_pushroottable(v);
    sq_pushinteger(v, 4);
    // Calling a class creates an instance and passes 4 to its constructor, which stores it in x.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQTrue)));
    EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);
    sq_pushstring(v, "x", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    EXPECT_EQ(integer_at(v, -1), 4);
    sq_settop(v, 0);
}

TEST_F(Api, StackObjectsAndReferences)
{
    sq_newtable(v);
    HSQOBJECT obj;
    sq_resetobject(&obj);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstackobj(v, -1, &obj)));
    EXPECT_TRUE(sq_istable(obj));
    // The host reference keeps the table alive after it is popped, with a count of 1. Releasing
    // that reference returns true and resets the handle to null.
    sq_addref(v, &obj);
    EXPECT_EQ(sq_getrefcount(v, &obj), 1u);
    sq_pop(v, 1);
    sq_pushobject(v, obj);   // still alive through the host reference
    EXPECT_EQ(sq_gettype(v, -1), OT_TABLE);
    sq_pop(v, 1);
    EXPECT_TRUE(sq_release(v, &obj));
    EXPECT_TRUE(sq_isnull(obj));

    sq_pushinteger(v, 12);
    HSQOBJECT num;
    sq_getstackobj(v, -1, &num);
    EXPECT_EQ(sq_objtointeger(&num), 12);
    // An integer has no string form here, so the call returns null.
    EXPECT_EQ(sq_objtostring(&num), nullptr);
    sq_pop(v, 1);
}

// Natives receive only the VM, so the probes report through these globals.
std::string g_locals;
std::string g_infos;

SQInteger probe_native(HSQUIRRELVM v)
{
    g_locals.clear();
    // Level 0 is the native itself. Level 1 is the script function that called it.
    EXPECT_EQ(sq_getlocal(v, 0, 0), nullptr);   // natives have no named locals
    for (SQUnsignedInteger i = 0;; ++i) {
        // Each found local is pushed and then popped after reading. The first index with no local
        // ends the loop.
        const SQChar *name = sq_getlocal(v, 1, i);
        if (!name)
            break;
        g_locals += name;
        g_locals += "=";
        g_locals += sq_gettype(v, -1) == OT_INTEGER ? std::to_string(integer_at(v, -1))
                                                     : std::string(sq_gettype(v, -1) == OT_STRING ? string_at(v, -1) : "?");
        g_locals += ";";
        sq_pop(v, 1);
    }
    SQStackInfos si;
    g_infos.clear();
    // Walks outward from the native (level 0) until sq_stackinfos fails, recording one entry per
    // frame.
    for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        g_infos += std::string(si.funcname ? si.funcname : "(null)") + "@" + si.source + ":" + std::to_string(si.line) + ";";
    return 0;
}

TEST_F(Api, LocalsAndStackInfosSeenFromANative)
{
    register_native("probe_native", probe_native);
    ASSERT_TRUE(run("function probe(p1) {\n"
                    "  local a = 1\n"
                    "  local b = \"two\"\n"
                    "  probe_native()\n"
                    "}\n"
                    "probe(5)\n",
                    "probe.nut"));
    // Locals come back in reverse order of declaration, with `this` last.
    EXPECT_EQ(g_locals, "b=two;a=1;p1=5;this=?;");
    EXPECT_EQ(g_infos, "probe_native@NATIVE:-1;probe@probe.nut:4;main@probe.nut:6;");
}

// Holds the last report from the compiler error handler, plus a count of how often it was called.
struct CompileError { std::string desc, source; SQInteger line = 0, column = 0; int calls = 0; };
CompileError g_compile;

void on_compile_error(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column)
{
    g_compile.desc = desc;
    g_compile.source = source;
    g_compile.line = line;
    g_compile.column = column;
    ++g_compile.calls;
}

TEST_F(Api, CompileBufferReportsErrorsOnlyWhenAsked)
{
    g_compile = CompileError();
    sq_setcompilererrorhandler(v, on_compile_error);
    const std::string bad = "local a = 1\nx = = 2\n";
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad.c_str(), SQInteger(bad.size()), "buf", SQTrue)));
    EXPECT_EQ(sq_gettop(v), 0);
    EXPECT_EQ(g_compile.calls, 1);
    EXPECT_EQ(g_compile.desc, "expression expected");
    EXPECT_EQ(g_compile.source, "buf");
    EXPECT_EQ(g_compile.line, 2);
    EXPECT_EQ(g_compile.column, 6);
    EXPECT_EQ(last_error(), "expression expected");

    // With raiseerror off, the handler is not called again, so the count stays at 1.
    EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, bad.c_str(), SQInteger(bad.size()), "buf", SQFalse)));
    EXPECT_EQ(g_compile.calls, 1);

    const std::string good = "return 6 * 7";
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, good.c_str(), SQInteger(good.size()), "good", SQTrue)));
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLOSURE);
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
    EXPECT_EQ(integer_at(v, -1), 42);
    sq_settop(v, 0);

    // a NUL byte inside the buffer ends the source
    const char with_nul[] = "return 1\0 + 2";
    // The length passed covers " + 2", but the source ends at the NUL, so the function returns 1.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, with_nul, sizeof with_nul - 1, "nul", SQTrue)));
    sq_pushroottable(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
    EXPECT_EQ(integer_at(v, -1), 1);
    sq_settop(v, 0);
}

TEST_F(Api, VersionAndPrint)
{
    EXPECT_EQ(sq_getversion(), 310);
    // error() writes to the error output without throwing, so run still succeeds. The two prints
    // write "a1" and "2.5" with no separator.
    EXPECT_TRUE(run("print(\"a\" + 1); print(2.5); error(\"e\")"));
    EXPECT_EQ(out, "a12.5");
    EXPECT_EQ(err, "e");
}

} // namespace

namespace {

TEST_F(Api, NotifyAllExceptionsReportsCaughtErrors)
{
    EXPECT_TRUE(run("try { throw \"quiet\" } catch (e) {}"));
    EXPECT_EQ(err, "");
    // By default a caught throw is not reported. With notify-all on, the handler reports it and
    // its text starts with the header tested by the prefix check rfind(..., 0) == 0.
    sq_notifyallexceptions(v, SQTrue);
    EXPECT_TRUE(run("try { throw \"seen\" } catch (e) {}"));
    EXPECT_EQ(err.rfind("\nAN ERROR HAS OCCURED [seen]\n", 0), 0u) << err;
    sq_notifyallexceptions(v, SQFalse);
    err.clear();
    EXPECT_TRUE(run("try { throw \"quiet again\" } catch (e) {}"));
    EXPECT_EQ(err, "");
}

std::string g_outer_locals;

SQInteger list_caller_locals(HSQUIRRELVM v)
{
    g_outer_locals.clear();
    for (SQUnsignedInteger i = 0;; ++i) {
        // Level 1 is the script function f that called this native.
        const SQChar *name = sq_getlocal(v, 1, i);
        if (!name)
            break;
        g_outer_locals += std::string(name) + ";";
        sq_pop(v, 1);
    }
    return 0;
}

TEST_F(Api, GetLocalListsCapturedOutersFirst)
{
    register_native("list_caller_locals", list_caller_locals);
    ASSERT_TRUE(run("local captured = 1\n"
                    "local f = function(arg) { local mine = captured + arg; list_caller_locals() }\n"
                    "f(2)\n"));
    // The captured outer is listed before f's own locals and parameters.
    EXPECT_EQ(g_outer_locals, "captured;mine;arg;this;");
}

} // namespace

namespace {

TEST_F(Api, SlotFunctionsOnUnusualTargets)
{
    // newslot on a value that is neither table nor class does nothing
    sq_pushinteger(v, 1);
    sq_pushstring(v, "k", -1);
    sq_pushinteger(v, 2);
    // On an integer target, newslot reports success without consuming key or value.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 3);
    sq_settop(v, 0);

    // a refused class change still pops key and value and reports success;
    // the reason is left in the last error
    ASSERT_TRUE(run("class Locked { a = 1 } ::keep <- Locked()"));
    push_global("Locked");
    // The error is cleared first, so the message checked below can only come from this newslot.
    sq_reseterror(v);
    sq_pushstring(v, "b", -1);
    sq_pushinteger(v, 2);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_newslot(v, 1, SQFalse)));
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(last_error(), "trying to modify a class that has already been instantiated");
    sq_settop(v, 0);

    // a failed delete pops the key
    sq_newtable(v);
    sq_pushstring(v, "absent", -1);
    EXPECT_TRUE(SQ_FAILED(sq_deleteslot(v, 1, SQTrue)));
    EXPECT_EQ(sq_gettop(v), 1);
    sq_settop(v, 0);

    // a failed insert pops the value anyway
    sq_newarray(v, 1);
    sq_pushinteger(v, 5);
    EXPECT_TRUE(SQ_FAILED(sq_arrayinsert(v, 1, 7)));
    EXPECT_EQ(sq_gettop(v), 1);
    sq_settop(v, 0);

    // delegates only for tables and userdata
    sq_newarray(v, 0);
    sq_newtable(v);
    // Neither setting nor getting a delegate works for an array; each fails with its own message.
    EXPECT_TRUE(SQ_FAILED(sq_setdelegate(v, 1)));
    EXPECT_EQ(last_error(), "unexpected type array");
    sq_settop(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_getdelegate(v, 1)));
    EXPECT_EQ(last_error(), "wrong type");
    sq_settop(v, 0);
}

TEST_F(Api, InstanceofReadsTheInstanceOnTop)
{
    ASSERT_TRUE(run("class Base {} class Derived extends Base {}\n::d <- Derived()"));
    push_global("Base");
    push_global("d");
    // The class sits below and the instance on top, and sq_instanceof pops neither. A Derived
    // counts as a Base, but a Base is not a Derived.
    EXPECT_EQ(sq_instanceof(v), SQTrue);
    EXPECT_EQ(sq_gettop(v), 2);
    sq_settop(v, 0);
    push_global("Derived");
    ASSERT_TRUE(run("::b <- Base()"));
    push_global("b");
    EXPECT_EQ(sq_instanceof(v), SQFalse);
    sq_settop(v, 0);
}

TEST_F(Api, NextOverStringsAndGenerators)
{
    sq_pushstring(v, "hi", -1);
    std::string seen;
    sq_pushnull(v);
    // Iterating a string yields each index with the character's code: 'h' is 104 and 'i' is 105.
    while (SQ_SUCCEEDED(sq_next(v, 1))) {
        seen += std::to_string(integer_at(v, -2)) + ":" + std::to_string(integer_at(v, -1)) + ";";
        sq_pop(v, 2);
    }
    EXPECT_EQ(seen, "0:104;1:105;");
    sq_settop(v, 0);

    ASSERT_TRUE(run("function gen() { yield 1 } ::g <- gen()"));
    push_global("g");
    sq_pushnull(v);
    EXPECT_TRUE(SQ_FAILED(sq_next(v, 1)));
    EXPECT_EQ(last_error(), "cannot iterate a generator");
    sq_settop(v, 0);
}

// Only functions and classes can be called through the API. Anything else,
// including a table or instance whose `_call` a script call would use, fails
// without running anything and without a report, even with reporting on.
TEST_F(Api, CallingAValueThatIsNotCallable)
{
    ASSERT_TRUE(run("::called <- 0\n"
                    "local mm = { _call = function(caller, x) { ::called++; return x } }\n"
                    "::callable_table <- {}.setdelegate(mm)\n"
                    "class K { function _call(caller, x) { ::called++; return x } }\n"
                    "::callable_instance <- K()\n"
                    "::script_result <- callable_table(1) + callable_instance(2)\n"));
    push_global("script_result");
    // The script calls go through `_call`, giving 1 + 2 = 3 and leaving ::called at 2.
    EXPECT_EQ(integer_at(v, -1), 3);   // a script call does use `_call`
    sq_settop(v, 0);

    const char *globals[] = {"callable_table", "callable_instance", "called"};
    // Every target fails under both report settings. The list includes "called", an integer, which
    // is not callable either.
    for (SQBool report : {SQFalse, SQTrue}) {
        for (const char *g : globals) {
            SCOPED_TRACE(std::string(g) + (report ? " reported" : " quiet"));
            push_global(g);
            sq_pushroottable(v);
            sq_pushinteger(v, 5);
            EXPECT_TRUE(SQ_FAILED(sq_call(v, 2, SQTrue, report)));
            EXPECT_EQ(sq_gettop(v), 1);   // the arguments are gone, the callee stays
            sq_settop(v, 0);
        }
        sq_pushnull(v);
        sq_pushroottable(v);
        EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, report)));
        EXPECT_EQ(sq_gettop(v), 1);
        EXPECT_EQ(last_error(), "attempt to call 'null'");
        sq_settop(v, 0);
    }
    push_global("called");
    // ::called is still 2 after all the API attempts, so none of them ran `_call`.
    EXPECT_EQ(integer_at(v, -1), 2);   // only the two script calls ran `_call`
    sq_settop(v, 0);
    EXPECT_EQ(err, "");
}

} // namespace

namespace {

// Where the compiler error handler places an error: the column is the lexer's
// position after the offending token, except on line 1, where it is the
// position of the token's last character.
TEST_F(Api, CompileErrorPositions)
{
    struct Case { const char *src; SQInteger line, column; const char *message; };
    const Case cases[] = {
        {"x = = 2", 1, 5, "expression expected"},
        {"local a = 1\nx = = 2", 2, 6, "expression expected"},
        {"local x =\n", 2, 1, "expression expected"},
        {"\n\nfoo bar\n", 3, 8, "end of statement expected (; or lf)"},
        {"print(1)\nlocal = 5\n", 2, 8, "expected 'IDENTIFIER'"},
        {"if (1) {\n  x = 1\n} else\n", 4, 1, "expression expected"},
    };
    sq_setcompilererrorhandler(v, on_compile_error);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src);
        g_compile = CompileError();
        std::string src = c.src;
        EXPECT_TRUE(SQ_FAILED(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "pos", SQTrue)));
        EXPECT_EQ(g_compile.calls, 1);
        EXPECT_EQ(g_compile.desc, c.message);
        EXPECT_EQ(g_compile.line, c.line);
        EXPECT_EQ(g_compile.column, c.column);
    }
    EXPECT_EQ(sq_gettop(v), 0);
}

} // namespace

namespace {

TEST_F(Api, WithoutPrintFunctionsOutputIsDropped)
{
    // With both functions cleared, print and error output go nowhere, but the throw still fails
    // the run and leaves its message as the last error.
    sq_setprintfunc(v, nullptr, nullptr);
    EXPECT_EQ(sq_getprintfunc(v), nullptr);
    EXPECT_EQ(sq_geterrorfunc(v), nullptr);
    EXPECT_TRUE(run("print(\"dropped\"); error(\"dropped too\")"));
    EXPECT_FALSE(run("throw \"unreported\""));   // the handlers have nowhere to write
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(last_error(), "unreported");
}

} // namespace

namespace {

TEST_F(Api, ApiCallsHonourMetamethods)
{
    ASSERT_TRUE(run("class M {\n"
                    "  v = 0\n"
                    "  function _tostring() { return \"M!\" }\n"
                    "  function _typeof() { return \"em\" }\n"
                    "  function _get(k) { if (k == \"virt\") return 5; throw null }\n"
                    "  function _set(k, x) { if (k == \"virt\") { v = x; return } throw null }\n"
                    "  function _cmp(o) { return v <=> o.v }\n"
                    "}\n"
                    "::m1 <- M()\n::m2 <- M()\n"
                    "::m2.v = 9\n"));
    push_global("m1");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_tostring(v, 1)));
    EXPECT_EQ(string_at(v, -1), "M!");
    ASSERT_TRUE(SQ_SUCCEEDED(sq_typeof(v, 1)));
    EXPECT_EQ(string_at(v, -1), "em");
    sq_settop(v, 1);

    sq_pushstring(v, "virt", -1);
    // sq_get falls back to `_get` for the missing key "virt". `_get` throws null for any other
    // key, and the raw get that follows skips `_get` entirely.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 5);
    sq_pop(v, 1);
    sq_pushstring(v, "virt", -1);
    EXPECT_TRUE(SQ_FAILED(sq_rawget(v, 1)));   // raw access skips _get
    sq_settop(v, 1);

    sq_pushstring(v, "virt", -1);
    sq_pushinteger(v, 3);
    // `_set` stores 3 into the field v, and the plain get of "v" reads it back.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, 1)));
    sq_pushstring(v, "v", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, 1)));
    EXPECT_EQ(integer_at(v, -1), 3);
    sq_settop(v, 1);

    push_global("m2");   // m2.v = 9 is on top, m1.v = 3 below
    // sq_cmp goes through `_cmp`: m1.v is 3 and m2.v is 9, so the result is positive.
    EXPECT_GT(sq_cmp(v), 0);
    sq_settop(v, 0);
}

} // namespace

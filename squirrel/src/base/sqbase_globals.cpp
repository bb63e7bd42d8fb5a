// The base library: global functions and values of every VM.
#include "sqbase_internal.h"

// print/error share everything but the output function.
static SQInteger write_value(HSQUIRRELVM v, SQPRINTFUNCTION pf)
{
    // sq_tostring pushes the text form of argument 2; it stays on the stack and is read back from
    // -1.
    if (SQ_FAILED(sq_tostring(v, 2)))
        return SQ_ERROR;
    const SQChar *text = "";
    sq_getstring(v, -1, &text);
    // With no print or error function set, the text is dropped. Passing the text through %s keeps
    // any % in it from being read as a format.
    if (pf)
        pf(v, "%s", text);
    return 0;
}

static SQInteger base_print(HSQUIRRELVM v) { return write_value(v, sq_getprintfunc(v)); }
static SQInteger base_error(HSQUIRRELVM v) { return write_value(v, sq_geterrorfunc(v)); }

static SQInteger base_array(HSQUIRRELVM v)
{
    SQInteger size = 0;
    // A non-numeric size leaves 0. The fill check runs after the new array is pushed. With a fill
    // value the stack is this, size, fill, array (top 4); without one it is this, size, array (top
    // 3).
    sq_getinteger(v, 2, &size);
    if (size < 0)
        return sq_throwerror(v, "negative size");
    sq_newarray(v, size);
    if (sq_gettop(v) >= 4) {   // a fill value was given
        for (SQInteger i = 0; i < size; ++i) {
            sq_pushinteger(v, i);
            sq_push(v, 3);
            // The stack is array, i, fill copy, so -3 names the array; sq_rawset pops the index
            // and the copy.
            sq_rawset(v, -3);
        }
    }
    return 1;
}

static bool is_callable_or_null(SQObjectType t)
{
    return t == OT_CLOSURE || t == OT_NATIVECLOSURE || t == OT_NULL;
}

static SQInteger base_seterrorhandler(HSQUIRRELVM v)
{
    // Anything other than a function or null is ignored without an error; null clears the handler.
    if (is_callable_or_null(sq_gettype(v, 2))) {
        sq_push(v, 2);
        sq_seterrorhandler(v);
    }
    return 0;
}

static SQInteger base_setdebughook(HSQUIRRELVM v)
{
    if (is_callable_or_null(sq_gettype(v, 2))) {
        sq_push(v, 2);
        sq_setdebughook(v);
    }
    return 0;
}

static SQInteger base_enabledebuginfo(HSQUIRRELVM v)
{
    SQBool on = SQFalse;
    // Any value is taken by its truthiness. The flag lives in the shared state and is read by
    // later compilations.
    sq_tobool(v, 2, &on);
    sq_enabledebuginfo(v, on);
    return 0;
}

static SQInteger base_getroottable(HSQUIRRELVM v)
{
    sq_pushroottable(v);
    return 1;
}

static SQInteger base_setroottable(HSQUIRRELVM v)
{
    // The old root is pushed first so that, once sq_setroottable pops the new one, the old root is
    // left on top as the result. The new root may be a table or null.
    sq_pushroottable(v);
    sq_push(v, 2);
    if (SQ_FAILED(sq_setroottable(v)))
        return SQ_ERROR;
    return 1;   // the previous root table
}

static SQInteger base_getconsttable(HSQUIRRELVM v)
{
    sq_pushconsttable(v);
    return 1;
}

static SQInteger base_setconsttable(HSQUIRRELVM v)
{
    // Same pattern: the previous constant table is returned, and sq_setconsttable accepts only a
    // table.
    sq_pushconsttable(v);
    sq_push(v, 2);
    if (SQ_FAILED(sq_setconsttable(v)))
        return SQ_ERROR;
    return 1;
}

static SQInteger base_assert(HSQUIRRELVM v)
{
    SQBool ok = SQFalse;
    sq_tobool(v, 2, &ok);
    if (!ok)
        return sq_throwerror(v, "assertion failed");
    return 0;
}

static SQInteger base_compilestring(HSQUIRRELVM v)
{
    const SQChar *src = nullptr;
    const SQChar *name = "unnamedbuffer";
    sq_getstring(v, 2, &src);
    if (sq_gettop(v) >= 3)
        sq_getstring(v, 3, &name);
    // The length comes from sq_getsize, so the full string object is handed to the compiler.
    // raiseerror is off, and a failure reaches the script only as this native's error. On success
    // the compiled main function is returned.
    if (SQ_FAILED(sq_compilebuffer(v, src, sq_getsize(v, 2), name, SQFalse)))
        return SQ_ERROR;
    return 1;
}

static SQInteger base_collectgarbage(HSQUIRRELVM v)
{
    // Returns the number that the shared state's collector reports.
    sq_pushinteger(v, sq_collectgarbage(v));
    return 1;
}

static SQInteger base_resurrectunreachable(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_resurrectunreachable(v)))
        return SQ_ERROR;
    return 1;
}

static SQInteger base_type(HSQUIRRELVM v)
{
    // Pushes the type name of argument 2.
    sq_pushstring(v, sqi_type_name(sq_gettype(v, 2)), -1);
    return 1;
}

static SQInteger base_callee(HSQUIRRELVM v)
{
    // sq_getcallee pushes the function of the frame below this native's own, which is the function
    // that called callee().
    if (SQ_FAILED(sq_getcallee(v)))
        return SQ_ERROR;
    return 1;
}

static SQInteger base_dummy(HSQUIRRELVM) { return 0; }

static SQInteger base_newthread(HSQUIRRELVM v)
{
    // A thread body must be script code: a native cannot be suspended and
    // resumed, so it is refused here instead of failing inside the thread.
    if (sq_gettype(v, 2) != OT_CLOSURE)
        return sq_throwerror(v, "the object is not a closure");
    // The new thread starts with 1024 stack slots. sq_newthread also pushes it onto v, and that
    // pushed value is what this native returns.
    HSQUIRRELVM thread = sq_newthread(v, 1024);
    if (!thread)
        return SQ_ERROR;
    // On failure nothing is returned, because newthread raises first.
    sq_move(thread, v, 2);   // the body waits at the bottom of the thread's stack
    return 1;
}

static SQInteger base_suspend(HSQUIRRELVM v)
{
    // The result of sq_suspendvm is passed back unchanged: the suspend flag on success, SQ_ERROR
    // otherwise.
    return sq_suspendvm(v);
}

static SQInteger base_getstackinfos(HSQUIRRELVM v)
{
    SQInteger level = 0;
    // Unlike thread.getstackinfos, this reads the calling thread itself; level 0 is the innermost
    // entry of its call list.
    sq_getinteger(v, 2, &level);
    sqbase_push_stackinfos(v, v, level);
    return 1;
}

static const SQRegFunction base_funcs[] = {
    {"seterrorhandler", base_seterrorhandler, 2, nullptr},
    {"setdebughook", base_setdebughook, 2, nullptr},
    {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
    {"getstackinfos", base_getstackinfos, 2, ".n"},
    {"getroottable", base_getroottable, 1, nullptr},
    {"setroottable", base_setroottable, 2, nullptr},
    {"getconsttable", base_getconsttable, 1, nullptr},
    {"setconsttable", base_setconsttable, 2, nullptr},
    {"assert", base_assert, 2, nullptr},
    {"print", base_print, 2, nullptr},
    {"error", base_error, 2, nullptr},
    {"compilestring", base_compilestring, -2, ".ss"},
    {"newthread", base_newthread, 2, ".c"},
    {"suspend", base_suspend, -1, nullptr},
    {"array", base_array, -2, ".n"},
    {"type", base_type, 2, nullptr},
    {"callee", base_callee, 0, nullptr},
    {"dummy", base_dummy, 0, nullptr},
    {"collectgarbage", base_collectgarbage, 0, nullptr},
    {"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
    {nullptr, nullptr, 0, nullptr}};

static void set_integer(HSQUIRRELVM v, const SQChar *name, SQInteger value)
{
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, value);
    sq_newslot(v, -3, SQFalse);
}

// Expects the root table on top of the stack. Every name is added with sq_newslot, which pops its
// key and value each time.
void sqbase_register(HSQUIRRELVM v)
{
    sqbase_register_funcs(v, base_funcs);
    sq_pushstring(v, "_version_", -1);
    sq_pushstring(v, SQUIRREL_VERSION, -1);
    sq_newslot(v, -3, SQFalse);
    set_integer(v, "_versionnumber_", SQUIRREL_VERSION_NUMBER);
    // These report the byte sizes of the build's character, integer and float types, for example 8
    // when SQInteger is 64-bit.
    set_integer(v, "_charsize_", (SQInteger)sizeof(SQChar));
    set_integer(v, "_intsize_", (SQInteger)sizeof(SQInteger));
    set_integer(v, "_floatsize_", (SQInteger)sizeof(SQFloat));
}

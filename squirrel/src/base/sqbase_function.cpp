// Default delegates of functions, generators and threads.
#include "sqbase_internal.h"

// Engine extensions for what the 3.1 API has no call for (see NEEDS.md).
extern "C" {
// 0 = suspended, 1 = running, 2 = dead; negative (error set) if not a generator.
SQInteger sqi_getgeneratorstate(HSQUIRRELVM v, SQInteger idx);
// Pushes the getinfos() table of the closure or native closure at idx.
SQRESULT sqi_getclosureinfos(HSQUIRRELVM v, SQInteger idx);
}

// ---- function ----------------------------------------------------------------

// call/pcall(thisobj, args...): the function is at 1, its arguments follow.
static SQInteger call_direct(HSQUIRRELVM v, SQBool report)
{
    // The stack holds the function at 1, the receiver at 2 and the arguments after it, so top - 1
    // counts the receiver plus the arguments, as sq_call expects. call passes SQTrue so that a
    // failure reaches the error handler, while pcall passes SQFalse. The result is pushed on top
    // and returned.
    if (SQ_FAILED(sq_call(v, sq_gettop(v) - 1, SQTrue, report)))
        return SQ_ERROR;
    return 1;
}

static SQInteger closure_call(HSQUIRRELVM v) { return call_direct(v, SQTrue); }
static SQInteger closure_pcall(HSQUIRRELVM v) { return call_direct(v, SQFalse); }

// acall/pacall([thisobj, args...]).
static SQInteger call_with_array(HSQUIRRELVM v, SQBool report)
{
    // The array at 2 holds the receiver and the arguments, so its size is the parameter count.
    // Example: f.acall([obj, 1, 2]) pushes f, obj, 1 and 2, then calls with 3.
    SQInteger n = sq_getsize(v, 2);
    sq_push(v, 1);
    for (SQInteger i = 0; i < n; ++i) {
        // Each index pushed is replaced by its element, since sq_rawget pops the key and pushes
        // the value.
        sq_pushinteger(v, i);
        if (SQ_FAILED(sq_rawget(v, 2)))
            return SQ_ERROR;
    }
    if (SQ_FAILED(sq_call(v, n, SQTrue, report)))
        return SQ_ERROR;
    return 1;
}

static SQInteger closure_acall(HSQUIRRELVM v) { return call_with_array(v, SQTrue); }
static SQInteger closure_pacall(HSQUIRRELVM v) { return call_with_array(v, SQFalse); }

static SQInteger closure_bindenv(HSQUIRRELVM v)
{
    // sq_bindenv pops the environment (argument 2, on top) and pushes a clone of the function
    // bound to it. The original function keeps its old environment.
    if (SQ_FAILED(sq_bindenv(v, 1)))
        return SQ_ERROR;
    return 1;
}

static SQInteger closure_getinfos(HSQUIRRELVM v)
{
    // The engine extension builds the table, with different fields for script and native
    // functions.
    return SQ_FAILED(sqi_getclosureinfos(v, 1)) ? SQ_ERROR : 1;
}

static SQInteger closure_getroot(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_getclosureroot(v, 1)))
        return SQ_ERROR;
    return 1;
}

static SQInteger closure_setroot(HSQUIRRELVM v)
{
    // sq_setclosureroot pops the root table on top and changes the function in place. The function
    // itself is then returned, so calls can be chained.
    if (SQ_FAILED(sq_setclosureroot(v, 1)))
        return SQ_ERROR;
    sq_push(v, 1);
    return 1;
}

// Masks give one letter per parameter, starting with the function itself. Spaces are skipped and
// a|b accepts either type, so bindenv takes a function, then an instance, class or table.
static const SQRegFunction closure_funcs[] = {
    {"call", closure_call, -1, "c"},
    {"pcall", closure_pcall, -1, "c"},
    {"acall", closure_acall, 2, "ca"},
    {"pacall", closure_pacall, 2, "ca"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"bindenv", closure_bindenv, 2, "c x|y|t"},
    {"getinfos", closure_getinfos, 1, "c"},
    {"getroot", closure_getroot, 1, "c"},
    {"setroot", closure_setroot, 2, "ct"},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_closure(HSQUIRRELVM v) { sqbase_register_funcs(v, closure_funcs); }

// ---- generator ---------------------------------------------------------------

static SQInteger generator_getstatus(HSQUIRRELVM v)
{
    // The extension returns 0 to 2 for the three states, or a negative value with the error
    // already set. That case only needs to return SQ_ERROR.
    SQInteger state = sqi_getgeneratorstate(v, 1);
    static const SQChar *const names[] = {"suspended", "running", "dead"};
    if (state < 0 || state > 2)
        return SQ_ERROR;
    sq_pushstring(v, names[state], -1);
    return 1;
}

static const SQRegFunction generator_funcs[] = {
    {"getstatus", generator_getstatus, 1, "g"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_generator(HSQUIRRELVM v) { sqbase_register_funcs(v, generator_funcs); }

// ---- thread ------------------------------------------------------------------
//
// A thread made by newthread keeps its body at the bottom of its own stack;
// whenever it is idle everything above the body is dropped.

static bool get_thread(HSQUIRRELVM v, HSQUIRRELVM *t)
{
    // For a value that is not a thread, the message set by sq_getthread is replaced by wrong
    // parameter.
    if (SQ_SUCCEEDED(sq_getthread(v, 1, t)))
        return true;
    sq_throwerror(v, "wrong parameter");
    return false;
}

static void settle_if_idle(HSQUIRRELVM t)
{
    // Only when the thread has no call in progress is everything above the body at slot 1 dropped;
    // a suspended thread keeps its frames.
    if (sq_getvmstate(t) == SQ_VMSTATE_IDLE)
        sq_settop(t, 1);
}

// After a call or wake-up of `t`: hands its result (or its error) to v.
static SQInteger finish_run(HSQUIRRELVM v, HSQUIRRELVM t, SQRESULT r, bool raise)
{
    // On success the thread's result is moved to v and popped from the thread, so the thread's
    // stack does not grow by one value per run.
    if (SQ_SUCCEEDED(r)) {
        sq_move(v, t, -1);
        sq_pop(t, 1);
        settle_if_idle(t);
        return 1;
    }
    // On failure the thread's last error is copied out the same way. Without raise, 0 is returned:
    // the script gets no result, and the copy stays unreturned on v's stack. With raise,
    // sq_throwobject pops it and makes it v's error.
    sq_getlasterror(t);
    sq_move(v, t, -1);
    sq_pop(t, 1);
    settle_if_idle(t);
    if (!raise)
        return 0;
    return sq_throwobject(v);
}

static SQInteger thread_call(HSQUIRRELVM v)
{
    HSQUIRRELVM t;
    if (!get_thread(v, &t))
        return SQ_ERROR;
    // A thread that is running or suspended cannot be called again. The error raised then is the
    // null value.
    if (sq_getvmstate(t) != SQ_VMSTATE_IDLE) {
        sq_pushnull(v);
        return sq_throwobject(v);
    }
    if (sq_gettop(t) < 1)   // nothing to run: not a thread made by newthread
        return sq_throwerror(v, "wrong parameter");
    // top counts the thread at 1 plus the arguments. The thread's stack is cut back to the body,
    // then the body is pushed again as the function, the root table as receiver, and each argument
    // after that. Example: t.call(a, b) has top 3, the thread holds body, body, root, a, b, and
    // sq_call gets 3 parameters.
    SQInteger top = sq_gettop(v);
    sq_settop(t, 1);
    sq_push(t, 1);
    sq_pushroottable(t);
    for (SQInteger i = 2; i <= top; ++i)
        sq_move(t, v, i);
    return finish_run(v, t, sq_call(t, top, SQTrue, SQTrue), true);
}

static SQRESULT check_wakeable(HSQUIRRELVM v, HSQUIRRELVM t)
{
    // Only a suspended thread passes; idle and running threads raise with their own message.
    switch (sq_getvmstate(t)) {
    case SQ_VMSTATE_IDLE: return sq_throwerror(v, "cannot wakeup a idle thread");
    case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot wakeup a running thread");
    default: return SQ_OK;
    }
}

static SQInteger thread_wakeup(HSQUIRRELVM v)
{
    HSQUIRRELVM t;
    if (!get_thread(v, &t) || SQ_FAILED(check_wakeable(v, t)))
        return SQ_ERROR;
    // A second argument is moved to the thread, where sq_wakeupvm takes it as the value resumed
    // into the suspended frame. Without one, that value is null.
    bool with_value = sq_gettop(v) >= 2;
    if (with_value)
        sq_move(t, v, 2);
    return finish_run(v, t, sq_wakeupvm(t, with_value, SQTrue, SQTrue, SQFalse), true);
}

static SQInteger thread_wakeupthrow(HSQUIRRELVM v)
{
    HSQUIRRELVM t;
    if (!get_thread(v, &t) || SQ_FAILED(check_wakeable(v, t)))
        return SQ_ERROR;
    // propagate defaults to true. A third argument that is not a bool leaves it true, because
    // sq_getbool fails without writing.
    SQBool propagate = SQTrue;
    if (sq_gettop(v) >= 3)
        sq_getbool(v, 3, &propagate);
    // The error value is moved to the thread and made the thread's last error before it is woken
    // with throwerror set.
    sq_move(t, v, 2);
    sq_throwobject(t);
    return finish_run(v, t, sq_wakeupvm(t, SQFalse, SQTrue, SQTrue, SQTrue), propagate != 0);
}

static SQInteger thread_getstatus(HSQUIRRELVM v)
{
    HSQUIRRELVM t;
    if (!get_thread(v, &t))
        return SQ_ERROR;
    // The three states map to their names; any other state is reported as an internal VM error.
    switch (sq_getvmstate(t)) {
    case SQ_VMSTATE_IDLE: sq_pushstring(v, "idle", -1); break;
    case SQ_VMSTATE_RUNNING: sq_pushstring(v, "running", -1); break;
    case SQ_VMSTATE_SUSPENDED: sq_pushstring(v, "suspended", -1); break;
    default: return sq_throwerror(v, "internal VM error");
    }
    return 1;
}

static SQInteger thread_getstackinfos(HSQUIRRELVM v)
{
    HSQUIRRELVM t;
    if (!get_thread(v, &t))
        return SQ_ERROR;
    // level defaults to 0; a level that does not exist yields null from sqbase_push_stackinfos
    // rather than an error.
    SQInteger level = 0;
    sq_getinteger(v, 2, &level);
    sqbase_push_stackinfos(v, t, level);
    return 1;
}

// wakeupthrow's mask v.b reads thread, any value, bool; getstackinfos needs a thread and a number.
static const SQRegFunction thread_funcs[] = {
    {"call", thread_call, -1, "v"},
    {"wakeup", thread_wakeup, -1, "v"},
    {"wakeupthrow", thread_wakeupthrow, -2, "v.b"},
    {"getstatus", thread_getstatus, 1, "v"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"getstackinfos", thread_getstackinfos, 2, "vn"},
    {"tostring", sqbase_m_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_thread(HSQUIRRELVM v) { sqbase_register_funcs(v, thread_funcs); }

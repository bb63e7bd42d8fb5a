// Error reporting through the VM's error function: compile errors, uncaught
// runtime errors and the call-stack dump that follows them.
#include "sqstdaux.h"
#include "sqctext.h"

// One line per local of a frame, by value type.
static void print_local(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar *name)
{
    switch (sq_gettype(v, -1)) {
    case OT_NULL: pf(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(v, -1, &i);
        pf(v, "[%s] %lld\n", name, (long long)i);
        break;
    }
    case OT_FLOAT: {
        SQFloat f = 0;
        sq_getfloat(v, -1, &f);
        // Formatted here: the host's print function would use its locale.
        char text[64];
        sqi_c_format_g(f, 14, text, sizeof text);
        pf(v, "[%s] %s\n", name, text);
        break;
    }
    case OT_STRING: {
        const SQChar *s = "";
        sq_getstring(v, -1, &s);
        pf(v, "[%s] \"%s\"\n", name, s);
        break;
    }
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(v, -1, &b);
        pf(v, b ? "[%s] true\n" : "[%s] false\n", name);
        break;
    }
    case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
    case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
    case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
    default: break;
    }
}

// A call stack of more frames than this is reported folded: the innermost and
// the outermost FOLD_KEEP frames in full, one line for those between, so that
// a runaway recursion gives a report of a few hundred lines, not one line per
// frame (a host may show each line as an entry of its log).
static const SQInteger FOLD_ABOVE = 300;
static const SQInteger FOLD_KEEP = 100;

// The deepest level that sq_stackinfos describes (0 when only the asker is
// there), found by doubling and then halving the step: a few dozen frames are
// looked at, whatever the depth.
static SQInteger deepest_level(HSQUIRRELVM v)
{
    SQStackInfos si;
    SQInteger known = 0, step = 1;
    while (SQ_SUCCEEDED(sq_stackinfos(v, known + step, &si))) {
        known += step;
        step *= 2;
    }
    while (step > 1) {   // `known` is described, `known + step` is not
        step /= 2;
        if (SQ_SUCCEEDED(sq_stackinfos(v, known + step, &si)))
            known += step;
    }
    return known;
}

void sqstd_printcallstack(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return;
    // Level 0 is whoever asks for the dump (normally the error handler).
    pf(v, "\nCALLSTACK\n");
    const SQInteger deepest = deepest_level(v);
    const bool fold = deepest > FOLD_ABOVE;
    SQStackInfos si;
    for (SQInteger level = 1; level <= deepest; ++level) {
        if (fold && level == FOLD_KEEP + 1) {
            pf(v, "*... %lld frames left out ...\n", (long long)(deepest - 2 * FOLD_KEEP));
            level = deepest - FOLD_KEEP;
            continue;
        }
        if (SQ_FAILED(sq_stackinfos(v, level, &si)))
            break;
        pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown",
           si.source ? si.source : "unknown", (int)si.line);
    }
    pf(v, "\nLOCALS\n");
    for (SQUnsignedInteger level = 0; level < 10; ++level) {
        for (SQUnsignedInteger seq = 0;; ++seq) {
            const SQChar *name = sq_getlocal(v, level, seq);
            if (!name)
                break;
            print_local(v, pf, name);
            sq_pop(v, 1);
        }
    }
}

static SQInteger aux_runtime_error(HSQUIRRELVM v)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (!pf)
        return 0;
    const SQChar *msg = nullptr;
    if (sq_gettop(v) >= 2 && SQ_SUCCEEDED(sq_getstring(v, 2, &msg)))
        pf(v, "\nAN ERROR HAS OCCURED [%s]\n", msg);
    else
        pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
    sqstd_printcallstack(v);
    return 0;
}

static void aux_compile_error(HSQUIRRELVM v, const SQChar *desc, const SQChar *source,
                              SQInteger line, SQInteger column)
{
    SQPRINTFUNCTION pf = sq_geterrorfunc(v);
    if (pf)
        pf(v, "%s line = (%d) column = (%d) : error %s\n", source, (int)line, (int)column, desc);
}

void sqstd_seterrorhandlers(HSQUIRRELVM v)
{
    sq_setcompilererrorhandler(v, aux_compile_error);
    sq_newclosure(v, aux_runtime_error, 0);
    sq_seterrorhandler(v);
}

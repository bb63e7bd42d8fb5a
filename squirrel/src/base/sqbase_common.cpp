// Registration helper, the delegate dispatcher and the pieces shared by
// several delegates.
#include "sqbase_internal.h"

#include <cstring>

// Expects the target table on top of the stack. For each entry up to the one with a null name, it
// pushes the name and a new native closure, applies the parameter check and the name to that
// closure, then lets sq_newslot on -3 store the pair in the table. sq_newslot pops the name and
// closure, so only the table is left after each entry.
void sqbase_register_funcs(HSQUIRRELVM v, const SQRegFunction *funcs)
{
    for (const SQRegFunction *f = funcs; f->name; ++f) {
        sq_pushstring(v, f->name, -1);
        sq_newclosure(v, f->f, 0);
        sq_setparamscheck(v, f->nparamscheck, f->typemask);
        sq_setnativeclosurename(v, -1, f->name);
        sq_newslot(v, -3, SQFalse);
    }
}

// Expects the delegate table of that kind on top of the stack and lets the matching filler add its
// methods. SQDEL_COUNT only marks how many kinds there are and adds nothing.
void sqbase_fill_delegate(HSQUIRRELVM v, SQDelegateKind kind)
{
    switch (kind) {
    case SQDEL_TABLE: sqbase_fill_table(v); break;
    case SQDEL_ARRAY: sqbase_fill_array(v); break;
    case SQDEL_STRING: sqbase_fill_string(v); break;
    case SQDEL_NUMBER: sqbase_fill_number(v); break;
    case SQDEL_GENERATOR: sqbase_fill_generator(v); break;
    case SQDEL_CLOSURE: sqbase_fill_closure(v); break;
    case SQDEL_THREAD: sqbase_fill_thread(v); break;
    case SQDEL_CLASS: sqbase_fill_class(v); break;
    case SQDEL_INSTANCE: sqbase_fill_instance(v); break;
    case SQDEL_WEAKREF: sqbase_fill_weakref(v); break;
    case SQDEL_COUNT: break;
    }
}

SQInteger sqbase_m_tostring(HSQUIRRELVM v)
{
    // sq_tostring pushes the converted text above the arguments, and returning 1 hands that top
    // value back to the script.
    if (SQ_FAILED(sq_tostring(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger sqbase_m_weakref(HSQUIRRELVM v)
{
    sq_weakref(v, 1);
    return 1;
}

SQInteger sqbase_m_rawget(HSQUIRRELVM v)
{
    // sq_rawget pops the key it looks up, so a copy of argument 2 is pushed and the argument slot
    // stays intact. The value found is left on top as the result.
    sq_push(v, 2);
    if (SQ_FAILED(sq_rawget(v, 1)))
        return SQ_ERROR;
    return 1;
}

SQInteger sqbase_m_rawset(HSQUIRRELVM v)
{
    // Key and then value are copied to the top because sq_rawset takes them from -2 and -1.
    // Returning 0 gives the script no value.
    sq_push(v, 2);
    sq_push(v, 3);
    if (SQ_FAILED(sq_rawset(v, 1)))
        return SQ_ERROR;
    return 0;
}

SQInteger sqbase_m_rawin(HSQUIRRELVM v)
{
    sq_push(v, 2);
    // On success sq_rawget leaves the value on top, and it is swapped for true. In both branches
    // the key copy has already been popped by sq_rawget.
    if (SQ_SUCCEEDED(sq_rawget(v, 1))) {
        sq_pop(v, 1);
        sq_pushbool(v, SQTrue);
    } else {
        // A missing key is an answer here, not an error to keep around.
        sq_reseterror(v);
        sq_pushbool(v, SQFalse);
    }
    return 1;
}

SQInteger sqbase_m_clear(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_clear(v, 1)))
        return SQ_ERROR;
    return 0;
}

SQRESULT sqbase_slice_range(HSQUIRRELVM v, SQInteger len, SQInteger *start, SQInteger *end)
{
    SQInteger top = sq_gettop(v);
    // Arguments that are absent or not numbers leave the defaults 0 and len, because sq_getinteger
    // fails without writing. With len 5: slice(-2) gives 3 to 5, slice(1, -1) gives 1 to 4,
    // slice(3, 1) raises wrong indexes, and slice(-7) makes s -2 and raises slice out of range.
    SQInteger s = 0, e = len;
    if (top >= 2)
        sq_getinteger(v, 2, &s);
    if (top >= 3)
        sq_getinteger(v, 3, &e);
    if (s < 0)
        s += len;
    if (e < 0)
        e += len;
    // The order check runs first, so a pair that is both reversed and out of range reports wrong
    // indexes.
    if (e < s)
        return sq_throwerror(v, "wrong indexes");
    if (e > len || s < 0)
        return sq_throwerror(v, "slice out of range");
    *start = s;
    *end = e;
    return SQ_OK;
}

// Adds key = value to the table on top of the stack; sq_newslot pops both strings again.
static void set_string(HSQUIRRELVM v, const SQChar *key, const SQChar *value)
{
    sq_pushstring(v, key, -1);
    sq_pushstring(v, value, -1);
    sq_newslot(v, -3, SQFalse);
}

void sqbase_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level)
{
    SQStackInfos si;
    // A negative level, or a level past the call stack of target, gives null rather than an error.
    if (level < 0 || SQ_FAILED(sq_stackinfos(target, level, &si))) {
        sq_pushnull(v);
        return;
    }
    sq_newtable(v);
    // sq_stackinfos reports a missing name or source of a script function as null; those become
    // unknown here.
    set_string(v, "func", si.funcname ? si.funcname : "unknown");
    set_string(v, "src", si.source ? si.source : "unknown");
    sq_pushstring(v, "line", -1);
    sq_pushinteger(v, si.line);
    sq_newslot(v, -3, SQFalse);

    sq_pushstring(v, "locals", -1);
    sq_newtable(v);
    // sq_getlocal pushes the value of local number seq onto target and returns its name. It
    // returns null once seq passes the last visible local, and that ends the loop.
    for (SQUnsignedInteger seq = 0;; ++seq) {
        const SQChar *name = sq_getlocal(target, (SQUnsignedInteger)level, seq);
        if (!name)
            break;
        // Same thread: the value was pushed onto v above the locals table. The name is pushed, the
        // value is copied above it, and the slot is added to the table at -4. sq_newslot pops that
        // copy and the name, and the final pop removes the original value.
        if (target == v) {
            // stack: locals, value
            sq_pushstring(v, name, -1);
            sq_push(v, -2);
            sq_newslot(v, -4, SQFalse);
            sq_pop(v, 1);
        } else {
            // Other thread: the value sits on target. It is moved next to the name on v and popped
            // from target, so target's stack ends up as it was before the loop.
            sq_pushstring(v, name, -1);
            sq_move(v, target, -1);
            sq_pop(target, 1);
            sq_newslot(v, -3, SQFalse);
        }
    }
    // Stores the finished locals table under the key locals, pushed just before it, in the result
    // table.
    sq_newslot(v, -3, SQFalse);
}

static SQFloat obj_float(const HSQOBJECT &o)
{
    // Integers are widened to SQFloat so that a mixed comparison is a single float compare.
    return o._type == OT_FLOAT ? o._unVal.fFloat : (SQFloat)o._unVal.nInteger;
}

bool sqbase_values_equal(const HSQOBJECT &a, const HSQOBJECT &b)
{
    if (a._type == b._type) {
        switch (a._type) {
        case OT_NULL: return true;
        // Booleans are compared by truth value through sq_objtobool.
        case OT_BOOL: return (sq_objtobool(&a) != 0) == (sq_objtobool(&b) != 0);
        case OT_FLOAT: {
            // Bit comparison: 0.0 and -0.0 differ, a NaN equals itself.
            unsigned int x, y;
            std::memcpy(&x, &a._unVal.fFloat, sizeof x);
            std::memcpy(&y, &b._unVal.fFloat, sizeof y);
            return x == y;
        }
        case OT_INTEGER: return a._unVal.nInteger == b._unVal.nInteger;
        case OT_USERPOINTER: return a._unVal.pUserPointer == b._unVal.pUserPointer;
        // The remaining types are equal only when both hold the same referenced object pointer.
        default: return a._unVal.pRefCounted == b._unVal.pRefCounted;
        }
    }
    // Values of different types are equal only when both are numbers. 1 and 1.0 both become 1.0
    // and compare equal, while 1 and true differ.
    bool an = a._type == OT_INTEGER || a._type == OT_FLOAT;
    bool bn = b._type == OT_INTEGER || b._type == OT_FLOAT;
    if (an && bn)
        return obj_float(a) == obj_float(b);
    return false;
}

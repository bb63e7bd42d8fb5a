// Default delegates of tables, classes, instances and weak references.
#include "sqbase_internal.h"

// ---- table -----------------------------------------------------------------

static SQInteger table_len(HSQUIRRELVM v)
{
    // For a table this is the number of used slots, as reported by CountUsed.
    sq_pushinteger(v, sq_getsize(v, 1));
    return 1;
}

static SQInteger table_rawdelete(HSQUIRRELVM v)
{
    // A missing key is not an error: the result is then null, which is what sq_rawdeleteslot
    // pushes when nothing was removed.
    sq_push(v, 2);
    if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue)))
        return SQ_ERROR;
    return 1;
}

static SQInteger table_setdelegate(HSQUIRRELVM v)
{
    // Argument 2 is a table or null, and null removes the delegate. After success the table itself
    // is pushed so that setdelegate can be chained. A delegate that would form a cycle raises an
    // error.
    sq_push(v, 2);
    if (SQ_FAILED(sq_setdelegate(v, 1)))
        return SQ_ERROR;
    sq_push(v, 1);
    return 1;
}

static SQInteger table_getdelegate(HSQUIRRELVM v)
{
    // Pushes the delegate, or null when the table has none.
    if (SQ_FAILED(sq_getdelegate(v, 1)))
        return SQ_ERROR;
    return 1;
}

static const SQRegFunction table_funcs[] = {
    {"len", table_len, 1, "t"},
    {"rawget", sqbase_m_rawget, 2, "t"},
    {"rawset", sqbase_m_rawset, 3, "t"},
    {"rawdelete", table_rawdelete, 2, "t"},
    {"rawin", sqbase_m_rawin, 2, "t"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"clear", sqbase_m_clear, 1, "."},
    {"setdelegate", table_setdelegate, 2, ".t|o"},
    {"getdelegate", table_getdelegate, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_table(HSQUIRRELVM v) { sqbase_register_funcs(v, table_funcs); }

// ---- class -----------------------------------------------------------------

static SQInteger class_getattributes(HSQUIRRELVM v)
{
    // A null key returns the class's own attributes; any other key returns that member's
    // attributes, and an unknown member raises wrong index.
    sq_push(v, 2);
    if (SQ_FAILED(sq_getattributes(v, 1)))
        return SQ_ERROR;
    return 1;
}

static SQInteger class_setattributes(HSQUIRRELVM v)
{
    // Key and new value are copied above the arguments. sq_setattributes pops both and pushes the
    // old attributes, which are returned.
    sq_push(v, 2);
    sq_push(v, 3);
    if (SQ_FAILED(sq_setattributes(v, 1)))
        return SQ_ERROR;
    return 1;   // the previous attributes
}

static SQInteger class_instance(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_createinstance(v, 1)))
        return SQ_ERROR;
    return 1;
}

static SQInteger class_getbase(HSQUIRRELVM v)
{
    if (SQ_FAILED(sq_getbase(v, 1)))
        return SQ_ERROR;
    return 1;
}

// newmember/rawnewmember(key, value [, attrs [, static]]): returns attrs.
static SQInteger add_member(HSQUIRRELVM v, bool raw)
{
    // The arguments are key at 2, value at 3, optional attributes at 4 and an optional static flag
    // at 5, read by truthiness. Missing attributes are passed as null, so the API always finds
    // three operands.
    SQInteger top = sq_gettop(v);
    SQBool is_static = SQFalse;
    if (top >= 5)
        sq_tobool(v, 5, &is_static);
    sq_push(v, 2);
    sq_push(v, 3);
    if (top >= 4)
        sq_push(v, 4);
    else
        sq_pushnull(v);
    SQRESULT r = raw ? sq_rawnewmember(v, 1, is_static) : sq_newmember(v, 1, is_static);
    sq_settop(v, top);   // whether or not the call popped its operands
    if (SQ_FAILED(r))
        return SQ_ERROR;
    // The result is the attributes given, or null.
    if (top >= 4)
        sq_push(v, 4);
    else
        sq_pushnull(v);
    return 1;
}

static SQInteger class_newmember(HSQUIRRELVM v) { return add_member(v, false); }
static SQInteger class_rawnewmember(HSQUIRRELVM v) { return add_member(v, true); }

// Class delegates share the raw accessors of tables and instances; newmember and rawnewmember
// differ only in which API call adds the member.
static const SQRegFunction class_funcs[] = {
    {"getattributes", class_getattributes, 2, "y."},
    {"setattributes", class_setattributes, 3, "y.."},
    {"rawget", sqbase_m_rawget, 2, "y"},
    {"rawset", sqbase_m_rawset, 3, "y"},
    {"rawin", sqbase_m_rawin, 2, "y"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {"instance", class_instance, 1, "y"},
    {"getbase", class_getbase, 1, "y"},
    {"newmember", class_newmember, -3, "y"},
    {"rawnewmember", class_rawnewmember, -3, "y"},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_class(HSQUIRRELVM v) { sqbase_register_funcs(v, class_funcs); }

// ---- instance --------------------------------------------------------------

static SQInteger instance_getclass(HSQUIRRELVM v)
{
    // Pushes the class the instance was created from; non-instances raise a wrong argument type
    // error.
    if (SQ_FAILED(sq_getclass(v, 1)))
        return SQ_ERROR;
    return 1;
}

static const SQRegFunction instance_funcs[] = {
    {"getclass", instance_getclass, 1, "x"},
    {"rawget", sqbase_m_rawget, 2, "x"},
    {"rawset", sqbase_m_rawset, 3, "x"},
    {"rawin", sqbase_m_rawin, 2, "x"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_instance(HSQUIRRELVM v) { sqbase_register_funcs(v, instance_funcs); }

// ---- weakref ---------------------------------------------------------------

static SQInteger weakref_ref(HSQUIRRELVM v)
{
    // Pushes the object that the weak reference points to.
    if (SQ_FAILED(sq_getweakrefval(v, 1)))
        return SQ_ERROR;
    return 1;
}

static const SQRegFunction weakref_funcs[] = {
    {"ref", weakref_ref, 1, "r"},
    {"weakref", sqbase_m_weakref, 1, nullptr},
    {"tostring", sqbase_m_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

void sqbase_fill_weakref(HSQUIRRELVM v) { sqbase_register_funcs(v, weakref_funcs); }

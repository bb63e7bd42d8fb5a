// Helpers shared by the files of the built-in library (not part of the API).
#ifndef SQBASE_INTERNAL_H
#define SQBASE_INTERNAL_H

#include "sqbase.h"

// Adds every function of `funcs` (name, function, parameter count check and
// type mask as sq_setparamscheck takes them; the list ends with a null name)
// to the table on top of the stack.
void sqbase_register_funcs(HSQUIRRELVM v, const SQRegFunction *funcs);

// Methods that most delegates share.
SQInteger sqbase_m_tostring(HSQUIRRELVM v);
SQInteger sqbase_m_weakref(HSQUIRRELVM v);
SQInteger sqbase_m_rawget(HSQUIRRELVM v);
SQInteger sqbase_m_rawset(HSQUIRRELVM v);
SQInteger sqbase_m_rawin(HSQUIRRELVM v);
SQInteger sqbase_m_clear(HSQUIRRELVM v);

// Resolves the optional (start, end) arguments at stack positions 2 and 3 of
// a slice-like call against a sequence of length `len`: negative values count
// from the end. Raises "wrong indexes" / "slice out of range".
SQRESULT sqbase_slice_range(HSQUIRRELVM v, SQInteger len, SQInteger *start, SQInteger *end);

// Pushes onto `v` the table describing call level `level` of `target`
// ({func, src, line, locals}), or null when that level does not exist.
void sqbase_push_stackinfos(HSQUIRRELVM v, HSQUIRRELVM target, SQInteger level);

// The `==` of the language on two values (identity, floats by bits,
// integer against float as floats).
bool sqbase_values_equal(const HSQOBJECT &a, const HSQOBJECT &b);

// Delegate fillers, one per value family.
void sqbase_fill_number(HSQUIRRELVM v);
void sqbase_fill_string(HSQUIRRELVM v);
void sqbase_fill_table(HSQUIRRELVM v);
void sqbase_fill_array(HSQUIRRELVM v);
void sqbase_fill_closure(HSQUIRRELVM v);
void sqbase_fill_generator(HSQUIRRELVM v);
void sqbase_fill_thread(HSQUIRRELVM v);
void sqbase_fill_class(HSQUIRRELVM v);
void sqbase_fill_instance(HSQUIRRELVM v);
void sqbase_fill_weakref(HSQUIRRELVM v);

#endif

// Seam between the engine's core (VM, objects, API) and its built-in library.
// The core calls these while it sets up a VM; the library uses only the public
// C API of squirrel.h to do its work.
#ifndef SQBASE_H
#define SQBASE_H

#include "squirrel.h"

// Kinds of built-in delegate table, one per value family that has one.
enum SQDelegateKind {
    SQDEL_TABLE,
    SQDEL_ARRAY,
    SQDEL_STRING,
    SQDEL_NUMBER,     // integer, float and bool share one delegate
    SQDEL_GENERATOR,
    SQDEL_CLOSURE,    // closures and native closures share one delegate
    SQDEL_THREAD,
    SQDEL_CLASS,
    SQDEL_INSTANCE,
    SQDEL_WEAKREF,
    SQDEL_COUNT
};

// The table on top of the stack receives the built-in methods of `kind`
// (as native closures with their parameter checks). The stack is left as found.
void sqbase_fill_delegate(HSQUIRRELVM v, SQDelegateKind kind);

// Registers the base library's functions and constants (print, error, array,
// _version_, ...) in the table on top of the stack (the root table when the
// core calls it from sq_open). The stack is left as found.
void sqbase_register(HSQUIRRELVM v);

// The name `typeof` gives each value type; the core's one table serves both.
const SQChar *sqi_type_name(SQObjectType t);

#endif

// Pieces shared by the stream classes of the standard library (file, blob).
#ifndef SQSTDSTREAM_H
#define SQSTDSTREAM_H

#include "sqstdio.h"

#define SQSTD_FILE_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000001)
#define SQSTD_BLOB_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000002)

// Adds the natives of `funcs` (ending with a null name) to the table or
// class at stack index `target` (an absolute index).
void sqstd_add_funcs(HSQUIRRELVM v, SQInteger target, const SQRegFunction *funcs);

// Declares class `name`, derived from the common `stream` class (created on
// first use, kept in the registry as "std_stream" and published as `stream`
// in the root table), tagged `typetag`, kept in the registry under
// `reg_name` and published with `globals` in the table on top of the stack.
SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar *name, SQUserPointer typetag,
                              const SQChar *reg_name, const SQRegFunction *methods,
                              const SQRegFunction *globals);

// Pushes the class kept in the registry under `reg_name`.
SQRESULT sqstd_push_registered(HSQUIRRELVM v, const SQChar *reg_name);

// Release hook of stream instances: destroys the SQStream behind the pointer.
SQInteger sqstd_release_stream(SQUserPointer p, SQInteger size);

#endif

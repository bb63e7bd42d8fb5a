// Compiler entry: source text -> function prototype of the `main` chunk.
#ifndef SQCOMPILER_H
#define SQCOMPILER_H

#include "sqobject.h"

struct SQVM;
// On success `out` holds the SQFunctionProto. On failure the message is the
// VM's last error and, if `raiseerror`, the compiler error handler is called.
bool sqi_compile_source(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar *sourcename,
                       SQObjectPtr &out, bool raiseerror, bool lineinfo);

#endif

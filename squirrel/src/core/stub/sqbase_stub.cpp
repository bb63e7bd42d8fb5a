// Stand-in for the built-in library while squirrel/src/base/ has no sources.
#include "sqbase.h"

void sqbase_fill_delegate(HSQUIRRELVM, SQDelegateKind) {}
void sqbase_register(HSQUIRRELVM) {}

/* The aux library: error handlers that report through the VM's error
   function, and the call-stack dump they use. */
#ifndef _SQSTD_AUXLIB_H_
#define _SQSTD_AUXLIB_H_

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
} /*extern "C"*/
#endif

#endif /*_SQSTD_AUXLIB_H_*/

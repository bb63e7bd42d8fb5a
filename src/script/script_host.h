#pragma once

// The script host: runs the dump script for one operation of a FamicomThread.
// Each run_script builds a fresh VM, binds the natives of the worker's mode,
// runs the script file and calls the mode's entry function, then closes the VM:
// nothing of a script survives its operation. The script's print and the
// engine's error reports become the worker's log lines.

#include <squirrel.h>

class FamicomThread;

constexpr SQInteger VM_STACK_SIZE = 1024;

// True when the script file ran and the call of the entry function succeeded
// (its return value does not count).
bool run_script(FamicomThread *worker);

// A new VM with the base and io libraries, the error handlers and the root
// table pushed (it stays at the bottom of the stack). With a worker, print and
// errors go to its log; without one they are dropped.
HSQUIRRELVM create_vm(FamicomThread *worker);
// Sets root[name] to a native closure (replacing a slot of that name).
void register_native(HSQUIRRELVM v, const char *name, SQFUNCTION function);
// Runs the script file and the entry function of the worker's mode.
bool exec_script(HSQUIRRELVM v, FamicomThread *worker);
// Calls root[name](d, values...) with `this` the root table; the engine's call
// result, negative on failure (-1 when the name is not in the root table).
SQInteger call_script(HSQUIRRELVM v, const char *name, FamicomThread *worker, int count, ...);
// Pops the root table and closes the VM.
void close_vm(HSQUIRRELVM v);

// The VM's print and error function: one log line of the worker per call, at
// most 1022 bytes of text. A script thread has no foreign pointer of its own;
// its lines go to the worker that the VM (shared by its threads) serves.
void script_print(HSQUIRRELVM v, const SQChar *format, ...);
void null_print(HSQUIRRELVM v, const SQChar *format, ...);

#pragma once

// The natives through which the dump script moves cartridge data: each checks
// its script arguments, takes the worker from the handle `d` and moves data
// between the reader and the worker's buffer at `done`. A native returns 0, or
// raises a script error and returns a negative value; no transfer ever reaches
// outside the worker's buffer (`size` bytes, none when there is no buffer).

#include <squirrel.h>

class FamicomThread;

constexpr SQInteger CPU_READ_MAX = 0xC00000;  // the most one cpu_read call moves
constexpr int MAX_WRITE_PAIRS = 10;           // the most pairs one cmd_write call sends
constexpr int EEPROM_BLOCK_SIZE = 512;

// cpu_read(d, address, length): reads from the reader's data stream.
SQInteger cpu_read(HSQUIRRELVM v);
// eep_read(d, i, type) / eep_write(d, i, type): one 512-byte EEPROM block.
SQInteger eep_read(HSQUIRRELVM v);
SQInteger eep_write(HSQUIRRELVM v);
// cpu_write(d, address, length): writes buffer bytes as a block (writing modes).
SQInteger cpu_write(HSQUIRRELVM v);
// cmd_write(d, address1, value1 [, address2, value2 ...]): word writes; d unused.
SQInteger cmd_write(HSQUIRRELVM v);

// The worker behind the handle in slot 2; 0, or negative after raising
// "1st argument must be d (userpointer)".
SQInteger get_thread(HSQUIRRELVM v, FamicomThread **out);
// The low 32 bits of the integer in `slot`; false (out untouched) for any other type.
bool get_int_arg(HSQUIRRELVM v, SQInteger slot, int *out);
// Exactly n integers after `d` (not looked at) into the n `int *` that follow;
// 0, or negative after raising an argument error.
SQInteger check_int_args(HSQUIRRELVM v, int n, ...);

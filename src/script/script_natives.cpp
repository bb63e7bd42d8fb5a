// The script natives: argument checks, the buffer range check, and one device
// operation each. The data lands in (or leaves from) the worker's buffer at
// `done`, so successive calls lie end to end whatever addresses the script names.

#include "script_natives.h"

#include <cstdarg>
#include <cstdint>

#include "device/transfer.h"
#include "famicom_thread.h"

namespace {

const SQChar *const ERR_ARG_NUMBER = "argument number error";
const SQChar *const ERR_ARG_TYPE = "argument type error";
const SQChar *const ERR_HANDLE = "1st argument must be d (userpointer)";
const SQChar *const ERR_RANGE = "transfer out of buffer range";
const SQChar *const ERR_READ = "device read error";
const SQChar *const ERR_WRITE = "device write error";

// The checks the four transfer natives share, in their order: three arguments
// after `this`, two integers, then the handle. Arguments after slot 4 are ignored.
SQInteger transfer_args(HSQUIRRELVM v, SQInteger *first, SQInteger *second)
{
    if (sq_gettop(v) < 4)
        return sq_throwerror(v, ERR_ARG_NUMBER);
    if (sq_gettype(v, 3) != OT_INTEGER || SQ_FAILED(sq_getinteger(v, 3, first)))
        return sq_throwerror(v, ERR_ARG_TYPE);
    if (sq_gettype(v, 4) != OT_INTEGER || SQ_FAILED(sq_getinteger(v, 4, second)))
        return sq_throwerror(v, ERR_ARG_TYPE);
    return 0;
}

// True when `length` bytes at `done` fit the worker's buffer. The buffer holds
// `size` bytes in every mode that has one (run sets `size` to the save size in
// the save modes).
bool fits_buffer(const FamicomThread *w, int64_t length)
{
    const int64_t capacity = w->buffer ? w->size : 0;
    return length >= 0 && w->done >= 0 && int64_t(w->done) + length <= capacity;
}

int32_t low32(SQInteger value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// eep_read and eep_write: one 512-byte EEPROM block between the reader and the
// buffer at `done`, counted against the save size.
SQInteger eep_block(HSQUIRRELVM v, bool write)
{
    SQInteger index = 0, type = 0;
    FamicomThread *w = nullptr;
    if (SQ_FAILED(transfer_args(v, &index, &type)) || SQ_FAILED(get_thread(v, &w)))
        return SQ_ERROR;
    if (!fits_buffer(w, EEPROM_BLOCK_SIZE))
        return sq_throwerror(v, ERR_RANGE);
    uint8_t *block = w->buffer + w->done;
    const int32_t moved = write ? device::eeprom_write(low32(index), block, low32(type))
                                : device::eeprom_read(low32(index), block, low32(type));
    // A write gives 0 unless all of it went; a read gives what arrived.
    if (write ? moved == 0 : moved != EEPROM_BLOCK_SIZE)
        return sq_throwerror(v, write ? ERR_WRITE : ERR_READ);
    w->done += EEPROM_BLOCK_SIZE;
    emit w->set_progress(w->done, w->ramSize);
    return 0;
}

}  // namespace

SQInteger get_thread(HSQUIRRELVM v, FamicomThread **out)
{
    SQUserPointer p = nullptr;
    if (sq_gettype(v, 2) != OT_USERPOINTER || SQ_FAILED(sq_getuserpointer(v, 2, &p)))
        return sq_throwerror(v, ERR_HANDLE);
    *out = static_cast<FamicomThread *>(p);
    return 0;
}

bool get_int_arg(HSQUIRRELVM v, SQInteger slot, int *out)
{
    SQInteger value = 0;
    if (sq_gettype(v, slot) != OT_INTEGER || SQ_FAILED(sq_getinteger(v, slot, &value)))
        return false;
    *out = low32(value);
    return true;
}

SQInteger check_int_args(HSQUIRRELVM v, int n, ...)
{
    if (sq_gettop(v) != SQInteger(n) + 2)
        return sq_throwerror(v, ERR_ARG_NUMBER);
    va_list outs;
    va_start(outs, n);
    SQInteger result = 0;
    for (int k = 0; k < n; ++k) {
        int *out = va_arg(outs, int *);
        if (!get_int_arg(v, 3 + k, out)) {
            result = sq_throwerror(v, ERR_ARG_TYPE);
            break;
        }
    }
    va_end(outs);
    return result;
}

SQInteger cpu_read(HSQUIRRELVM v)
{
    SQInteger address = 0, length = 0;
    FamicomThread *w = nullptr;
    if (SQ_FAILED(transfer_args(v, &address, &length)))
        return SQ_ERROR;
    if (length > CPU_READ_MAX)
        length = CPU_READ_MAX;
    if (SQ_FAILED(get_thread(v, &w)))
        return SQ_ERROR;
    if (!fits_buffer(w, length))
        return sq_throwerror(v, ERR_RANGE);
    if (!device::transferCallbacks.read)
        return sq_throwerror(v, ERR_READ);
    const int32_t n = device::transferCallbacks.read(low32(address), w->buffer + w->done, int32_t(length));
    // Bytes that did not arrive are not counted as moved: the dump fails.
    if (n != length)
        return sq_throwerror(v, ERR_READ);
    w->done += n;
    emit w->set_progress(w->done, w->size);
    return 0;
}

SQInteger eep_read(HSQUIRRELVM v) { return eep_block(v, false); }

SQInteger eep_write(HSQUIRRELVM v) { return eep_block(v, true); }

SQInteger cpu_write(HSQUIRRELVM v)
{
    SQInteger address = 0, length = 0;
    FamicomThread *w = nullptr;
    if (SQ_FAILED(transfer_args(v, &address, &length)) || SQ_FAILED(get_thread(v, &w)))
        return SQ_ERROR;
    if (!fits_buffer(w, length))
        return sq_throwerror(v, ERR_RANGE);
    if (!device::transferCallbacks.writeBlock)
        return sq_throwerror(v, ERR_WRITE);
    const int32_t sent = device::transferCallbacks.writeBlock(low32(address), w->buffer + w->done, int32_t(length));
    // An empty block goes out as an empty command, which the device link
    // reports as 0 bytes: only a block with data can fail.
    if (sent == 0 && length > 0)
        return sq_throwerror(v, ERR_WRITE);
    w->done += int32_t(length);
    emit w->set_progress(w->done, w->ramSize);
    return 0;
}

SQInteger cmd_write(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    if (top < 4)
        return sq_throwerror(v, ERR_ARG_NUMBER);
    SQInteger pairs = (top - 4) / 2 + 1;  // a last address without its value is dropped
    if (pairs > MAX_WRITE_PAIRS)
        pairs = MAX_WRITE_PAIRS;
    int32_t addresses[MAX_WRITE_PAIRS];
    int32_t values[MAX_WRITE_PAIRS];
    for (SQInteger k = 0; k < pairs; ++k) {
        int address = 0, value = 0;
        if (!get_int_arg(v, 3 + 2 * k, &address) || !get_int_arg(v, 4 + 2 * k, &value))
            return sq_throwerror(v, ERR_ARG_TYPE);
        addresses[k] = address;
        values[k] = value;
    }
    if (!device::transferCallbacks.writeWords ||
        device::transferCallbacks.writeWords(addresses, values, int32_t(pairs)) == 0)
        return sq_throwerror(v, ERR_WRITE);
    return 0;
}

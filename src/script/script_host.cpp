// The script host: VM set-up, the native sets per mode, the script file and
// its entry call. Everything here runs on the worker thread inside one
// run_script; the only pushes left on the stack between calls are the root
// table that create_vm pushes.

#include "script_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <QObject>
#include <QString>

#include <sqstdaux.h>
#include <sqstdio.h>

#include "famicom_thread.h"
#include "script_natives.h"

namespace {

// Pairs the name a script calls with the native function bound to that name in the root table.
struct NativeBinding {
    const char *name;
    SQFUNCTION function;
};

// The natives of each mode, in binding order. The reading modes bind the
// word-writing cmd_write under "cpu_write" too; only the writing modes bind the
// block-writing cpu_write.
const NativeBinding READ_NATIVES[4] = {
    {"cpu_read", cpu_read}, {"cpu_write", cmd_write}, {"cmd_write", cmd_write}, {"eep_read", eep_read}};
const NativeBinding READ_EEP_NATIVES[4] = {
    {"eep_read", eep_read}, {"cpu_read", cpu_read}, {"cpu_write", cmd_write}, {"cmd_write", cmd_write}};
// The writing modes bind eep_write and not eep_read, so a writing script has no eep_read to call.
const NativeBinding WRITE_NATIVES[4] = {
    {"cpu_write", cpu_write}, {"cmd_write", cmd_write}, {"cpu_read", cpu_read}, {"eep_write", eep_write}};

// Maps a mode to its table of four bindings. A null result makes run_script log and stop before
// any VM is made.
const NativeBinding *natives_for(int mode)
{
    switch (mode) {
    case MODE_READ_ROM:
    case MODE_READ_RAM:
    case MODE_READ_FRAM:
        return READ_NATIVES;
    case MODE_READ_EEP_512:
    case MODE_READ_EEP_LARGE:
        return READ_EEP_NATIVES;
    case MODE_WRITE_RAM:
    case MODE_WRITE_EEP_512:
    case MODE_WRITE_EEP_LARGE:
    case MODE_WRITE_FRAM:
        return WRITE_NATIVES;
    default:
        return nullptr;  // MODE_WRITE_FLASH and anything outside 0..9
    }
}

void emit_log(FamicomThread *worker, const QString &line) { emit worker->log(line); }

}  // namespace

bool run_script(FamicomThread *worker)
{
    const NativeBinding *natives = natives_for(worker->mode);
    if (!natives) {
        emit_log(worker, QObject::tr("Unknow operate!"));
        return false;
    }
    // Each run gets a new VM. The natives are bound after create_vm has pushed the root table,
    // then the script runs. close_vm drops that push and frees the VM whatever the result.
    HSQUIRRELVM v = create_vm(worker);
    for (int k = 0; k < 4; ++k)
        register_native(v, natives[k].name, natives[k].function);
    const bool result = exec_script(v, worker);
    close_vm(v);
    return result;
}

HSQUIRRELVM create_vm(FamicomThread *worker)
{
    HSQUIRRELVM v = sq_open(VM_STACK_SIZE);
    // Without a worker, output is discarded because there is no log to send it to.
    if (worker) {
        sq_setforeignptr(v, worker);
        // Threads made by the script share this one, not the VM's own pointer.
        sq_setsharedforeignptr(v, worker);
        sq_setprintfunc(v, script_print, script_print);
    } else {
        sq_setprintfunc(v, null_print, null_print);
    }
    // This root table stays on the stack for the VM's whole life; close_vm pops it.
    sq_pushroottable(v);
    // The standard error handlers report through the error function set above, so script errors
    // also reach the log.
    sqstd_seterrorhandlers(v);
    sqstd_register_iolib(v);
    return v;
}

void register_native(HSQUIRRELVM v, const char *name, SQFUNCTION function)
{
    // Pushes the root table, the name and the closure. sq_newslot at -3 adds the name as a
    // root-table slot and pops name and closure. sq_pop then removes the root table, leaving the
    // stack as it was.
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

bool exec_script(HSQUIRRELVM v, FamicomThread *worker)
{
    const QByteArray path = worker->scriptPath.toLocal8Bit();
    // With printerror true, a compile or run error in the file's top-level code is printed through
    // the VM's error function as well as logged here.
    if (SQ_FAILED(sqstd_dofile(v, path.constData(), SQFalse, SQTrue))) {
        emit_log(worker, QObject::tr("dump core script error\n"));
        return false;
    }
    SQInteger r = 0;
    switch (worker->mode) {
    case MODE_READ_ROM:
        emit_log(worker, QObject::tr("Start dump rom..."));
        // Both integer arguments of cpu_dump are worker->size.
        r = call_script(v, "cpu_dump", worker, 2, worker->size, worker->size);
        emit_log(worker, QObject::tr("Dump rom finish."));
        break;
    case MODE_READ_RAM:
    case MODE_READ_EEP_512:
    case MODE_READ_EEP_LARGE:
    case MODE_READ_FRAM:
        emit_log(worker, QObject::tr("Start dump save..."));
        r = call_script(v, "save_dump", worker, 2, worker->ramSize, int(worker->eepType));
        emit_log(worker, QObject::tr("Dump save finish."));
        break;
    case MODE_WRITE_RAM:
    case MODE_WRITE_EEP_512:
    case MODE_WRITE_EEP_LARGE:
    case MODE_WRITE_FRAM:
        emit_log(worker, QObject::tr("Start write save..."));
        r = call_script(v, "save_write", worker, 2, worker->ramSize, int(worker->eepType));
        emit_log(worker, QObject::tr("Write save finish."));
        break;
    default:
        return false;
    }
    // A failed lookup gives -1 and a failed sq_call gives a negative result, so either one yields
    // false.
    return r >= 0;
}

SQInteger call_script(HSQUIRRELVM v, const char *name, FamicomThread *worker, int count, ...)
{
    // The top is saved so that both paths return the stack to this height, dropping the root
    // table, the function and its arguments.
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    SQInteger r = sq_get(v, -2);
    if (SQ_FAILED(r)) {
        r = -1;
    } else {
        // The root table is the call's this and the worker pointer its first argument, followed by
        // count integers, so sq_call receives count + 2 parameters.
        sq_pushroottable(v);
        sq_pushuserpointer(v, worker);
        va_list values;
        va_start(values, count);
        for (int k = 0; k < count; ++k)
            sq_pushinteger(v, SQInteger(va_arg(values, int)));
        va_end(values);
        r = sq_call(v, count + 2, SQFalse, SQTrue);
    }
    sq_settop(v, top);
    return r;
}

void close_vm(HSQUIRRELVM v)
{
    sq_pop(v, 1);
    sq_close(v);
}

void script_print(HSQUIRRELVM v, const SQChar *format, ...)
{
    char text[1024];
    std::memset(text, 0, sizeof text);
    // The VM's own pointer is tried first. A thread made by a script has none and falls back to
    // the shared pointer set in create_vm.
    auto *worker = static_cast<FamicomThread *>(sq_getforeignptr(v));
    if (!worker)
        worker = static_cast<FamicomThread *>(sq_getsharedforeignptr(v));
    va_list args;
    va_start(args, format);
    // The buffer is zeroed and one byte held back, so the text stays NUL-terminated and anything
    // past 1022 characters is cut off.
    std::vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    if (worker)
        emit_log(worker, QString::fromUtf8(text));
}

void null_print(HSQUIRRELVM, const SQChar *, ...) {}

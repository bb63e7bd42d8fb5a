// sq: runs a Squirrel script file.
//   sq FILE [args...]   the arguments reach the script as strings in vargv
//   sq                  reads the script from standard input
//   sq -h, sq --help    prints the usage
// print() writes to standard output, error() and error reports to standard
// error. The exit code is 0 when the script compiled and ran without an
// uncaught error, 1 otherwise.
#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdio.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

static void print_out(HSQUIRRELVM, const SQChar *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

static long error_writes = 0;   // lets the runner see whether a handler spoke

static void print_err(HSQUIRRELVM, const SQChar *format, ...)
{
    ++error_writes;
    std::fflush(stdout);   // keep the two streams in order on a shared terminal
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// Runs `main` (on top of the stack) with the root table as `this` and `args`
// as its arguments, then pops it.
static bool call_main(HSQUIRRELVM v, int argc, char **args)
{
    sq_pushroottable(v);
    for (int i = 0; i < argc; ++i)
        sq_pushstring(v, args[i], -1);
    bool ok = SQ_SUCCEEDED(sq_call(v, argc + 1, SQFalse, SQTrue));
    sq_pop(v, 1);
    return ok;
}

static bool run_stdin(HSQUIRRELVM v)
{
    std::string src((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "stdin", SQTrue)))
        return false;
    return call_main(v, 0, nullptr);
}

// Loads and runs `path` with the root table as `this` and `args` as its
// arguments; errors have been reported by the handlers when it fails.
static bool run_file(HSQUIRRELVM v, const char *path, int argc, char **args)
{
    long writes_before = error_writes;
    if (SQ_FAILED(sqstd_loadfile(v, path, SQTrue))) {
        // Compile errors were reported by the compiler handler; anything
        // else (a file that cannot be opened, a bad compiled script or
        // encoding) is told here.
        if (error_writes == writes_before) {
            sq_getlasterror(v);
            const SQChar *msg = nullptr;
            if (SQ_SUCCEEDED(sq_getstring(v, -1, &msg)))
                print_err(v, "sq: %s: %s\n", path, msg);
            sq_pop(v, 1);
        }
        return false;
    }
    return call_main(v, argc, args);
}

static const char USAGE[] =
    "usage: sq [-h] [FILE [ARGS...]]\n"
    "Runs the Squirrel 3.1 script FILE with the base and io libraries; ARGS reach\n"
    "it as strings in vargv. Without FILE the script is read from standard input.\n"
    "Exit code 0 when the script compiled and ran without an uncaught error, else 1.\n"
    "  -h, --help   print this text\n";

int main(int argc, char **argv)
{
    if (argc >= 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, print_out, print_err);
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sq_pop(v, 1);
    sqstd_seterrorhandlers(v);

    bool ok = argc < 2 ? run_stdin(v) : run_file(v, argv[1], argc - 2, argv + 2);
    std::fflush(stdout);
    sq_close(v);
    return ok ? 0 : 1;
}

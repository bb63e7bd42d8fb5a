// The standard library as a host sees it: file loading, error reports, the
// file and blob classes from C.
#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Everything the VM writes, one entry per call of the error function.
std::string g_out;
std::vector<std::string> g_err;

// vsnprintf writes at most sizeof buf bytes and always ends them with a terminator, so text past
// 4095 characters is cut. It consumes args, so each caller starts and ends its own va_list around
// one call.
std::string format(const SQChar *fmt, va_list args)
{
    char buf[4096];
    std::vsnprintf(buf, sizeof buf, fmt, args);
    return buf;
}

// Appends, so several print calls in one test build a single string that is compared whole.
void print_fn(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    g_out += format(fmt, args);
    va_end(args);
}

// Keeps each call apart, so a test can check how many calls a report took as well as their text.
void error_fn(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    g_err.push_back(format(fmt, args));
    va_end(args);
}

void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT here returns from write_file only; the test goes on and then finds the file
    // missing.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool file_exists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    // Only the pointer value is compared, and it tells whether the open worked; the stream itself
    // is already closed.
    return f != nullptr;
}

class StdLib : public ::testing::Test {
protected:
    HSQUIRRELVM v = nullptr;

    void SetUp() override
    {
        // The captures are globals shared by every test, so they are emptied before the new VM can
        // write anything.
        g_out.clear();
        g_err.clear();
        v = sq_open(1024);
        // The print and error functions are installed first, so every later report lands in g_out
        // and g_err.
        sq_setprintfunc(v, print_fn, error_fn);
        // sqstd_register_iolib registers into the table on top of the stack, here the root table.
        // The table is popped again so each test starts with an empty stack.
        sq_pushroottable(v);
        sqstd_register_iolib(v);
        sq_pop(v, 1);
        // Installs the standard compile and runtime error handlers. They report through error_fn,
        // but only when a load or call asks for it with its printerror or raiseerror flag.
        sqstd_seterrorhandlers(v);
    }
    void TearDown() override { sq_close(v); }

    std::string last_error()
    {
        sq_getlasterror(v);
        // Kept when the error is not a string, because sq_getstring then leaves s unchanged.
        const SQChar *s = "(not a string)";
        sq_getstring(v, -1, &s);
        std::string msg = s;
        // sq_getlasterror pushed the error; popping it leaves the stack as it was.
        sq_pop(v, 1);
        return msg;
    }

    // Compiles and runs `src` with the root table as `this`; returns its
    // result converted to a string, or "error: <message>".
    std::string run(const std::string &src)
    {
        // Recorded before anything is pushed, so call_loaded can cut the stack back to it.
        SQInteger top = sq_gettop(v);
        // With SQFalse for raiseerror, a compile error comes back as the message here instead of
        // going to error_fn.
        if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), (SQInteger)src.size(), "test", SQFalse)))
            return "error: " + last_error();
        return call_loaded(top);
    }

    // Loads `path` with sqstd_loadfile and runs it; result as for run().
    std::string load_and_run(const std::string &path)
    {
        SQInteger top = sq_gettop(v);
        // With SQFalse for printerror, a failed load only sets the last error and adds nothing to
        // g_err.
        if (SQ_FAILED(sqstd_loadfile(v, path.c_str(), SQFalse))) {
            EXPECT_EQ(sq_gettop(v), top) << "a failed load pushes nothing";
            return "error: " + last_error();
        }
        return call_loaded(top);
    }

    // Calls the closure on top with the root table as `this`; the stack goes back to `top`.
    std::string call_loaded(SQInteger top)
    {
        sq_pushroottable(v);
        std::string result;
        // The one parameter is the root table, and the result is pushed. SQFalse keeps the runtime
        // handler quiet, so script errors reach only the returned string.
        if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
            result = "error: " + last_error();
        } else {
            // sq_tostring pushes a string form of any value. A script that returns nothing yields
            // null, shown as "(null : 0x(nil))" in the cases below.
            sq_tostring(v, -1);
            const SQChar *s = "";
            sq_getstring(v, -1, &s);
            result = s;
        }
        // Drops the closure, its result and the string form in one step, also after a failed call.
        sq_settop(v, top);
        return result;
    }
};

TEST_F(StdLib, LoadFileRecognisesEncodings)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::string expected;
    };
    // The explicit length of 18 keeps the embedded zero bytes: a 2-byte mark, plus 8 characters at
    // 2 bytes each. The literal is split before the 7 so the zero byte and the digit are not read
    // as one octal escape.
    const std::string utf16le("\xFF\xFEr\0e\0t\0u\0r\0n\0 \0" "7\0", 18);
    // The same 18 bytes in the other byte order: the mark is FE FF, and each zero byte comes
    // before its character.
    const std::string utf16be("\xFE\xFF\0r\0e\0t\0u\0r\0n\0 \0" "8", 18);
    // Expected texts are the library's own messages, spelling included. "error" alone means only
    // that loading or running failed.
    const Case cases[] = {
        {"plain", "return 1 + 1", "2"},
        {"bom", "\xEF\xBB\xBFreturn 3", "3"},
        {"crlf", "local a = 4\r\nreturn a\r\n", "4"},
        {"cr_in_string", "return \"a\rb\"", "a\rb"},
        {"utf16le", utf16le, "7"},
        {"utf16be", utf16be, "8"},
        {"utf16_wide_unit", std::string("\xFF\xFE\x41\x01", 4), "error: Invalid character"},
        {"bad_bom", std::string("\xEF\xBBXreturn 1"), "error: Unrecognozed ecoding"},
        {"short_bom", "\xEF\xBB", "error: io error"},
        {"empty", "", "(null : 0x(nil))"},
        {"one_byte", " ", "(null : 0x(nil))"},
        {"bytecode_garbage", std::string("\xFA\xFA\x01\x02\x03", 5), "error"},
    };
    // Each case gets its own file, so a failure message names the input that caused it.
    for (const Case &c : cases) {
        std::string path = std::string("load_") + c.name + ".nut";
        write_file(path, c.bytes);
        std::string got = load_and_run(path);
        // rfind from position 0 can only match at the start, which makes the check a starts-with
        // test.
        if (c.expected == "error")
            EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.name << ": " << got;
        else
            EXPECT_EQ(got, c.expected) << c.name;
    }
    EXPECT_EQ(load_and_run("no_such_file.nut"), "error: cannot open the file");
    EXPECT_TRUE(g_err.empty()) << "loading without printerror reports nothing";
}

TEST_F(StdLib, DoFileStackEffect)
{
    write_file("dofile_ok.nut", "return this.tag + 1");
    write_file("dofile_throws.nut", "throw \"bad\"");
    sq_newtable(v);
    sq_pushstring(v, "tag", -1);
    sq_pushinteger(v, 41);
    sq_newslot(v, -3, SQFalse);
    // top includes the table, which sqstd_dofile uses as this, so the script computes 41 + 1 = 42.
    SQInteger top = sq_gettop(v);

    // With retval set, exactly one value, the result, is left above the table.
    ASSERT_GE(sqstd_dofile(v, "dofile_ok.nut", SQTrue, SQFalse), 0);
    ASSERT_EQ(sq_gettop(v), top + 1);
    SQInteger result = 0;
    sq_getinteger(v, -1, &result);
    EXPECT_EQ(result, 42);
    sq_pop(v, 1);

    // Without retval, the stack height is the same before and after.
    ASSERT_GE(sqstd_dofile(v, "dofile_ok.nut", SQFalse, SQFalse), 0);
    EXPECT_EQ(sq_gettop(v), top);

    // raiseerror is off, so the thrown value only becomes the last error and nothing is printed.
    // The stack is back at top.
    EXPECT_LT(sqstd_dofile(v, "dofile_throws.nut", SQTrue, SQFalse), 0);
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(last_error(), "bad");
    // A missing file fails before any call, and it also leaves the stack alone.
    EXPECT_LT(sqstd_dofile(v, "dofile_missing.nut", SQTrue, SQFalse), 0);
    EXPECT_EQ(sq_gettop(v), top);
}

TEST_F(StdLib, CompileErrorIsOneLineWhenPrinting)
{
    // The second line holds the fault, and its second = sits at column 6, which the report below
    // names.
    write_file("syntax.nut", "local ok = 1\nx = = 2\n");
    EXPECT_LT(sqstd_loadfile(v, "syntax.nut", SQFalse), 0);
    EXPECT_TRUE(g_err.empty());
    // With printerror, the compile handler reports the whole error in a single call of error_fn.
    EXPECT_LT(sqstd_loadfile(v, "syntax.nut", SQTrue), 0);
    ASSERT_EQ(g_err.size(), 1u);
    EXPECT_EQ(g_err[0], "syntax.nut line = (2) column = (6) : error expression expected\n");
}

TEST_F(StdLib, RuntimeReportIsOneCallPerLine)
{
    std::string src = "function f(s) {\n  local n = 1.5\n  throw s\n}\nf(\"boom\")\n";
    // This flag covers only compile errors; the report checked below comes from the raiseerror
    // flag of sq_call.
    sq_compilebuffer(v, src.c_str(), (SQInteger)src.size(), "job.nut", SQTrue);
    sq_pushroottable(v);
    EXPECT_LT(sq_call(v, 1, SQFalse, SQTrue), 0);
    // sq_call pops its parameters even when it fails; this removes the closure that stays.
    sq_pop(v, 1);
    // Frames come innermost first. Locals follow frame by frame: n, s and this of f, then vargv
    // and this of main. Each line is a separate call.
    const std::vector<std::string> expected = {
        "\nAN ERROR HAS OCCURED [boom]\n",
        "\nCALLSTACK\n",
        "*FUNCTION [f()] job.nut line [3]\n",
        "*FUNCTION [main()] job.nut line [5]\n",
        "\nLOCALS\n",
        "[n] 1.5\n",
        "[s] \"boom\"\n",
        "[this] TABLE\n",
        "[vargv] ARRAY\n",
        "[this] TABLE\n",
    };
    EXPECT_EQ(g_err, expected);
}

TEST_F(StdLib, NonStringErrorIsUnknown)
{
    // An array is thrown, so the report has no string message to show.
    sq_compilebuffer(v, "throw [1]", 9, "t", SQTrue);
    sq_pushroottable(v);
    EXPECT_LT(sq_call(v, 1, SQFalse, SQTrue), 0);
    sq_pop(v, 1);
    ASSERT_FALSE(g_err.empty());
    EXPECT_EQ(g_err[0], "\nAN ERROR HAS OCCURED [unknown]\n");
}

TEST_F(StdLib, NoErrorFunctionMeansSilence)
{
    // Without an error function, error() and every report go nowhere, while print still reaches
    // g_out.
    sq_setprintfunc(v, print_fn, nullptr);
    EXPECT_EQ(run("error(\"x\"); print(\"y\"); return 1"), "1");
    sq_compilebuffer(v, "throw 1", 7, "t", SQTrue);
    sq_pushroottable(v);
    EXPECT_LT(sq_call(v, 1, SQFalse, SQTrue), 0);
    sq_pop(v, 1);
    // Called directly as well, to show that the call stack printer is also silent.
    sqstd_printcallstack(v);
    EXPECT_TRUE(g_err.empty());
    EXPECT_EQ(g_out, "y");
}

TEST_F(StdLib, FileObjectsFromC)
{
    FILE *tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    SQInteger top = sq_gettop(v);
    // SQTrue hands ownership of tmp to the new file object, which is pushed.
    ASSERT_GE(sqstd_createfile(v, tmp, SQTrue), 0);
    ASSERT_EQ(sq_gettop(v), top + 1);
    SQFILE got = nullptr;
    ASSERT_GE(sqstd_getfile(v, -1, &got), 0);
    EXPECT_EQ(got, (SQFILE)tmp);
    sq_pop(v, 1);   // the file object owns and closes tmp

    sq_pushinteger(v, 3);
    // A value that is not a file object is refused with the message checked next.
    EXPECT_LT(sqstd_getfile(v, -1, &got), 0);
    EXPECT_EQ(last_error(), "not a file");
    sq_pop(v, 1);

    // A VM without the io library has no file class to build from, so creation fails and pushes
    // nothing.
    HSQUIRRELVM bare = sq_open(1024);
    EXPECT_LT(sqstd_createfile(bare, stdout, SQFalse), 0);
    EXPECT_EQ(sq_gettop(bare), 0);
    sq_close(bare);
}

// A script holds userpointers of its host (the dump worker's handle, say);
// the file class must not take one of them for a C file.
TEST_F(StdLib, ScriptCannotWrapAHostPointerAsAFile)
{
    int hostData[4] = {1, 2, 3, 4};
    sq_pushroottable(v);
    sq_pushstring(v, "d", -1);
    // A userpointer into test memory, visible to scripts; hostData[0] must still be 1 afterwards.
    sq_pushuserpointer(v, hostData);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    for (const char *src : {"local f = file(d, null); return f.readn('i')",
                            "local f = file(d, 1); f.close(); return 0"}) {
        EXPECT_EQ(run(src), "error: wrong parameter") << src;
    }
    EXPECT_EQ(hostData[0], 1);
    // A file handed over by the host still becomes a file object.
    EXPECT_EQ(run("return typeof stdout"), "file");
}

TEST_F(StdLib, RegisteringNeedsATable)
{
    sq_pushinteger(v, 1);
    SQInteger top = sq_gettop(v);
    // The value on top must be a table. With an integer there, the call fails without changing the
    // stack.
    EXPECT_LT(sqstd_register_iolib(v), 0);
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(last_error(), "table expected");
    sq_pop(v, 1);
}

TEST_F(StdLib, RegistrationIntoAnotherTable)
{
    EXPECT_EQ(run("local t = {}; return typeof t"), "table");
    // A fresh table goes on top, and the library's members are placed there instead of into the
    // root table.
    sq_newtable(v);
    ASSERT_GE(sqstd_register_iolib(v), 0);
    sq_pushstring(v, "file", -1);
    EXPECT_GE(sq_rawget(v, -2), 0);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
    // Pops the class and the table.
    sq_pop(v, 2);
    // The root table still holds what SetUp registered, and stdout is an instance of stream.
    EXPECT_EQ(run("return typeof stream + \" \" + typeof file + \" \" + (stdout instanceof stream)"),
              "class class true");
}

TEST_F(StdLib, FailedSerialisationLeavesNoFile)
{
    // A leftover file from an earlier run would make the existence check below meaningless.
    std::remove("closure.cnut");
    // f uses the local x from outside itself, and serialising it fails; only the error prefix is
    // checked.
    EXPECT_EQ(run("local x = 1; function f() { return x }; writeclosuretofile(\"closure.cnut\", f)")
                  .rfind("error: ", 0),
              0u);
    EXPECT_FALSE(file_exists("closure.cnut"));
    EXPECT_EQ(run("writeclosuretofile(\"no/such/dir/x.cnut\", @() 1)"),
              "error: cannot open the file");
}

class Blob : public StdLib {
protected:
    void SetUp() override
    {
        // Runs the base setup first, then registers the blob library into the root table the same
        // way as the io library.
        StdLib::SetUp();
        sq_pushroottable(v);
        sqstd_register_bloblib(v);
        sq_pop(v, 1);
    }
};

TEST_F(Blob, BytesAndStreamMethods)
{
    // b[0] = 0x141 keeps only the low byte 0x41 (65). writen 'i' appends bytes 41 42 43 44 hex in
    // the little-endian order the expected text assumes. That gives 65,0,65,66,67,68 and length 6.
    EXPECT_EQ(run("local b = blob(2); b[0] = 0x141; b.seek(0, 'e'); b.writen(0x44434241, 'i');"
                  "local s = \"\"; foreach (i, c in b) s += c + \",\"; return s + b.len() + \" \" + typeof b"),
              "65,0,65,66,67,68,6 blob");
    // The bytes are 04 03 02 01. swap2 makes them 03 04 01 02, read as 0x02010403 = 33620995.
    // swap4 then makes 02 01 04 03, read as 0x03040102 = 50594050.
    EXPECT_EQ(run("local b = blob(4); b.writen(0x01020304, 'i'); b.swap2(); b.seek(0);"
                  "local r = b.readn('i'); b.swap4(); b.seek(0); return r + \" \" + b.readn('i')"),
              "33620995 50594050");
    EXPECT_EQ(run("local b = blob(1); local c = clone b; c[0] = 9; return b[0] + \" \" + c[0]"), "0 9");
    EXPECT_EQ(run("local b = blob(1); return b[1]"), "error: index out of range");
    EXPECT_EQ(run("return blob(-1)"), "error: cannot create blob with negative size");
    EXPECT_EQ(run("local b = blob(3); b.resize(1); return b.len() + \" \" + b.tell()"), "1 0");
    // Positions outside 0..len are refused and leave the position alone.
    EXPECT_EQ(run("local b = blob(4); b.seek(1); local r = [b.seek(0x7FFFFFFFFFFFFFFF, 'c'),"
                  "b.seek(-2, 'c'), b.seek(1, 'e'), b.tell(), b.seek(-4, 'e'), b.tell(), b.seek(4), b.eos()];"
                  "local s = \"\"; foreach (x in r) s += x + \" \"; return s"),
              "-1 -1 -1 1 0 0 0 1 ");
    // swap2 of 0x0102 is 0x0201 = 513, and swap4 of 0x01020304 is 0x04030201 = 67305985. The float
    // survives the round trip through its bits.
    EXPECT_EQ(run("return casti2f(castf2i(1.5)) + \" \" + swap2(0x0102) + \" \" + swap4(0x01020304)"),
              "1.5 513 67305985");
}

// What the reference library does where one could expect otherwise, and
// bad arguments that must end in a script error, not a crash.
TEST_F(Blob, EdgesOfTheReferenceLibrary)
{
    // The message with which the blob's _get rejects a string index.
    const char *type_error = "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'";
    // castf2i(-0.0) is the float's bit pattern with only the sign bit set, read as a signed 32-bit
    // integer. In the resize case, the length 2 survives resize(8), and one byte written at the
    // end makes it 3.
    const struct { const char *script, *result; } cases[] = {
        // swap4 gives the swapped 32 bits unsigned; swap2 and castf2i signed.
        {"return swap4(-1)", "4294967295"},
        {"return swap4(0x80)", "2147483648"},
        {"return swap2(0x80) + \" \" + swap2(-1)", "-32768 -1"},
        {"return castf2i(-0.0)", "-2147483648"},
        // Only blob(size) sizes the blob.
        {"return blob(4, 1).len()", "0"},
        {"return blob(4).len()", "4"},
        // Growing keeps the length, writes past the end use the room;
        // shrinking cuts, and moves the position back into the blob.
        {"local b = blob(2); b[1] = 7; b.resize(8); local n = b.len(); b.seek(0, 'e'); b.writen(9, 'b');"
         "return n + \" \" + b.len() + \" \" + b[1] + \" \" + b[2]",
         "2 3 7 9"},
        {"local b = blob(4); b.seek(4); b.resize(2); return b.len() + \" \" + b.tell()", "2 2"},
        {"return blob(2).resize(-1)", "error: resize failed"},
        // A name that is no member of the class goes to _get, whose index
        // must be a number (the instance delegate's methods too).
        {"return blob(1).foo", type_error},
        {"return blob(1).tostring()", type_error},
        {"local b = blob(1); try { return b.nosuch } catch (e) { return \"caught \" + b.len() }", "caught 1"},
        {"local n = 0; foreach (i, c in blob(0)) n++; return n", "0"},
        {"return blob(3).readblob(-1)", "error: no data left to read"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.script), c.result) << c.script;
}

TEST_F(Blob, StreamsExchangeBlobs)
{
    EXPECT_EQ(run("local f = file(\"blobs.bin\", \"wb\"); local b = blob(0);"
                  "foreach (c in \"hello\") b.writen(c, 'b'); return f.writeblob(b)"),
              "5");
    // readblob asks for 100 bytes but gets the 5 the file has; the blob is as long as what was
    // read.
    EXPECT_EQ(run("local f = file(\"blobs.bin\", \"rb\"); local r = f.readblob(100);"
                  "local s = \"\"; foreach (c in r) s += c.tochar(); return s + \" \" + r.len()"),
              "hello 5");
    // After seek(3), only 2 of the 5 bytes are left.
    EXPECT_EQ(run("local f = file(\"blobs.bin\", \"rb\"); f.seek(3); return f.readblob(100).len()"), "2");
    EXPECT_EQ(run("local f = file(\"blobs.bin\", \"rb\"); f.seek(0, 'e'); return f.readblob(1)"),
              "error: no data left to read");
}

TEST_F(Blob, ConstructorsOnlyFillTheirOwnObjects)
{
    // The file constructor checks its instance's type tag, so a blob cannot be turned into a file.
    EXPECT_EQ(run("local b = blob(2); file.constructor.call(b, \"foreign.bin\", \"wb\")"),
              "error: invalid type tag");
    // The blob constructor refuses a file instance with a catchable error. The file stays usable
    // and takes one byte afterwards.
    EXPECT_EQ(run("local f = file(\"foreign.bin\", \"wb\"); try { blob.constructor.call(f, 4) } catch (e) {"
                  "f.writen(7, 'b'); return e + \" \" + f.len() }"),
              "cannot create blob 1");
    // Running the constructor again on a blob that already exists is refused.
    EXPECT_EQ(run("local b = blob(2); b.constructor(5); return b.len()"), "error: cannot create blob");
}

TEST_F(Blob, CHelpers)
{
    SQInteger top = sq_gettop(v);
    // Pushes a new 3-byte blob and returns its data, which C can write into.
    SQUserPointer data = sqstd_createblob(v, 3);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(sq_gettop(v), top + 1);
    // Written through the pointer; sqstd_getblob must return that same pointer.
    static_cast<unsigned char *>(data)[2] = 7;
    SQUserPointer again = nullptr;
    ASSERT_GE(sqstd_getblob(v, -1, &again), 0);
    EXPECT_EQ(again, data);
    EXPECT_EQ(sqstd_getblobsize(v, -1), 3);
    sq_pop(v, 1);
    sq_pushinteger(v, 1);
    EXPECT_LT(sqstd_getblob(v, -1, &again), 0);
    // For a value that is not a blob, the size is -1.
    EXPECT_EQ(sqstd_getblobsize(v, -1), -1);
    sq_pop(v, 1);
}

} // namespace

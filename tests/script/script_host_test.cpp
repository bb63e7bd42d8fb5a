// The script host: which modes it runs, what it logs for a broken or partial
// script, how it calls the entry functions, and what the print function makes
// of the script's output.
#include "script_fixture.h"

#include <sqstdio.h>

using namespace scripttest;

namespace {

// Runs scripts through the fixture's `run`, which takes an operation mode, returns whether the
// entry function ran without error and leaves the logged lines in `lines`; `script` writes the
// file that each run loads. A run that reaches the entry step is framed by a start and a finish
// banner, while a run that fails earlier ends with the core error line instead. The mode decides
// both the entry name (cpu_dump, save_dump or save_write) and whether eep_read or eep_write is
// bound beside cpu_read, cpu_write and cmd_write. The last tests call create_vm, register_native,
// exec_script, call_script and close_vm directly and check that the VM stack returns to the single
// root table in each case tried.
class ScriptHost : public HostTest {};

// START_ROM and FINISH_ROM frame every read-ROM run that gets past loading, so the tests use them
// to tell whether the entry step was reached.
const QString START_ROM = "Start dump rom...";
const QString FINISH_ROM = "Dump rom finish.";
// Unlike the banners, this line carries its own trailing newline, so comparisons must include it.
const QString DUMP_CORE_ERROR = "dump core script error\n";

TEST_F(ScriptHost, ModesWithoutNativesAreRefusedBeforeTheScriptIsOpened)
{
    // The script would print "ran" if it were ever executed, so a log holding only "Unknow
    // operate!" shows the mode is refused before the file is opened.
    script("print(\"ran\")\nfunction cpu_dump(d, a, b) {}\n");
    // MODE_WRITE_FLASH plus two ints outside the enum; casting them to OperationMode reaches modes
    // that have no natives at all.
    for (int mode : {int(MODE_WRITE_FLASH), 10, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(run(OperationMode(mode)));
        EXPECT_EQ(lines, QStringList{"Unknow operate!"});
    }
}

TEST_F(ScriptHost, AScriptThatDoesNotLoadOrRunEndsWithTheCoreErrorLine)
{
    // A path to a file that does not exist covers the load failure: only the core error line is
    // logged, with no start banner.
    worker.scriptPath = QString::fromStdString((dir / "missing.nut").string());
    EXPECT_FALSE(run(MODE_READ_ROM));
    EXPECT_EQ(lines, QStringList{DUMP_CORE_ERROR});

    script("function cpu_dump(d, a, b) {\n  local x = = 2\n}\n");
    EXPECT_FALSE(run(MODE_READ_ROM));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("line = (2)")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], DUMP_CORE_ERROR);

    // The file compiles but throws at top level, so the run fails before the entry is looked up
    // and the start banner never appears.
    script("function cpu_dump(d, a, b) {}\nthrow \"top level broke\"\n");
    EXPECT_FALSE(run(MODE_READ_ROM));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.join("").contains("AN ERROR HAS OCCURED [top level broke]"));
    EXPECT_FALSE(lines.contains(START_ROM));
    EXPECT_EQ(lines.last(), DUMP_CORE_ERROR);
}

TEST_F(ScriptHost, AnEntryFunctionOutsideTheRootTableIsNotFound)
{
    struct Case {
        const char *name;
        const char *text;
        OperationMode mode;
        QStringList expected;
    };
    // Only a function in the root table counts as an entry, and each mode wants its own name:
    // every case logs just its banners, "no" is never printed, and run returns false.
    const Case cases[] = {
        {"inside a table", "t <- { function cpu_dump(d, a, b) { print(\"no\") } }\n", MODE_READ_ROM,
         {START_ROM, FINISH_ROM}},
        {"inside a class", "class K { function cpu_dump(d, a, b) { print(\"no\") } }\n", MODE_READ_ROM,
         {START_ROM, FINISH_ROM}},
        {"rom entry only, save mode", "function cpu_dump(d, a, b) { print(\"no\") }\n", MODE_READ_RAM,
         {"Start dump save...", "Dump save finish."}},
        {"read entry only, write mode", "function save_dump(d, a, b) { print(\"no\") }\n", MODE_WRITE_RAM,
         {"Start write save...", "Write save finish."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.text);
        EXPECT_FALSE(run(c.mode));
        EXPECT_EQ(lines, c.expected);
    }
}

TEST_F(ScriptHost, TheEntryFunctionsReturnValueDoesNotCount)
{
    // Any return value, even false, null or a negative number, still gives success; only a thrown
    // error or a missing entry makes a run fail.
    for (const char *value : {"false", "null", "-1", "\"text\""}) {
        SCOPED_TRACE(value);
        script(std::string("function cpu_dump(d, a, b) { return ") + value + " }\n");
        EXPECT_TRUE(run(MODE_READ_ROM));
        EXPECT_EQ(lines, (QStringList{START_ROM, FINISH_ROM}));
    }
}

TEST_F(ScriptHost, EntryFunctionsGetTheHandleAndTheSizesOfTheirMode)
{
    script("function show(n, d, a, b) { print(n + \" \" + typeof d + \" \" + a + \" \" + b) }\n"
           "function cpu_dump(d, a, b) { show(\"cpu_dump\", d, a, b) }\n"
           "function save_dump(d, a, b) { show(\"save_dump\", d, a, b) }\n"
           "function save_write(d, a, b) { show(\"save_write\", d, a, b) }\n");
    // 0x2000000 is 33554432, which cpu_dump receives as both a and b in read-ROM mode; every save
    // mode passes ramSize 2048 as a and 1 as b.
    worker.size = 0x2000000;
    worker.ramSize = 2048;
    worker.eepType = SAVE_EEP;
    struct Case {
        OperationMode mode;
        const char *line;
    };
    const Case cases[] = {
        {MODE_READ_ROM, "cpu_dump userdata 33554432 33554432"},
        {MODE_READ_RAM, "save_dump userdata 2048 1"},
        {MODE_READ_EEP_512, "save_dump userdata 2048 1"},
        {MODE_READ_EEP_LARGE, "save_dump userdata 2048 1"},
        {MODE_READ_FRAM, "save_dump userdata 2048 1"},
        {MODE_WRITE_RAM, "save_write userdata 2048 1"},
        {MODE_WRITE_EEP_512, "save_write userdata 2048 1"},
        {MODE_WRITE_EEP_LARGE, "save_write userdata 2048 1"},
        {MODE_WRITE_FRAM, "save_write userdata 2048 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_TRUE(run(c.mode));
        // Three lines per run: the start banner, the show line with the arguments, and the finish
        // banner.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1], c.line);
    }
    // The host writes nothing back into the worker.
    EXPECT_EQ(worker.size, 0x2000000);
    // worker.mode holds the last case's mode, since run sets the mode on the worker before each
    // call.
    EXPECT_EQ(worker.mode, MODE_WRITE_FRAM);
}

TEST_F(ScriptHost, EachModeBindsItsFourNatives)
{
    // The top level prints only the names present in the root table, so the log lists exactly the
    // natives this mode bound.
    script("foreach (n in [\"cpu_read\", \"cpu_write\", \"cmd_write\", \"eep_read\", \"eep_write\"])\n"
           "  if (n in getroottable()) print(n + \" \" + typeof getroottable()[n])\n");
    const QStringList reading = {"cpu_read function", "cpu_write function", "cmd_write function",
                                 "eep_read function"};
    const QStringList writing = {"cpu_read function", "cpu_write function", "cmd_write function",
                                 "eep_write function"};
    // No entry function is defined, so run's result is ignored; only the printed natives matter.
    for (int mode = 0; mode <= 9; ++mode) {
        if (mode == MODE_WRITE_FLASH)
            continue;
        SCOPED_TRACE(mode);
        run(OperationMode(mode));
        // Modes 3, 6, 7 and 9 get eep_write instead of eep_read; cpu_read, cpu_write and cmd_write
        // are bound in every mode tried.
        const bool writes = mode == 3 || mode == 6 || mode == 7 || mode == 9;
        // Top-level prints come before the start banner, so the first four lines are exactly the
        // bound natives.
        EXPECT_EQ(lines.mid(0, 4), writes ? writing : reading);
    }
}

TEST_F(ScriptHost, APrintIsOneLineOfAtMost1022Bytes)
{
    // One 2000-digit string built from i % 10, then text with embedded line breaks, then
    // characters outside ASCII.
    script("function cpu_dump(d, a, b) {\n"
           "  local s = \"\"; for (local i = 0; i < 2000; i++) s += (i % 10)\n"
           "  print(s)\n"
           "  print(\"one\\ntwo\\r\\nthree\\n\")\n"
           "  print(\"gr\\u00fc\\u00df\")\n"
           "}\n");
    EXPECT_TRUE(run(MODE_READ_ROM));
    ASSERT_EQ(lines.size(), 5);
    QString expected;
    // The long print keeps its first 1022 bytes: digits for i = 0..1021, so the last kept digit is
    // 1021 % 10 = 1.
    for (int i = 0; i < 1022; ++i)
        expected += QChar('0' + i % 10);
    EXPECT_EQ(lines[1], expected);
    // Line breaks inside one print stay in that single log line; a print is not split into several
    // lines.
    EXPECT_EQ(lines[2], "one\ntwo\r\nthree\n");
    EXPECT_EQ(lines[3], QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
}

TEST_F(ScriptHost, ASecondRunSeesNoneOfTheFirstRunsGlobals)
{
    // If the root table survived between runs, the second run's top level would print "left over:
    // 2"; the log holds only the second run, and it has just the banners.
    script("if (\"left\" in getroottable()) print(\"left over: \" + left)\n"
           "left <- 1\n"
           "function cpu_dump(d, a, b) { ::left = 2 }\n");
    EXPECT_TRUE(run(MODE_READ_ROM));
    EXPECT_TRUE(run(MODE_READ_ROM));
    EXPECT_EQ(lines, (QStringList{START_ROM, FINISH_ROM}));
}

TEST_F(ScriptHost, AnUncaughtNativeErrorIsReportedBetweenStartAndFinish)
{
    // cpu_read is called with one argument too few; the uncaught error fails the run, yet the
    // finish banner is still logged after it.
    script("function cpu_dump(d, a, b) { cpu_read(d, 0x10000000) }\n");
    EXPECT_FALSE(run(MODE_READ_ROM));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), START_ROM);
    EXPECT_EQ(lines.last(), FINISH_ROM);
    EXPECT_TRUE(lines.mid(1, lines.size() - 2).join("").contains("AN ERROR HAS OCCURED [argument number error]"));
}

// A thread made by the script has no foreign pointer of its own: its print and
// its error report still reach the worker.
TEST_F(ScriptHost, PrintAndErrorsInsideAScriptThreadReachTheLog)
{
    script("function cpu_dump(d, a, b) {\n"
           "  local t = newthread(function() { print(\"from the thread\"); throw \"thread broke\" })\n"
           "  t.call()\n"
           "}\n");
    // The thread's print and its uncaught throw both reach the log, and the run fails as for an
    // error on the main thread.
    EXPECT_FALSE(run(MODE_READ_ROM));
    EXPECT_TRUE(lines.contains("from the thread"));
    EXPECT_TRUE(lines.join("").contains("AN ERROR HAS OCCURED [thread broke]"));
    EXPECT_EQ(lines.last(), FINISH_ROM);
}

TEST_F(ScriptHost, CallScriptLeavesTheStackAsItFoundIt)
{
    script("function cpu_dump(d, a, b) { return a + b }\n");
    HSQUIRRELVM v = create_vm(&worker);
    const SQInteger top = sq_gettop(v);
    // Loading and running the file defines cpu_dump in the root table that call_script searches.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_dofile(v, worker.scriptPath.toLocal8Bit().constData(), SQFalse, SQTrue)));
    EXPECT_GE(call_script(v, "cpu_dump", &worker, 2, 1, 2), 0);
    // Both the successful call and the one whose name is not found must leave the depth recorded
    // before either.
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(call_script(v, "missing", &worker, 0), -1);
    EXPECT_EQ(sq_gettop(v), top);
    close_vm(v);
}

// The root table that create_vm pushes is the only thing left on the stack,
// whatever the script file and its entry function did.
TEST_F(ScriptHost, OnlyTheRootTableStaysOnTheStack)
{
    const char *scripts[] = {
        "function cpu_dump(d, a, b) { return 1 }\n",
        "function cpu_dump(d, a, b) { throw \"broken\" }\n",
        "function save_dump(d, a, b) {}\n",
        "throw \"top level\"\n",
        "function cpu_dump(d, a, b) {\n",
    };
    HSQUIRRELVM v = create_vm(&worker);
    // create_vm leaves exactly one slot, a table, on the stack.
    ASSERT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(sq_gettype(v, 1), OT_TABLE);
    register_native(v, "f", [](HSQUIRRELVM) -> SQInteger { return 0; });
    // Registering a native must pop everything it pushed.
    EXPECT_EQ(sq_gettop(v), 1);
    for (const char *text : scripts) {
        SCOPED_TRACE(text);
        script(text);
        // The variants cover a normal return, a thrown error, no matching entry, a top-level throw
        // and an unterminated function; each must leave only the root table.
        exec_script(v, &worker);
        EXPECT_EQ(sq_gettop(v), 1);
    }
    worker.scriptPath = QString::fromStdString((dir / "missing.nut").string());
    exec_script(v, &worker);
    EXPECT_EQ(sq_gettop(v), 1);
    close_vm(v);
}

TEST_F(ScriptHost, AVmWithoutAWorkerDropsItsOutput)
{
    script("print(\"nobody hears this\")\nthrow \"nor this\"\n");
    // With no worker the print and error handlers have nowhere to write, so the log stays empty
    // although the file fails.
    HSQUIRRELVM v = create_vm(nullptr);
    EXPECT_TRUE(SQ_FAILED(sqstd_dofile(v, worker.scriptPath.toLocal8Bit().constData(), SQFalse, SQTrue)));
    close_vm(v);
    EXPECT_TRUE(lines.isEmpty());
}

}  // namespace

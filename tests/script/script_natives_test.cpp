// The natives against the simulated reader: what each moves where, how `done`
// and the progress grow, the argument checks, the buffer's limits and device
// failures raised as script errors.
#include "script_fixture.h"

#include "script_natives.h"
#include "support/faulty_volume.h"
#include "support/recording_volume.h"

#include <sqstdio.h>

#include <functional>

using namespace scripttest;

namespace {

// Tests the script natives against the simulated reader: each test inserts a cartridge with
// `insert`, hands the worker a buffer with `give_buffer`, then runs a body through `run_body`,
// where `try_` turns each caught error into a printed line. Results are read from the worker's
// `done` count, the `progress` reports, the `buffer`, the model's save memory and the model's
// command log, from which `writes_since` picks the CMD_N64_WRITE records sent after a given log
// index. Data transfers land in or leave the buffer at offset `done`, refused or failed transfers
// leave `done` and `progress` untouched, and word writes through cmd_write never touch either.
// `rom` is a 16 MiB demo image used by most tests.
class Natives : public HostTest {
protected:
    Bytes rom = demo_rom(16u << 20);

    // Runs `body` as cpu_dump (or the entry of `mode`); each caught error is
    // printed, so the lines show the outcome of every call.
    bool run_body(const std::string &body, OperationMode mode = MODE_READ_ROM)
    {
        // Read ROM maps to cpu_dump, the four read-save modes to save_dump, and every other mode
        // to save_write.
        const char *entry = mode == MODE_READ_ROM ? "cpu_dump"
                            : (mode == MODE_READ_RAM || mode == MODE_READ_EEP_512 ||
                               mode == MODE_READ_EEP_LARGE || mode == MODE_READ_FRAM)
                                ? "save_dump"
                                : "save_write";
        // try_ prints "ok" when the call returns and the error text when it throws, so each
        // wrapped call yields exactly one inner line and the run itself still succeeds.
        script("function try_(f) { try { f(); print(\"ok\") } catch (e) { print(e) } }\n"
               "function " + std::string(entry) + "(d, a, b) {\n" + body + "\n}\n");
        return run(mode);
    }
    // The lines between the start and finish lines.
    QStringList inner() const { return lines.mid(1, lines.size() - 2); }

    std::vector<sim::CommandRecord> writes_since(size_t from) const
    {
        std::vector<sim::CommandRecord> out;
        const auto log = model->log();
        // Starting at `from` counts only the commands sent after the test recorded
        // model->log().size().
        for (size_t k = from; k < log.size(); ++k)
            if (log[k].name == "CMD_N64_WRITE")
                out.push_back(log[k]);
        return out;
    }
};

TEST_F(Natives, CpuReadFillsTheBufferFromDoneAndCutsALongReadTo12MiB)
{
    insert(rom, sim::SaveType::None);
    give_buffer(rom.size());
    // The first call asks for 16 MiB but moves 12 MiB (0xC00000); the second, at the same address,
    // lands at buffer offset done and brings it to 0x1000000, so the buffer ends up equal to the
    // ROM.
    ASSERT_TRUE(run_body("cpu_read(d, 0x10000000, 0x1000000)\ncpu_read(d, 0x10000000, 0x400000)"));
    EXPECT_EQ(worker.done, 0x1000000);
    EXPECT_EQ(progress, (std::vector<Progress>{{0xC00000, 0x1000000}, {0x1000000, 0x1000000}}));
    EXPECT_TRUE(buffer == rom);
}

TEST_F(Natives, ArgumentErrorsRaiseTheirTextsAndMoveNothing)
{
    insert(rom, sim::SaveType::None);
    give_buffer(4096);
    // Floats, strings, null and bools are all type errors; a non-handle first argument gives the
    // userpointer text only when the rest are integers, as the 1.0 row shows; an extra argument
    // after cpu_read's three is ignored.
    const char *calls[][2] = {
        {"cpu_read(d, 0x10000000)", "argument number error"},
        {"cpu_read(d, 0x10000000, 512.0)", "argument type error"},
        {"cpu_read(d, \"0x10000000\", 512)", "argument type error"},
        {"cpu_read(d, 0x10000000, null)", "argument type error"},
        {"cpu_read(d, 0x10000000, true)", "argument type error"},
        {"cpu_read(0, 0x10000000, 512)", "1st argument must be d (userpointer)"},
        {"cpu_read(0, 0x10000000, 1.0)", "argument type error"},
        {"eep_read(d, 0)", "argument number error"},
        {"eep_read(null, 0, 1)", "1st argument must be d (userpointer)"},
        {"cmd_write(d, 0x08000000)", "argument number error"},
        {"cmd_write(d, 0x08000000, 0x1234, 0x08000002, 1.5)", "argument type error"},
        {"cpu_read(d, 0x10000000, 512, \"ignored\")", "ok"},
    };
    std::string body;
    for (auto &c : calls)
        body += std::string("try_(function() { ") + c[0] + " })\n";
    const size_t from = model->log().size();
    ASSERT_TRUE(run_body(body));
    QStringList expected;
    for (auto &c : calls)
        expected << c[1];
    EXPECT_EQ(inner(), expected);
    EXPECT_EQ(worker.done, 512);  // only the last call moved data
    // No refused call, the cmd_write ones included, sent a write command to the reader.
    EXPECT_TRUE(writes_since(from).empty());
}

TEST_F(Natives, TransfersThatWouldLeaveTheBufferAreRefused)
{
    insert(rom, sim::SaveType::Eeprom512);
    give_buffer(1024);
    // With a 1024-byte buffer: 1025 and -1 are refused, 1000 fits and sets done to 1000, then 25
    // would end at 1025, one EEPROM block does not fit in the 24 bytes left, and 24 fits exactly.
    ASSERT_TRUE(run_body("try_(function() { cpu_read(d, 0x10000000, 1025) })\n"
                         "try_(function() { cpu_read(d, 0x10000000, -1) })\n"
                         "try_(function() { cpu_read(d, 0x10000000, 1000) })\n"
                         "try_(function() { cpu_read(d, 0x10000000, 25) })\n"
                         "try_(function() { eep_read(d, 0, 1) })\n"
                         "try_(function() { cpu_read(d, 0x10000000, 24) })\n"));
    EXPECT_EQ(inner(), (QStringList{"transfer out of buffer range", "transfer out of buffer range", "ok",
                                    "transfer out of buffer range", "transfer out of buffer range", "ok"}));
    // 1000 + 24 = 1024; the refused calls added nothing.
    EXPECT_EQ(worker.done, 1024);

    // Without a buffer nothing fits.
    worker.buffer = nullptr;
    worker.done = 0;
    ASSERT_TRUE(run_body("try_(function() { cpu_write(d, 0x08000000, 16) })\n"
                         "try_(function() { eep_write(d, 0, 1) })\n",
                         MODE_WRITE_RAM));
    EXPECT_EQ(inner(), (QStringList{"transfer out of buffer range", "transfer out of buffer range"}));
}

TEST_F(Natives, EepromBlocksGoInOrderAndReportProgressAgainstTheSaveSize)
{
    const Bytes save = pattern(2048, 7);
    insert(rom, sim::SaveType::Eeprom2K, save);
    give_buffer(2048);
    // Each call moves 512 bytes in block order, and progress is reported against a total of 2048.
    ASSERT_TRUE(run_body("for (local i = 0; i < 4; i++) eep_read(d, i, 2)", MODE_READ_EEP_LARGE));
    EXPECT_TRUE(buffer == save);
    EXPECT_EQ(progress, (std::vector<Progress>{{512, 2048}, {1024, 2048}, {1536, 2048}, {2048, 2048}}));

    const Bytes fresh = pattern(2048, 8);
    give_buffer(2048);
    buffer = fresh;
    // worker.buffer is pointed again at the buffer's current storage after the assignment.
    worker.buffer = buffer.data();
    ASSERT_EQ(device::device_init(), 512);  // the block pointer back at block 0
    ASSERT_TRUE(run_body("for (local i = 0; i < 4; i++) eep_write(d, i, 2)", MODE_WRITE_EEP_LARGE));
    // Writing blocks 0 to 3 in order leaves the model's save equal to the fresh pattern, and done
    // counts all 2048 bytes.
    EXPECT_TRUE(model->save_memory() == fresh);
    EXPECT_EQ(worker.done, 2048);
}

TEST_F(Natives, BlockWritesSendTheBufferFromDone)
{
    insert(rom, sim::SaveType::Sram32K, Bytes(32768, 0));
    give_buffer(32768);
    const Bytes data = pattern(32768, 3);
    buffer = data;
    worker.buffer = buffer.data();
    // Each block write sends the buffer from done, so the second sends the upper 16 KiB to
    // 0x08004000; progress steps by 0x4000 against 32768.
    ASSERT_TRUE(run_body("cpu_write(d, 0x08000000, 0x4000)\ncpu_write(d, 0x08004000, 0x4000)", MODE_WRITE_RAM));
    EXPECT_EQ(worker.done, 32768);
    EXPECT_EQ(progress, (std::vector<Progress>{{0x4000, 32768}, {0x8000, 32768}}));
    EXPECT_TRUE(model->save_memory() == data);
}

// An empty block still reaches the reader, as an empty command file, and is
// no device failure although the device link reports 0 bytes for it.
TEST_F(Natives, AnEmptyBlockWriteSendsAnEmptyCommandAndRaisesNothing)
{
    // The recording volume keeps each command file written to it, so the test can look at the
    // empty one.
    auto volume = support::attach_recording_volume('E', "N64READER");
    volume->set_identity("N64_XKB03_FW312");
    ASSERT_TRUE(device::find_device("c:"));
    ASSERT_EQ(device::device_init(), 512);
    give_buffer(1024);
    const size_t before = volume->commands.size();
    ASSERT_TRUE(run_body("try_(function() { cpu_write(d, 0x08000000, 0) })", MODE_WRITE_RAM));
    EXPECT_EQ(inner(), QStringList{"ok"});
    ASSERT_EQ(volume->commands.size(), before + 1);
    EXPECT_TRUE(volume->commands.back().empty());
    EXPECT_EQ(worker.done, 0);
    // Although nothing moved, progress is still reported once, as done 0 against the 1024-byte
    // buffer.
    EXPECT_EQ(progress, (std::vector<Progress>{{0, 1024}}));
}

TEST_F(Natives, CmdWriteSendsItsPairsWithFullAddresses)
{
    insert(rom, sim::SaveType::FlashRam128K);
    give_buffer(4096);
    struct Case {
        const char *call;
        std::vector<std::pair<uint32_t, uint32_t>> sent;
    };
    // Twelve address/value pairs with a float as the eleventh value; only the first ten pairs are
    // sent and the call raises nothing, so cmd_write takes at most ten pairs and never checks the
    // rest.
    std::string twelve = "cmd_write(d";
    for (int k = 0; k < 12; ++k)
        twelve += ", " + std::to_string(0x08010000 + 2 * k) + (k == 10 ? ", 1.5" : ", " + std::to_string(k));
    twelve += ")";
    std::vector<std::pair<uint32_t, uint32_t>> ten;
    for (uint32_t k = 0; k < 10; ++k)
        ten.push_back({0x08010000 + 2 * k, k});
    // A trailing address without a value is dropped, a null handle is accepted by cmd_write,
    // 0x108010000 and 0x1F000 are cut to 0x08010000 and 0xF000, and cpu_write in a reading mode
    // becomes one word write of its third argument.
    const Case cases[] = {
        {"cmd_write(d, 0x08000000, 0x1234, 0x08000002)", {{0x08000000, 0x1234}}},
        {"cmd_write(d, 0x08010000, 0x1234, 0x08010002, 0x5678)", {{0x08010000, 0x1234}, {0x08010002, 0x5678}}},
        {"cmd_write(null, 0x08010000, 0xF000)", {{0x08010000, 0xF000}}},
        {"cmd_write(d, 0x108010000, 0x1F000)", {{0x08010000, 0xF000}}},
        {"cpu_write(d, 0x08010000, 0xB400)", {{0x08010000, 0xB400}}},  // reading mode: a word write
        {twelve.c_str(), ten},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const size_t from = model->log().size();
        ASSERT_TRUE(run_body(c.call)) << lines.join("|").toStdString();
        const auto sent = writes_since(from);
        ASSERT_EQ(sent.size(), c.sent.size());
        for (size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].address, c.sent[k].first);
            EXPECT_EQ(sent[k].length, 2u);
            EXPECT_EQ(sent[k].value, c.sent[k].second);
        }
        // Word writes never advance done and never report progress.
        EXPECT_EQ(worker.done, 0);
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(Natives, DeviceFailuresRaiseScriptErrors)
{
    insert(rom, sim::SaveType::Eeprom512);
    give_buffer(4096);
    // With no drives the reader cannot be reached, so every access fails as a device error.
    platform::set_test_drives({});  // the reader is gone
    ASSERT_TRUE(run_body("try_(function() { cpu_read(d, 0x10000000, 512) })\n"
                         "try_(function() { eep_read(d, 0, 1) })\n"
                         "try_(function() { cmd_write(d, 0x08010000, 1) })\n"
                         "try_(function() { cpu_write(d, 0x08010000, 1) })\n"));
    // Reads raise the read text and both kinds of write the write text; the second run checks the
    // block writes in a writing mode.
    EXPECT_EQ(inner(), (QStringList{"device read error", "device read error", "device write error",
                                    "device write error"}));
    ASSERT_TRUE(run_body("try_(function() { cpu_write(d, 0x08000000, 512) })\n"
                         "try_(function() { eep_write(d, 0, 1) })\n",
                         MODE_WRITE_EEP_512));
    EXPECT_EQ(inner(), (QStringList{"device write error", "device write error"}));
    EXPECT_EQ(worker.done, 0);
    EXPECT_TRUE(progress.empty());
}

TEST_F(Natives, AShortReadIsAnErrorAndIsNotCounted)
{
    sim::ReaderOptions options;
    // The reader hands back fewer bytes than asked (1000 for the 4096-byte read): the call raises
    // a read error and none of the partial data counts toward done.
    options.shortReadBytes = 1000;
    insert(rom, sim::SaveType::None, Bytes(), options);
    give_buffer(4096);
    ASSERT_TRUE(run_body("try_(function() { cpu_read(d, 0x10000000, 4096) })"));
    EXPECT_EQ(inner(), QStringList{"device read error"});
    EXPECT_EQ(worker.done, 0);
}

// A drive that fails part-way, in front of the simulated reader: a command file
// taken in part or not closed, a reply or save read that arrives in part.
TEST_F(Natives, ADriveFailingPartWayRaisesDeviceErrorsAndCountsNothing)
{
    using Fault = std::function<void(support::FaultyVolume &)>;
    // A write limit of 512 lets the drive take only the first sector of a command file.
    const Fault takesOneSector = [](support::FaultyVolume &v) { v.writeLimit = 512; };
    // failClose returns true for any content, so every close of a command file fails.
    const Fault closeFails = [](support::FaultyVolume &v) { v.failClose = [](const Bytes &) { return true; }; };
    // A read limit of 100 cuts every reply or save read to 100 bytes.
    const Fault deliversLittle = [](support::FaultyVolume &v) { v.readLimit = 100; };
    struct Case {
        const char *name;
        const Fault &fault;
        sim::SaveType saveType;
        OperationMode mode;
        const char *call;
        const char *error;
    };
    const char *blockWrite = "cpu_write(d, 0x08000000, 8192)";
    const char *wordWrites = "cmd_write(d, 0x08010000, 0xF000, 0x08010002, 0)";
    const Case cases[] = {
        {"block write taken in part", takesOneSector, sim::SaveType::Sram32K, MODE_WRITE_RAM, blockWrite,
         "device write error"},
        {"EEPROM write taken in part", takesOneSector, sim::SaveType::Eeprom512, MODE_WRITE_EEP_512,
         "eep_write(d, 0, 1)", "device write error"},
        {"word writes taken in part", takesOneSector, sim::SaveType::FlashRam128K, MODE_READ_FRAM, wordWrites,
         "device write error"},
        {"block write not closed", closeFails, sim::SaveType::Sram32K, MODE_WRITE_RAM, blockWrite,
         "device write error"},
        {"EEPROM write not closed", closeFails, sim::SaveType::Eeprom512, MODE_WRITE_EEP_512,
         "eep_write(d, 0, 1)", "device write error"},
        {"word write not closed", closeFails, sim::SaveType::FlashRam128K, MODE_READ_FRAM,
         "cmd_write(d, 0x08010000, 0xF000)", "device write error"},
        {"save read cut short", deliversLittle, sim::SaveType::Sram32K, MODE_READ_RAM,
         "cpu_read(d, 0x08000000, 512)", "device read error"},
        {"EEPROM read cut short", deliversLittle, sim::SaveType::Eeprom512, MODE_READ_EEP_512,
         "eep_read(d, 0, 1)", "device read error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "cart.sav");  // the last case's save memory
        insert(rom, c.saveType);
        // The faulty volume sits on drive E in front of an in-process volume for the freshly
        // inserted model, so each fault lies between the natives and the simulator.
        c.fault(*support::attach_faulty_volume('E', sim::make_inprocess_volume(model)));
        give_buffer(8192);
        ASSERT_TRUE(run_body("try_(function() { " + std::string(c.call) + " })", c.mode));
        EXPECT_EQ(inner(), QStringList{c.error});
        EXPECT_EQ(worker.done, 0);
        EXPECT_TRUE(progress.empty());
    }
}

// check_int_args is no script's native; a test native shows what it accepts.
int checkedA, checkedB;
// Checks exactly two integers after the handle and returns A * 1000 + B; on failure the error
// stays and nothing is pushed.
SQInteger checked_native(HSQUIRRELVM v)
{
    // -7 is set first so a failed check cannot report values from an earlier case.
    checkedA = checkedB = -7;
    if (SQ_FAILED(check_int_args(v, 2, &checkedA, &checkedB)))
        return SQ_ERROR;
    sq_pushinteger(v, SQInteger(checkedA) * 1000 + checkedB);
    return 1;
}

TEST_F(Natives, CheckIntArgsWantsExactlyNIntegersAfterTheHandle)
{
    struct Case {
        const char *call;
        const char *result;
    };
    // 0x100000005 arrives as 5, so the second row gives 5 * 1000 + 2 = 5002; unlike cpu_read, a
    // third integer is a count error.
    const Case cases[] = {
        {"f(null, 1, 2)", "1002"},
        {"f(\"d\", 0x100000005, 2)", "5002"},
        {"f(null, 1)", "argument number error"},
        {"f(null, 1, 2, 3)", "argument number error"},
        {"f(null, 1, \"2\")", "argument type error"},
        {"f(null, 1.0, 2)", "argument type error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // Prefixing "" turns the integer result into text for print, and the catch prints the
        // error instead.
        script(std::string("try { print(\"\" + ") + c.call + ") } catch (e) { print(e) }\n");
        HSQUIRRELVM v = create_vm(&worker);
        register_native(v, "f", checked_native);
        // Clearing here leaves in lines only what the file itself prints.
        lines.clear();
        sqstd_dofile(v, worker.scriptPath.toLocal8Bit().constData(), SQFalse, SQTrue);
        close_vm(v);
        EXPECT_EQ(lines, QStringList{c.result});
    }
}

}  // namespace

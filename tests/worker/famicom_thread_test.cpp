// The cartridge worker on its own thread against the simulated reader: the
// signals of every kind of failure, ROM dumps and save transfers through the
// real dump script, the files they leave, and the worker record itself.
#include "worker_fixture.h"

#include <QMetaMethod>

#include "platform/reader_lock.h"
#include "support/faulty_volume.h"
#include "support/recording_volume.h"

#include <cstring>
#include <functional>
#include <utility>

using namespace workertest;

namespace {

// Tests that drive the cartridge worker on its own thread against a simulated reader and check the
// exact stream of events it emits. Each run yields a flat list of strings: log lines prefixed
// "log:", progress pairs prefixed "progress:", and a closing "error:" value, where 1 means success
// and 0 means failure. The fixture's prepare sets up a run, run_worker collects its events, and
// insert, script and store set up the cartridge, the dump script and the files. Failure cases
// check which lines appear, that files are left alone and that the reader is not touched. Transfer
// cases compare the written bytes with the cartridge or the save memory. FAIL_END is the pair of
// events that closes every failed run.
const QString FAIL_END[] = {"progress:1/1", "error:0"};

// Builds the full event list a failed run is expected to emit: each given line as a log event,
// then both closing events. For example, {"Open File error."} becomes "log:Open File error.",
// "progress:1/1", "error:0".
QStringList failure(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << "log:" + l;
    return out << FAIL_END[0] << FAIL_END[1];
}

// Fixture used by most tests. It adds one helper that checks that a single refusal line stops all
// three kinds of transfer.
class Worker : public WorkerTest {
protected:
    // Dump, Read RAM and Write RAM (from a new source.sav) in turn, each
    // ending with `line` alone; neither target file appears.
    void expect_every_transfer_refused(const QString &line, SaveType type, int ramSize)
    {
        // The source file holds exactly ramSize bytes, so Write RAM gets past its own file-size
        // check and the refusal under test is the only reason it fails.
        store(file("source.sav"), pattern(size_t(ramSize), 13));
        // Read ROM and Read RAM must not create their targets. Write RAM uses source.sav as its
        // input, which is why only out.n64 and out.sav are checked afterwards.
        const std::pair<OperationMode, std::string> runs[] = {
            {MODE_READ_ROM, file("out.n64")}, {MODE_READ_RAM, file("out.sav")}, {MODE_WRITE_RAM, file("source.sav")}};
        for (const auto &run : runs) {
            // Every run uses a 1 MiB size. Only the save type and ramSize vary with the caller.
            prepare(run.first, run.second, 1 << 20, type, ramSize);
            EXPECT_EQ(run_worker(worker), failure({line}));
        }
        EXPECT_FALSE(exists(file("out.n64")));
        EXPECT_FALSE(exists(file("out.sav")));
    }
};

// ---- the record ---------------------------------------------------------------

TEST(WorkerRecord, MetaObjectListsTheSignalsAndTheSlotInOrder)
{
    // The class name and the methods declared by FamicomThread itself, counted from methodOffset
    // so that inherited QObject methods are skipped, must match exactly.
    const QMetaObject &mo = FamicomThread::staticMetaObject;
    EXPECT_STREQ(mo.className(), "FamicomThread");
    const int base = mo.methodOffset();
    // Exactly four methods of its own: three signals and one slot, in declaration order.
    ASSERT_EQ(mo.methodCount() - base, 4);
    struct Expected {
        const char *signature;
        QMetaMethod::MethodType type;
        QList<QByteArray> names;
    };
    // The parameter names are checked as declared; log's single parameter is unnamed, so its list
    // holds one empty name.
    const Expected expected[] = {
        {"log(QString)", QMetaMethod::Signal, {""}},
        {"set_progress(int,int)", QMetaMethod::Signal, {"ile", "max"}},
        {"error(int)", QMetaMethod::Signal, {"err"}},
        {"canceled()", QMetaMethod::Slot, {}},
    };
    for (int k = 0; k < 4; ++k) {
        const QMetaMethod m = mo.method(base + k);
        EXPECT_EQ(m.methodSignature(), expected[k].signature);
        EXPECT_EQ(m.methodType(), expected[k].type);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
        EXPECT_EQ(m.parameterNames(), expected[k].names);
    }
}

TEST(WorkerRecord, CanceledOnlyRaisesTheFlag)
{
    FamicomThread w;
    // A freshly built worker has empty file and script paths.
    EXPECT_TRUE(w.filePath.isEmpty());
    EXPECT_TRUE(w.scriptPath.isEmpty());
    w.mode = MODE_WRITE_RAM;
    w.size = 123;
    w.done = 45;
    // Calling the slot directly, with no thread running, shows it only sets cancelFlag to 1 and
    // leaves mode, size, done and the null buffer as they were.
    w.canceled();
    EXPECT_EQ(w.cancelFlag.loadRelaxed(), 1);
    EXPECT_EQ(w.mode, MODE_WRITE_RAM);
    EXPECT_EQ(w.size, 123);
    EXPECT_EQ(w.done, 45);
    EXPECT_EQ(w.buffer, nullptr);
}

// ---- failures -------------------------------------------------------------------

TEST_F(Worker, WithoutAReaderOnlyTheNotFoundLineIsLogged)
{
    // With no drives at all, the worker logs only the not-found line and creates no file.
    platform::set_test_drives({});
    prepare(MODE_READ_ROM, file("out.n64"), 1 << 20);
    EXPECT_EQ(run_worker(worker), failure({"Can not found device."}));
    EXPECT_FALSE(exists(file("out.n64")));
}

TEST_F(Worker, AReaderThatRefusesTheInitCommandFailsTheRun)
{
    // A reader whose command file cannot be written: the init command fails.
    auto volume = support::attach_recording_volume('E', "N64READER");
    // The reader is given an identity so it is found; the test expects the init error rather than
    // the not-found line. Refusing commands then fails initialisation.
    volume->set_identity("N64_XKB03_FW312");
    volume->refuseCommands = true;
    prepare(MODE_READ_ROM, file("out.n64"), 1 << 20);
    EXPECT_EQ(run_worker(worker), failure({"Initialize device error."}));
    EXPECT_FALSE(exists(file("out.n64")));
}

TEST_F(Worker, WriteFlashWithoutAFileFailsAndWithOneIsRefusedByTheHost)
{
    insert(demo_rom(1 << 20), sim::SaveType::None);
    // Size 0 is passed. When the file exists, the worker takes the size from it (4096 below)
    // before rejecting the mode, and leaves mode as MODE_WRITE_FLASH.
    prepare(MODE_WRITE_FLASH, file("missing.n64"), 0);
    EXPECT_EQ(run_worker(worker), failure({"Read ROM file (" + worker.filePath + ") error."}));

    store(file("image.n64"), pattern(4096, 1));
    prepare(MODE_WRITE_FLASH, file("image.n64"), 0);
    EXPECT_EQ(run_worker(worker), failure({"Unknow operate!"}));
    EXPECT_EQ(worker.size, 4096);
    EXPECT_EQ(worker.mode, MODE_WRITE_FLASH);
}

TEST_F(Worker, WriteRamChecksItsSourceFileBeforeTheScriptRuns)
{
    const Bytes save = pattern(512, 2);
    insert(demo_rom(1 << 20), sim::SaveType::Eeprom512, save);
    const std::string missing = file("none.sav");
    prepare(MODE_WRITE_RAM, missing, 0, SAVE_EEP, 512);
    // A missing source file fails on open. Both lines are logged before the failure, and the
    // reader's save stays as inserted.
    EXPECT_EQ(run_worker(worker), failure({"Read file :" + QString::fromStdString(missing), "Open File error."}));

    store(file("short.sav"), pattern(300, 3));
    // A 300-byte source is shorter than the 512-byte ramSize, so the read of the file fails.
    prepare(MODE_WRITE_RAM, file("short.sav"), 0, SAVE_EEP, 512);
    EXPECT_EQ(run_worker(worker), failure({"Read file :" + worker.filePath, "Read File error."}));
    EXPECT_EQ(worker.mode, MODE_WRITE_RAM);  // the script never ran
    EXPECT_TRUE(model->save_memory() == save);
}

TEST_F(Worker, AFailingScriptWritesNoFileAndKeepsAnEarlierOne)
{
    insert(demo_rom(1 << 20), sim::SaveType::None);
    const Bytes earlier = pattern(100, 4);
    store(file("out.n64"), earlier);
    struct Case {
        const char *name;
        const char *text;
        QStringList lines;  // checked at both ends
    };
    // Three ways a script can go wrong: the called entry is absent, the entry throws after a
    // partial read, or the script does not compile. In the compile case the first log line is not
    // checked, which is marked by an empty expected first line.
    const Case cases[] = {
        {"entry missing", "function save_dump(d, a, b) {}\n", {"Start dump rom...", "Dump rom finish."}},
        {"error raised", "function cpu_dump(d, a, b) { cpu_read(d, 0x10000000, a); throw \"broken\" }\n",
         {"Start dump rom...", "Dump rom finish."}},
        {"does not compile", "function cpu_dump(d, a, b) {\n", {"", "dump core script error\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script(c.text);
        prepare(MODE_READ_ROM, file("out.n64"), 1 << 20);
        const QStringList events = run_worker(worker);
        // At least one log line plus the two closing events.
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.mid(events.size() - 2), (QStringList{FAIL_END[0], FAIL_END[1]}));
        const QStringList lines = logs(events);
        if (!c.lines.first().isEmpty()) {
            EXPECT_EQ(lines.first(), c.lines.first());
        }
        EXPECT_EQ(lines.last(), c.lines.last());
        // The earlier 100-byte file must survive each failed run unchanged.
        EXPECT_TRUE(load(file("out.n64")) == earlier);
        // No temporary file is left beside the target.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
    }
}

TEST_F(Worker, ATargetThatCannotBeCreatedIsASaveFileError)
{
    insert(demo_rom(1 << 20), sim::SaveType::None);
    // The parent folder does not exist, so the target cannot be created. The save-file error must
    // be the last log line, with the target path appended directly after the message.
    const std::string target = file("no-such-folder/out.n64");
    prepare(MODE_READ_ROM, target, 1 << 20);
    const QStringList events = run_worker(worker);
    EXPECT_EQ(events.mid(events.size() - 3),
              (QStringList{"log:Save file error." + QString::fromStdString(target), FAIL_END[0], FAIL_END[1]}));
}

TEST_F(Worker, AReaderThatVanishesMidDumpLeavesNoFileAndNeverSucceeds)
{
    struct Case {
        const char *name;
        OperationMode mode;
        sim::SaveType simType;
        SaveType type;
        bool earlierFile;
        QString finish;
    };
    const Case cases[] = {
        {"rom, no earlier file", MODE_READ_ROM, sim::SaveType::None, SAVE_SRAM, false, "Dump rom finish."},
        {"rom, earlier file", MODE_READ_ROM, sim::SaveType::None, SAVE_SRAM, true, "Dump rom finish."},
        {"eeprom, earlier file", MODE_READ_RAM, sim::SaveType::Eeprom2K, SAVE_EEP, true, "Dump save finish."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReaderOptions options;
        // The reader disappears on its fourth read.
        options.vanishAfterReads = 3;  // the status file, then two pieces of the ROM or blocks of the save
        // Only the EEPROM case gets a 2048-byte save; the ROM cases insert no save memory.
        insert(demo_rom(16 << 20), c.simType, c.simType == sim::SaveType::None ? Bytes() : pattern(2048, 5),
               options);
        const Bytes earlier = pattern(100, 5);
        // The folder is reset between cases so that the earlier-file condition is set fresh each
        // time.
        std::filesystem::remove(file("out.bin"));
        if (c.earlierFile)
            store(file("out.bin"), earlier);
        prepare(c.mode, file("out.bin"), 16 << 20, c.type, 2048);
        const QStringList events = run_worker(worker);
        EXPECT_TRUE(logs(events).join("").contains("AN ERROR HAS OCCURED [device read error]"));
        // The finish line is still logged after the read error, but the run ends with error:0.
        EXPECT_EQ(events.mid(events.size() - 3), (QStringList{"log:" + c.finish, FAIL_END[0], FAIL_END[1]}));
        if (c.earlierFile)
            EXPECT_TRUE(load(file("out.bin")) == earlier);
        else
            EXPECT_FALSE(exists(file("out.bin")));
        // Nothing but the earlier file (and the reader's save file) is in the folder.
        const long others = c.simType == sim::SaveType::None ? 0 : 1;
        // Expected entries, for example: the EEPROM case with an earlier file has 1 + 1 = 2
        // (out.bin and the reader's save); the first ROM case has 0.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), (c.earlierFile ? 1 : 0) + others);
    }
}

// A save write whose command files the drive does not take whole, or cannot
// close (the reader carries a command out at the close), fails and keeps the
// cartridge from passing for written.
TEST_F(Worker, ASaveWriteTheDriveDoesNotCarryOutWholeFails)
{
    using Fault = std::function<void(support::FaultyVolume &)>;
    // Each command file write is cut to 512 bytes, so any longer command reaches the drive only in
    // part.
    const Fault takesOneSector = [](support::FaultyVolume &v) { v.writeLimit = 512; };
    // The close of the command that writes the last 8 KiB of a 32 KiB SRAM.
    const Fault lastSramBlockLost = [](support::FaultyVolume &v) {
        // Fails the close of a command matched by its leading bytes; every other close succeeds.
        v.failClose = [](const Bytes &cmd) {
            return cmd.size() > 6 && cmd[1] == 0x10 && cmd[2] == 0x04 && cmd[3] == 0x00 && cmd[4] == 0x60 &&
                   cmd[5] == 0x00 && cmd[6] == 0x08;
        };
    };
    // The close of the fourth EEPROM write: the last block of 2 KiB.
    const Fault lastEepromBlockLost = [](support::FaultyVolume &v) {
        // The mutable counter is kept in the lambda, so it counts matching commands across the
        // whole run and fails only the fourth.
        v.failClose = [writes = 0](const Bytes &cmd) mutable {
            return cmd.size() > 2 && cmd[1] == 0x10 && cmd[2] == 0x09 && ++writes == 4;
        };
    };
    struct Case {
        const char *name;
        // A reference to one of the named lambdas above, which outlive the case array.
        const Fault &fault;
        sim::SaveType simType;
        SaveType type;
        int size;
        bool lastBlockLost;
    };
    const Case cases[] = {
        {"SRAM taken in part", takesOneSector, sim::SaveType::Sram32K, SAVE_SRAM, 32768, false},
        {"EEPROM taken in part", takesOneSector, sim::SaveType::Eeprom2K, SAVE_EEP, 2048, false},
        {"SRAM, last block not closed", lastSramBlockLost, sim::SaveType::Sram32K, SAVE_SRAM, 32768, true},
        {"EEPROM, last block not closed", lastEepromBlockLost, sim::SaveType::Eeprom2K, SAVE_EEP, 2048, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes old = pattern(size_t(c.size), 30);
        const Bytes fresh = pattern(size_t(c.size), 31);
        insert(demo_rom(1 << 20), c.simType, old);
        // The fault-injecting volume wraps the in-process simulated reader and is mounted as drive
        // E for this case.
        c.fault(*support::attach_faulty_volume('E', sim::make_inprocess_volume(model)));
        store(file("write.sav"), fresh);
        prepare(MODE_WRITE_RAM, file("write.sav"), 1 << 20, c.type, c.size);
        const QStringList events = run_worker(worker);
        EXPECT_TRUE(logs(events).join("").contains("AN ERROR HAS OCCURED [device write error]"))
            << logs(events).join("|").toStdString();
        EXPECT_EQ(events.mid(events.size() - 2), (QStringList{FAIL_END[0], FAIL_END[1]}));
        const Bytes written = model->save_memory();
        // Whatever went wrong, the save must not end up equal to the new data.
        EXPECT_FALSE(written == fresh);
        if (c.lastBlockLost) {
            // The bytes before the lost block hold the new data, and the lost block keeps the old
            // data. For SRAM that is 32768 − 8192 = 24576 new bytes followed by 8192 old ones; for
            // a 2 KiB EEPROM it is 1536 new and 512 old.
            const size_t last = c.type == SAVE_SRAM ? 8192 : 512;
            const size_t before = size_t(c.size) - last;
            EXPECT_TRUE(support::slice(written, 0, before) == support::slice(fresh, 0, before));
            EXPECT_TRUE(support::slice(written, before, last) == support::slice(old, before, last));
        }
    }
}

// A save read that arrives in part writes no file and keeps an earlier one.
TEST_F(Worker, ASaveReadThatArrivesInPartWritesNoFile)
{
    struct Case {
        const char *name;
        sim::SaveType simType;
        SaveType type;
        bool earlierFile;
    };
    const Case cases[] = {
        {"SRAM, no earlier file", sim::SaveType::Sram32K, SAVE_SRAM, false},
        {"SRAM, earlier file", sim::SaveType::Sram32K, SAVE_SRAM, true},
        {"EEPROM, earlier file", sim::SaveType::Eeprom512, SAVE_EEP, true},
    };
    const Bytes earlier = pattern(100, 32);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The save memory matches the type: 32768 bytes for SRAM, 512 for EEPROM.
        insert(demo_rom(1 << 20), c.simType, pattern(c.simType == sim::SaveType::Sram32K ? 32768 : 512, 33));
        // Reads from the drive deliver at most 100 bytes, so even a 512-byte read arrives only in
        // part.
        support::attach_faulty_volume('E', sim::make_inprocess_volume(model))->readLimit = 100;
        std::filesystem::remove(file("out.sav"));
        if (c.earlierFile)
            store(file("out.sav"), earlier);
        // ramSize is 512 even for the 32 KiB SRAM; any read longer than 100 bytes is cut short, so
        // every case fails the same way.
        prepare(MODE_READ_RAM, file("out.sav"), 1 << 20, c.type, 512);  // the settings box's default size
        const QStringList events = run_worker(worker);
        EXPECT_TRUE(logs(events).join("").contains("AN ERROR HAS OCCURED [device read error]"))
            << logs(events).join("|").toStdString();
        EXPECT_EQ(events.mid(events.size() - 2), (QStringList{FAIL_END[0], FAIL_END[1]}));
        if (c.earlierFile)
            EXPECT_TRUE(load(file("out.sav")) == earlier);
        else
            EXPECT_FALSE(exists(file("out.sav")));
    }
}

// A failed firmware update leaves the reader in its boot loader, which ignores
// the cartridge commands: every transfer stops at the label, before any
// command reaches the reader and before any file is made.
TEST_F(Worker, AReaderInItsBootLoaderFailsEveryTransferBeforeSendingAnything)
{
    const Bytes save = pattern(32768, 12);
    // Two boot-loader labels; each must appear verbatim in the refusal line.
    for (const char *label : {"BOOT_XKBP2", "BOOT_XKB_V2_400"}) {
        SCOPED_TRACE(label);
        sim::ReaderOptions options;
        options.mode = sim::Mode::Boot;
        options.bootLabel = label;
        insert(demo_rom(1 << 20), sim::SaveType::Sram32K, save, options);
        expect_every_transfer_refused(
            QString("The reader runs its boot loader (%1): update its firmware with ravflash first.").arg(label),
            SAVE_SRAM, 32768);
        // No command file was ever written, the cartridge save is unchanged, and so is the
        // simulator's save file on disk.
        EXPECT_EQ(model->counters().commandFiles, 0u);
        EXPECT_TRUE(model->save_memory() == save);
        EXPECT_TRUE(load(save_path()) == save);
    }
}

// Another program's transfer holds the readers: the run stops at once, before
// it reads or writes anything on the reader and before any file is made; once
// the other holder is gone, and after each run of its own, the lock is free.
TEST_F(Worker, AReaderTakenByAnotherTransferFailsTheRunAtOnce)
{
    const Bytes save = pattern(512, 14);
    insert(demo_rom(1 << 20), sim::SaveType::Eeprom512, save);
    {
        // The lock held by `other` lasts until the end of this block, so every run inside it finds
        // the readers taken.
        platform::ReaderLock other;
        ASSERT_TRUE(other.held());
        expect_every_transfer_refused("Another transfer is using the reader; wait until it ends.", SAVE_EEP, 512);
        // Zero reads and zero command files: the run stopped before touching the reader.
        EXPECT_EQ(model->counters().reads, 0u);
        EXPECT_EQ(model->counters().commandFiles, 0u);
        EXPECT_TRUE(model->save_memory() == save);
    }
    prepare(MODE_READ_RAM, file("out.sav"), 1 << 20, SAVE_EEP, 512);
    // Once the other holder is gone, the same read succeeds.
    EXPECT_EQ(run_worker(worker).last(), "error:1");
    EXPECT_TRUE(load(file("out.sav")) == save);
    // A new lock can be taken after the run, so the worker released its own lock when it finished.
    EXPECT_TRUE(platform::ReaderLock().held());
}

TEST_F(Worker, AStartInAModeOutsideZeroToThreeFails)
{
    insert(demo_rom(1 << 20), sim::SaveType::Eeprom512, pattern(512, 6));
    // MODE_READ_EEP_512 and MODE_WRITE_FRAM are modes the worker switches into on its own (see
    // SaveRoundTrip), yet as start modes they are rejected like 10 and −1. No buffer is left
    // behind.
    for (int mode : {int(MODE_READ_EEP_512), int(MODE_WRITE_FRAM), 10, -1}) {
        SCOPED_TRACE(mode);
        prepare(OperationMode(mode), file("out.sav"), 512, SAVE_EEP, 512);
        EXPECT_EQ(run_worker(worker), failure({"Unknow operate!"}));
        EXPECT_FALSE(exists(file("out.sav")));
        EXPECT_EQ(worker.buffer, nullptr);
    }
}

TEST_F(Worker, ABufferThatCannotBeAllocatedFailsTheRun)
{
    insert(demo_rom(1 << 20), sim::SaveType::None);
    // A size of −1 cannot be allocated. The run emits exactly three events: one log line naming
    // the buffer, then the two closing events.
    prepare(MODE_READ_ROM, file("out.n64"), -1);
    const QStringList events = run_worker(worker);
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events[0].contains("buffer")) << events[0].toStdString();
    EXPECT_FALSE(exists(file("out.n64")));
}

// ---- transfers ------------------------------------------------------------------

TEST_F(Worker, ARomDumpIsTheCartridgeImageByteForByte)
{
    const Bytes rom = demo_rom(8 << 20);
    insert(rom, sim::SaveType::None);
    prepare(MODE_READ_ROM, file("out.n64"), 8 << 20);
    // Cancelling before the start has no effect: the start clears the flag, and afterwards the
    // flag reads 0.
    worker.canceled();  // a flag from before the start is cleared by it
    const QStringList events = run_worker(worker);
    // Progress moves in 4 MiB steps (4194304 bytes), so an 8 MiB ROM gives two progress events.
    EXPECT_EQ(events, (QStringList{"log:Start dump rom...", "log:Reading 64 Mbit of ROM (8192 KiB)",
                                   "progress:4194304/8388608", "progress:8388608/8388608", "log:Dump rom finish.",
                                   "progress:1/1", "error:1"}));
    EXPECT_TRUE(load(file("out.n64")) == rom);
    EXPECT_EQ(worker.done, 8 << 20);
    EXPECT_EQ(worker.cancelFlag.loadRelaxed(), 0);
    // The buffer is released once the run ends.
    EXPECT_EQ(worker.buffer, nullptr);
}

TEST_F(Worker, A64MiBDumpIsComplete)
{
    const Bytes rom = demo_rom(64 << 20);
    insert(rom, sim::SaveType::None);
    const Bytes earlier = pattern(100, 7);
    // The earlier 100-byte file is overwritten by the full dump.
    store(file("out.n64"), earlier);  // replaced
    prepare(MODE_READ_ROM, file("out.n64"), 64 << 20);
    const QStringList events = run_worker(worker);
    EXPECT_EQ(events.last(), "error:1");
    // At 4 MiB per piece, 64 MiB gives 16 progress events. Add the three log lines and the two
    // closing events for 21.
    EXPECT_EQ(events.count(), 3 + 16 + 2);  // three lines, sixteen pieces, the end
    EXPECT_TRUE(load(file("out.n64")) == rom);
}

TEST_F(Worker, TheFileHoldsTheWholeBufferHoweverFarTheScriptGot)
{
    const Bytes rom = demo_rom(1 << 20);
    insert(rom, sim::SaveType::None);
    // The script reads only 1000 bytes, but the worker still writes all 4096 bytes of its buffer.
    script("function cpu_dump(d, a, b) { cpu_read(d, 0x10000000, 1000) }\n");
    prepare(MODE_READ_ROM, file("out.n64"), 4096);
    EXPECT_EQ(run_worker(worker).last(), "error:1");
    Bytes expected(rom.begin(), rom.begin() + 1000);
    expected.resize(4096, 0);  // the buffer starts zero-filled
    EXPECT_TRUE(load(file("out.n64")) == expected);
}

TEST_F(Worker, CancelDuringADumpChangesNothing)
{
    const Bytes rom = demo_rom(16 << 20);
    insert(rom, sim::SaveType::None);
    prepare(MODE_READ_ROM, file("out.n64"), 16 << 20);
    QObject receiver;
    // Cancels on every progress event. The dump still finishes, succeeds and matches the ROM, and
    // the flag stays at 1 afterwards.
    QObject::connect(&worker, &FamicomThread::set_progress, &receiver, [this] { worker.canceled(); });
    EXPECT_EQ(run_worker(worker).last(), "error:1");
    EXPECT_EQ(worker.cancelFlag.loadRelaxed(), 1);
    EXPECT_TRUE(load(file("out.n64")) == rom);
}

// One save type's round trip: its size, the modes the worker switches to for reading and writing,
// and the log line the dump script emits.
struct SaveCase {
    const char *name;
    sim::SaveType simType;
    SaveType type;
    int size;
    OperationMode readVariant, writeVariant;
    const char *scriptLine;  // what the dump script says it reads
};

class SaveRoundTrip : public WorkerTest, public ::testing::WithParamInterface<SaveCase> {};

// Reads the save into a file, then writes new data back and checks both the cartridge memory and
// the simulator's save file.
TEST_P(SaveRoundTrip, ReadThenWriteBack)
{
    const SaveCase &c = GetParam();
    const Bytes save = pattern(size_t(c.size), 9);
    insert(demo_rom(1 << 20), c.simType, save);

    prepare(MODE_READ_RAM, file("read.sav"), 1 << 20, c.type, c.size);
    QStringList events = run_worker(worker);
    EXPECT_EQ(events.last(), "error:1") << logs(events).join("|").toStdString();
    // The run starts in MODE_READ_RAM, and the worker replaces it with the variant for this save
    // type and size; size and done end at the save size.
    EXPECT_EQ(worker.mode, c.readVariant);
    EXPECT_EQ(worker.size, c.size);
    EXPECT_EQ(worker.done, c.size);
    EXPECT_TRUE(load(file("read.sav")) == save);
    // A progress event whose done equals the total, e.g. "progress:512/512" for the 512-byte
    // EEPROM.
    EXPECT_TRUE(events.contains(QString("progress:%1/%1").arg(c.size)));
    EXPECT_TRUE(logs(events).contains(c.scriptLine)) << logs(events).join("|").toStdString();

    if (c.type == SAVE_FRAM)
        return;  // the tab never starts a FlashRAM write
    // A longer source file gives its first ramSize bytes.
    Bytes fresh = pattern(size_t(c.size) + 100, 10);
    store(file("write.sav"), fresh);
    fresh.resize(size_t(c.size));
    prepare(MODE_WRITE_RAM, file("write.sav"), 1 << 20, c.type, c.size);
    events = run_worker(worker);
    EXPECT_EQ(events.last(), "error:1") << logs(events).join("|").toStdString();
    // The first two log lines name the file and the byte count actually read, which is c.size and
    // not the file's length.
    EXPECT_EQ(logs(events).mid(0, 2),
              (QStringList{"Read file :" + worker.filePath, QString("Read %1 Bytes").arg(c.size)}));
    EXPECT_EQ(worker.mode, c.writeVariant);
    EXPECT_TRUE(model->save_memory() == fresh);
    EXPECT_TRUE(load(save_path()) == fresh);  // the simulator's save file changed too
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Worker, SaveRoundTrip,
    ::testing::Values(
        SaveCase{"Sram32K", sim::SaveType::Sram32K, SAVE_SRAM, 32768, MODE_READ_RAM, MODE_WRITE_RAM,
                 "Reading 32 KiB of SRAM"},
        SaveCase{"Eeprom512", sim::SaveType::Eeprom512, SAVE_EEP, 512, MODE_READ_EEP_512, MODE_WRITE_EEP_512,
                 "Reading 512 bytes of EEPROM"},
        SaveCase{"Eeprom2K", sim::SaveType::Eeprom2K, SAVE_EEP, 2048, MODE_READ_EEP_LARGE, MODE_WRITE_EEP_LARGE,
                 "Reading 2 KiB of EEPROM"},
        SaveCase{"FlashRam", sim::SaveType::FlashRam128K, SAVE_FRAM, 131072, MODE_READ_FRAM, MODE_WRITE_FRAM,
                 "Reading 128 KiB of FlashRAM"}),
    [](const ::testing::TestParamInfo<SaveCase> &info) { return std::string(info.param.name); });

TEST_F(Worker, ACpuReadInASaveScriptReportsAgainstTheSaveSize)
{
    insert(demo_rom(1 << 20), sim::SaveType::Sram32K, pattern(32768, 11));
    // A cpu_read inside a save script reports progress against ramSize (512) rather than the 8 MiB
    // size: two 256-byte reads give 256/512, then 512/512.
    script("function save_dump(d, a, b) { cpu_read(d, 0x08000000, 256); cpu_read(d, 0x08000100, 256) }\n");
    prepare(MODE_READ_RAM, file("out.sav"), 8 << 20, SAVE_SRAM, 512);
    const QStringList events = run_worker(worker);
    EXPECT_EQ(events, (QStringList{"log:Start dump save...", "progress:256/512", "progress:512/512",
                                   "log:Dump save finish.", "progress:1/1", "error:1"}));
}

TEST_F(Worker, AFlashRamWriteIsRefusedByTheScript)
{
    insert(demo_rom(1 << 20), sim::SaveType::FlashRam128K, pattern(131072, 12));
    store(file("in.sav"), pattern(131072, 13));
    prepare(MODE_WRITE_RAM, file("in.sav"), 1 << 20, SAVE_FRAM, 131072);
    const QStringList events = run_worker(worker);
    // The write fails with the script's own message, and the cartridge's FlashRAM stays as
    // inserted.
    EXPECT_EQ(events.last(), "error:0");
    EXPECT_TRUE(logs(events).join("").contains("cannot write save type 2"));
    EXPECT_TRUE(model->save_memory() == pattern(131072, 12));
}

}  // namespace

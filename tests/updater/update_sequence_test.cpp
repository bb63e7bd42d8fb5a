// The whole update run in-process against the simulated reader: every way a
// run can end, what the reader holds afterwards, and what was printed.
#include "expected_output.h"
#include "test_support.h"

#include "media/firmware_image.h"
#include "platform/reader_lock.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"
#include "updater/firmware_payload.h"
#include "updater/process_state.h"
#include "updater/update_sequence.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

using namespace ravflash;
using namespace updater_test;

namespace {

const char kTarget[] = "N64_XKB03_FW315";
const char kOld[] = "N64_XKB03_FW312";

// The checksum of one block of an image, computed the same way as the carried blockChecksums.
uint16_t block_crc(const std::vector<uint8_t> &image, int block)
{
    return image_block_checksum(image, block);
}

// A 1024-byte block after an erase, compared with block 0 after a failed run.
const std::vector<uint8_t> kErasedBlock(1024, 0xFF);

// The two lines printed before the reader is restarted into its boot loader; only the first is
// coloured.
std::string restart_text(const Paint &p)
{
    return p.green("Try to reboot device to bootloader\n") + "Please wait......\n";
}

// Refuses chosen command files (counted from 1) in front of another volume:
// a command that cannot be written while the reader otherwise answers.
class CommandGate : public platform::VirtualVolume {
public:
    CommandGate(std::shared_ptr<platform::VirtualVolume> inner, std::set<int> refused)
        : inner_(std::move(inner)), refused_(std::move(refused))
    {
    }
    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override
    {
        // Only writable opens of CMD.CMD are counted; because of the short-circuit, the counter
        // moves only when the name and the access both match. A refused open returns nullptr.
        if (name == "CMD.CMD" && (access & GENERIC_WRITE) && refused_.count(++commands_))
            return nullptr;
        return inner_->open(name, access, disposition);
    }

private:
    std::shared_ptr<platform::VirtualVolume> inner_;
    std::set<int> refused_;
    int commands_ = 0;
};

// Each test runs update_firmware in-process against a ReaderModel whose clock is now. Every sleep
// is recorded and moves that clock on.
class UpdateSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_updater_state();
        // A copy of the carried image, so that TearDown can check the run never changed it.
        storedImage.assign(firmwareImage, firmwareImage + sizeof firmwareImage);
        // Waits cost nothing and move the reader's clock on instead.
        platform::set_sleep_hook([this](DWORD ms) {
            waits.push_back(ms);
            // An empty name is recorded when there is no model yet or it has logged no command.
            waitAfter.push_back(model && !model->log().empty() ? model->log().back().name : "");
            now += ms;
        });
    }
    void TearDown() override
    {
        platform::set_sleep_hook(nullptr);
        platform::clear_test_drives();
        // Whatever happened, the image in memory is the one the program carries.
        EXPECT_TRUE(std::equal(storedImage.begin(), storedImage.end(), firmwareImage));
    }

    sim::ReaderOptions options()
    {
        sim::ReaderOptions o;
        o.nowMs = [this] { return now.load(); };
        return o;
    }

    // Without refusals the model is attached directly as drive E. With refusals its volume is
    // wrapped in a CommandGate and installed as E by hand.
    std::shared_ptr<sim::ReaderModel> attach(sim::ReaderOptions o, std::set<int> refusedCommands = {})
    {
        model = std::make_shared<sim::ReaderModel>(std::move(o));
        if (refusedCommands.empty()) {
            sim::attach_reader('E', model);
        } else {
            platform::Drive reader;
            reader.letter = 'E';
            reader.label = "N64READER";
            reader.volume = std::make_shared<CommandGate>(sim::make_inprocess_volume(model), refusedCommands);
            platform::set_test_drives({reader});
        }
        return model;
    }

    // Every run through this helper must return true, including runs that print a failure; only
    // the locked-reader test expects false.
    std::string run(const Paint &paint = Paint())
    {
        if (paint.terminal) {
            TerminalCapture terminal;
            EXPECT_TRUE(update_firmware());
            return terminal.text();
        }
        StdoutCapture out;
        EXPECT_TRUE(update_firmware());
        return out.text();
    }

    // A pipe, and a terminal when one can be opened.
    static std::vector<Paint> outputs()
    {
        // A pipe is always included; a terminal is added only when a pseudo terminal can be
        // opened.
        std::vector<Paint> all{Paint{false}};
        if (TerminalCapture().ok())
            all.push_back(Paint{true});
        return all;
    }

    // Names of the commands the reader received, in order.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> names;
        for (const sim::CommandRecord &r : model->log())
            names.push_back(r.name);
        return names;
    }

    size_t count(const std::string &name) const
    {
        auto all = commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    }

    // Lets the reader finish a restart that the run asked for.
    void let_reader_restart()
    {
        now += 60000;
        model->present();
    }

    // The reader's clock starts at 1000 ms and moves only through the sleep hook and
    // let_reader_restart.
    std::atomic<uint64_t> now{1000};
    std::vector<DWORD> waits;
    std::vector<std::string> waitAfter;  // the last command the reader got before each wait
    std::vector<uint8_t> storedImage;
    std::shared_ptr<sim::ReaderModel> model;
};

// The carried blockChecksums has one entry for each of the 30 blocks of the target image.
TEST_F(UpdateSequence, CarriedImageIsTheTargetFirmware)
{
    EXPECT_TRUE(storedImage == fwimage::make_image(kTarget));
    for (int b = 0; b < 30; ++b) {
        EXPECT_EQ(blockChecksums[b], block_crc(storedImage, b)) << b;
        // A checksum that cannot be read gives 0, which must never pass as a match.
        EXPECT_NE(blockChecksums[b], 0) << b;
    }
}

TEST_F(UpdateSequence, NoReader)
{
    platform::set_test_drives({});
    EXPECT_EQ(run(), "Firmware update client not used for your device()\n");
    EXPECT_TRUE(waits.empty());
}

// FW315 and FW3150 count as current. A different board number, FX, FW012, FW4 and the V3 boot
// label are refused with the label in parentheses. None of these runs sends a boot flag, restart
// or update init, and none waits.
TEST_F(UpdateSequence, LabelsThatEndTheRunAtOnce)
{
    const std::pair<const char *, std::string> cases[] = {
        {"N64_XKB03_FW315", "Device N64_XKB03_FW315 not need update firmware\n"},
        {"N64_XKB03_FW3150", "Device N64_XKB03_FW3150 not need update firmware\n"},
        {"N64_XKB03_FW4", "Firmware update client not used for your device(N64_XKB03_FW4)\n"},
        {"N64_XKB04_FW312", "Firmware update client not used for your device(N64_XKB04_FW312)\n"},
        {"N64_XKB03_FX312", "Firmware update client not used for your device(N64_XKB03_FX312)\n"},
        {"N64_XKB03_FW012", "Firmware update client not used for your device(N64_XKB03_FW012)\n"},
        {"BOOT_XKB_V3_400", "Firmware update client not used for your device(BOOT_XKB_V3_400)\n"},
        // A family firmware gets its init command and its line first.
        {"SFC_XKB02_FW100", "Init SFC_XKB02_FW100 OK\n"
                            "Firmware update client not used for your device(SFC_XKB02_FW100)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // State is reset between cases so the previous case's identity and slots are not reused.
        reset_updater_state();
        sim::ReaderOptions o = options();
        o.firmwareLabel = c.first;
        attach(o);
        EXPECT_EQ(run(), c.second);
        EXPECT_EQ(count("CMD_SYS_WRITE_BOOT_FLAG") + count("CMD_SYS_REBOOT") + count("CMD_SYS_UPDATE_INIT"), 0u);
        EXPECT_EQ(model->mode(), sim::Mode::Firmware);
    }
    EXPECT_TRUE(waits.empty());
}

// Another program's transfer or update holds the readers: the update stops at
// once with one line, before it reads or writes anything on the reader.
TEST_F(UpdateSequence, AReaderTakenByAnotherProgramIsLeftAlone)
{
    attach(options());
    {
        // This lock stands for the other program. While it is held, the run returns false without
        // one read or command file.
        platform::ReaderLock other;
        ASSERT_TRUE(other.held());
        StdoutCapture out;
        EXPECT_FALSE(update_firmware());
        EXPECT_EQ(out.text(), "Another transfer is using the reader; wait until it ends.\n");
        EXPECT_EQ(model->counters().reads, 0u);
        EXPECT_EQ(model->counters().commandFiles, 0u);
        EXPECT_TRUE(waits.empty());
    }
    // Once the other holder is gone the update runs, and leaves the lock free.
    EXPECT_NE(run().find("Update firmware success."), std::string::npos);
    // A new lock can be taken after the run, so the update released its own.
    EXPECT_TRUE(platform::ReaderLock().held());
}

// The run writes the boot flag, restarts the reader, waits 5000 ms, then updates all 30 blocks.
// After the reader's final restart it runs the target firmware.
TEST_F(UpdateSequence, FullUpdateFromAnOlderFirmware)
{
    attach(options());
    const std::vector<uint8_t> before = model->application_image();
    std::string expected = "Try to reboot device to bootloader\nPlease wait......\n" +
                           full_update_text(before, "52415631");
    EXPECT_EQ(run(), expected);

    // One restart wait, then one pause after each of the 30 erases in the loop.
    ASSERT_EQ(waits.size(), 31u);
    EXPECT_EQ(waits[0], 5000u);
    EXPECT_EQ(waitAfter[0], "CMD_SYS_REBOOT");
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 300u), 30);
    EXPECT_EQ(std::count(waitAfter.begin(), waitAfter.end(), "CMD_SYS_FLASH_ERASE"), 30);

    let_reader_restart();
    EXPECT_EQ(model->mode(), sim::Mode::Firmware);
    EXPECT_EQ(model->identity_label(), kTarget);
    EXPECT_TRUE(model->application_image() == fwimage::make_image(kTarget));
    const auto flag = model->boot_flag();
    // 0xFF is the cleared boot flag; a run that stops after setting it leaves 'B', as the
    // reader-not-back test shows.
    EXPECT_EQ(flag[0], 0xFF);
    // One restart into the boot loader and one after the successful update.
    EXPECT_EQ(count("CMD_SYS_REBOOT"), 2u);

    // The reader now runs the new firmware: a second run has nothing to do.
    reset_updater_state();
    EXPECT_EQ(run(), "Device N64_XKB03_FW315 not need update firmware\n");
}

// FW3x5 is treated as older than the target, so the full update runs.
TEST_F(UpdateSequence, VersionWithANonDigitAfterItsFirstDigitIsOld)
{
    sim::ReaderOptions o = options();
    o.firmwareLabel = "N64_XKB03_FW3x5";
    attach(o);
    std::string text = run();
    EXPECT_EQ(text.rfind("Try to reboot device to bootloader\n", 0), 0u);
    EXPECT_NE(text.find("\nUpdate firmware success.\n"), std::string::npos);
    let_reader_restart();
    EXPECT_EQ(model->identity_label(), kTarget);
}

// With the reader already in either boot loader, the run starts with update init: no boot flag, no
// restart and no 5000 ms wait.
TEST_F(UpdateSequence, AlreadyInEitherBootLoader)
{
    for (const char *bootLabel : {"BOOT_XKBP2", "BOOT_XKB_V2_400"}) {
        SCOPED_TRACE(bootLabel);
        reset_updater_state();
        waits.clear();
        sim::ReaderOptions o = options();
        o.mode = sim::Mode::Boot;
        o.bootLabel = bootLabel;
        o.bootFlagSet = true;
        attach(o);
        const std::vector<uint8_t> before = model->application_image();
        EXPECT_EQ(run(), full_update_text(before, "52415631"));
        EXPECT_EQ(commands().front(), "CMD_SYS_UPDATE_INIT");  // no boot flag, no restart first
        EXPECT_EQ(std::count(waits.begin(), waits.end(), 5000u), 0);
        let_reader_restart();
        EXPECT_EQ(model->identity_label(), kTarget);
    }
}

// Only the first four serial bytes are shown, as hex.
TEST_F(UpdateSequence, SerialNumberLineAndCombination)
{
    const std::pair<std::array<uint8_t, 8>, const char *> cases[] = {
        {{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x80, 0xFE, 0x7F}, "\nSN:DEADBEEF\n"},
        // Two digits a byte, leading zeros kept; the last four bytes are not shown.
        {{0x01, 0x00, 0x0A, 0xB0, 0xFF, 0xFF, 0xFF, 0xFF}, "\nSN:01000AB0\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        reset_updater_state();
        sim::ReaderOptions o = options();
        o.mode = sim::Mode::Boot;
        o.serial = c.first;
        attach(o);
        std::string text = run();
        EXPECT_NE(text.find(c.second), std::string::npos);
        EXPECT_NE(text.find("\nUpdate firmware success.\n"), std::string::npos);
        // The reader undoes the combination with its own serial number, so what it
        // stores is the plain image.
        EXPECT_TRUE(model->application_image() == fwimage::make_image(kTarget));
    }
}

// On a terminal the restart line and each success line are green, and failures are red. The second
// run has every block matching except block 0, whose checksums are all wrong. The third run's 6000
// ms restart outlasts the 5000 ms wait.
TEST_F(UpdateSequence, EachTextInItsColourOnATerminal)
{
    if (!TerminalCapture().ok())
        GTEST_SKIP() << "no pseudo terminal";
    const Paint terminal{true};

    attach(options());
    const std::vector<uint8_t> before = model->application_image();
    EXPECT_EQ(run(terminal), restart_text(terminal) + full_update_text(before, "52415631", terminal));

    // Blocks that already match, and one that never verifies.
    reset_updater_state();
    sim::ReaderOptions o = options();
    o.mode = sim::Mode::Boot;
    o.flashImage = fwimage::make_image(kTarget);
    o.wrongChecksumBlock = 0;
    attach(o);
    std::string expected = terminal.green("Start update firmware.\n") + "SN:52415631\n";
    // The reader reports every checksum of block 0 inverted.
    expected += "Erase block 0 (" + hex4(blockChecksums[0] ^ 0xFFFF, true) + ").\n";
    // The erased block's checksum is reported inverted too.
    expected += "Erase block 0 finished " + hex4(erased_block_checksum() ^ 0xFFFF, true) + "\n";
    for (int b = 29; b >= 1; --b)
        expected += terminal.green("Update block " + std::to_string(b) + " success\r");
    expected += "Update block 0 (" + hex4(erased_block_checksum() ^ 0xFFFF, false) + ")\r" +
                terminal.red("\nUpdate block 0 failure\n") + terminal.red("\nUpdate firmware failure.try again\n");
    EXPECT_EQ(run(terminal), expected);

    reset_updater_state();
    o = options();
    o.restartDelayMs = 6000;
    attach(o);
    EXPECT_EQ(run(terminal), restart_text(terminal) +
                                 terminal.red("Device(N64_XKB03_FW312) not in bootloader mode,please try again.\n"));
}

// A 6000 ms restart delay outlasts the single 5000 ms wait, so the reader is still away when
// probed. The boot flag stays 'B' and update init is never sent.
TEST_F(UpdateSequence, ReaderNotBackInTime)
{
    sim::ReaderOptions o = options();
    o.restartDelayMs = 6000;
    attach(o);
    EXPECT_EQ(run(), "Try to reboot device to bootloader\nPlease wait......\n"
                     "Device(N64_XKB03_FW312) not in bootloader mode,please try again.\n");
    EXPECT_EQ(waits, std::vector<DWORD>{5000});
    EXPECT_EQ(model->boot_flag()[0], 'B');
    EXPECT_EQ(count("CMD_SYS_UPDATE_INIT"), 0u);
}

// Drive E is away restarting and F is already in its boot loader, but the probe after the wait
// asks only E, so F receives nothing.
TEST_F(UpdateSequence, SecondProbeAsksOnlyTheDriveFoundFirst)
{
    // A second reader, already in its boot loader, behind the first one.
    sim::ReaderOptions o = options();
    o.restartDelayMs = 6000;
    model = std::make_shared<sim::ReaderModel>(o);
    sim::ReaderOptions b = options();
    b.mode = sim::Mode::Boot;
    auto second = std::make_shared<sim::ReaderModel>(b);
    platform::set_test_drives({removable_drive('E', sim::make_inprocess_volume(model)),
                               removable_drive('F', sim::make_inprocess_volume(second))});
    EXPECT_EQ(run(), restart_text(Paint()) + "Device(N64_XKB03_FW312) not in bootloader mode,please try again.\n");
    EXPECT_TRUE(second->log().empty());
}

// One point where the run cannot go on. vanishAfterCommands is -1 in the cases where the reader
// stays, and output builds the expected text for a pipe or a terminal.
struct CommandFailure {
    const char *name;
    sim::Mode mode;
    std::set<int> refused;  // command files that cannot be written
    int64_t vanishAfterCommands;
    std::string (*output)(const Paint &);
};

// Each failure ends with one red line and no erase. Even the boot flag and restart cases stop
// before the 5000 ms wait, so no wait happens at all.
TEST_F(UpdateSequence, CommandsThatCannotBeWritten)
{
    const CommandFailure cases[] = {
        {"boot flag", sim::Mode::Firmware, {1}, -1,
         [](const Paint &p) { return restart_text(p) + p.red("set bootloader error.\n"); }},
        // The reader is gone once the boot flag is written.
        {"restart", sim::Mode::Firmware, {}, 1,
         [](const Paint &p) { return restart_text(p) + p.red("set reboot error.\n"); }},
        {"update init", sim::Mode::Boot, {1}, -1,
         [](const Paint &p) { return p.green("Start update firmware.\n") + p.red("update init error.\n"); }},
        {"serial", sim::Mode::Boot, {}, 1,
         [](const Paint &p) {
             return p.green("Start update firmware.\n") + p.red("read serial number error.\n");
         }},
    };
    for (const Paint &paint : outputs()) {
        for (const CommandFailure &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (paint.terminal ? " on a terminal" : ""));
            reset_updater_state();
            sim::ReaderOptions o = options();
            o.mode = c.mode;
            o.vanishAfterCommands = c.vanishAfterCommands;
            attach(o, c.refused);
            EXPECT_EQ(run(paint), c.output(paint));
            EXPECT_EQ(count("CMD_SYS_FLASH_ERASE"), 0u);
        }
    }
    EXPECT_TRUE(waits.empty());
}

TEST_F(UpdateSequence, SerialReplyUnreadable)
{
    sim::ReaderOptions o = options();
    o.mode = sim::Mode::Boot;
    o.vanishAfterReads = 1;  // the identity probe is the last read served
    attach(o);
    EXPECT_EQ(run(), "Start update firmware.\nread serial number error.\n");
}

// Block 17 fails, but the loop carries on down to block 0, which is left erased. The run ends in
// failure without its final restart, so the reader stays in its boot loader. A second run from the
// flash the first one left finds block 17 erased, writes it and succeeds.
TEST_F(UpdateSequence, FailedBlockThenASecondRunFinishes)
{
    sim::ReaderOptions o = options();
    o.failProgramBlock = 17;
    attach(o);
    std::string text = run();
    EXPECT_NE(text.find("Update block 18 ("), std::string::npos);
    EXPECT_NE(text.find("\nUpdate block 17 failure\n"), std::string::npos);
    // The loop goes on below the failed block.
    EXPECT_NE(text.find("\nUpdate block 17 failure\nUpdate block 16 ("), std::string::npos);
    EXPECT_NE(text.find("Update block 0 ("), std::string::npos);
    // 35 is the length of the final failure line, counting both newlines.
    EXPECT_EQ(text.substr(text.size() - 35), "\nUpdate firmware failure.try again\n");
    EXPECT_EQ(text.find("success.\n"), std::string::npos);

    // Block 0 erased again, boot flag still set, no restart after the update.
    const std::vector<uint8_t> left = model->application_image();
    EXPECT_TRUE(std::equal(kErasedBlock.begin(), kErasedBlock.end(), left.begin()));
    EXPECT_EQ(model->boot_flag()[0], 'B');
    EXPECT_EQ(count("CMD_SYS_REBOOT"), 1u);
    EXPECT_EQ(commands().back(), "CMD_SYS_FLASH_ERASE");
    let_reader_restart();
    EXPECT_EQ(model->mode(), sim::Mode::Boot);

    // The same reader without the fault, holding what the first run left.
    reset_updater_state();
    waits.clear();
    sim::ReaderOptions again = options();
    again.mode = sim::Mode::Boot;
    again.bootFlagSet = true;
    again.flashImage = left;
    attach(again);
    text = run();
    EXPECT_EQ(text.rfind("Start update firmware.\n", 0), 0u);
    EXPECT_NE(text.find("Update block 29 success\r"), std::string::npos);
    const std::string erasedCrc = hex4(erased_block_checksum(), false);
    EXPECT_NE(text.find("Update block 17 (" + erasedCrc + ")\r: success"), std::string::npos)
        << "the block left erased is written";
    EXPECT_NE(text.find("\nUpdate firmware success.\n"), std::string::npos);
    EXPECT_EQ(count("CMD_SYS_FLASH_ERASE"), 3u);  // block 0 before the loop, 17 and 0 in it
    let_reader_restart();
    EXPECT_EQ(model->identity_label(), kTarget);
    EXPECT_TRUE(model->application_image() == fwimage::make_image(kTarget));
}

// The reader's flash already holds the target, yet block 0 is erased before the loop and again
// inside it. It is then written as four 256-byte chunks. The only wait is the pause after the
// in-loop erase.
TEST_F(UpdateSequence, EveryBlockButTheFirstAlreadyMatches)
{
    sim::ReaderOptions o = options();
    o.mode = sim::Mode::Boot;
    o.flashImage = fwimage::make_image(kTarget);
    attach(o);
    std::string expected = "Start update firmware.\nSN:52415631\n";
    expected += "Erase block 0 (" + hex4(blockChecksums[0], true) + ").\n";
    expected += "Erase block 0 finished " + hex4(erased_block_checksum(), true) + "\n";
    for (int b = 29; b >= 1; --b)
        expected += "Update block " + std::to_string(b) + " success\r";
    expected += "Update block 0 (" + hex4(erased_block_checksum(), false) + ")\r: success";
    expected += "\nUpdate firmware success.\n";
    EXPECT_EQ(run(), expected);

    // Only block 0 was erased (twice) and written.
    std::vector<uint32_t> erased, written;
    for (const sim::CommandRecord &r : model->log()) {
        if (r.name == "CMD_SYS_FLASH_ERASE")
            erased.push_back(r.address);
        if (r.name == "CMD_SYS_FLASH_WRITE")
            written.push_back(r.address);
    }
    EXPECT_EQ(erased, (std::vector<uint32_t>{0x08004000, 0x08004000}));
    EXPECT_EQ(written, (std::vector<uint32_t>{0x08004000, 0x08004100, 0x08004200, 0x08004300}));
    EXPECT_EQ(waits, std::vector<DWORD>{300});
}

// Block 0 never verifies, so the run fails. Since the reader started in its boot loader, no boot
// flag is written at all.
TEST_F(UpdateSequence, WrongChecksumFailsTheBlockEveryTime)
{
    sim::ReaderOptions o = options();
    o.mode = sim::Mode::Boot;
    o.wrongChecksumBlock = 0;
    attach(o);
    std::string text = run();
    EXPECT_NE(text.find("\nUpdate block 0 failure\n\nUpdate firmware failure.try again\n"), std::string::npos);
    EXPECT_EQ(count("CMD_SYS_WRITE_BOOT_FLAG"), 0u);
}

}  // namespace

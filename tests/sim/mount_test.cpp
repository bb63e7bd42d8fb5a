// What only the mounted drive can show: reads that the kernel splits into
// chunks, the program's start-up checks, its signals, and a save file that
// survives the simulator being killed while writing it.
#include "sim_test_support.h"

#include "platform/test_seam.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

using MountTest = MountedDriveTest;

// Starts the simulator as a real mounted drive and checks behaviour only a mount shows: large
// reads split by the kernel, commands carried out on close, start-up refusals, signal handling and
// save files written safely. MountedDriveTest supplies `send`, `command` and `read_stream`, which
// go through the drive that a SimDrive spawns and mounts for the test. Tests that start the
// program themselves use `spawn` with a captured output file and record the pid and mount point in
// a StartedSim. `stop_process` sends the given signal and returns the exit code, so signal 0 is
// used to wait for a process that ends by itself, and pid is set to -1 once a process has been
// collected.
TEST_F(MountTest, LargeReadsArriveInChunksAndKeepTheStream)
{
    SimSetup setup;
    setup.rom = demo_rom(32u << 20);
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    // The init command must be answered with 512 bytes before the ROM stream starts at offset 0.
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    // One ReadFile of 12 MiB is one read(); the kernel passes it on in pieces.
    const uint32_t big = 12u << 20;
    Bytes first = read_stream(big);
    // Back-to-back 12 MiB reads continue the stream: the second covers 12 to 24 MiB, and the
    // 1024-byte read begins at 24 MiB, all inside the 32 MiB ROM.
    ASSERT_EQ(first.size(), big);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), setup.rom.begin()));
    Bytes second = read_stream(big);
    ASSERT_EQ(second.size(), big);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), setup.rom.begin() + big));
    Bytes small = read_stream(1024);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), setup.rom.begin() + 2 * big));
}

TEST_F(MountTest, CommandIsCarriedOutBeforeCloseReturns)
{
    SimSetup setup;
    setup.rom = demo_rom(1u << 20);
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    const int fd = open((drive.mount_point() + "/CMD.CMD").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const Bytes init = command(sim::CMD_N64_INIT);
    ASSERT_EQ(write(fd, init.data(), init.size()), 512);
    // After the write but before close, the log shows no trace of the command.
    EXPECT_EQ(drive.log_text().find("CMD_N64_INIT"), std::string::npos);
    ASSERT_EQ(close(fd), 0);
    // close returns only after the command has run, so the log already reports it done.
    EXPECT_NE(drive.log_text().find("CMD_N64_INIT [10 01]: done"), std::string::npos) << drive.log_text();
}

TEST_F(MountTest, SignalsUnmountCleanly)
{
    // Each signal gets its own folder and process, so a mount left behind by the first cannot hide
    // the second's result.
    for (int sig : {SIGINT, SIGTERM}) {
        TempFolder dir;
        StartedSim sim;
        sim.mountPoint = dir.file("mnt");
        mkdir(sim.mountPoint.c_str(), 0755);
        sim.pid = spawn({RAVREADER_SIM_PATH, "-f", sim.mountPoint}, dir.file("out"));
        ASSERT_TRUE(wait_for_file(sim.mountPoint + "/R-DRIVER.DMP", sim.pid)) << load_text(dir.file("out"));
        EXPECT_TRUE(is_mounted(sim.mountPoint));
        // An exit code of 0 after the signal means the program unmounted and ended cleanly.
        EXPECT_EQ(stop_process(sim.pid, sig), 0) << "signal " << sig;
        sim.pid = -1;
        EXPECT_FALSE(is_mounted(sim.mountPoint)) << "signal " << sig;
    }
}

TEST_F(MountTest, RefusesABusyFolder)
{
    TempFolder dir;
    StartedSim first;
    first.mountPoint = dir.file("mnt");
    mkdir(first.mountPoint.c_str(), 0755);
    first.pid = spawn({RAVREADER_SIM_PATH, "-f", first.mountPoint}, dir.file("first"));
    ASSERT_TRUE(wait_for_file(first.mountPoint + "/R-DRIVER.DMP", first.pid)) << load_text(dir.file("first"));

    StartedSim second;
    second.pid = spawn({RAVREADER_SIM_PATH, "-f", first.mountPoint}, dir.file("second"));
    // The second process fails on its own with exit code 1 and an "is busy" message, without
    // touching the first mount.
    EXPECT_EQ(stop_process(second.pid, 0), 1);
    second.pid = -1;
    EXPECT_NE(load_text(dir.file("second")).find("is busy"), std::string::npos) << load_text(dir.file("second"));
    // The first one still serves.
    EXPECT_TRUE(exists(first.mountPoint + "/DUMP.ROM"));
}

TEST_F(MountTest, RefusesBadStartingPoints)
{
    TempFolder dir;
    const std::string full = dir.file("full");
    mkdir(full.c_str(), 0755);
    store(full + "/somebody.txt", Bytes(3, 'x'));
    store(dir.file("bad.z64"), Bytes(64, 0x55));
    const std::string empty = dir.file("empty");
    mkdir(empty.c_str(), 0755);
    // Exit code 1 for a mount point that cannot be used, 2 for a bad option or cartridge; each
    // message is looked for in the captured output.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *message;
    } cases[] = {
        {{RAVREADER_SIM_PATH, "-f", full}, 1, "not empty"},
        {{RAVREADER_SIM_PATH, "-f", dir.file("nowhere")}, 1, "cannot be used"},
        {{RAVREADER_SIM_PATH, "-f", "--cart", dir.file("bad.z64"), empty}, 2, "not an N64 ROM image"},
        {{RAVREADER_SIM_PATH, "-f", "--cart", dir.file("none.z64"), empty}, 2, "cannot open ROM file"},
        {{RAVREADER_SIM_PATH, "-f", "--wrong-checksum-block", "30", empty}, 2, "bad value"},
        {{RAVREADER_SIM_PATH, "-f", "--save-type", "sram", empty}, 2, "need --cart"},
        {{RAVREADER_SIM_PATH, "-f", "--boot-label", "BOOT_OTHER", empty}, 2, "bad value"},
    };
    for (const Case &c : cases) {
        StartedSim sim;
        // The mount point is the last argument in every row, so is_mounted can check that nothing
        // was mounted there.
        sim.mountPoint = c.args.back();
        sim.pid = spawn(c.args, dir.file("out"));
        EXPECT_EQ(stop_process(sim.pid, 0), c.exitCode) << c.message;
        sim.pid = -1;
        EXPECT_NE(load_text(dir.file("out")).find(c.message), std::string::npos) << load_text(dir.file("out"));
        EXPECT_FALSE(is_mounted(sim.mountPoint));
    }
}

TEST_F(MountTest, RefusesToStartWithoutDevFuse)
{
    if (access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "unshare is not installed";
    TempFolder dir;
    const std::string mnt = dir.file("mnt");
    mkdir(mnt.c_str(), 0755);
    // A private mount namespace with an empty /dev: nothing outside it changes.
    StartedSim sim;
    sim.mountPoint = mnt;
    // In a private mount namespace a tmpfs hides /dev, then the shell execs the simulator with $0
    // as its path and $1 as the mount point.
    sim.pid = spawn({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                     "mount -t tmpfs none /dev && exec \"$0\" -f \"$1\"", RAVREADER_SIM_PATH, mnt},
                    dir.file("out"));
    const int exitCode = stop_process(sim.pid, 0);
    sim.pid = -1;
    const std::string out = load_text(dir.file("out"));
    // Output that never names the program means the shell failed before exec, so the test is
    // skipped rather than failed.
    if (out.find("ravreader-sim") == std::string::npos)
        GTEST_SKIP() << "no private mount namespace here: " << out;
    EXPECT_EQ(exitCode, 1) << out;
    EXPECT_NE(out.find("/dev/fuse is missing"), std::string::npos) << out;
    EXPECT_FALSE(is_mounted(mnt));
}

TEST_F(MountTest, RunsAsADaemonUntilUnmounted)
{
    TempFolder dir;
    StartedSim daemon;  // unmounting ends the daemon
    daemon.mountPoint = dir.file("mnt");
    mkdir(daemon.mountPoint.c_str(), 0755);
    // Without -f the program goes into the background once the drive is mounted.
    pid_t parent = spawn({RAVREADER_SIM_PATH, daemon.mountPoint}, dir.file("out"));
    // The starting process returns once the drive is mounted; the daemon serves on.
    EXPECT_EQ(stop_process(parent, 0), 0) << load_text(dir.file("out"));
    EXPECT_TRUE(is_mounted(daemon.mountPoint));
    EXPECT_TRUE(exists(daemon.mountPoint + "/R-DRIVER.DMP"));
}

// The simulator is killed while it rewrites the save file: the file must hold
// the old save, never a part of the new one, and the write must not pass for
// done in ravdump's device link.
TEST_F(MountTest, SaveFileSurvivesAKillInTheMiddleOfAWrite)
{
    const SimSetup setup = slow_save_setup();
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    // The save write is started on a slow save and the simulator killed part-way; reported is what
    // the device link counted as written.
    const KilledWrite write = kill_during_save_write(drive);
    ASSERT_TRUE(write.begun);
    EXPECT_EQ(write.reported, 0);  // the command file's close failed: nothing counts as written
    EXPECT_EQ(load(drive.save_path()), setup.initialSave);
}

TEST_F(MountTest, SaveFileHoldsTheNewContentOnceTheCommandIsClosed)
{
    SimSetup setup;
    setup.rom = demo_rom(1u << 20);
    setup.saveType = sim::SaveType::Sram32K;
    setup.initialSave = Bytes(32 * 1024, 0xA5);
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    const Bytes fresh(32 * 1024, 0x5A);
    // 66 * 512 is 33792 bytes: the 32 KiB of save plus two more sectors.
    ASSERT_EQ(send(n64_write_block(sim::N64_SAVE_BASE, fresh, 501)), 66 * 512u);
    // SIGKILL gives the simulator no chance to finish on exit, so the new save must already be on
    // disk, with no temporary file, once the command's close returned.
    kill(drive.pid(), SIGKILL);
    EXPECT_EQ(load(drive.save_path()), fresh);
    EXPECT_FALSE(exists(drive.save_path() + ".tmp"));
}

}  // namespace

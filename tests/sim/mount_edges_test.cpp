// The mounted drive as ordinary tools meet it: DUMP.ROM ends at the size it
// shows (so cp and cat finish), a save file cut short by a kill is cleaned up
// at the next start, and a file still open when the drive stops is released.
#include "sim_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

using MountEdges = MountedDriveTest;

TEST_F(MountEdges, DataFileReadsEndAtItsSize)
{
    SimSetup setup;
    setup.rom = demo_rom(1u << 20);
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    const int fd = open((drive.mount_point() + "/DUMP.ROM").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), sim::DATA_FILE_SIZE);
    Bytes buffer(8192);
    EXPECT_EQ(pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(1) << 40), 0);
    EXPECT_EQ(pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(sim::DATA_FILE_SIZE)), 0);
    // Across the end: only the bytes below it, the first of the stream.
    ASSERT_EQ(pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(sim::DATA_FILE_SIZE - 512)), 512);
    EXPECT_TRUE(std::equal(setup.rom.begin(), setup.rom.begin() + 512, buffer.begin()));
    close(fd);
}

// Killed in the middle of a save rewrite, the simulator leaves its temporary
// file; the next start with the same save file removes it and keeps the save.
TEST_F(MountEdges, TemporarySaveLeftByAKillIsRemovedAtTheNextStart)
{
    const SimSetup setup = slow_save_setup();
    SimDrive drive(Backend::Mounted, setup);
    ASSERT_TRUE(drive.ok()) << drive.error();
    const std::string save = drive.save_path();
    const std::string temp = save + ".tmp";
    ASSERT_TRUE(kill_during_save_write(drive).begun);
    force_unmount(drive.mount_point());
    ASSERT_TRUE(exists(temp));

    // The same cartridge and save again, at a mount point of its own.
    TempFolder dir;
    const std::string cart = dir.file("cart.z64");
    store(cart, setup.rom);
    const std::string mnt = dir.file("mnt");
    mkdir(mnt.c_str(), 0755);
    pid_t again = spawn({RAVREADER_SIM_PATH, "-f", "--cart", cart, "--save-type", "sram", "--save", save, mnt},
                        dir.file("out"));
    const bool up = wait_for_file(mnt + "/R-DRIVER.DMP", again);
    EXPECT_EQ(stop_process(again, SIGTERM), 0) << load_text(dir.file("out"));
    force_unmount(mnt);
    ASSERT_TRUE(up) << load_text(dir.file("out"));
    EXPECT_FALSE(exists(temp));
    EXPECT_EQ(load(save), setup.initialSave);
}

// The kernel sends no release for a file that is still open when the drive is
// stopped: the simulator must still end cleanly, with every file freed.
TEST_F(MountEdges, StopsCleanlyWithFilesStillOpen)
{
    TempFolder dir;
    const std::string mnt = dir.file("mnt");
    mkdir(mnt.c_str(), 0755);
    pid_t pid = spawn({RAVREADER_SIM_PATH, "-f", mnt}, dir.file("out"));
    ASSERT_TRUE(wait_for_file(mnt + "/R-DRIVER.DMP", pid)) << load_text(dir.file("out"));
    const int status = open((mnt + "/R-DRIVER.DMP").c_str(), O_RDONLY);
    const int cmd = open((mnt + "/CMD.CMD").c_str(), O_WRONLY);
    EXPECT_GE(status, 0);
    EXPECT_GE(cmd, 0);
    EXPECT_EQ(stop_process(pid, SIGTERM), 0) << load_text(dir.file("out"));
    force_unmount(mnt);
    if (status >= 0)
        close(status);
    if (cmd >= 0)
        close(cmd);
}

}  // namespace

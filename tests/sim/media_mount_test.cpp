// ravreader-sim with no mount point: the drive appears under /media as a
// removable drive that the platform layer finds by its volume label. This test
// changes the drives every other test process sees, so it runs alone
// (CTest resource lock "media_mounts").
#include "sim_test_support.h"

#include "platform/test_seam.h"
#include "platform/winapi.h"
#include "support/drive_lookup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

TEST(MediaMount, DefaultFolderIsAFoundRemovableDrive)
{
    std::string why;
    if (!can_mount(&why))
        GTEST_SKIP() << why;
    const std::string label = "RAVSIMTEST" + std::to_string(getpid() % 100000);
    StartedSim cleanup;
    cleanup.removeFolder = true;
    cleanup.mountPoint = "/media/" + label;
    struct stat st;
    ASSERT_NE(stat(cleanup.mountPoint.c_str(), &st), 0) << cleanup.mountPoint << " is in the way";

    TempFolder dir;
    cleanup.pid = spawn({RAVREADER_SIM_PATH, "-f", "--label", label}, dir.file("out"));
    std::ifstream out(dir.file("out"));
    ASSERT_TRUE(wait_for_file(cleanup.mountPoint + "/R-DRIVER.DMP", cleanup.pid))
        << std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());

    platform::clear_test_drives();
    const char found = support::removable_drive_labelled(label);
    ASSERT_NE(found, 0) << "no removable drive labelled " << label;

    const std::string status = std::string(1, found) + ":\\R-DRIVER.DMP";
    HANDLE h = CreateFileA(status.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 0x8000, nullptr, FILE_BEGIN);
    alignas(4096) static char buffer[1024];
    DWORD got = 0;
    ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(h);
    EXPECT_EQ(got, 1024u);
    EXPECT_STREQ(buffer, "N64_XKB03_FW312");

    // A clean stop unmounts and takes away the folder it made.
    EXPECT_EQ(stop_process(cleanup.pid, SIGTERM), 0);
    cleanup.pid = -1;
    EXPECT_FALSE(is_mounted(cleanup.mountPoint));
    EXPECT_NE(stat(cleanup.mountPoint.c_str(), &st), 0);
}

}  // namespace

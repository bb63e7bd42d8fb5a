// Mounts a real tmpfs under /media/<LABEL> and checks that the drive table
// finds it as a removable drive with that label. Needs root.
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MediaMount : public ::testing::Test {
protected:
    // Adding the pid keeps concurrent runs on separate mount points. "RAVPLAT" plus at most five
    // digits stays within the 19 bytes that letter_of passes for the label.
    std::string label = "RAVPLAT" + std::to_string(getpid() % 100000);
    std::string dir = "/media/" + label;
    // This records whether TearDown still has to unmount; the first test clears it after its own
    // unmount.
    bool mounted = false;
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        // The mkdir results are ignored because an existing directory is fine; any other problem
        // shows up as a failed mount, which skips the test.
        mkdir("/media", 0755);
        mkdir(dir.c_str(), 0755);
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
            rmdir(dir.c_str());
            GTEST_SKIP() << "cannot mount tmpfs here";
        }
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            umount2(dir.c_str(), MNT_DETACH);
        rmdir(dir.c_str());
    }
};

// The letter of the removable drive labelled `label`, or 0.
char letter_of(const std::string &label)
{
    // The scan starts at D and returns the first removable drive whose label matches.
    const DWORD mask = GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!(mask & (1u << (letter - 'A'))))
            continue;
        char root[3] = {letter, ':', 0};
        // The zeroed buffer, with 19 of its 20 bytes offered, always leaves a terminator for the
        // comparison.
        char name[20] = {};
        if (GetDriveTypeA(root) == DRIVE_REMOVABLE &&
            GetVolumeInformationA(root, name, 19, nullptr, nullptr, nullptr, nullptr, 0) &&
            label == name)
            return letter;
    }
    return 0;
}

}  // namespace

// The table is kept between calls until the kernel reports a mount change: a
// drive unmounted or mounted meanwhile must show at the very next call.
TEST_F(MediaMount, TheDriveTableFollowsUnmountAndMountAtOnce)
{
    // The label must be present, then gone right after the unmount, then back after the remount.
    // The letter is looked up again at that point because it may not be the one it had before.
    ASSERT_NE(letter_of(label), 0);
    ASSERT_EQ(umount2(dir.c_str(), MNT_DETACH), 0);
    mounted = false;
    EXPECT_EQ(letter_of(label), 0);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m"), 0);
    mounted = true;
    const char letter = letter_of(label);
    ASSERT_NE(letter, 0);
    // The file is written after the remount, so reading it through the letter proves the letter
    // now leads to the new tmpfs.
    std::ofstream(dir + "/R-DRIVER.DMP") << "again";
    const std::string path = std::string(1, letter) + ":\\R-DRIVER.DMP";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "again");
    CloseHandle(h);
}

TEST_F(MediaMount, AVolumeUnderMediaIsARemovableDriveWithItsLabel)
{
    std::ofstream(dir + "/R-DRIVER.DMP") << "status";
    // This check repeats letter_of but keeps the last matching letter rather than the first.
    DWORD mask = GetLogicalDrives();
    char found = 0;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!(mask & (1u << (letter - 'A'))))
            continue;
        char root[3] = {letter, ':', 0};
        char name[20] = {};
        if (GetDriveTypeA(root) == DRIVE_REMOVABLE &&
            GetVolumeInformationA(root, name, 19, nullptr, nullptr, nullptr, nullptr, 0) &&
            label == name)
            found = letter;
    }
    ASSERT_NE(found, 0) << "no drive letter for " << dir;

    std::string path = std::string(1, found) + ":\\R-DRIVER.DMP";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[1024] = {};
    DWORD got = 0;
    // An unbuffered read of the 6-byte file into 1024 bytes returns just those 6.
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "status");
    CloseHandle(h);

    std::string cmd = std::string(1, found) + ":\\CMD.CMD";
    h = CreateFileA(cmd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(h, "Z", 1, &got, nullptr));
    EXPECT_TRUE(CloseHandle(h));  // fsync on a removable volume
    // The stream reads one whitespace-separated word, which must be the single byte written
    // through the drive letter.
    std::ifstream in(dir + "/CMD.CMD");
    std::string s;
    in >> s;
    EXPECT_EQ(s, "Z");
}

/*
 * Tests the pure half of the drive table. parse_mountinfo reads lines in the kernel's mountinfo
 * layout into mount point, source and file system type, and unescape_mount_field undoes octal
 * escapes. drives_from_mounts gives letters to those entries, with predicates from the caller
 * deciding what is removable and what label each gets.
 */
#include "drive_table.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Mountinfo, ParsesFieldsAndUndoesOctalEscapes)
{
    // The type and source are found after the " - " separator, because the optional fields before
    // it vary in number (one on the first line, two on the second). A line without the separator
    // is dropped, so three entries remain.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/MY\\040CARD rw,nosuid shared:20 master:3 - vfat /dev/sdb1 rw\n"
        "41 22 0:50 / /run/media/user/N64READER rw - fuse.ravreader-sim ravreader-sim rw\n"
        "garbage line without separator\n";
    auto mounts = parse_mountinfo(text);
    ASSERT_EQ(mounts.size(), 3u);
    // "\040" is an octal escape for a space.
    EXPECT_EQ(mounts[1].mountPoint, "/media/MY CARD");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[2].fsType, "fuse.ravreader-sim");
}

TEST(Mountinfo, AMountPointMountedOverKeepsItsLastEntry)
{
    // When two entries share a mount point, the later one, mounted over the first, is kept.
    auto mounts = parse_mountinfo("30 1 0:1 / /media/X rw - tmpfs a rw\n"
                                  "31 30 0:2 / /media/X rw - vfat /dev/sdc1 rw\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].source, "/dev/sdc1");
}

TEST(Mountinfo, EscapesAreOnlyThreeOctalDigits)
{
    // "\134" is an octal backslash. An escape needs exactly three octal digits, so "\09", which
    // contains a non-octal digit, and "\04", cut short at the end, both stay literal.
    EXPECT_EQ(unescape_mount_field("a\\040b\\134c"), "a b\\c");
    EXPECT_EQ(unescape_mount_field("a\\09"), "a\\09");
    EXPECT_EQ(unescape_mount_field("end\\04"), "end\\04");
}

TEST(DriveLetters, RootIsCAndRemovableMountsFollowFromDSortedByMountPoint)
{
    std::vector<MountEntry> mounts = {
        {"/", "/dev/sda1", "ext4"},
        {"/media/ZED", "/dev/sdc1", "vfat"},
        {"/home", "/dev/sda2", "ext4"},
        {"/media/ALPHA", "/dev/sdb1", "vfat"},
    };
    // substr(7) drops the 7-character "/media/" prefix, so "/media/ALPHA" gets the label "LALPHA".
    auto removable = [](const MountEntry &m) { return m.mountPoint.rfind("/media/", 0) == 0; };
    auto label = [](const MountEntry &m) { return "L" + m.mountPoint.substr(7); };
    auto drives = drives_from_mounts(mounts, removable, label);
    // "/home" is not removable and gets no letter. "/" becomes C and is fixed. The removable
    // mounts take D and E in mount-point order, not input order.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_EQ(drives[0].type, DRIVE_FIXED);
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_EQ(drives[1].root, "/media/ALPHA");
    EXPECT_EQ(drives[1].label, "LALPHA");
    EXPECT_EQ(drives[1].type, DRIVE_REMOVABLE);
    EXPECT_EQ(drives[2].letter, 'E');
    EXPECT_EQ(drives[2].root, "/media/ZED");
}

TEST(DriveLetters, NoMoreThanTwentyThreeRemovableDrives)
{
    std::vector<MountEntry> mounts;
    for (int i = 0; i < 30; ++i)
        mounts.push_back({"/media/d" + std::to_string(100 + i), "x", "vfat"});
    auto drives = drives_from_mounts(mounts, [](const MountEntry &) { return true; },
                                     [](const MountEntry &) { return std::string(); });
    // D to Z are 23 letters, so mounts beyond the 23rd get none; the table holds 24 entries, and
    // the last one is Z.
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'Z');
}

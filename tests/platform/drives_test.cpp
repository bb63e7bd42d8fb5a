/*
 * Tests the drive seam. A test table of C, E and G stands in for the machine's drives, and
 * GetLogicalDrives, GetDriveTypeA, GetVolumeInformationA and resolve_path answer from it. Each
 * test installs the table in SetUp and clears it in TearDown. The last test clears it first and
 * checks the real table instead.
 */
#include "drive_table.h"

#include "platform/test_seam.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

namespace {

// C is a fixed drive at the host root. E and G set a label but no type, yet E is expected to
// report DRIVE_REMOVABLE. G is flagged so that its volume query fails.
class TestDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        Drive c;
        c.letter = 'C';
        c.type = DRIVE_FIXED;
        c.root = "/";
        Drive e;
        e.letter = 'E';
        e.label = "N64READER";
        e.root = "/tmp/reader-e";
        Drive g;
        g.letter = 'G';
        g.label = "BROKEN";
        g.root = "/tmp/reader-g";
        g.volumeQueryFails = true;
        set_test_drives({c, e, g});
    }
    void TearDown() override { clear_test_drives(); }
};

}  // namespace

TEST_F(TestDrives, MaskTypesAndLabels)
{
    // Bit n stands for letter 'A' + n, so C, E and G are bits 2, 4 and 6.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4) | (1u << 6));
    struct Case {
        const char *root;
        UINT type;
    } cases[] = {{"C:", DRIVE_FIXED}, {"E:", DRIVE_REMOVABLE}, {"e:\\", DRIVE_REMOVABLE},
                 {"E:/", DRIVE_REMOVABLE}, {"D:", DRIVE_NO_ROOT_DIR}, {"E:\\x", DRIVE_NO_ROOT_DIR},
                 {"", DRIVE_NO_ROOT_DIR}};
    // Roots match without regard to case and with either separator or none. A path below a root
    // ("E:\x"), a letter not in the table and an empty string all give DRIVE_NO_ROOT_DIR.
    for (const Case &c : cases)
        EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;

    char label[20];
    // The 'x' fill means EXPECT_STREQ passes only if the call wrote the label and its terminator;
    // 19 bytes leaves room for "N64READER" and the terminator.
    std::memset(label, 'x', sizeof label);
    ASSERT_TRUE(GetVolumeInformationA("E:", label, 19, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "N64READER");
}

TEST_F(TestDrives, AFailingOrTooSmallVolumeQueryLeavesTheBufferAlone)
{
    char label[20] = "previous";
    // G fails through its flag, D is not in the table, and E fails because 5 bytes cannot hold its
    // 10-byte label. None of the three writes into the buffer.
    EXPECT_FALSE(GetVolumeInformationA("G:", label, 19, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(GetVolumeInformationA("D:", label, 19, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(GetVolumeInformationA("E:", label, 5, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "previous");
}

// Drive paths land under the drive root with backslashes turned into slashes, and a bare "E:"
// gives the root plus "/". C's root "/" gives "/tmp/x.n64" with no doubled slash. Host and
// relative paths pass through unchanged, and an unknown letter fails.
TEST_F(TestDrives, DrivePathsMapBelowTheDriveRoot)
{
    struct Case {
        const char *path;
        bool ok;
        std::string host;
    } cases[] = {
        {"E:\\CMD.CMD", true, "/tmp/reader-e/CMD.CMD"},
        {"e:/DUMP.ROM", true, "/tmp/reader-e/DUMP.ROM"},
        {"E:\\sub\\file.bin", true, "/tmp/reader-e/sub/file.bin"},
        {"E:", true, "/tmp/reader-e/"},
        {"C:\\tmp\\x.n64", true, "/tmp/x.n64"},
        {"/home/user/game.n64", true, "/home/user/game.n64"},
        {"relative/game.n64", true, "relative/game.n64"},
        {"F:\\CMD.CMD", false, ""},
    };
    for (const Case &c : cases) {
        ResolvedPath r;
        ASSERT_EQ(resolve_path(c.path, r), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(r.hostPath, c.host) << c.path;
        }
    }
}

TEST(RealDrives, DriveCIsTheRootFileSystem)
{
    // The table is cleared first so that the machine's real drives answer; C must exist and be
    // fixed.
    clear_test_drives();
    EXPECT_TRUE(GetLogicalDrives() & (1u << 2));
    EXPECT_EQ(GetDriveTypeA("C:"), DRIVE_FIXED);
    EXPECT_FALSE(GetLogicalDrives() & 3u);  // A and B never exist
}

/*
 * Tests the CRC-16 used on command sectors and the writes of the command file. The fixture puts
 * one reader folder on drive E and finds it, so send_command and the helpers built on it write
 * CMD.CMD there. Each test then reads the file back, or a recording volume counts the writes.
 * Every 512-byte sector sent starts with 0x5A and ends with the big-endian CRC-16 of its first 510
 * bytes.
 */
#include "device/command.h"
#include "device/reader_files.h"
#include "device/system_commands.h"
#include "device/transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/temp_folder.h"

using namespace device;
using namespace support;

namespace {

TEST(Crc16, TableIsXmodem)
{
    EXPECT_EQ(crc16Table[0], 0x0000);
    EXPECT_EQ(crc16Table[1], 0x1021);
    EXPECT_EQ(crc16Table[2], 0x2042);
    EXPECT_EQ(crc16Table[128], 0x9188);
    EXPECT_EQ(crc16Table[255], 0x1EF0);
}

TEST(Crc16, CoversAllButTheLastTwoBytes)
{
    uint8_t data[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xAB, 0xCD};
    // crc16(data, n) covers only the first n - 2 bytes. Here the last two bytes have no effect, a
    // count of 10 covers one byte less, and a count of 2 or less gives 0.
    EXPECT_EQ(crc16(data, 11), 0x31C3);
    data[9] = 0x00;
    data[10] = 0xFF;
    EXPECT_EQ(crc16(data, 11), 0x31C3);
    EXPECT_NE(crc16(data, 10), 0x31C3);
    for (int32_t n : {-5, 0, 1, 2})
        EXPECT_EQ(crc16(data, n), 0) << n;
}

// A reader on drive E backed by a temporary folder.
class CommandFile : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override
    {
        // The status file carries the identity label. The lower-case hint c: starts the search at
        // C, so the reader on E is found.
        folder.write("R-DRIVER.DMP", status_file("N64_XKB03_FW312"));
        platform::Drive d;
        d.letter = 'E';
        d.label = "N64READER";
        d.root = folder.path();
        platform::set_test_drives({d});
        ASSERT_TRUE(find_device("c:"));
    }
    void TearDown() override { platform::clear_test_drives(); }
};

struct SectorCase {
    const char *name;
    std::function<uint32_t()> send;
    Bytes head;  // bytes 0.. of the sector
    // The expected CRC bytes at offsets 510 and 511, high byte first.
    uint8_t crcHigh, crcLow;
};

TEST_F(CommandFile, SingleSectorCommandsHaveTheirExactBytes)
{
    const SectorCase cases[] = {
        {"CMD_N64_INIT", [] { return uint32_t(device_init()); }, {0x5A, 0x10, 0x01}, 0xB3, 0x7F},
        {"CMD_SYS_REBOOT", [] { return uint32_t(reboot_device()); }, {0x5A, 0xF0, 0xFF}, 0x76, 0x5B},
        {"CMD_N64_SET_ADDRESS", [] { return uint32_t(n64_set_address(N64_ROM_BASE)); },
         {0x5A, 0x10, 0x02, 0x00, 0x00, 0x00, 0x10}, 0xFE, 0x77},
    };
    for (const SectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each helper reports the 512 bytes of one sector.
        EXPECT_EQ(c.send(), 512u);
        Bytes sector = folder.read("CMD.CMD");
        ASSERT_EQ(sector.size(), 512u);
        // Everything after the head, up to the CRC, is zero.
        Bytes expected(512, 0);
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        expected[510] = c.crcHigh;
        expected[511] = c.crcLow;
        EXPECT_EQ(sector, expected);
    }
}

TEST_F(CommandFile, LengthZeroLeavesAnEmptyCommandFile)
{
    folder.write("CMD.CMD", Bytes(512, 0x11));
    uint8_t unused = 0;
    // A length of zero writes nothing to the buffer and truncates the old 512-byte file to empty.
    EXPECT_EQ(send_command(&unused, 0), 0u);
    ASSERT_TRUE(folder.exists("CMD.CMD"));
    EXPECT_TRUE(folder.read("CMD.CMD").empty());
    EXPECT_EQ(unused, 0);
}

TEST_F(CommandFile, EverySectorOfABufferIsStampedAndTheWholeBufferReplacesTheFile)
{
    // A 4096-byte file beforehand shows that the new 1024 bytes replace the file rather than
    // overwrite its start.
    folder.write("CMD.CMD", Bytes(4096, 0x11));
    Bytes buffer(1024, 0);
    buffer[1] = 0x10;
    buffer[2] = 0x04;
    buffer[512 + 1] = 0x10;
    buffer[512 + 2] = 0x04;
    buffer[512 + 3] = 0x02;  // differs from the first sector, so the CRCs differ
    EXPECT_EQ(send_command(buffer.data(), 1024), 1024u);
    // Each sector gets its own marker and its own CRC, computed over that sector alone.
    for (size_t s : {0u, 512u}) {
        EXPECT_EQ(buffer[s], 0x5A) << s;
        uint16_t crc = crc16(buffer.data() + s, 512);
        EXPECT_EQ(buffer[s + 510], crc >> 8) << s;
        EXPECT_EQ(buffer[s + 511], crc & 0xFF) << s;
    }
    EXPECT_NE(Bytes(buffer.begin() + 510, buffer.begin() + 512),
              Bytes(buffer.begin() + 1022, buffer.end()));
    EXPECT_EQ(folder.read("CMD.CMD"), buffer);
}

TEST_F(CommandFile, NothingIsWrittenWhenTheDriveIsGone)
{
    // With no drives listed, no command is written and device_init reports 0.
    platform::set_test_drives({});
    Bytes buffer(512, 0);
    EXPECT_EQ(send_command(buffer.data(), 512), 0u);
    EXPECT_EQ(device_init(), 0);
    EXPECT_FALSE(folder.exists("CMD.CMD"));
}

TEST(CommandWrite, ABufferOfTwoSectorsGoesInOneWrite)
{
    auto volume = attach_recording_volume('F', "N64READER");
    volume->files["R-DRIVER.DMP"] = status_file("N64_XKB03_FW312");
    ASSERT_TRUE(find_device("c:"));
    Bytes buffer(1024, 0);
    EXPECT_EQ(send_command(buffer.data(), 1024), 1024u);
    // One open of the command file with a single 1024-byte write, not one write per sector.
    ASSERT_EQ(volume->commandWrites.size(), 1u);
    EXPECT_EQ(volume->commandWrites[0], std::vector<uint32_t>{1024});
    platform::clear_test_drives();
}

TEST(WholeFile, ReplacesAnExistingFileAndReportsTheCount)
{
    TempFolder folder;
    folder.write("dump.n64", pattern(5000));
    const Bytes data = pattern(700, 3);
    const std::string path = folder.file("dump.n64");
    // A 700-byte write replaces a 5000-byte file and leaves it exactly 700 bytes long.
    EXPECT_EQ(write_whole_file(path.c_str(), data.data(), 700), 700u);
    EXPECT_EQ(folder.read("dump.n64"), data);
    // A negative length writes nothing and returns 0, but it still empties the file.
    EXPECT_EQ(write_whole_file(path.c_str(), data.data(), -1), 0u);
    EXPECT_TRUE(folder.read("dump.n64").empty());
    const std::string impossible = folder.file("missing-folder/dump.n64");
    // A path inside a folder that does not exist cannot be opened, so the count is 0.
    EXPECT_EQ(write_whole_file(impossible.c_str(), data.data(), 700), 0u);
}

}  // namespace

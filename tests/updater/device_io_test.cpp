// Finding the reader, the 1 KiB-aligned reads and the writing of command files.
#include "test_support.h"

#include "updater/device_io.h"
#include "updater/process_state.h"
#include "updater/protocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

using namespace ravflash;
using namespace updater_test;

namespace {

class DeviceIo : public ::testing::Test {
protected:
    void SetUp() override { reset_updater_state(); }
    void TearDown() override { platform::clear_test_drives(); }

    // Returns a volume whose identity is the given label; as the probe test shows, the identity is
    // read at offset 0x8000 of R-DRIVER.DMP.
    std::shared_ptr<RecordingVolume> reader(const std::string &label)
    {
        auto v = std::make_shared<RecordingVolume>();
        v->set_identity(label);
        return v;
    }
};

TEST_F(DeviceIo, ScanStartsAtDAndTakesTheLowestReader)
{
    // A and C hold readers but lie below D, where the scan starts, so they are never read. Fixed D
    // and E, which has no identity, are passed over. F is the first match, and G is not read
    // because the scan stops at F.
    auto onA = reader("N64_XKB03_FW301"), onC = reader("N64_XKB03_FW302");
    auto noStatus = std::make_shared<RecordingVolume>();
    auto onF = reader("N64_XKB03_FW312"), onG = reader("BOOT_XKBP2");
    platform::Drive fixedD = removable_drive('D', reader("N64_XKB03_FW303"));
    fixedD.type = DRIVE_FIXED;
    platform::set_test_drives({removable_drive('A', onA), removable_drive('C', onC), fixedD,
                               removable_drive('E', noStatus, "EMPTY"), removable_drive('F', onF, "N64"),
                               removable_drive('G', onG)});

    EXPECT_EQ(find_device(0, nullptr), 1);
    EXPECT_EQ(driveLetter, 'F');
    EXPECT_STREQ(identityBuffer, "N64_XKB03_FW312");
    // volumeName takes the drive's volume label, not the identity.
    EXPECT_STREQ(volumeName, "N64");
    EXPECT_TRUE(onA->reads.empty());
    EXPECT_TRUE(onC->reads.empty());
    EXPECT_TRUE(onG->reads.empty());
}

TEST_F(DeviceIo, FailedScanKeepsTheLastLetterTriedAndTheOldLabel)
{
    platform::set_test_drives({removable_drive('E', reader("N64_XKB03_FW312"))});
    ASSERT_EQ(find_device(0, nullptr), 1);

    platform::Drive fixedH = removable_drive('H', reader("N64_XKB03_FW312"));
    fixedH.type = DRIVE_FIXED;
    // B is below the scan start, E has no identity and H is fixed, so nothing matches. The letter
    // left behind is H, the last one tried, while identityBuffer keeps the previous scan's value
    // and volumeName holds E's label.
    platform::set_test_drives({removable_drive('B', reader("N64_XKB03_FW300")),
                               removable_drive('E', std::make_shared<RecordingVolume>(), "NOREADER"), fixedH});
    EXPECT_EQ(find_device(0, nullptr), 0);
    EXPECT_EQ(driveLetter, 'H');
    EXPECT_STREQ(identityBuffer, "N64_XKB03_FW312");
    EXPECT_STREQ(volumeName, "NOREADER");
}

TEST_F(DeviceIo, ScanWithoutDrivesFromDLeavesTheLetterAlone)
{
    platform::set_test_drives({removable_drive('C', reader("N64_XKB03_FW312"))});
    // Only C exists, and it is below D, so no letter is tried and the preset Q survives.
    // identityBuffer stays as reset_updater_state left it.
    driveLetter = 'Q';
    EXPECT_EQ(find_device(0, nullptr), 0);
    EXPECT_EQ(driveLetter, 'Q');
    EXPECT_EQ(identityBuffer[0], '\0');
}

TEST_F(DeviceIo, LetterIsProbedAsGiven)
{
    auto onE = reader("N64_XKB03_FW312"), onF = reader("BOOT_XKBP2");
    platform::set_test_drives({removable_drive('E', onE), removable_drive('F', onF)});

    // A nonzero letter probes only that drive, so E's volume is never read.
    EXPECT_EQ(find_device('F', nullptr), 1);
    EXPECT_STREQ(identityBuffer, "BOOT_XKBP2");
    EXPECT_TRUE(onE->reads.empty());

    EXPECT_EQ(find_device('e', nullptr), 1);
    EXPECT_EQ(driveLetter, 'e');  // not converted to upper case
    EXPECT_STREQ(identityBuffer, "N64_XKB03_FW312");

    // probe_drive records the letter even when no drive has it, and the failed probe leaves
    // identityBuffer as it was.
    EXPECT_EQ(probe_drive('X', nullptr), 0);
    EXPECT_EQ(driveLetter, 'X');
    EXPECT_STREQ(identityBuffer, "N64_XKB03_FW312");
}

TEST_F(DeviceIo, FilterComparesTheFirstThreeBytes)
{
    platform::set_test_drives({removable_drive('D', reader("SFC_XKB02_FW100")),
                               removable_drive('E', reader("N64_XKB03_FW312"))});
    // The filter is three bytes compared with the start of the identity, so it needs no
    // terminator.
    const uint8_t n64[3] = {'N', '6', '4'};
    EXPECT_EQ(find_device(0, n64), 1);
    EXPECT_EQ(driveLetter, 'E');
    const uint8_t pce[3] = {'P', 'C', 'E'};
    EXPECT_EQ(find_device(0, pce), 0);
}

TEST_F(DeviceIo, FullSixteenByteLabelStaysTerminated)
{
    auto v = reader("ABCDEFGHIJKLMNOP");
    // The label fills all 16 bytes, so the 'Z' right after it must not appear: identityBuffer is
    // terminated after 16 characters.
    v->files["R-DRIVER.DMP"][0x8010] = 'Z';  // the byte after the label
    platform::set_test_drives({removable_drive('D', v)});
    ASSERT_EQ(find_device(0, nullptr), 1);
    EXPECT_EQ(std::string(identityBuffer), "ABCDEFGHIJKLMNOP");
}

TEST_F(DeviceIo, ProbeReadsTheIdentityAsAShortAlignedRead)
{
    auto v = reader("N64_XKB03_FW312");
    platform::set_test_drives({removable_drive('D', v)});
    ASSERT_EQ(find_device(0, nullptr), 1);
    ASSERT_EQ(v->reads.size(), 1u);
    EXPECT_EQ(v->reads[0].file, "R-DRIVER.DMP");
    EXPECT_EQ(v->reads[0].offset, 0x8000u);
    // A read shorter than 1 KiB is widened to 2048 bytes, starting at the 1 KiB boundary at or
    // below the offset.
    EXPECT_EQ(v->reads[0].length, 2048u);
}

// Describes one read_data call. offset and length are what the caller asks for; the other fields
// are what RecordingVolume must see and where in the file the delivered bytes must come from.
struct AlignedRead {
    uint32_t offset;
    uint32_t length;
    uint64_t readFrom;       // where the file is read
    uint32_t readLength;     // how much is asked of it
    uint32_t deliveredFrom;  // file offset of the first byte delivered
};

class AlignedReads : public DeviceIo, public ::testing::WithParamInterface<AlignedRead> {};

TEST_P(AlignedReads, DeliverFromTheRightPlace)
{
    const AlignedRead c = GetParam();
    auto v = std::make_shared<RecordingVolume>();
    // The file is 16 MiB plus 2 KiB, so the 2048-byte read at 0x1000000 in the last case ends
    // exactly at the end of the file.
    std::vector<uint8_t> data(0x1000800);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
    v->files["DUMP.ROM"] = data;
    platform::set_test_drives({removable_drive('D', v)});
    driveLetter = 'D';

    // Eight spare bytes preset to 0xEE catch any write past the length.
    std::vector<uint8_t> dst(c.length + 8, 0xEE);
    EXPECT_EQ(read_data(c.offset, dst.data(), c.length), c.length);
    ASSERT_EQ(v->reads.size(), 1u);
    EXPECT_EQ(v->reads[0].offset, c.readFrom);
    EXPECT_EQ(v->reads[0].length, c.readLength);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + c.length, data.begin() + c.deliveredFrom));
    EXPECT_EQ(dst[c.length], 0xEE);  // nothing written past the length asked for
}

// Under 1 KiB, the read is 2048 bytes from the rounded-down offset and the bytes are taken from
// the exact offset: 0x83FF plus 1023 ends at 0x87FE, still inside 0x8000 to 0x87FF. From 1 KiB up,
// delivery also starts at the rounded offset, so a 1024-byte read at 0x8005 delivers from 0x8000.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignedReads,
    ::testing::Values(AlignedRead{0x8000, 16, 0x8000, 2048, 0x8000},
                      AlignedRead{0x8005, 2, 0x8000, 2048, 0x8005},
                      AlignedRead{0x83FF, 1023, 0x8000, 2048, 0x83FF},
                      AlignedRead{0x8005, 1024, 0x8000, 1024, 0x8000},  // long reads start aligned
                      AlignedRead{0x0, 4096, 0x0, 4096, 0x0},
                      // Above 16 MiB the whole offset is kept.
                      AlignedRead{0x1000005, 2, 0x1000000, 2048, 0x1000005}),
    [](const ::testing::TestParamInfo<AlignedRead> &info) {
        // Names such as Read16At0x8000 keep each case's test name distinct and made only of
        // letters and digits.
        char name[48];
        std::snprintf(name, sizeof name, "Read%uAt0x%X", info.param.length, info.param.offset);
        return std::string(name);
    });

TEST_F(DeviceIo, ShortReadPastTheEndDeliversZerosAndTheLengthAsked)
{
    auto v = std::make_shared<RecordingVolume>();
    // The file ends at 0x8004, so a 4-byte read at 0x8002 has only two real bytes to give.
    v->files["R-DRIVER.DMP"] = std::vector<uint8_t>(0x8004, 0xAB);
    platform::set_test_drives({removable_drive('D', v)});
    driveLetter = 'D';
    uint8_t dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    // The count returned is the full 4 asked for; the two missing bytes come back as zeros and
    // dst[4] is left untouched.
    EXPECT_EQ(read_status(0x8002, dst, 4), 4u);
    EXPECT_EQ(dst[0], 0xAB);
    EXPECT_EQ(dst[1], 0xAB);
    EXPECT_EQ(dst[2], 0x00);
    EXPECT_EQ(dst[3], 0x00);
    EXPECT_EQ(dst[4], 0xEE);
}

TEST_F(DeviceIo, FailedReadsGiveZeroAndLeaveTheBuffer)
{
    auto v = reader("N64_XKB03_FW312");
    platform::set_test_drives({removable_drive('D', v)});
    driveLetter = 'D';
    uint8_t dst[4] = {1, 2, 3, 4};

    // A null buffer fails before any file is opened.
    EXPECT_EQ(read_status(0, nullptr, 16), 0u);
    EXPECT_TRUE(v->reads.empty());  // nothing opened for a null buffer

    // Once reads fail, both a short read and a 2 KiB read return 0 and leave the caller's buffer
    // as it was.
    v->refuseReads = true;
    EXPECT_EQ(read_status(0, dst, 2), 0u);
    EXPECT_EQ(read_status(0, dst, 2048), 0u);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 2);

    driveLetter = 'K';  // no such drive
    EXPECT_EQ(read_data(0, dst, 4), 0u);
}

TEST_F(DeviceIo, ReadsGoToTheFileNamedByTheLetter)
{
    auto onD = reader("N64_XKB03_FW312");
    onD->files["DUMP.ROM"] = {9, 8, 7};
    auto onE = reader("BOOT_XKBP2");
    platform::set_test_drives({removable_drive('D', onD), removable_drive('E', onE)});
    driveLetter = 'E';
    char label[16];
    // read_status reads the label area of the drive named by driveLetter, here E; 11 bytes are
    // asked for and the first 10 compared.
    EXPECT_EQ(read_status(0x8000, label, 11), 11u);
    EXPECT_EQ(std::string(label, 10), "BOOT_XKBP2");
    driveLetter = 'D';
    uint8_t data[3];
    EXPECT_EQ(read_data(0, data, 3), 3u);
    EXPECT_EQ(data[0], 9);
    // read_data goes to DUMP.ROM, not to the status file.
    EXPECT_EQ(onD->reads.back().file, "DUMP.ROM");
}

TEST(Crc16, XmodemCheckValueAndShortLengths)
{
    // The CRC covers all but the last two bytes. Over the 11 bytes it gives 0x31C3, the XMODEM
    // check value for the nine digits, so 0xAA and 0xBB are left out. With two or fewer bytes
    // nothing is covered and the result is 0.
    const uint8_t text[] = "123456789\xAA\xBB";
    EXPECT_EQ(crc16(text, 11), 0x31C3);
    EXPECT_EQ(crc16(text, 2), 0);
    EXPECT_EQ(crc16(text, 1), 0);
    EXPECT_EQ(crc16(text, 0), 0);
}

// Points driveLetter at D, an empty RecordingVolume, so every command file written lands in
// volume->commands.
class SendCommand : public DeviceIo {
protected:
    void SetUp() override
    {
        DeviceIo::SetUp();
        volume = std::make_shared<RecordingVolume>();
        platform::set_test_drives({removable_drive('D', volume)});
        driveLetter = 'D';
    }
    std::shared_ptr<RecordingVolume> volume;
};

// A sector's group and code go in bytes 1 and 2, and its address, little-endian, from byte 3;
// crcHigh and crcLow are the bytes expected at offsets 510 and 511.
struct KnownSector {
    uint8_t group, code;
    uint32_t address;
    uint8_t crcHigh, crcLow;
};

TEST_F(SendCommand, StampsMagicAndCrcOfKnownSectors)
{
    const KnownSector cases[] = {
        {0x10, 0x01, 0, 0xB3, 0x7F},           // CMD_N64_INIT
        {0xF0, 0xFF, 0, 0x76, 0x5B},           // CMD_SYS_REBOOT
        {0x10, 0x02, 0x10000000, 0xFE, 0x77},  // CMD_N64_SET_ADDRESS of the ROM base
    };
    for (const KnownSector &c : cases) {
        uint8_t sector[SECTOR_SIZE] = {};
        sector[1] = c.group;
        sector[2] = c.code;
        put_le32(sector + 3, c.address);
        // send_command returns the bytes written, stamps byte 0 with 0x5A and puts the CRC, high
        // byte first, in the sector's last two bytes.
        EXPECT_EQ(send_command(sector, SECTOR_SIZE), 512);
        const std::vector<uint8_t> &sent = volume->commands.back();
        ASSERT_EQ(sent.size(), 512u);
        EXPECT_EQ(sent[0], 0x5A);
        EXPECT_EQ(sent[510], c.crcHigh) << std::hex << int(c.group) << " " << int(c.code);
        EXPECT_EQ(sent[511], c.crcLow);
    }
}

TEST_F(SendCommand, TwoSectorsGoInOneWrite)
{
    uint8_t buffer[1024] = {};
    buffer[1] = 0xF0;
    buffer[513] = 0xF0;
    buffer[514] = 0x01;
    // Each full 512-byte sector is stamped on its own, but all 1024 bytes reach the drive as one
    // command file; the sectors' different contents give different CRCs.
    EXPECT_EQ(send_command(buffer, sizeof buffer), 1024);
    ASSERT_EQ(volume->commands.size(), 1u);
    auto sectors = sectors_of(volume->commands[0]);
    ASSERT_EQ(sectors.size(), 2u);
    EXPECT_TRUE(sector_is_stamped(sectors[0]));
    EXPECT_TRUE(sector_is_stamped(sectors[1]));
    EXPECT_NE(sectors[0][510] << 8 | sectors[0][511], sectors[1][510] << 8 | sectors[1][511]);
}

TEST_F(SendCommand, ZeroLengthLeavesAnEmptyCommandFile)
{
    uint8_t buffer[1] = {0x77};
    // A zero length still creates the command file, empty, and leaves the caller's buffer
    // untouched.
    EXPECT_EQ(send_command(buffer, 0), 0);
    ASSERT_EQ(volume->commands.size(), 1u);
    EXPECT_TRUE(volume->commands[0].empty());
    EXPECT_EQ(buffer[0], 0x77);
}

TEST_F(SendCommand, TrailingPartOfASectorIsSentUnstamped)
{
    // Stamping it would write the CRC past the end of the buffer.
    std::vector<uint8_t> buffer(600, 0x11);
    // 600 bytes is one full sector plus 88 bytes: only the first 512 get the magic byte and the
    // CRC, and the remaining 88 are written unchanged.
    EXPECT_EQ(send_command(buffer.data(), 600), 600);
    ASSERT_EQ(volume->commands.size(), 1u);
    const std::vector<uint8_t> &sent = volume->commands[0];
    EXPECT_TRUE(sector_is_stamped(std::vector<uint8_t>(sent.begin(), sent.begin() + 512)));
    EXPECT_EQ(sent[512], 0x11);
    EXPECT_EQ(sent[599], 0x11);
}

TEST_F(SendCommand, UncreatableCommandFileGivesZero)
{
    // When the command file cannot be created, the result is 0 and nothing is recorded.
    volume->refuseCommands = true;
    uint8_t sector[SECTOR_SIZE] = {};
    EXPECT_EQ(send_command(sector, SECTOR_SIZE), 0);
    EXPECT_TRUE(volume->commands.empty());
}

TEST_F(SendCommand, CommandFileOnAFolderDrive)
{
    // A drive backed by a real folder: the command file is a file there.
    char folder[] = "/tmp/ravflash_drive_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    platform::Drive d;
    d.letter = 'E';
    d.label = "FOLDER";
    d.root = folder;
    platform::set_test_drives({d});
    driveLetter = 'E';
    uint8_t sector[SECTOR_SIZE] = {};
    sector[1] = 0x10;
    sector[2] = 0x01;
    EXPECT_EQ(send_command(sector, SECTOR_SIZE), 512);
    // The command file is CMD.CMD at the drive's root.
    const std::string path = std::string(folder) + "/CMD.CMD";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Room for 600 bytes, so a file longer than 512 would show in n.
    uint8_t back[600];
    size_t n = std::fread(back, 1, sizeof back, f);
    std::fclose(f);
    EXPECT_EQ(n, 512u);
    EXPECT_EQ(back[0], 0x5A);
    // This is the same sector as the first known case, so the CRC high byte is the same 0xB3.
    EXPECT_EQ(back[510], 0xB3);
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

// The system commands' sectors, chunking and replies.
#include "test_support.h"

#include "updater/device_io.h"
#include "updater/process_state.h"
#include "updater/system_commands.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ravflash;
using namespace updater_test;

namespace {

// A reader showing the boot loader label on drive D. driveLetter is set directly, so the commands
// go to D with no probe.
class SystemCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_updater_state();
        volume = std::make_shared<RecordingVolume>();
        volume->set_identity("BOOT_XKBP2");
        platform::set_test_drives({removable_drive('D', volume)});
        driveLetter = 'D';
    }
    void TearDown() override { platform::clear_test_drives(); }

    // The one sector of the last command, checked for magic and CRC.
    std::vector<uint8_t> last_sector()
    {
        // EXPECT is used instead of ASSERT because the helper returns a value. The empty vector
        // then makes the callers' size ASSERT fail rather than index out of range.
        EXPECT_FALSE(volume->commands.empty());
        if (volume->commands.empty())
            return {};
        auto sectors = sectors_of(volume->commands.back());
        EXPECT_EQ(sectors.size(), 1u);
        EXPECT_TRUE(sector_is_stamped(sectors[0]));
        return sectors[0];
    }

    // By default the check stops at 510, so the sector's last two bytes are not required to be
    // zero.
    static bool zero_from(const std::vector<uint8_t> &sector, size_t from, size_t to = 510)
    {
        for (size_t i = from; i < to; ++i)
            if (sector[i] != 0)
                return false;
        return true;
    }

    std::shared_ptr<RecordingVolume> volume;
};

// One argument to set_boot_flag, paired with the four bytes it must put at offsets 3 to 6.
struct BootFlagCase {
    int flags;
    uint8_t bytes3to6[4];
};

// Flags 0 and 1 send their value at byte 4 (0 or 1). 0x80 sends four 0xFF bytes, and 0x81 sends
// the letters BOOT. Every form uses group 0xF0, code 0x07, leaves the rest zero and returns 512.
TEST_F(SystemCommands, SetBootFlagForms)
{
    const BootFlagCase cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {0, 1, 0, 0}},
        {0x80, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x81, {'B', 'O', 'O', 'T'}},
    };
    for (const BootFlagCase &c : cases) {
        EXPECT_EQ(set_boot_flag(c.flags), 512);
        std::vector<uint8_t> s = last_sector();
        ASSERT_EQ(s.size(), 512u);
        EXPECT_EQ(s[1], 0xF0);
        EXPECT_EQ(s[2], 0x07);
        EXPECT_EQ(0, std::memcmp(&s[3], c.bytes3to6, 4)) << "flags " << c.flags;
        EXPECT_TRUE(zero_from(s, 7));
    }
}

struct SimpleCommand {
    const char *name;
    int (*send)();
    uint8_t code;
};

// Fits flash_erase_block to SimpleCommand's int() signature with a fixed address, whose
// little-endian bytes the test then checks.
int erase_app_base() { return flash_erase_block(0x0800B400); }

TEST_F(SystemCommands, SingleSectorCommands)
{
    const SimpleCommand cases[] = {
        {"update_init", update_init, 0x0A},
        {"reboot_device", reboot_device, 0xFF},
        {"flash_erase_block", erase_app_base, 0xE0},
    };
    for (const SimpleCommand &c : cases) {
        EXPECT_EQ(c.send(), 512) << c.name;
        std::vector<uint8_t> s = last_sector();
        ASSERT_EQ(s.size(), 512u);
        EXPECT_EQ(s[1], 0xF0) << c.name;
        EXPECT_EQ(s[2], c.code) << c.name;
        if (c.code == 0xE0) {
            EXPECT_EQ(s[3], 0x00);
            EXPECT_EQ(s[4], 0xB4);
            EXPECT_EQ(s[5], 0x00);
            EXPECT_EQ(s[6], 0x08);
            EXPECT_TRUE(zero_from(s, 7));
        } else {
            EXPECT_TRUE(zero_from(s, 3)) << c.name;
        }
    }
}

// When the command file cannot be written, every command returns 0, flash_write included.
TEST_F(SystemCommands, CommandsReportAnUnwritableCommandFile)
{
    volume->refuseCommands = true;
    const uint8_t src[4] = {};
    EXPECT_EQ(set_boot_flag(1), 0);
    EXPECT_EQ(update_init(), 0);
    EXPECT_EQ(reboot_device(), 0);
    EXPECT_EQ(flash_erase_block(0x08004000), 0);
    EXPECT_EQ(flash_write(0x08004000, src, 4), 0);
}

struct Chunk {
    uint32_t address;
    uint32_t length;
};

// Each parameter pairs a length with the chunks flash_write must produce for it.
class FlashWrite : public SystemCommands, public ::testing::WithParamInterface<std::pair<uint32_t, std::vector<Chunk>>> {};

// Each 256-byte chunk goes in its own sector, at the start address plus the bytes before it, and
// all sectors go in one command write. Each sector holds the address at bytes 3 to 6, the length
// at bytes 7 and 8, zeros at 9 to 11, then the data followed by zeros.
TEST_P(FlashWrite, SendsChunksOf256InOneWrite)
{
    const uint32_t length = GetParam().first;
    const std::vector<Chunk> &chunks = GetParam().second;
    std::vector<uint8_t> src(length);
    for (uint32_t i = 0; i < length; ++i)
        src[i] = static_cast<uint8_t>(i * 13 + 1);

    EXPECT_EQ(flash_write(0x08004000, src.data(), length), static_cast<int>(chunks.size() * 512));
    ASSERT_EQ(volume->commands.size(), 1u);
    auto sectors = sectors_of(volume->commands[0]);
    ASSERT_EQ(volume->commands[0].size(), chunks.size() * 512);
    uint32_t from = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        const std::vector<uint8_t> &s = sectors[k];
        EXPECT_TRUE(sector_is_stamped(s));
        EXPECT_EQ(s[1], 0xF0);
        EXPECT_EQ(s[2], 0xE4);
        uint32_t address = s[3] | s[4] << 8 | s[5] << 16 | uint32_t(s[6]) << 24;
        EXPECT_EQ(address, chunks[k].address);
        EXPECT_EQ(uint32_t(s[7] | s[8] << 8), chunks[k].length);
        EXPECT_TRUE(zero_from(s, 9, 12));
        EXPECT_EQ(0, std::memcmp(&s[12], src.data() + from, chunks[k].length));
        EXPECT_TRUE(zero_from(s, 12 + chunks[k].length));
        from += chunks[k].length;
    }
}

// 1024 bytes give four full chunks, 300 gives 256 plus 44 at 0x08004100, and 0 gives one empty
// command and a return of 0.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FlashWrite,
    ::testing::Values(
        std::make_pair(1024u, std::vector<Chunk>{{0x08004000, 256}, {0x08004100, 256}, {0x08004200, 256},
                                                 {0x08004300, 256}}),
        std::make_pair(300u, std::vector<Chunk>{{0x08004000, 256}, {0x08004100, 44}}),
        std::make_pair(256u, std::vector<Chunk>{{0x08004000, 256}}),
        std::make_pair(0u, std::vector<Chunk>{})),
    [](const ::testing::TestParamInfo<std::pair<uint32_t, std::vector<Chunk>>> &info) {
        // The instance name comes from the length, for example Length300.
        return "Length" + std::to_string(info.param.first);
    });

// 0x80000000 bytes is 0x800000 chunks, and times 512 that reaches 2^32. 0xFFFFFF01 rounds up to
// 0x1000000 chunks. Each is refused before any command file opens.
TEST_F(SystemCommands, FlashWriteRefusesMoreSectorsThanOneWriteCarries)
{
    const uint8_t src[4] = {};
    for (uint32_t length : {0x80000000u, 0xFFFFFF01u, 0xFFFFFFFFu}) {
        EXPECT_EQ(flash_write(0x08004000, src, length), 0) << length;
        EXPECT_EQ(volume->commandOpens, 0) << length;
    }
}

// The reply bytes 0x34 and 0x12 give 0x1234, and the third byte is ignored. Address 0x08004400
// puts 0x44 at byte 4. An unreadable reply gives 0.
TEST_F(SystemCommands, FlashChecksumIsTheLittleEndianReply)
{
    volume->set_reply({0x34, 0x12, 0x99});
    EXPECT_EQ(flash_block_checksum(0x08004400), 0x1234);
    std::vector<uint8_t> s = last_sector();
    ASSERT_EQ(s.size(), 512u);
    EXPECT_EQ(s[2], 0xE2);
    EXPECT_EQ(s[4], 0x44);
    ASSERT_FALSE(volume->reads.empty());
    EXPECT_EQ(volume->reads.back().offset, 0u);

    volume->refuseReads = true;
    EXPECT_EQ(flash_block_checksum(0x08004400), 0);
}

// Only the first 8 of the 9 reply bytes are copied, and the call returns 1. If the command cannot
// be written, nothing is read and the buffer stays untouched; if the reply cannot be read, the
// call returns 0.
TEST_F(SystemCommands, ReadSerialReadsTheReplyOnlyAfterTheCommand)
{
    volume->set_reply({1, 2, 3, 4, 5, 6, 7, 8, 9});
    uint8_t serial[8] = {};
    EXPECT_EQ(read_serial(serial, 8), 1);
    EXPECT_EQ(serial[0], 1);
    EXPECT_EQ(serial[7], 8);
    EXPECT_EQ(last_sector()[2], 0x04);

    volume->reads.clear();
    volume->refuseCommands = true;
    uint8_t untouched[8] = {};
    EXPECT_EQ(read_serial(untouched, 8), 0);
    EXPECT_TRUE(volume->reads.empty());
    EXPECT_EQ(untouched[0], 0);

    volume->refuseCommands = false;
    volume->refuseReads = true;
    EXPECT_EQ(read_serial(untouched, 8), 0);
}

}  // namespace

// Commands with a reply read the status file only when their command was
// written: the status file then still holds an older reply, which must not pass
// for the new one.
#include "device/reader_files.h"
#include "device/system_commands.h"
#include "device/transfer.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/temp_folder.h"

using namespace device;
using namespace support;

namespace {

class CommandsRefused : public ::testing::Test {
protected:
    std::shared_ptr<RecordingVolume> volume;
    void SetUp() override
    {
        volume = attach_recording_volume('E', "N64READER");
        // The status file starts out holding a 1024-byte reply of 0x42 bytes. An operation that
        // read it without having written its command would either copy those bytes into dst or
        // report success from them.
        volume->files["R-DRIVER.DMP"] = status_file("N64_XKB03_FW312", Bytes(1024, 0x42));
        volume->files["DUMP.ROM"] = pattern(0x10000);
        ASSERT_TRUE(find_device("c:"));
        // The reads made by find_device are dropped, so each test sees only the reads its own
        // calls make.
        volume->reads.clear();
        // This is set after find_device, so discovery runs with commands still accepted. From here
        // on, every command write is refused.
        volume->refuseCommands = true;
    }
    void TearDown() override { platform::clear_test_drives(); }
};

struct ReplyCase {
    const char *name;
    std::function<bool(uint8_t *dst)> call;  // true when the operation reported success
};

TEST_F(CommandsRefused, NoReplyIsReadWhenTheCommandCouldNotBeWritten)
{
    const ReplyCase cases[] = {
        {"eeprom_read", [](uint8_t *dst) { return eeprom_read(0, dst, 1) != 0; }},
        {"read_boot_flag", [](uint8_t *dst) { return read_boot_flag(dst, 4); }},
        {"read_aux", [](uint8_t *dst) { return read_aux(dst, 64); }},
        {"read_serial", [](uint8_t *dst) { return read_serial(dst, 16); }},
        {"flash_block_checksum", [](uint8_t *dst) { return flash_block_checksum(0x08004000, dst); }},
        {"query_boot_flag", [](uint8_t *) { return query_boot_flag(); }},
        {"read at the save base", [](uint8_t *dst) { return n64_read(N64_SAVE_BASE, dst, 512) != 0; }},
    };
    // Every case must report failure, leave all 512 bytes of the 0xEE fill untouched, and make no
    // read of the volume at all.
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes dst(512, 0xEE);
        EXPECT_FALSE(c.call(dst.data()));
        EXPECT_EQ(dst, Bytes(512, 0xEE));
        EXPECT_TRUE(volume->reads.empty());
    }
}

TEST_F(CommandsRefused, ReadsElsewhereNeedNoCommand)
{
    // With commands refused, a read at the ROM base still returns the data file's bytes, and
    // read_status_8k still succeeds. Neither of them depends on a command being written.
    Bytes dst(512, 0xEE);
    EXPECT_EQ(n64_read(N64_ROM_BASE, dst.data(), 512), 512);
    EXPECT_EQ(dst, Bytes(pattern(512)));
    EXPECT_TRUE(read_status_8k(dst.data(), 16));
}

TEST_F(CommandsRefused, QueryBootFlagLooksAtByteZeroOfTheReply)
{
    // Once commands are accepted again, the stale reply's byte 0 (0x42) is nonzero and counts as
    // set. Zeroing that byte flips the result, and the last read is a whole 1024-byte read at
    // offset 0.
    volume->refuseCommands = false;
    EXPECT_TRUE(query_boot_flag());
    volume->files["R-DRIVER.DMP"][0] = 0;
    EXPECT_FALSE(query_boot_flag());
    ASSERT_FALSE(volume->reads.empty());
    EXPECT_EQ(volume->reads.back().length, 1024u);
    EXPECT_EQ(volume->reads.back().offset, 0u);
}

TEST_F(CommandsRefused, TheSecondStatusAreaIsReadAtEightKilobytes)
{
    // Only byte 0x2000 is marked. read_status_8k must read one 1024-byte block at that offset,
    // copy out just the 16 bytes asked for, and write no command.
    volume->files["R-DRIVER.DMP"][0x2000] = 0x77;
    uint8_t dst[16] = {};
    EXPECT_TRUE(read_status_8k(dst, 16));
    EXPECT_EQ(dst[0], 0x77);
    ASSERT_EQ(volume->reads.size(), 1u);
    EXPECT_EQ(volume->reads[0].offset, 0x2000u);
    EXPECT_EQ(volume->reads[0].length, 1024u);
    EXPECT_TRUE(volume->commandWrites.empty());
}

}  // namespace

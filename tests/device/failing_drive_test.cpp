// A drive that fails part-way: a command file taken only in part, a command
// file whose close fails (the reader carries a command out at the close), and
// reads that deliver less than asked. None of them may pass for a whole
// transfer.
#include "device/command.h"
#include "device/reader_files.h"
#include "device/transfer.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/bytes.h"
#include "support/faulty_volume.h"
#include "support/recording_volume.h"

using namespace device;
using namespace support;

namespace {

class FailingDrive : public ::testing::Test {
protected:
    std::shared_ptr<RecordingVolume> recording = std::make_shared<RecordingVolume>();
    std::shared_ptr<FaultyVolume> volume;
    void SetUp() override
    {
        recording->files["R-DRIVER.DMP"] = status_file("N64_XKB03_FW312", pattern(1024, 1));
        recording->files["DUMP.ROM"] = pattern(0x10000, 2);
        volume = attach_faulty_volume('E', recording);
        ASSERT_TRUE(find_device("c:"));
    }
    void TearDown() override { platform::clear_test_drives(); }
};

struct WriteCase {
    const char *name;
    std::function<int32_t()> send;
    int32_t whole;  // what the command gives when it all arrives
};

const Bytes kBlock = pattern(8192, 3);
const int32_t kAddresses[2] = {N64_SAVE_BASE, N64_SAVE_BASE + 2};
const int32_t kValues[2] = {0x1234, 0x5678};

// Commands of more than one sector.
const WriteCase kLongCommands[] = {
    {"8 KiB block", [] { return n64_write_block(N64_SAVE_BASE, kBlock.data(), 8192); }, 16384},
    {"EEPROM block", [] { return eeprom_write(0, kBlock.data(), 1); }, 1024},
    {"two words", [] { return n64_write_words(kAddresses, kValues, 2); }, 1024},
};

TEST_F(FailingDrive, ACommandFileTakenInPartIsAFailedWrite)
{
    for (const WriteCase &c : kLongCommands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), c.whole);
    }
    volume->writeLimit = 512;  // the first sector arrives, the rest does not
    for (const WriteCase &c : kLongCommands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), 0);
        EXPECT_EQ(recording->commands.back().size(), 512u);
    }
    EXPECT_EQ(device_init(), 512);  // a command that fits still goes
}

TEST_F(FailingDrive, ACommandFileThatCannotBeClosedIsAFailedWrite)
{
    volume->failClose = [](const Bytes &) { return true; };
    for (const WriteCase &c : kLongCommands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(), 0);
    }
    EXPECT_EQ(device_init(), 0);
    EXPECT_EQ(n64_set_address(N64_SAVE_BASE), 0);
    EXPECT_EQ(volume->failedCloses, 5);
    EXPECT_TRUE(recording->commands.empty());  // nothing reached the reader
}

TEST_F(FailingDrive, AShortReadGivesWhatArrivedAndCopiesNoMore)
{
    volume->readLimit = 100;
    const Bytes reply = pattern(1024, 1);
    const Bytes stream = pattern(0x10000, 2);
    struct ReadCase {
        const char *name;
        std::function<int32_t(uint8_t *)> read;
        const Bytes &source;
    };
    const ReadCase cases[] = {
        {"status file", [](uint8_t *dst) { return int32_t(read_status(0, dst, 512)); }, reply},
        {"EEPROM reply", [](uint8_t *dst) { return eeprom_read(0, dst, 1); }, reply},
        {"data stream", [](uint8_t *dst) { return n64_read(N64_ROM_BASE, dst, 512); }, stream},
        {"save memory", [](uint8_t *dst) { return n64_read(N64_SAVE_BASE, dst, 512); }, stream},
        {"long read", [](uint8_t *dst) { return int32_t(read_data(0, dst, 2048)); }, stream},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes dst(2048, 0xEE);
        EXPECT_EQ(c.read(dst.data()), 100);
        EXPECT_EQ(slice(dst, 0, 100), slice(c.source, 0, 100));
        EXPECT_EQ(slice(dst, 100, 1948), Bytes(1948, 0xEE));
    }
}

TEST_F(FailingDrive, AShortReadThatHoldsTheRequestIsWhole)
{
    volume->readLimit = 600;  // less than the kilobyte read, more than asked
    Bytes dst(600, 0xEE);
    EXPECT_EQ(read_status(0, dst.data(), 512), 512u);
    EXPECT_EQ(slice(dst, 0, 512), slice(pattern(1024, 1), 0, 512));
    EXPECT_EQ(slice(dst, 512, 88), Bytes(88, 0xEE));
}

}  // namespace

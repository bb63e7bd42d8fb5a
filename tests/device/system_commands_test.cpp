/*
 * These tests cover the system-group commands against the simulated reader, and in places against
 * a recording volume. They check each command's sector layout, how replies are handled, the
 * refusal of payloads that do not fit a sector, and that nothing is sent once the drive is gone.
 * Flash commands run on a reader started in boot mode and unlocked with update_init. Boot loader
 * entry and exit are checked as read, write and read-back sequences over each starting flag. The
 * command counts come from mark/since, and command_file shows the last command file written.
 */
#include "device/system_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sim_fixture.h"
#include "support/recording_volume.h"

using namespace device;
using namespace devtest;
using namespace support;

namespace {

// These are the two flag values the model reports: the marker when the flag is set, and four 0xFF
// bytes when it is clear.
const Bytes kSet = {'B', 'O', 'O', 'T'};
const Bytes kClear = {0xFF, 0xFF, 0xFF, 0xFF};

Bytes flag_of(const sim::ReaderModel &model)
{
    const std::array<uint8_t, 4> f = model.boot_flag();
    return Bytes(f.begin(), f.end());
}

class SystemCommands : public SimReader {};

TEST_F(SystemCommands, SerialNumberIsTheReply)
{
    start();
    Bytes dst(16, 0xEE);
    const size_t from = mark();
    EXPECT_TRUE(read_serial(dst.data(), 16));
    ASSERT_EQ(since(from).size(), 1u);
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_READ_SERIAL);
    // The reply is compared against the model's serial zero-padded to 16 bytes, so a shorter
    // serial fills the rest of dst with zeros.
    Bytes expected(16, 0);
    std::copy(model->options().serial.begin(), model->options().serial.end(), expected.begin());
    EXPECT_EQ(dst, expected);
}

TEST_F(SystemCommands, NothingIsReadOrWrittenWhenTheDriveIsGone)
{
    start();
    // All test drives are removed after start. Every operation must then return false or 0, leave
    // dst untouched, and make the model count no command files.
    platform::set_test_drives({});
    Bytes dst(16, 0xEE);
    const Bytes payload(4, 0);
    EXPECT_FALSE(read_serial(dst.data(), 16));
    EXPECT_FALSE(read_boot_flag(dst.data(), 4));
    EXPECT_FALSE(query_boot_flag());
    EXPECT_FALSE(read_aux(dst.data(), 16));
    EXPECT_FALSE(read_status_8k(dst.data(), 16));
    EXPECT_FALSE(flash_block_checksum(0x08004000, dst.data()));
    EXPECT_EQ(dst, Bytes(16, 0xEE));
    EXPECT_FALSE(write_boot_flag(payload.data(), 4));
    EXPECT_EQ(set_boot_flag(true), 0);
    EXPECT_FALSE(write_aux(payload.data(), 4));
    EXPECT_FALSE(update_init());
    EXPECT_EQ(reboot_device(), 0);
    EXPECT_FALSE(flash_erase_block(0x08004000));
    EXPECT_FALSE(flash_write(0x08004000, payload.data(), 4));
    EXPECT_FALSE(flash_write_alt(0x08004000, payload.data(), 4));
    EXPECT_FALSE(enter_boot_loader());
    EXPECT_FALSE(leave_boot_loader());
    EXPECT_EQ(model->counters().commandFiles, 0u);
}

TEST_F(SystemCommands, FlagFormSetsAndClearsTheBootFlag)
{
    start();
    EXPECT_EQ(set_boot_flag(true), 512);
    Bytes file = command_file();
    expect_sector_head(file, 0, GROUP_SYS, CMD_SYS_WRITE_BOOT_FLAG);
    Bytes params(507, 0);
    // The slice starts at sector byte 3, so index 1 is sector byte 4. The flag form puts 1 there
    // for true and leaves every parameter byte zero for false.
    params[1] = 1;  // byte 4
    EXPECT_EQ(slice(file, 3, 507), params);
    EXPECT_EQ(flag_of(*model), kSet);

    EXPECT_EQ(set_boot_flag(false), 512);
    EXPECT_EQ(slice(command_file(), 3, 507), Bytes(507, 0));
    EXPECT_EQ(flag_of(*model), kClear);
}

TEST_F(SystemCommands, MarkerFormCarriesThePayloadFromByteThree)
{
    start();
    // The marker form copies the four payload bytes from byte 3, and byte 7 stays zero. The last
    // command file being a read-boot-flag sector shows that query_boot_flag issues its own read.
    EXPECT_TRUE(write_boot_flag(kSet.data(), 4));
    EXPECT_EQ(slice(command_file(), 3, 5), (Bytes{'B', 'O', 'O', 'T', 0}));
    Bytes reply(4, 0);
    EXPECT_TRUE(read_boot_flag(reply.data(), 4));
    EXPECT_EQ(reply, kSet);
    EXPECT_TRUE(query_boot_flag());
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_READ_BOOT_FLAG);
}

TEST_F(SystemCommands, PayloadsThatDoNotFitTheSectorAreNotSent)
{
    start();
    const Bytes payload = pattern(600, 5);
    const size_t from = mark();
    // The parameter area runs from byte 3 up to the CRC at 510, which is 507 bytes. Lengths of 508
    // and -1 are therefore refused before any command is carried out, while 507 is accepted and
    // copied byte for byte.
    EXPECT_FALSE(write_boot_flag(payload.data(), 508));
    EXPECT_FALSE(write_aux(payload.data(), 508));
    EXPECT_FALSE(write_aux(payload.data(), -1));
    EXPECT_TRUE(since(from).empty());
    EXPECT_TRUE(write_aux(payload.data(), 507));
    EXPECT_EQ(slice(command_file(), 3, 507), slice(payload, 0, 507));
}

TEST_F(SystemCommands, AuxAreaRoundTrips)
{
    start();
    const Bytes payload = pattern(507, 8);
    EXPECT_TRUE(write_aux(payload.data(), 507));
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_WRITE_AUX);
    Bytes back(507, 0);
    // Each operation writes a fresh command file: after the read, sector 0 holds the read-aux
    // command rather than the write.
    EXPECT_TRUE(read_aux(back.data(), 507));
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_READ_AUX);
    EXPECT_EQ(back, payload);
}

TEST_F(SystemCommands, SecondStatusAreaIsReadWithoutACommand)
{
    start();
    Bytes area(16, 0xEE);
    const size_t from = mark();
    // No command is carried out; the 16 bytes must match what the model holds at offset 0x2000 of
    // its status data.
    EXPECT_TRUE(read_status_8k(area.data(), 16));
    EXPECT_TRUE(since(from).empty());
    Bytes expected(16);
    ASSERT_EQ(model->read_status(0x2000, expected.data(), 16), 16u);
    EXPECT_EQ(area, expected);
}

TEST_F(SystemCommands, RebootTakesTheDriveAwayForTheRestart)
{
    start();
    // Reboot reports one 512-byte sector written. Afterwards the model is absent, and find_device
    // fails until the reader returns.
    EXPECT_EQ(reboot_device(), 512);
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_REBOOT);
    EXPECT_FALSE(model->present());
    EXPECT_FALSE(find_device("c:"));
}

// The boot loader's flash commands: update_init unlocks programming.
class FlashCommands : public SimReader {
protected:
    // 0x08004000 + 3 * 1024 is 0x08004C00. Little-endian that is 00 4C 00 08, the bytes that the
    // erase and checksum commands carry from byte 3.
    static constexpr uint32_t kBlock = 0x08004000 + 3 * 1024;
    void SetUp() override
    {
        sim::ReaderOptions options;
        options.mode = sim::Mode::Boot;
        start(options);
        // Flash commands are tested only after update_init has made the model report its flash
        // unlocked.
        ASSERT_TRUE(update_init());
        expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_UPDATE_INIT);
        ASSERT_TRUE(model->flash_unlocked());
    }
    // model->flash() is indexed from 0x08000000, so kBlock lies at offset 0x4C00.
    Bytes stored_block() const { return slice(model->flash(), kBlock - 0x08000000, 1024); }
};

TEST_F(FlashCommands, EraseAndChecksumNameTheBlockByItsAddress)
{
    EXPECT_TRUE(flash_erase_block(kBlock));
    Bytes file = command_file();
    expect_sector_head(file, 0, GROUP_SYS, CMD_SYS_FLASH_ERASE);
    EXPECT_EQ(slice(file, 3, 4), (Bytes{0x00, 0x4C, 0x00, 0x08}));
    EXPECT_EQ(stored_block(), Bytes(1024, 0xFF));

    uint8_t sum[2] = {};
    EXPECT_TRUE(flash_block_checksum(kBlock, sum));
    expect_sector_head(command_file(), 0, GROUP_SYS, CMD_SYS_FLASH_CHECKSUM);
    EXPECT_EQ(slice(command_file(), 3, 4), (Bytes{0x00, 0x4C, 0x00, 0x08}));
    const Bytes erased(1024, 0xFF);
    const uint16_t expected = crc16(erased.data(), 1024 + 2);  // the reader's checksum
    // The checksum reply is little-endian: sum[0] is the low byte and sum[1] the high byte.
    EXPECT_EQ(sum[0] | sum[1] << 8, expected);
}

struct ChunkCase {
    int32_t length;
    std::vector<uint32_t> chunks;
};

TEST_F(FlashCommands, WritesAreCutInto472ByteChunksOfOneCommand)
{
    // The cases split 1000 into 472 + 472 + 56 and 473 into 472 + 1. An exact 472 gives a single
    // sector, and 1 gives a single byte.
    const ChunkCase cases[] = {{1000, {472, 472, 56}}, {472, {472}}, {473, {472, 1}}, {1, {1}}};
    const Bytes data = pattern(1024, 17);
    for (const ChunkCase &c : cases) {
        SCOPED_TRACE(c.length);
        // Both write codes must produce the same sector layout, differing only in the code byte.
        for (uint8_t code : {CMD_SYS_FLASH_WRITE, CMD_SYS_FLASH_WRITE_ALT}) {
            const bool sent = code == CMD_SYS_FLASH_WRITE ? flash_write(kBlock, data.data(), c.length)
                                                          : flash_write_alt(kBlock, data.data(), c.length);
            EXPECT_TRUE(sent);
            const Bytes file = command_file();
            ASSERT_EQ(file.size(), c.chunks.size() * 512);
            uint32_t offset = 0;
            for (size_t k = 0; k < c.chunks.size(); ++k) {
                expect_sector_head(file, k, GROUP_SYS, code);
                const size_t s = k * 512;
                // Each sector holds the chunk address little-endian at byte 3 and the length in
                // two bytes at 7, followed by three zero bytes. The data starts at byte 12, and
                // its 498-byte area ends before the CRC, with the unused tail zeroed.
                const uint32_t a = kBlock + offset, n = c.chunks[k];
                EXPECT_EQ(slice(file, s + 3, 9),
                          (Bytes{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
                                 uint8_t(n), uint8_t(n >> 8), 0, 0, 0}));
                EXPECT_EQ(slice(file, s + 12, n), slice(data, offset, n));
                EXPECT_EQ(slice(file, s + 12 + n, 498 - n), Bytes(498 - n, 0));
                offset += n;
            }
        }
    }
}

TEST_F(FlashCommands, WrittenBlocksReadBackThroughTheChecksum)
{
    // The reader undoes the serial-number combination the updater applies.
    Bytes plain = pattern(1024, 23), sent = plain;
    // kBlock is 3072 bytes past 0x08004000, a multiple of 8, so the block's first byte is combined
    // with serial[0].
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] ^= model->options().serial[(kBlock - 0x08004000 + i) % 8];
    ASSERT_TRUE(flash_erase_block(kBlock));
    EXPECT_TRUE(flash_write(kBlock, sent.data(), 1024));
    EXPECT_EQ(stored_block(), plain);
    uint8_t sum[2] = {};
    ASSERT_TRUE(flash_block_checksum(kBlock, sum));
    // resize appends two zero bytes, so the expected CRC covers the block followed by two zeros,
    // 1026 bytes in all.
    plain.resize(1026);
    EXPECT_EQ(sum[0] | sum[1] << 8, crc16(plain.data(), 1026));
}

TEST_F(FlashCommands, EmptyWritesLeaveAnEmptyCommandFile)
{
    const Bytes data(16, 0);
    for (int32_t length : {0, -1}) {
        // Zero and negative lengths fail, yet a command file is still written, and it is empty.
        EXPECT_FALSE(flash_write(kBlock, data.data(), length));
        EXPECT_TRUE(command_file().empty());
        EXPECT_FALSE(flash_write_alt(kBlock, data.data(), length));
        EXPECT_TRUE(command_file().empty());
    }
}

// enter_boot_loader / leave_boot_loader: (initial flag, operation) -> commands and result.
struct BootCase {
    const char *name;
    bool flagSetAtStart;
    bool enter;
    // These are the model's names for the commands it carries out, in order, between mark and the
    // end of the operation.
    std::vector<std::string> commands;
    Bytes flagAfter;
};

// This lets gtest print a case by its name in failure messages.
void PrintTo(const BootCase &c, std::ostream *out)
{
    *out << c.name;
}

class BootLoader : public SimReader, public ::testing::WithParamInterface<BootCase> {};

TEST_P(BootLoader, WritesTheMarkerOnlyWhenItIsNotInPlaceAndConfirmsIt)
{
    const BootCase &c = GetParam();
    sim::ReaderOptions options;
    options.bootFlagSet = c.flagSetAtStart;
    start(options);
    const size_t from = mark();
    EXPECT_TRUE(c.enter ? enter_boot_loader() : leave_boot_loader());
    std::vector<std::string> names;
    for (const sim::CommandRecord &r : since(from))
        names.push_back(r.name);
    EXPECT_EQ(names, c.commands);
    EXPECT_EQ(flag_of(*model), c.flagAfter);
}

// When the flag already matches the operation, only one read is issued. Otherwise the sequence is
// read, write, then a read-back that must show the new flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootLoader,
    ::testing::Values(
        BootCase{"EnterWhenClear", false, true,
                 {"CMD_SYS_READ_BOOT_FLAG", "CMD_SYS_WRITE_BOOT_FLAG", "CMD_SYS_READ_BOOT_FLAG"}, kSet},
        BootCase{"EnterWhenSet", true, true, {"CMD_SYS_READ_BOOT_FLAG"}, kSet},
        BootCase{"LeaveWhenSet", true, false,
                 {"CMD_SYS_READ_BOOT_FLAG", "CMD_SYS_WRITE_BOOT_FLAG", "CMD_SYS_READ_BOOT_FLAG"}, kClear},
        BootCase{"LeaveWhenClear", false, false, {"CMD_SYS_READ_BOOT_FLAG"}, kClear}),
    [](const ::testing::TestParamInfo<BootCase> &info) { return info.param.name; });

TEST(BootLoaderMarkers, AreWrittenWholeFromByteThreeAndMustReadBack)
{
    // A reader whose reply never shows either marker.
    auto volume = attach_recording_volume('E', "N64READER");
    // The status reply holds four zero bytes, which is neither marker, so the read-back never
    // confirms the write.
    volume->files["R-DRIVER.DMP"] = status_file("N64_XKB03_FW312", Bytes(4, 0));
    ASSERT_TRUE(find_device("c:"));
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter);
        volume->commands.clear();
        EXPECT_FALSE(enter ? enter_boot_loader() : leave_boot_loader());
        // Both operations fail, but only after all three commands. The write carries the whole
        // marker from byte 3, with byte 7 left zero.
        ASSERT_EQ(volume->commands.size(), 3u);
        expect_sector_head(volume->commands[0], 0, GROUP_SYS, CMD_SYS_READ_BOOT_FLAG);
        expect_sector_head(volume->commands[1], 0, GROUP_SYS, CMD_SYS_WRITE_BOOT_FLAG);
        expect_sector_head(volume->commands[2], 0, GROUP_SYS, CMD_SYS_READ_BOOT_FLAG);
        Bytes marker = enter ? kSet : kClear;
        marker.push_back(0);
        EXPECT_EQ(slice(volume->commands[1], 3, 5), marker);
    }
    // A plain TEST has no fixture TearDown, so the drives are cleared by hand.
    platform::clear_test_drives();
}

TEST_F(SystemCommands, AFlagThatDoesNotChangeIsReportedAsFailure)
{
    sim::ReaderOptions options;
    options.ignoredCommands = {0xF007};  // the reader ignores CMD_SYS_WRITE_BOOT_FLAG
    start(options);
    // Because the write is ignored, the read-back still shows the flag clear, and
    // enter_boot_loader reports failure.
    EXPECT_FALSE(enter_boot_loader());
    EXPECT_EQ(flag_of(*model), kClear);
}

}  // namespace

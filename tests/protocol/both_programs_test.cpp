// ravdump's device link and ravflash in one process: each keeps its own
// functions in its own namespace, and where both send the same command they
// write the same bytes to the reader.
#include "device/command.h"
#include "device/reader_files.h"
#include "device/system_commands.h"
#include "device/transfer.h"
#include "support/recording_volume.h"
#include "support/sectors.h"
#include "updater/device_io.h"
#include "updater/families.h"
#include "updater/process_state.h"
#include "updater/system_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct SameCommand {
    const char *name;
    std::function<void()> ravdump;
    std::function<void()> ravflash;
};

// The command files one side writes to a reader of its own.
std::vector<support::Bytes> commands_of(const std::function<void()> &send)
{
    auto volume = support::attach_recording_volume('E', "N64READER");
    volume->set_identity("N64_XKB03_FW312");
    EXPECT_TRUE(device::find_device("e"));
    EXPECT_EQ(ravflash::find_device('E', nullptr), 1);
    volume->commands.clear();
    send();
    platform::clear_test_drives();
    return volume->commands;
}

TEST(BothPrograms, SendTheSameSectorsForTheCommandsTheyShare)
{
    ravflash::reset_updater_state();
    uint8_t reply[16];
    const std::vector<SameCommand> cases = {
        {"N64 init", [] { device::device_init(); }, [] { ravflash::n64_init(); }},
        {"N64 set address", [] { device::n64_set_address(device::N64_ROM_BASE); },
         [&] { ravflash::n64_read(0x10000000, reply, sizeof reply); }},
        {"read serial", [&] { device::read_serial(reply, sizeof reply); },
         [&] { ravflash::read_serial(reply, sizeof reply); }},
        {"boot flag set", [] { device::set_boot_flag(true); }, [] { ravflash::set_boot_flag(1); }},
        {"boot flag clear", [] { device::set_boot_flag(false); }, [] { ravflash::set_boot_flag(0); }},
        {"update init", [] { device::update_init(); }, [] { ravflash::update_init(); }},
        {"flash erase", [] { device::flash_erase_block(0x08004C00); },
         [] { ravflash::flash_erase_block(0x08004C00); }},
        {"flash checksum", [&] { device::flash_block_checksum(0x08004C00, reply); },
         [] { ravflash::flash_block_checksum(0x08004C00); }},
        {"reboot", [] { device::reboot_device(); }, [] { ravflash::reboot_device(); }},
    };
    for (const SameCommand &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<support::Bytes> fromDump = commands_of(c.ravdump);
        const std::vector<support::Bytes> fromFlash = commands_of(c.ravflash);
        ASSERT_EQ(fromDump.size(), 1u);
        ASSERT_EQ(fromFlash.size(), 1u);
        EXPECT_EQ(fromDump[0].size(), device::SECTOR_SIZE);
        EXPECT_TRUE(support::sector_is_stamped(fromDump[0]));
        EXPECT_EQ(fromDump[0], fromFlash[0]);
    }
}

// The two read_device_file differ on purpose: the device link reads at the
// offset asked for, the updater from the 1 KiB boundary below it.
TEST(BothPrograms, KeepTheirOwnReadsOfTheStatusFile)
{
    auto volume = support::attach_recording_volume('E', "N64READER");
    support::Bytes status(0x10000);
    for (size_t i = 0; i < status.size(); ++i)
        status[i] = static_cast<uint8_t>(i ^ (i >> 8));
    volume->files["R-DRIVER.DMP"] = status;

    alignas(4096) uint8_t fromDump[1024];
    alignas(4096) uint8_t fromFlash[1024];
    EXPECT_EQ(device::read_device_file("E:\\R-DRIVER.DMP", fromDump, 1024, 0x8005), 1024u);
    EXPECT_EQ(ravflash::read_device_file("E:\\R-DRIVER.DMP", fromFlash, 1024, 0x8005), 1024u);
    EXPECT_EQ(fromDump[0], status[0x8005]);
    EXPECT_EQ(fromFlash[0], status[0x8000]);
    platform::clear_test_drives();
}

}  // namespace

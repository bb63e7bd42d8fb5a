#include "updater/update_sequence.h"

#include "platform/reader_lock.h"
#include "platform/winapi.h"
#include "protocol/reader_protocol.h"
#include "updater/console_out.h"
#include "updater/device_io.h"
#include "updater/families.h"
#include "updater/firmware_payload.h"
#include "updater/system_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ravflash {

const char TARGET_FIRMWARE_LABEL[] = "N64_XKB03_FW315";

namespace {

constexpr int kTargetVersion = 315;
// The target's label is compared up to and including the first digit of its
// version.
constexpr size_t kVersionedPrefix = 13;
constexpr size_t kSerialSize = 8;

// The version that the running firmware announces: the number from the 13th
// character on when the label is the target's; 0 for every other label.
int running_version()
{
    if (std::strncmp(identityBuffer, TARGET_FIRMWARE_LABEL, kVersionedPrefix) != 0)
        return 0;
    return std::atoi(identityBuffer + kVersionedPrefix - 1);
}

bool in_boot_loader() { return protocol::is_boot_loader_label(identityBuffer); }

// Restarts the reader into its boot loader; false when it did not get there.
bool restart_into_boot_loader()
{
    print_green("Try to reboot device to bootloader\n");
    print_plain("Please wait......\n");
    if (set_boot_flag(1) == 0) {
        print_red("set bootloader error.\n");
        return false;
    }
    if (reboot_device() == 0) {
        print_red("set reboot error.\n");
        return false;
    }
    Sleep(RESTART_WAIT_MS);
    init_family(driveLetter, 0);
    if (!in_boot_loader()) {
        print_red("Device(%s) not in bootloader mode,please try again.\n", identityBuffer);
        return false;
    }
    return true;
}

// XOR with the serial number, repeating; applying it twice restores the image.
void combine_with_serial(const uint8_t (&serial)[kSerialSize])
{
    for (size_t i = 0; i < sizeof firmwareImage; ++i)
        firmwareImage[i] ^= serial[i % kSerialSize];
}

// Writes every block whose checksum does not match yet, from the top down;
// true when every block verified.
bool program_blocks()
{
    bool failed = false;
    for (int block = static_cast<int>(FLASH_BLOCK_COUNT) - 1; block >= 0; --block) {
        const uint32_t address = FLASH_APP_BASE + static_cast<uint32_t>(block) * FLASH_BLOCK_SIZE;
        uint16_t c = flash_block_checksum(address);
        if (c == blockChecksums[block]) {
            print_green("Update block %d success\r", block);
            continue;
        }
        std::printf("Update block %d (%.4x)\r", block, c);
        flash_erase_block(address);
        Sleep(ERASE_WAIT_MS);
        flash_write(address, firmwareImage + block * FLASH_BLOCK_SIZE, FLASH_BLOCK_SIZE);
        c = flash_block_checksum(address);
        if (c == blockChecksums[block]) {
            print_green(": success");
        } else {
            print_red("\nUpdate block %d failure\n", block);
            failed = true;
        }
    }
    return !failed;
}

void install_firmware()
{
    print_green("Start update firmware.\n");
    if (update_init() == 0) {
        print_red("update init error.\n");
        return;
    }
    uint8_t serial[kSerialSize] = {};
    if (read_serial(serial, kSerialSize) == 0) {
        print_red("read serial number error.\n");
        return;
    }
    std::printf("SN:%.2X%.2X%.2X%.2X\n", serial[0], serial[1], serial[2], serial[3]);

    combine_with_serial(serial);
    // Block 0 goes first so that an interrupted update leaves the reader in its
    // boot loader; being erased, it is also the last block written.
    std::printf("Erase block 0 (%.4X).\n", flash_block_checksum(FLASH_APP_BASE));
    flash_erase_block(FLASH_APP_BASE);
    std::printf("Erase block 0 finished %.4X\n", flash_block_checksum(FLASH_APP_BASE));
    const bool allVerified = program_blocks();
    combine_with_serial(serial);

    if (!allVerified) {
        flash_erase_block(FLASH_APP_BASE);
        print_red("\nUpdate firmware failure.try again\n");
        return;
    }
    print_green("\nUpdate firmware success.\n");
    set_boot_flag(0);
    reboot_device();
}

}  // namespace

bool update_firmware()
{
    // A transfer of ravdump's (or another update) at the same time would
    // interleave its command files with ours.
    const platform::ReaderLock readers;
    if (!readers.held()) {
        print_red("%s\n", platform::READER_TAKEN_TEXT);
        return false;
    }
    init_family(0, 0);
    const int version = running_version();
    if (!in_boot_loader()) {
        if (version >= kTargetVersion) {
            std::printf("Device %s not need update firmware\n", identityBuffer);
            return true;
        }
        if (version == 0) {
            std::printf("Firmware update client not used for your device(%s)\n", identityBuffer);
            return true;
        }
        if (!restart_into_boot_loader())
            return true;
    }
    install_firmware();
    return true;
}

}  // namespace ravflash

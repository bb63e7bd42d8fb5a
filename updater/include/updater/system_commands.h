// The seven system commands through which the update drives the reader's boot
// loader and flash. Each sends one command (several sectors for flash_write)
// and returns the bytes written, 0 on failure, unless noted.
#ifndef UPDATER_SYSTEM_COMMANDS_H
#define UPDATER_SYSTEM_COMMANDS_H

#include <cstdint>

namespace ravflash {

// Bit 0: set (1) or clear (0) the flag in byte 4. Bit 7: marker form, bytes 3
// to 6 become "BOOT" (bit 0 set) or FF FF FF FF (bit 0 clear).
int set_boot_flag(int flags);
int flash_erase_block(uint32_t address);
// The reader's 16-bit checksum of the 1 KiB block at address; 0 when the
// reply cannot be read (indistinguishable from a checksum of 0).
uint16_t flash_block_checksum(uint32_t address);
// length bytes from src in chunks of 256, one sector each, in one write.
int flash_write(uint32_t address, const uint8_t *src, uint32_t length);
int update_init();
// 1 when the command was written and length reply bytes were read into dst.
int read_serial(uint8_t *dst, uint32_t length);
int reboot_device();

}  // namespace ravflash

#endif

// The reader's system and boot-loader commands (group GROUP_SYS): serial number,
// boot flag, auxiliary area, flash programming and restart.
#ifndef DEVICE_SYSTEM_COMMANDS_H
#define DEVICE_SYSTEM_COMMANDS_H

#include <cstdint>

namespace device {

// The boot flag's set state in the marker form; byte 0 is 0xFF when clear.
constexpr char BOOT_MARKER[4] = {'B', 'O', 'O', 'T'};
// Data bytes per sector of ravdump's flash writes.
constexpr int32_t FLASH_WRITE_CHUNK = 472;

// Commands with a reply read it only when their command was written: a failed
// send gives false and leaves dst untouched.
bool read_serial(void *dst, uint32_t length);
bool read_boot_flag(void *dst, uint32_t length);
// True when byte 0 of the boot-flag reply is not 0; false when nothing was read.
bool query_boot_flag();
// Payload (0..507 bytes) from byte 3 of one CMD_SYS_WRITE_BOOT_FLAG sector; a
// payload that does not fit sends nothing and gives false.
bool write_boot_flag(const void *src, int32_t length);
// The flag form: byte 4 = 1 (set) or 0 (clear). Returns the bytes written.
int32_t set_boot_flag(bool flag);
bool read_aux(void *dst, uint32_t length);
// Payload (0..507 bytes) from byte 3 of one CMD_SYS_WRITE_AUX sector.
bool write_aux(const void *src, int32_t length);
// Reads the status file's second area at 0x2000; sends nothing.
bool read_status_8k(void *dst, uint32_t length);
bool update_init();
// Returns the bytes written.
int32_t reboot_device();
bool flash_erase_block(uint32_t address);
// Copies the 2-byte reply (little-endian checksum of the 1 KB block) into dst.
bool flash_block_checksum(uint32_t address, void *dst);
// length bytes of src to flash from address, FLASH_WRITE_CHUNK bytes a sector,
// in one write; length 0 or less leaves an empty command file and gives false.
bool flash_write(uint32_t address, const void *src, int32_t length);
// As flash_write with CMD_SYS_FLASH_WRITE_ALT.
bool flash_write_alt(uint32_t address, const void *src, int32_t length);
// Set (enter) or clear (leave) the boot flag in the marker form and confirm it
// by reading it back; nothing is written when the flag is already in place.
bool enter_boot_loader();
bool leave_boot_loader();

}  // namespace device

#endif

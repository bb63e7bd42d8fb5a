// Command sectors and the command file: the one way ravdump drives the reader.
// A command is one or more 512-byte sectors written as the whole content of
// "CMD.CMD" in the reader's root; there is no acknowledgement.
#ifndef DEVICE_COMMAND_H
#define DEVICE_COMMAND_H

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t SECTOR_SIZE = 512;
constexpr uint8_t SECTOR_MAGIC = 0x5A;  // 'Z'

// One sector of the command file. Multi-byte parameters are little-endian; the
// CRC is stored high byte first.
struct CommandSector {
    uint8_t magic;        // SECTOR_MAGIC, stamped by send_command
    uint8_t group;        // GROUP_SYS or GROUP_N64
    uint8_t code;         // command code within the group
    uint8_t params[507];  // bytes 3..509; unused bytes stay 0
    uint8_t crc[2];       // CRC-16/XMODEM of bytes 0..509, stamped by send_command
};
static_assert(sizeof(CommandSector) == SECTOR_SIZE, "a command sector is 512 bytes");

// Byte positions within a sector.
constexpr uint32_t SECTOR_GROUP_AT = 1;
constexpr uint32_t SECTOR_CODE_AT = 2;
constexpr uint32_t SECTOR_PARAMS_AT = 3;
constexpr uint32_t SECTOR_CRC_AT = 510;
constexpr uint32_t SECTOR_PAYLOAD_MAX = SECTOR_CRC_AT - SECTOR_PARAMS_AT;  // 507
static_assert(offsetof(CommandSector, group) == SECTOR_GROUP_AT, "group at byte 1");
static_assert(offsetof(CommandSector, code) == SECTOR_CODE_AT, "code at byte 2");
static_assert(offsetof(CommandSector, params) == SECTOR_PARAMS_AT, "parameters from byte 3");
static_assert(offsetof(CommandSector, crc) == SECTOR_CRC_AT, "CRC in bytes 510 and 511");

constexpr uint8_t GROUP_SYS = 0xF0;
constexpr uint8_t GROUP_N64 = 0x10;

// Group GROUP_SYS.
constexpr uint8_t CMD_SYS_GBX_PREINIT = 0x03;
constexpr uint8_t CMD_SYS_READ_SERIAL = 0x04;
constexpr uint8_t CMD_SYS_READ_BOOT_FLAG = 0x06;
constexpr uint8_t CMD_SYS_WRITE_BOOT_FLAG = 0x07;
constexpr uint8_t CMD_SYS_READ_AUX = 0x08;
constexpr uint8_t CMD_SYS_WRITE_AUX = 0x09;
constexpr uint8_t CMD_SYS_UPDATE_INIT = 0x0A;
constexpr uint8_t CMD_SYS_FLASH_ERASE = 0xE0;
constexpr uint8_t CMD_SYS_FLASH_CHECKSUM = 0xE2;
constexpr uint8_t CMD_SYS_FLASH_WRITE_ALT = 0xE3;
constexpr uint8_t CMD_SYS_FLASH_WRITE = 0xE4;
constexpr uint8_t CMD_SYS_REBOOT = 0xFF;

// Group GROUP_N64.
constexpr uint8_t CMD_N64_INIT = 0x01;
constexpr uint8_t CMD_N64_SET_ADDRESS = 0x02;
constexpr uint8_t CMD_N64_WRITE = 0x04;
constexpr uint8_t CMD_N64_EEPROM_READ = 0x08;
constexpr uint8_t CMD_N64_EEPROM_WRITE = 0x09;

// CRC-16/XMODEM table: entry i is the remainder of i * x^16 divided by the
// polynomial 0x1021 (x^16 implied), most significant bit first.
extern const std::array<uint16_t, 256> crc16Table;

// CRC-16/XMODEM of the first length - 2 bytes (a whole sector leaves out its own
// CRC field); 0 when length is 2 or less.
uint16_t crc16(const uint8_t *data, int32_t length);

// Stamps magic and CRC into every 512-byte sector of buffer, then writes the
// whole buffer as the command file in one write. Returns the bytes written, 0 on
// failure. A length of 0 leaves an empty command file and gives 0.
uint32_t send_command(uint8_t *buffer, uint32_t length);

// Writes buffer as the command file "<deviceRoot>\CMD.CMD".
uint32_t write_command_file(const void *buffer, int32_t length);

// Creates (or replaces) path and writes length bytes in one write. Returns the
// bytes written; 0 when the file cannot be created.
uint32_t write_whole_file(const char *path, const void *buffer, int32_t length);

#endif

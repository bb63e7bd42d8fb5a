// The reader's protocol as ravflash speaks it: command sectors, command codes
// and the places in the status file where the reader answers.
#ifndef UPDATER_PROTOCOL_H
#define UPDATER_PROTOCOL_H

#include <cstdint>

constexpr uint32_t SECTOR_SIZE = 512;
constexpr uint8_t SECTOR_MAGIC = 0x5A;

constexpr uint32_t REPLY_OFFSET = 0;
constexpr uint32_t IDENTITY_OFFSET = 0x8000;
constexpr uint32_t IDENTITY_SIZE = 16;
constexpr uint32_t SHORT_READ_LIMIT = 1024;

// Byte positions within a command sector.
constexpr uint32_t SECTOR_GROUP = 1;
constexpr uint32_t SECTOR_CODE = 2;
constexpr uint32_t SECTOR_CRC_HIGH = 510;
constexpr uint32_t SECTOR_CRC_LOW = 511;

constexpr uint8_t GROUP_SYS = 0xF0;
constexpr uint8_t GROUP_GBX = 0x03;
constexpr uint8_t GROUP_NES = 0x0E;
constexpr uint8_t GROUP_SFC = 0x0F;
constexpr uint8_t GROUP_N64 = 0x10;
constexpr uint8_t GROUP_PCE = 0x11;

// Commands as {group, code}.
struct CommandCode {
    uint8_t group;
    uint8_t code;
};

constexpr CommandCode CMD_SYS_GBX_PREINIT{GROUP_SYS, 0x03};
constexpr CommandCode CMD_SYS_READ_SERIAL{GROUP_SYS, 0x04};
constexpr CommandCode CMD_SYS_WRITE_BOOT_FLAG{GROUP_SYS, 0x07};
constexpr CommandCode CMD_SYS_UPDATE_INIT{GROUP_SYS, 0x0A};
constexpr CommandCode CMD_SYS_FLASH_ERASE{GROUP_SYS, 0xE0};
constexpr CommandCode CMD_SYS_FLASH_CHECKSUM{GROUP_SYS, 0xE2};
constexpr CommandCode CMD_SYS_FLASH_WRITE{GROUP_SYS, 0xE4};
constexpr CommandCode CMD_SYS_REBOOT{GROUP_SYS, 0xFF};

constexpr CommandCode CMD_GBX_INIT{GROUP_GBX, 0x01};
constexpr CommandCode CMD_GBX_READ{GROUP_GBX, 0x06};
constexpr CommandCode CMD_NES_INIT{GROUP_NES, 0x01};
constexpr CommandCode CMD_NES_SET_OPTION{GROUP_NES, 0x02};
constexpr CommandCode CMD_NES_WRITE{GROUP_NES, 0x05};
constexpr CommandCode CMD_NES_CART_INFO{GROUP_NES, 0x12};
constexpr CommandCode CMD_SFC_INIT{GROUP_SFC, 0x01};
constexpr CommandCode CMD_SFC_WRITE{GROUP_SFC, 0x03};
constexpr CommandCode CMD_SFC_READ{GROUP_SFC, 0x04};
constexpr CommandCode CMD_N64_INIT{GROUP_N64, 0x01};
constexpr CommandCode CMD_N64_SET_ADDRESS{GROUP_N64, 0x02};
constexpr CommandCode CMD_PCE_INIT{GROUP_PCE, 0x01};
constexpr CommandCode CMD_PCE_WRITE{GROUP_PCE, 0x02};

// CRC-16/XMODEM of the first length - 2 bytes (a whole sector: bytes 0 to
// 509, leaving out the two CRC bytes); 0 when length is 2 or less.
uint16_t crc16(const uint8_t *data, int32_t length);

// Helpers for filling a zeroed sector.
void set_command(uint8_t *sector, CommandCode command);
void put_le16(uint8_t *at, uint32_t value);
void put_le24(uint8_t *at, uint32_t value);
void put_le32(uint8_t *at, uint32_t value);

#endif

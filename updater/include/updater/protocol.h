// The reader's protocol as ravflash speaks it: the shared wire facts, the
// commands as {group, code} pairs (the device families' groups 0x03, 0x0E, 0x0F
// and 0x11 exist only here), and the helpers that fill a zeroed sector.
#ifndef UPDATER_PROTOCOL_H
#define UPDATER_PROTOCOL_H

#include <cstdint>

#include "protocol/reader_protocol.h"

namespace ravflash {

// The shared wire facts ravflash uses.
using protocol::COMMAND_FILE;
using protocol::DATA_FILE;
using protocol::STATUS_FILE;
using protocol::IDENTITY_OFFSET;
using protocol::IDENTITY_SIZE;
using protocol::REPLY_OFFSET;
using protocol::SECTOR_MAGIC;
using protocol::SECTOR_SIZE;
using protocol::ADDRESS_AT;
using protocol::LENGTH_AT;
using protocol::FLASH_DATA_AT;
using protocol::GROUP_N64;
using protocol::GROUP_SYS;

// Reads of fewer bytes take 2048 bytes from the 1 KiB boundary below the offset.
constexpr uint32_t SHORT_READ_LIMIT = 1024;

// Byte positions of the CRC within a command sector.
constexpr uint32_t SECTOR_CRC_HIGH = protocol::SECTOR_CRC_AT;
constexpr uint32_t SECTOR_CRC_LOW = protocol::SECTOR_CRC_AT + 1;

constexpr uint8_t GROUP_GBX = 0x03;
constexpr uint8_t GROUP_NES = 0x0E;
constexpr uint8_t GROUP_SFC = 0x0F;
constexpr uint8_t GROUP_PCE = 0x11;

// Commands as {group, code}.
struct CommandCode {
    uint8_t group;
    uint8_t code;
};

constexpr CommandCode CMD_SYS_GBX_PREINIT{GROUP_SYS, protocol::CMD_SYS_GBX_PREINIT};
constexpr CommandCode CMD_SYS_READ_SERIAL{GROUP_SYS, protocol::CMD_SYS_READ_SERIAL};
constexpr CommandCode CMD_SYS_WRITE_BOOT_FLAG{GROUP_SYS, protocol::CMD_SYS_WRITE_BOOT_FLAG};
constexpr CommandCode CMD_SYS_UPDATE_INIT{GROUP_SYS, protocol::CMD_SYS_UPDATE_INIT};
constexpr CommandCode CMD_SYS_FLASH_ERASE{GROUP_SYS, protocol::CMD_SYS_FLASH_ERASE};
constexpr CommandCode CMD_SYS_FLASH_CHECKSUM{GROUP_SYS, protocol::CMD_SYS_FLASH_CHECKSUM};
constexpr CommandCode CMD_SYS_FLASH_WRITE{GROUP_SYS, protocol::CMD_SYS_FLASH_WRITE};
constexpr CommandCode CMD_SYS_REBOOT{GROUP_SYS, protocol::CMD_SYS_REBOOT};
constexpr CommandCode CMD_N64_INIT{GROUP_N64, protocol::CMD_N64_INIT};
constexpr CommandCode CMD_N64_SET_ADDRESS{GROUP_N64, protocol::CMD_N64_SET_ADDRESS};

constexpr CommandCode CMD_GBX_INIT{GROUP_GBX, 0x01};
constexpr CommandCode CMD_GBX_READ{GROUP_GBX, 0x06};
constexpr CommandCode CMD_NES_INIT{GROUP_NES, 0x01};
constexpr CommandCode CMD_NES_SET_OPTION{GROUP_NES, 0x02};
constexpr CommandCode CMD_NES_WRITE{GROUP_NES, 0x05};
constexpr CommandCode CMD_NES_CART_INFO{GROUP_NES, 0x12};
constexpr CommandCode CMD_SFC_INIT{GROUP_SFC, 0x01};
constexpr CommandCode CMD_SFC_WRITE{GROUP_SFC, 0x03};
constexpr CommandCode CMD_SFC_READ{GROUP_SFC, 0x04};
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

}  // namespace ravflash

#endif

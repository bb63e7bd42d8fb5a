// ravflash's sector helpers: its own CRC-16/XMODEM table and loop, the command
// bytes and the little-endian fields.
#include "updater/protocol.h"

namespace ravflash {

namespace {

constexpr protocol::Crc16Table kCrc16Table = protocol::make_crc16_table();

}  // namespace

uint16_t crc16(const uint8_t *data, int32_t length)
{
    uint16_t crc = 0;
    for (int32_t i = 0; i < length - 2; ++i)
        crc = protocol::crc16_step(kCrc16Table, crc, data[i]);
    return crc;
}

void set_command(uint8_t *sector, CommandCode command)
{
    sector[protocol::SECTOR_GROUP_AT] = command.group;
    sector[protocol::SECTOR_CODE_AT] = command.code;
}

void put_le16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_le24(uint8_t *at, uint32_t value)
{
    put_le16(at, value);
    at[2] = static_cast<uint8_t>(value >> 16);
}

void put_le32(uint8_t *at, uint32_t value)
{
    put_le24(at, value);
    at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace ravflash

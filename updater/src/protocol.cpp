#include "updater/protocol.h"

namespace {

struct Crc16Table {
    uint16_t entry[256];
    constexpr Crc16Table() : entry()
    {
        for (int i = 0; i < 256; ++i) {
            uint16_t r = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
            entry[i] = r;
        }
    }
};

constexpr Crc16Table crc16Table;
static_assert(crc16Table.entry[1] == 0x1021 && crc16Table.entry[255] == 0x1EF0, "CRC-16/XMODEM table");

}  // namespace

uint16_t crc16(const uint8_t *data, int32_t length)
{
    uint16_t crc = 0;
    for (int32_t i = 0; i < length - 2; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ crc16Table.entry[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

void set_command(uint8_t *sector, CommandCode command)
{
    sector[SECTOR_GROUP] = command.group;
    sector[SECTOR_CODE] = command.code;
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

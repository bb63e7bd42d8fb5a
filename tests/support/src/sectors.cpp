// Command sectors checked with the wire facts of the protocol header and a CRC
// loop of the tests' own.
#include "support/sectors.h"

#include "protocol/reader_protocol.h"

namespace support {

namespace {

constexpr protocol::Crc16Table kCrc16Table = protocol::make_crc16_table();

}  // namespace

std::vector<Bytes> sectors_of(const Bytes &command)
{
    std::vector<Bytes> sectors;
    for (size_t s = 0; s + protocol::SECTOR_SIZE <= command.size(); s += protocol::SECTOR_SIZE)
        sectors.emplace_back(command.begin() + static_cast<long>(s),
                             command.begin() + static_cast<long>(s + protocol::SECTOR_SIZE));
    return sectors;
}

uint16_t sector_crc(const uint8_t *sector)
{
    uint16_t crc = 0;
    for (uint32_t i = 0; i < protocol::SECTOR_CRC_AT; ++i)
        crc = protocol::crc16_step(kCrc16Table, crc, sector[i]);
    return crc;
}

bool sector_is_stamped(const Bytes &sector)
{
    if (sector.size() != protocol::SECTOR_SIZE || sector[0] != protocol::SECTOR_MAGIC)
        return false;
    const uint16_t crc = sector_crc(sector.data());
    return sector[protocol::SECTOR_CRC_AT] == (crc >> 8) && sector[protocol::SECTOR_CRC_AT + 1] == (crc & 0xFF);
}

}  // namespace support

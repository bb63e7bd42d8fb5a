// The CRC that seals every command sector: CRC-16/XMODEM over a table made at
// compile time (constant data, no start-up code).
#include "device/command.h"

namespace device {

constexpr Crc16Table crc16Table = make_crc16_table();

uint16_t crc16(const uint8_t *data, int32_t length)
{
    uint16_t crc = 0;
    for (int32_t i = 0; i < length - 2; ++i)
        crc = crc16_step(crc16Table, crc, data[i]);
    return crc;
}

}  // namespace device

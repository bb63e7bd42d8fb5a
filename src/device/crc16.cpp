#include "device/command.h"

namespace {

constexpr std::array<uint16_t, 256> make_crc16_table()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
        table[i] = static_cast<uint16_t>(r);
    }
    return table;
}

}  // namespace

// Built at compile time: constant data, no start-up code.
constexpr std::array<uint16_t, 256> crc16Table = make_crc16_table();

uint16_t crc16(const uint8_t *data, int32_t length)
{
    uint16_t crc = 0;
    for (int32_t i = 0; i < length - 2; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ crc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

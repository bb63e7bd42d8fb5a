/*
 * Computes the reflected CRC-32 byte by byte from a 256-entry table built at compile time. crc32
 * is crc32_update started from 0.
 */
#include "device/crc32.h"

#include <array>

namespace device {

namespace {

constexpr std::array<uint32_t, 256> make_crc32_table()
{
    std::array<uint32_t, 256> table{};
    // Entry i is byte i taken through eight reflected division steps: drop the low bit, and fold
    // in the polynomial when that bit was 1.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = make_crc32_table();

}  // namespace

uint32_t crc32_update(uint32_t crc, const void *data, int32_t length)
{
    if (length <= 0)
        return crc;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    // Inverting on entry and on exit lets a start of 0 act as an all-ones register, and lets a
    // returned value be passed back in to go on over more data.
    crc = ~crc;
    for (int32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ bytes[i]) & 0xFF];
    return ~crc;
}

uint32_t crc32(const void *data, int32_t length)
{
    return length <= 0 ? 0 : crc32_update(0, data, length);
}

}  // namespace device

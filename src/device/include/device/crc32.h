// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320).
#ifndef DEVICE_CRC32_H
#define DEVICE_CRC32_H

#include <cstdint>

namespace device {

// The running value after data; chain calls by passing the last result, start
// with 0. length 0 or less returns crc unchanged.
uint32_t crc32_update(uint32_t crc, const void *data, int32_t length);
// The CRC-32 of data; 0 when length is 0 or less.
uint32_t crc32(const void *data, int32_t length);

}  // namespace device

#endif

// Command files taken apart as the reader would: 512-byte sectors, each sealed
// with the magic and the CRC-16/XMODEM of its bytes 0..509, high byte first.
#ifndef TESTS_SUPPORT_SECTORS_H
#define TESTS_SUPPORT_SECTORS_H

#include "support/bytes.h"

#include <cstdint>
#include <vector>

namespace support {

// The whole sectors of one command file; a torn last sector is left out.
std::vector<Bytes> sectors_of(const Bytes &command);
// True when the sector is 512 bytes with the magic and its correct CRC.
bool sector_is_stamped(const Bytes &sector);
// The CRC a sector of 512 bytes at `sector` must carry.
uint16_t sector_crc(const uint8_t *sector);

}  // namespace support

#endif

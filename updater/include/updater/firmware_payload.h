// The firmware that ravflash installs: 30 blocks of 1 KiB for the reader's
// application area, and the checksum the reader reports for each block once it
// has programmed it. Both are generated at build time (firmware_data.cpp).
#ifndef UPDATER_FIRMWARE_PAYLOAD_H
#define UPDATER_FIRMWARE_PAYLOAD_H

#include <cstdint>

namespace ravflash {

constexpr uint32_t FLASH_APP_BASE = 0x08004000;
constexpr uint32_t FLASH_BLOCK_SIZE = 1024;
constexpr uint32_t FLASH_BLOCK_COUNT = 30;

// Combined with the reader's serial number in place during an update and
// restored before the result is reported.
extern unsigned char firmwareImage[30720];
extern const unsigned short blockChecksums[30];

static_assert(FLASH_BLOCK_SIZE * FLASH_BLOCK_COUNT == sizeof firmwareImage, "image size");

}  // namespace ravflash

#endif

// Synthetic firmware images for the reader's application area. The simulated
// reader's initial flash and the updater's payload (made by ravfwgen at build
// time) both come from here, so the two agree by construction.
#ifndef MEDIA_FIRMWARE_IMAGE_H
#define MEDIA_FIRMWARE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fwimage {

constexpr size_t BLOCK_SIZE = 1024;
constexpr size_t BLOCK_COUNT = 30;
constexpr size_t IMAGE_SIZE = BLOCK_SIZE * BLOCK_COUNT;  // 30720
// Where the identity label lives inside block 0, and its size (NUL-padded).
constexpr size_t LABEL_OFFSET = 0x100;
constexpr size_t LABEL_SIZE = 16;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t crc16_xmodem(const uint8_t *data, size_t length);

// The checksum the reader reports for one 1 KiB block: CRC-16/XMODEM of it.
uint16_t block_checksum(const uint8_t *block1024);

// A deterministic image of IMAGE_SIZE bytes: filler seeded by the label, the
// label (first 16 bytes, NUL-padded) at LABEL_OFFSET of block 0, and no block
// whose checksum is 0.
std::vector<uint8_t> make_image(const std::string &label);

// The identity label stored in an image (text up to the first NUL, at most 16 bytes).
std::string image_label(const uint8_t *image, size_t size);

}  // namespace fwimage

#endif

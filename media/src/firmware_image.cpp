/*
 * Builds and reads synthetic firmware images. A CRC-16/XMODEM lookup table, built once during
 * static initialization, gives each 1 KiB block's checksum. make_image fills IMAGE_SIZE bytes from
 * a label-seeded splitmix64 stream, writes the label, and then adjusts blocks so that no checksum
 * is 0. image_label reads the label back out.
 */
#include "media/firmware_image.h"

#include "seeded_random.h"

#include <algorithm>
#include <cstring>

namespace fwimage {

namespace {

// entry[i] is the CRC register after byte i has gone through all 8 polynomial steps, so
// crc16_xmodem handles a whole byte with one lookup.
struct Crc16Table {
    uint16_t entry[256];
    Crc16Table()
    {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t crc = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
            entry[i] = crc;
        }
    }
};

const Crc16Table crcTable;

using seeded::next_random;

}  // namespace

uint16_t crc16_xmodem(const uint8_t *data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ crcTable.entry[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint16_t block_checksum(const uint8_t *block1024)
{
    return crc16_xmodem(block1024, BLOCK_SIZE);
}

std::vector<uint8_t> make_image(const std::string &label)
{
    std::vector<uint8_t> image(IMAGE_SIZE);
    uint64_t state = seeded::fnv1a(label);  // every label gives its own bytes
    // 30720 is a multiple of 8, so i + k stays inside the image.
    for (size_t i = 0; i < IMAGE_SIZE; i += 8) {
        uint64_t r = next_random(state);
        for (size_t k = 0; k < 8; ++k)
            image[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    uint8_t *labelField = image.data() + LABEL_OFFSET;
    std::memset(labelField, 0, LABEL_SIZE);
    std::memcpy(labelField, label.data(), std::min(label.size(), LABEL_SIZE));
    // The updater cannot tell a block whose checksum is 0 from a failed read:
    // step the block's last byte until the checksum is something else.
    for (size_t b = 0; b < BLOCK_COUNT; ++b) {
        uint8_t *block = image.data() + b * BLOCK_SIZE;
        // Runs after the label is written, so block 0's checksum covers it; the last byte of block
        // 0 lies outside the label field.
        while (block_checksum(block) == 0)
            ++block[BLOCK_SIZE - 1];
    }
    return image;
}

std::string image_label(const uint8_t *image, size_t size)
{
    // An image too short to hold the label field yields an empty label.
    if (size < LABEL_OFFSET + LABEL_SIZE)
        return std::string();
    const char *text = reinterpret_cast<const char *>(image + LABEL_OFFSET);
    // strnlen stops at 16, so a label that fills all 16 bytes with no NUL still ends there.
    return std::string(text, strnlen(text, LABEL_SIZE));
}

}  // namespace fwimage

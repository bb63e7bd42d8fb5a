// Building command sectors: a zeroed buffer of whole sectors, the little-endian
// parameter fields, and the chunked layout shared by the block writes.
#ifndef DEVICE_COMMAND_BUFFER_H
#define DEVICE_COMMAND_BUFFER_H

#include "device/command.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace device::detail {

inline void put_le16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(uint8_t *p, uint32_t v)
{
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}

// N sectors, zeroed, each starting with its group and code.
class CommandBuffer {
public:
    CommandBuffer(size_t sectors, uint8_t group, uint8_t code);
    uint8_t *sector(size_t k) { return bytes_.data() + k * SECTOR_SIZE; }
    // send_command over every sector; an empty buffer writes an empty command file.
    uint32_t send();

private:
    std::vector<uint8_t> bytes_;
};

// One sector with no parameters.
uint32_t send_plain(uint8_t group, uint8_t code);
// One sector with a 32-bit value in bytes 3..6.
uint32_t send_with_address(uint8_t group, uint8_t code, uint32_t address);
// One sector with length (0..507) payload bytes from byte 3; a payload that does
// not fit sends nothing and gives 0.
uint32_t send_with_payload(uint8_t group, uint8_t code, const void *src, int32_t length);

// Cuts length bytes of src into chunks of `chunk` bytes, one sector each: chunk
// address (address + offset) in bytes 3..6, chunk length in bytes 7..8, data
// from byte dataAt. All sectors go in one write; length 0 or less writes an
// empty command file and gives 0.
uint32_t send_chunked(uint8_t group, uint8_t code, uint32_t address, const void *src,
                      int32_t length, uint32_t chunk, uint32_t dataAt);

}  // namespace device::detail

#endif

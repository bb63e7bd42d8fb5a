/*
 * Builds command sectors in a zero-filled CommandBuffer, each sector starting with group and code,
 * and fills parameters with the little-endian helpers. The whole buffer then goes to send_command
 * in one call, which stamps magic and CRC on each sector and writes the command file once.
 */
#include "command_buffer.h"

#include <cstring>

namespace device::detail {

CommandBuffer::CommandBuffer(size_t sectors, uint8_t group, uint8_t code)
    : bytes_(sectors * SECTOR_SIZE, 0)
{
    for (size_t k = 0; k < sectors; ++k) {
        sector(k)[SECTOR_GROUP_AT] = group;
        sector(k)[SECTOR_CODE_AT] = code;
    }
}

uint32_t CommandBuffer::send()
{
    // A null buffer is never handed to the file write, even for no bytes.
    uint8_t none = 0;
    // With zero size, send_command stamps no sector and write_whole_file writes no bytes, so the
    // dummy byte is never read.
    uint8_t *data = bytes_.empty() ? &none : bytes_.data();
    return send_command(data, static_cast<uint32_t>(bytes_.size()));
}

uint32_t send_plain(uint8_t group, uint8_t code)
{
    return CommandBuffer(1, group, code).send();
}

uint32_t send_with_address(uint8_t group, uint8_t code, uint32_t address)
{
    CommandBuffer cmd(1, group, code);
    put_le32(cmd.sector(0) + ADDRESS_AT, address);
    return cmd.send();
}

uint32_t send_with_payload(uint8_t group, uint8_t code, const void *src, int32_t length)
{
    // Rejects a negative or too-large length, and a null source with bytes to copy; a null source
    // with length 0 sends one sector with empty parameters.
    if (length < 0 || static_cast<uint32_t>(length) > SECTOR_PAYLOAD_MAX || (!src && length))
        return 0;
    CommandBuffer cmd(1, group, code);
    if (length)
        std::memcpy(cmd.sector(0) + SECTOR_PARAMS_AT, src, static_cast<size_t>(length));
    return cmd.send();
}

uint32_t send_chunked(uint8_t group, uint8_t code, uint32_t address, const void *src,
                      int32_t length, uint32_t chunk, uint32_t dataAt)
{
    if (length <= 0 || !src)
        return CommandBuffer(0, group, code).send();
    const uint32_t total = static_cast<uint32_t>(length);
    // Rounds up: 1000 bytes in chunks of 256 make 4 sectors, and the last, at offset 768, carries
    // 232 bytes.
    const size_t sectors = (total + chunk - 1) / chunk;
    CommandBuffer cmd(sectors, group, code);
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    for (size_t k = 0; k < sectors; ++k) {
        const uint32_t offset = static_cast<uint32_t>(k) * chunk;
        const uint32_t n = total - offset < chunk ? total - offset : chunk;
        uint8_t *s = cmd.sector(k);
        put_le32(s + ADDRESS_AT, address + offset);
        put_le16(s + LENGTH_AT, n);
        std::memcpy(s + dataAt, bytes + offset, n);
    }
    return cmd.send();
}

}  // namespace device::detail

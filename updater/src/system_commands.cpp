/*
 * Builds the reader's system command sectors and sends each one through send_command. The
 * single-sector commands use send_simple, or send_with_address, which puts a 32-bit little-endian
 * address at ADDRESS_AT. flash_write packs a block into several sectors. The checksum and serial
 * commands read their reply from the status file at REPLY_OFFSET after sending.
 */
#include "updater/system_commands.h"

#include "updater/device_io.h"
#include "updater/protocol.h"

#include <cstring>
#include <vector>

namespace ravflash {

namespace {

constexpr uint32_t kFlashChunk = 256;

int send_simple(CommandCode command)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, command);
    return send_command(sector, SECTOR_SIZE);
}

int send_with_address(CommandCode command, uint32_t address)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, command);
    put_le32(sector + ADDRESS_AT, address);
    return send_command(sector, SECTOR_SIZE);
}

}  // namespace

int set_boot_flag(int flags)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_SYS_WRITE_BOOT_FLAG);
    bool set = (flags & 0x01) != 0;
    sector[4] = set ? 1 : 0;
    if (flags & 0x80) {
        static const uint8_t marker[4] = {'B', 'O', 'O', 'T'};
        static const uint8_t clear[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(sector + 3, set ? marker : clear, 4);
    }
    return send_command(sector, SECTOR_SIZE);
}

int flash_erase_block(uint32_t address)
{
    return send_with_address(CMD_SYS_FLASH_ERASE, address);
}

uint16_t flash_block_checksum(uint32_t address)
{
    // The send's result is not checked; only a failed read returns 0.
    send_with_address(CMD_SYS_FLASH_CHECKSUM, address);
    uint8_t reply[2] = {};
    if (read_status(REPLY_OFFSET, reply, sizeof reply) == 0)
        return 0;
    // The reply is little endian: the bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(reply[0] + 256 * reply[1]);
}

int flash_write(uint32_t address, const uint8_t *src, uint32_t length)
{
    const uint64_t chunks = (uint64_t{length} + kFlashChunk - 1) / kFlashChunk;
    // Sectors beyond what one write can carry would not fit the buffer's count.
    if (chunks > UINT32_MAX / SECTOR_SIZE)
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunks) * SECTOR_SIZE, 0);
    for (uint32_t k = 0; k < chunks; ++k) {
        uint8_t *sector = buffer.data() + k * SECTOR_SIZE;
        // The last chunk takes the remainder: 1000 bytes give 4 sectors at address, +256, +512 and
        // +768, the last with 1000 - 768 = 232 bytes.
        uint32_t n = length - k * kFlashChunk < kFlashChunk ? length - k * kFlashChunk : kFlashChunk;
        set_command(sector, CMD_SYS_FLASH_WRITE);
        put_le32(sector + ADDRESS_AT, address + k * kFlashChunk);
        put_le16(sector + LENGTH_AT, n);
        std::memcpy(sector + FLASH_DATA_AT, src + k * kFlashChunk, n);
    }
    uint8_t nothing = 0;  // a length of 0 still creates the (empty) command file
    return send_command(buffer.empty() ? &nothing : buffer.data(), static_cast<uint32_t>(buffer.size()));
}

int update_init()
{
    return send_simple(CMD_SYS_UPDATE_INIT);
}

int read_serial(uint8_t *dst, uint32_t length)
{
    // The reply is read only when the command file was written.
    if (send_simple(CMD_SYS_READ_SERIAL) == 0)
        return 0;
    // Any nonzero read count counts as success.
    return read_status(REPLY_OFFSET, dst, length) != 0 ? 1 : 0;
}

int reboot_device()
{
    return send_simple(CMD_SYS_REBOOT);
}

}  // namespace ravflash

/*
 * Issues the reader's system commands through the command-buffer helpers. Where a command has a
 * reply, it is read from the status file at REPLY_OFFSET only after the command file was written.
 * Plain, address and payload forms each make one sector, and flash writes are split into
 * FLASH_WRITE_CHUNK-byte pieces. Entering or leaving the boot loader is a sequence over the 4-byte
 * flag: read, compare, write, then read back. is_set or is_clear decides what counts as already in
 * place.
 */
#include "device/system_commands.h"

#include <cstring>

#include "command_buffer.h"
#include "device/command.h"
#include "device/reader_files.h"

namespace device {

using namespace detail;

namespace {

constexpr uint32_t kBootFlagAt = 4;  // flag form: the byte after the first payload byte
// The clear form writes all four bytes as 0xFF, while is_clear looks at byte 0 alone.
const uint8_t kBootClear[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// A command with a reply: the reply is read only when the command was written,
// so an old reply in the status file never passes for a new one.
bool ask(uint8_t code, void *dst, uint32_t length)
{
    if (send_plain(GROUP_SYS, code) == 0)
        return false;
    return read_status(REPLY_OFFSET, dst, length) != 0;
}

// Reads the flag, writes `wanted` unless `inPlace` already holds, and reads it
// back to confirm.
bool put_boot_flag(const uint8_t (&wanted)[4], bool (*inPlace)(const uint8_t (&)[4]))
{
    uint8_t flag[4] = {};
    if (!read_boot_flag(flag, sizeof flag))
        return false;
    if (inPlace(flag))
        return true;
    if (!write_boot_flag(wanted, sizeof wanted))
        return false;
    // The read-back is a new command with a new reply, so true means the reader now reports the
    // wanted state, not merely that the write was accepted.
    if (!read_boot_flag(flag, sizeof flag))
        return false;
    return inPlace(flag);
}

bool is_set(const uint8_t (&flag)[4])
{
    return std::memcmp(flag, BOOT_MARKER, sizeof flag) == 0;
}

bool is_clear(const uint8_t (&flag)[4])
{
    // Only byte 0 decides, so a reply of FF 00 00 00 counts as clear.
    return flag[0] == 0xFF;
}

}  // namespace

bool read_serial(void *dst, uint32_t length)
{
    return ask(CMD_SYS_READ_SERIAL, dst, length);
}

bool read_boot_flag(void *dst, uint32_t length)
{
    return ask(CMD_SYS_READ_BOOT_FLAG, dst, length);
}

bool query_boot_flag()
{
    // A full 1024 bytes and page-aligned, so the reply is read straight into it. It is zeroed, so
    // a short reply leaves 0 past what arrived.
    alignas(4096) uint8_t reply[SHORT_READ_LIMIT] = {};
    return ask(CMD_SYS_READ_BOOT_FLAG, reply, sizeof reply) && reply[0] != 0;
}

bool write_boot_flag(const void *src, int32_t length)
{
    return send_with_payload(GROUP_SYS, CMD_SYS_WRITE_BOOT_FLAG, src, length) != 0;
}

int32_t set_boot_flag(bool flag)
{
    CommandBuffer cmd(1, GROUP_SYS, CMD_SYS_WRITE_BOOT_FLAG);
    // The flag goes in the second parameter byte, and every other parameter byte stays 0.
    cmd.sector(0)[kBootFlagAt] = flag ? 1 : 0;
    return static_cast<int32_t>(cmd.send());
}

bool read_aux(void *dst, uint32_t length)
{
    return ask(CMD_SYS_READ_AUX, dst, length);
}

bool write_aux(const void *src, int32_t length)
{
    return send_with_payload(GROUP_SYS, CMD_SYS_WRITE_AUX, src, length) != 0;
}

bool read_status_8k(void *dst, uint32_t length)
{
    return read_status(STATUS_AREA2_OFFSET, dst, length) != 0;
}

bool update_init()
{
    return send_plain(GROUP_SYS, CMD_SYS_UPDATE_INIT) != 0;
}

int32_t reboot_device()
{
    return static_cast<int32_t>(send_plain(GROUP_SYS, CMD_SYS_REBOOT));
}

bool flash_erase_block(uint32_t address)
{
    return send_with_address(GROUP_SYS, CMD_SYS_FLASH_ERASE, address) != 0;
}

bool flash_block_checksum(uint32_t address, void *dst)
{
    if (send_with_address(GROUP_SYS, CMD_SYS_FLASH_CHECKSUM, address) == 0)
        return false;
    // Only 2 bytes are asked for, so the read goes through the bounce buffer and at most 2 bytes
    // reach dst.
    return read_status(REPLY_OFFSET, dst, 2) != 0;
}

bool flash_write(uint32_t address, const void *src, int32_t length)
{
    return send_chunked(GROUP_SYS, CMD_SYS_FLASH_WRITE, address, src, length,
                        FLASH_WRITE_CHUNK, FLASH_DATA_AT) != 0;
}

bool flash_write_alt(uint32_t address, const void *src, int32_t length)
{
    return send_chunked(GROUP_SYS, CMD_SYS_FLASH_WRITE_ALT, address, src, length,
                        FLASH_WRITE_CHUNK, FLASH_DATA_AT) != 0;
}

bool enter_boot_loader()
{
    uint8_t marker[4];
    // Copied into a byte array because put_boot_flag takes uint8_t[4], while BOOT_MARKER is char.
    std::memcpy(marker, BOOT_MARKER, sizeof marker);
    return put_boot_flag(marker, is_set);
}

bool leave_boot_loader()
{
    return put_boot_flag(kBootClear, is_clear);
}

}  // namespace device

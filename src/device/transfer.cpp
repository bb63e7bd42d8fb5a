#include "device/transfer.h"

#include <cstring>

#include "command_buffer.h"
#include "device/command.h"
#include "device/reader_files.h"

namespace device {

using namespace detail;

TransferCallbacks transferCallbacks;

namespace {

constexpr uint32_t kEepromBlock = 512;
constexpr uint32_t kEepromHalf = 256;
constexpr uint32_t kEepromTypeAt = 8;
constexpr uint32_t kEepromOffsetAt = 4;
constexpr uint32_t kEepromDataAt = 12;
constexpr uint32_t kBlockDataAt = 9;

}  // namespace

int32_t device_init()
{
    // Installed before the send and whatever it gives: callers stop on a 0 anyway.
    transferCallbacks.read = n64_read;
    transferCallbacks.writeWords = n64_write_words;
    transferCallbacks.setAddress = n64_set_address;
    transferCallbacks.writeBlock = n64_write_block;
    return static_cast<int32_t>(send_plain(GROUP_N64, CMD_N64_INIT));
}

int32_t n64_read(int32_t address, void *dst, int32_t length)
{
    // Only the save base repositions the stream; every other read continues it.
    // Without the positioning the stream would deliver the wrong data.
    if (address == N64_SAVE_BASE && n64_set_address(address) == 0)
        return 0;
    // Reading nothing must not take a kilobyte of the stream with it.
    if (length <= 0)
        return 0;
    return static_cast<int32_t>(read_data(0, dst, static_cast<uint32_t>(length)));
}

int32_t n64_set_address(int32_t address)
{
    return static_cast<int32_t>(
        send_with_address(GROUP_N64, CMD_N64_SET_ADDRESS, static_cast<uint32_t>(address)));
}

int32_t n64_write_words(const int32_t *addresses, const int32_t *values, int32_t count)
{
    const size_t sectors = count > 0 && addresses && values ? static_cast<size_t>(count) : 0;
    CommandBuffer cmd(sectors, GROUP_N64, CMD_N64_WRITE);
    for (size_t i = 0; i < sectors; ++i) {
        uint8_t *s = cmd.sector(i);
        put_le32(s + ADDRESS_AT, static_cast<uint32_t>(addresses[i]));
        put_le16(s + LENGTH_AT, 2);
        put_le16(s + kBlockDataAt, static_cast<uint32_t>(values[i]));
    }
    return static_cast<int32_t>(cmd.send());
}

int32_t n64_write_block(int32_t address, const void *src, int32_t length)
{
    return static_cast<int32_t>(send_chunked(GROUP_N64, CMD_N64_WRITE,
                                             static_cast<uint32_t>(address), src, length,
                                             N64_WRITE_CHUNK, kBlockDataAt));
}

int32_t eeprom_read(int32_t /*index*/, void *dst, int32_t type)
{
    CommandBuffer cmd(1, GROUP_N64, CMD_N64_EEPROM_READ);
    cmd.sector(0)[kEepromTypeAt] = static_cast<uint8_t>(type & 3);
    // Without the command the status file holds an older reply: not ours to deliver.
    if (cmd.send() == 0)
        return 0;
    return static_cast<int32_t>(read_status(REPLY_OFFSET, dst, kEepromBlock));
}

int32_t eeprom_write(int32_t /*index*/, const void *src, int32_t type)
{
    CommandBuffer cmd(2, GROUP_N64, CMD_N64_EEPROM_WRITE);
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    for (uint32_t half = 0; half < 2; ++half) {
        uint8_t *s = cmd.sector(half);
        put_le32(s + kEepromOffsetAt, half * kEepromHalf);
        s[kEepromTypeAt] = static_cast<uint8_t>(type & 3);
        std::memcpy(s + kEepromDataAt, bytes + half * kEepromHalf, kEepromHalf);
    }
    return static_cast<int32_t>(cmd.send());
}

}  // namespace device

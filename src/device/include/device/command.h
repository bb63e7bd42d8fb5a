// Command sectors and the command file: the one way ravdump drives the reader.
// A command is one or more 512-byte sectors written as the whole content of
// "CMD.CMD" in the reader's root; there is no acknowledgement.
#ifndef DEVICE_COMMAND_H
#define DEVICE_COMMAND_H

#include <cstddef>
#include <cstdint>

#include "protocol/reader_protocol.h"

namespace device {

// The wire facts (files, offsets, sector layout, command codes) are the
// protocol header's; the device link speaks them under its own namespace.
using namespace protocol;

// One sector of the command file. Multi-byte parameters are little-endian; the
// CRC is stored high byte first.
struct CommandSector {
    uint8_t magic;        // SECTOR_MAGIC, stamped by send_command
    uint8_t group;        // GROUP_SYS or GROUP_N64
    uint8_t code;         // command code within the group
    uint8_t params[507];  // bytes 3..509; unused bytes stay 0
    uint8_t crc[2];       // CRC-16/XMODEM of bytes 0..509, stamped by send_command
};
static_assert(sizeof(CommandSector) == SECTOR_SIZE, "a command sector is 512 bytes");
static_assert(offsetof(CommandSector, group) == SECTOR_GROUP_AT, "group at byte 1");
static_assert(offsetof(CommandSector, code) == SECTOR_CODE_AT, "code at byte 2");
static_assert(offsetof(CommandSector, params) == SECTOR_PARAMS_AT, "parameters from byte 3");
static_assert(offsetof(CommandSector, crc) == SECTOR_CRC_AT, "CRC in bytes 510 and 511");

// CRC-16/XMODEM table: entry i is the remainder of i * x^16 divided by the
// polynomial 0x1021 (x^16 implied), most significant bit first.
extern const Crc16Table crc16Table;

// CRC-16/XMODEM of the first length - 2 bytes (a whole sector leaves out its own
// CRC field); 0 when length is 2 or less.
uint16_t crc16(const uint8_t *data, int32_t length);

// Stamps magic and CRC into every 512-byte sector of buffer, then writes the
// whole buffer as the command file in one write. Returns length, 0 on failure
// (the command file written in part or not closed included). A length of 0
// leaves an empty command file and gives 0.
uint32_t send_command(uint8_t *buffer, uint32_t length);

// Writes buffer as the command file "<deviceRoot>\CMD.CMD".
uint32_t write_command_file(const void *buffer, int32_t length);

// Creates (or replaces) path and writes length bytes in one write. Returns
// length; 0 when the file cannot be created, takes fewer bytes or cannot be
// closed (a close is where the reader carries out a command file).
uint32_t write_whole_file(const char *path, const void *buffer, int32_t length);

}  // namespace device

#endif

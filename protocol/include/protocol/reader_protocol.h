// The reader's wire facts, the same for every program that talks to it: the
// three files on its drive, where the status file holds what, the layout of a
// 512-byte command sector, the codes of the commands of groups 0xF0 and 0x10,
// and the CRC-16/XMODEM that seals a sector.
// Header-only and free of any platform or library: constants and constexpr
// helpers, so a program that includes it defines no symbol of its own through it.
#ifndef PROTOCOL_READER_PROTOCOL_H
#define PROTOCOL_READER_PROTOCOL_H

#include <array>
#include <cstdint>

namespace protocol {

// ---- the reader's files, in the root of its drive --------------------------
constexpr char COMMAND_FILE[] = "CMD.CMD";      // receives command sectors
constexpr char STATUS_FILE[] = "R-DRIVER.DMP";  // replies and the identity label
constexpr char DATA_FILE[] = "DUMP.ROM";        // the cartridge data stream

// Places in the status file.
constexpr uint32_t REPLY_OFFSET = 0;             // the reply to the last command
constexpr uint32_t STATUS_AREA2_OFFSET = 0x2000; // the second status area
constexpr uint32_t IDENTITY_OFFSET = 0x8000;     // the identity label
constexpr uint32_t IDENTITY_SIZE = 16;

// Identity labels of the reader's boot loader. A reader that shows one runs no
// firmware: it carries out only the commands of group 0xF0 and ignores the
// cartridge commands, so only a firmware update can bring it back.
constexpr char BOOT_LOADER_LABEL[] = "BOOT_XKBP2";
constexpr char BOOT_LOADER_V2_LABEL[] = "BOOT_XKB_V2_400";
// The second boot loader is recognised without its minor version: its first 13
// characters.
constexpr uint32_t BOOT_LOADER_V2_PREFIX = 13;

// True when the first `length` characters of `label` are those of `prefix`
// (a NUL in either ends the comparison).
constexpr bool label_starts_with(const char *label, const char *prefix, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        if (label[i] != prefix[i])
            return false;
        if (label[i] == '\0')
            return true;
    }
    return true;
}

// True for an identity label (NUL-terminated) of the boot loader.
constexpr bool is_boot_loader_label(const char *label)
{
    return label_starts_with(label, BOOT_LOADER_LABEL, sizeof BOOT_LOADER_LABEL - 1) ||
           label_starts_with(label, BOOT_LOADER_V2_LABEL, BOOT_LOADER_V2_PREFIX);
}

static_assert(is_boot_loader_label("BOOT_XKBP2") && is_boot_loader_label("BOOT_XKB_V2_401") &&
                  !is_boot_loader_label("BOOT_XKB_V3_400") && !is_boot_loader_label("N64_XKB03_FW312") &&
                  !is_boot_loader_label(""),
              "boot-loader labels");

// ---- command sectors ---------------------------------------------------------
// Byte 0 magic, 1 group, 2 code, 3..509 parameters (little-endian values),
// 510..511 the CRC of bytes 0..509, high byte first. A command of several
// sectors goes to the command file in one write.
constexpr uint32_t SECTOR_SIZE = 512;
constexpr uint8_t SECTOR_MAGIC = 0x5A;  // 'Z'
constexpr uint32_t SECTOR_GROUP_AT = 1;
constexpr uint32_t SECTOR_CODE_AT = 2;
constexpr uint32_t SECTOR_PARAMS_AT = 3;
constexpr uint32_t SECTOR_CRC_AT = 510;
constexpr uint32_t SECTOR_PAYLOAD_MAX = SECTOR_CRC_AT - SECTOR_PARAMS_AT;  // 507

// Fields of the commands that carry an address and a length.
constexpr uint32_t ADDRESS_AT = 3;  // 32-bit, bytes 3..6
constexpr uint32_t LENGTH_AT = 7;   // 16-bit, bytes 7..8

constexpr uint8_t GROUP_SYS = 0xF0;
constexpr uint8_t GROUP_N64 = 0x10;

// Group GROUP_SYS: system and boot-loader commands.
constexpr uint8_t CMD_SYS_GBX_PREINIT = 0x03;
constexpr uint8_t CMD_SYS_READ_SERIAL = 0x04;
constexpr uint8_t CMD_SYS_READ_BOOT_FLAG = 0x06;
constexpr uint8_t CMD_SYS_WRITE_BOOT_FLAG = 0x07;
constexpr uint8_t CMD_SYS_READ_AUX = 0x08;
constexpr uint8_t CMD_SYS_WRITE_AUX = 0x09;
constexpr uint8_t CMD_SYS_UPDATE_INIT = 0x0A;
constexpr uint8_t CMD_SYS_FLASH_ERASE = 0xE0;
constexpr uint8_t CMD_SYS_FLASH_CHECKSUM = 0xE2;
constexpr uint8_t CMD_SYS_FLASH_WRITE_ALT = 0xE3;
constexpr uint8_t CMD_SYS_FLASH_WRITE = 0xE4;
constexpr uint8_t CMD_SYS_REBOOT = 0xFF;

// Group GROUP_N64: the N64 cartridge slot.
constexpr uint8_t CMD_N64_INIT = 0x01;
constexpr uint8_t CMD_N64_SET_ADDRESS = 0x02;
constexpr uint8_t CMD_N64_WRITE = 0x04;
constexpr uint8_t CMD_N64_EEPROM_READ = 0x08;
constexpr uint8_t CMD_N64_EEPROM_WRITE = 0x09;

// Flash data bytes of CMD_SYS_FLASH_WRITE start here (bytes 9..11 stay 0).
constexpr uint32_t FLASH_DATA_AT = 12;

// ---- CRC-16/XMODEM -------------------------------------------------------------
// Polynomial 0x1021, initial value 0, no reflection, no final XOR. Each program
// keeps its own table (constant data made at compile time) and its own loop.
using Crc16Table = std::array<uint16_t, 256>;

// Entry i: the remainder of i * x^16 divided by the polynomial, top bit first.
constexpr Crc16Table make_crc16_table()
{
    Crc16Table table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
        table[i] = static_cast<uint16_t>(r);
    }
    return table;
}

// The CRC after one more byte.
constexpr uint16_t crc16_step(const Crc16Table &table, uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
}

static_assert(make_crc16_table()[1] == 0x1021 && make_crc16_table()[255] == 0x1EF0,
              "CRC-16/XMODEM table");

}  // namespace protocol

#endif

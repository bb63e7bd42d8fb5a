#pragma once

#include <cstdint>

// One known cartridge.  The layout is fixed (80 bytes on 64-bit targets);
// every text is a zero-terminated GBK string, "" when the source has none.
struct GameRecord {
    uint32_t romSize;    // ROM size in bytes, never 0
    uint32_t crc1;       // first checksum word of the ROM header (bytes 0x10..0x13)
    uint32_t crc2;       // second checksum word (bytes 0x14..0x17)
    uint32_t extra;      // CRC-32 of the whole ROM image; not used by the look-up
    uint32_t gameCode;   // game code of the first serial, first character highest; 0 if none
    uint32_t reserved;   // always 0
    const char *title;   // never empty
    uint32_t eepType;    // SaveType
    uint32_t ramSize;    // save size in bytes, 0 without save memory
    const char *note;    // FlashRAM chip, e.g. "F1 (FLASH 1Mbit 29L1100)", or ""
    const char *year;    // four digits or ""
    const char *publisher;
    const char *altName; // alternative (mostly Japanese) title
    const char *serial;  // e.g. "NUS-NGEE-USA"; characters 4..7 are the game code
};
static_assert(sizeof(void *) != 8 || sizeof(GameRecord) == 80, "GameRecord layout changed");

// The table holds every cartridge that the two source data sets describe
// completely (see tools/gametable/README.md); cartridges whose save memory
// neither source names are left out rather than guessed, so the count is
// below the 985 records originally planned.
constexpr int GAME_COUNT = 874;

// Rows come roughly alphabetically by title; where two rows share a checksum
// pair the look-up reports the earlier one, so the order matters.
extern const GameRecord gameTable[GAME_COUNT];

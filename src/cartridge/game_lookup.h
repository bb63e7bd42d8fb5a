#pragma once

#include <QString>

#include "game_table.h"
#include "save_type.h"

// What the look-up reports about one cartridge.  The numbers are only
// meaningful after find_game() returned non-zero.
struct GameInfo {
    QString title;
    QString year;
    QString publisher;
    QString altName;
    QString serial;
    int romSize = 0;   // bytes
    int ramSize = 0;   // bytes, 0 without save memory
    SaveType eepType = SAVE_SRAM;
};

// Recognises a cartridge from the first bytes of its ROM (at least 256,
// writable): by the two header checksum words, or failing that by the game
// code at 0x3B..0x3E.  A byte-swapped header (starting 37 80) is put into
// native order in place, bytes 0..255 only.  On a match fills every field of
// `info` and returns the row's ROM size; otherwise returns 0 and leaves `info`
// untouched.
int find_game(unsigned char *header, GameInfo &info);

// The same over a given table, for callers that bring their own rows.
int find_game(unsigned char *header, GameInfo &info, const GameRecord *table, int count);

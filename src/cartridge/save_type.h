#pragma once

// The kind of save memory on a cartridge, as the settings box and the
// cartridge table name it.
enum SaveType : int {
    SAVE_SRAM = 0,  // static RAM (also used with size 0 for "no save memory")
    SAVE_EEP = 1,   // EEPROM, 512 or 2048 bytes
    SAVE_FRAM = 2,  // FlashRAM, 128 KB
};

// n64.nut: the dump script of ravdump for N64 cartridges.
//
// ravdump runs this file for every operation and then calls one function:
//   cpu_dump(d, rom_size, rom_size)      "Dump": read the cartridge ROM
//   save_dump(d, save_size, save_type)   "Read RAM": read the save memory
//   save_write(d, save_size, save_type)  "Write RAM": write the save memory
// save_type: 0 SRAM, 1 EEPROM, 2 FlashRAM. `d` is ravdump's handle: pass it on
// to the natives untouched. Each transfer native moves its data into (or out
// of) ravdump's buffer right after the bytes the previous call moved, so the
// calls must come in the order of the file ravdump saves or sends.
//
// Natives:
//   cpu_read(d, address, length)   read `length` bytes (at most 12 MiB a call);
//                                  the reader jumps only to SAVE_BASE, every
//                                  other read goes on where the last one ended
//                                  (at the ROM's start when the operation begins)
//   cpu_write(d, address, length)  write the next `length` bytes of the save
//                                  (when reading, cpu_write(d, address, value)
//                                  writes one 16-bit word, as cmd_write does)
//   cmd_write(d, address, value, ...)  write up to ten 16-bit words
//   eep_read(d, index, type)       read the next 512-byte EEPROM block
//   eep_write(d, index, type)      write the next 512-byte EEPROM block
// type of an EEPROM: 1 for 4 Kbit (512 bytes), 2 for 16 Kbit (2048 bytes).
// The reader keeps the EEPROM position itself (block 0 when the operation
// begins); `index` only names the block for the reader of the script.
// A native that fails raises an error; uncaught, the operation fails and
// nothing is saved. print("...") adds a line to ravdump's log; to give up,
// throw "reason" (error("...") only logs).

const ROM_BASE = 0x10000000;   // cartridge ROM on the N64 bus
const SAVE_BASE = 0x08000000;  // SRAM and FlashRAM
const FLASHRAM_COMMAND = 0x08010000;
const ROM_CHUNK = 0x400000;    // 4 MiB a read: the progress bar moves smoothly
const SAVE_CHUNK = 0x2000;     // 8 KiB a write
const EEPROM_BLOCK = 512;

// "8192 KiB", or "512 bytes" where whole KiB would not say it.
function size_text(bytes) {
    return bytes % 1024 == 0 ? (bytes / 1024) + " KiB" : bytes + " bytes";
}

// The ROM streams out in order from ROM_BASE once the reader is initialised.
function cpu_dump(d, rom_size, _) {
    print("Reading " + (rom_size / 0x20000) + " Mbit of ROM (" + size_text(rom_size) + ")");
    for (local done = 0; done < rom_size; done += ROM_CHUNK) {
        local left = rom_size - done;
        cpu_read(d, ROM_BASE + done, left < ROM_CHUNK ? left : ROM_CHUNK);
    }
}

function eeprom_type(save_size) { return save_size == 512 ? 1 : 2; }

function save_dump(d, save_size, save_type) {
    switch (save_type) {
    case 0:  // SRAM: plain memory at SAVE_BASE
        print("Reading " + size_text(save_size) + " of SRAM");
        cpu_read(d, SAVE_BASE, save_size);
        break;
    case 1:  // EEPROM: block by block
        print("Reading " + size_text(save_size) + " of EEPROM");
        for (local i = 0; i < save_size / EEPROM_BLOCK; i++)
            eep_read(d, i, eeprom_type(save_size));
        break;
    case 2:  // FlashRAM: put it in read mode (command F0000000), then read it
        print("Reading " + size_text(save_size) + " of FlashRAM");
        cmd_write(d, FLASHRAM_COMMAND, 0xF000, FLASHRAM_COMMAND + 2, 0x0000);
        cpu_read(d, SAVE_BASE, save_size);
        break;
    default:
        throw "unknown save type " + save_type;
    }
}

function save_write(d, save_size, save_type) {
    switch (save_type) {
    case 0:
        print("Writing " + size_text(save_size) + " of SRAM");
        for (local done = 0; done < save_size; done += SAVE_CHUNK) {
            local left = save_size - done;
            cpu_write(d, SAVE_BASE + done, left < SAVE_CHUNK ? left : SAVE_CHUNK);
        }
        break;
    case 1:
        print("Writing " + size_text(save_size) + " of EEPROM");
        for (local i = 0; i < save_size / EEPROM_BLOCK; i++)
            eep_write(d, i, eeprom_type(save_size));
        break;
    default:
        throw "this script cannot write save type " + save_type;
    }
}

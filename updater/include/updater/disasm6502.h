// A small NMOS 6502 disassembler over a 64 KiB memory image. No processor
// state is kept, so values that would need the registers print as fixed
// placeholders (effective address FFFF, pointer 0, the byte at FFFF).
#ifndef UPDATER_DISASM6502_H
#define UPDATER_DISASM6502_H

#include <cstdint>

namespace ravflash {

extern uint8_t memoryImage6502[65536];
// Lines that dump_6502 prints; it sets this to 10 at every call.
extern uint16_t dumpLineCount;

// Addressing mode (0 to 14) of every opcode.
extern const uint32_t opcodeModeTable[256];
// Four characters and a NUL: a blank (documented) or '*' (undocumented), then
// the mnemonic; " ???" for an opcode without a name.
extern const char opcodeMnemonicTable[256][5];

// Longest line that format_6502_instruction writes, NUL included.
constexpr int kDisasmLineMax = 64;

// Length (1 to 3) of the instruction at address (taken modulo 65536). When
// out is not null, also writes its line there (room for kDisasmLineMax bytes).
int format_6502_instruction(uint32_t address, char *out);

// Copies 256 bytes from src into the image at position (wrapping at 64 KiB)
// and prints ten instruction lines from there on standard output.
void dump_6502(const void *src, uint32_t position);

}  // namespace ravflash

#endif

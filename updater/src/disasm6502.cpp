/*
 * Disassembles 6502 code held in a 64 KiB memory image. dump_6502 copies 256 bytes into the image
 * at a position and prints ten lines. Each line comes from format_6502_instruction, which looks
 * the opcode up in the two 256-entry tables, formats the line and returns the instruction's
 * length, so the next line starts right after it. Every address, including those read for
 * operands, wraps at 0xFFFF through mem.
 */
#include "updater/disasm6502.h"

#include <cstdio>
#include <cstring>

namespace ravflash {

// Each dump overwrites only its own 256 bytes, so the bytes around them stay from earlier dumps or
// from reset_updater_state.
uint8_t memoryImage6502[65536];
// The number of lines each dump prints; dump_6502 sets it to 10 before printing.
uint16_t dumpLineCount;

// Row = high hexadecimal digit of the opcode.
const uint32_t opcodeModeTable[256] = {
    2, 12, 14, 12, 9, 9, 9, 9, 0, 2, 1, 2, 4, 4, 4, 4,  // 0x
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // 1x
    3, 12, 14, 12, 9, 9, 9, 9, 0, 2, 1, 2, 4, 4, 4, 4,  // 2x
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // 3x
    0, 12, 14, 12, 9, 9, 9, 9, 0, 2, 1, 2, 3, 4, 4, 4,  // 4x
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // 5x
    0, 12, 14, 12, 9, 9, 9, 9, 0, 2, 1, 2, 5, 4, 4, 4,  // 6x
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // 7x
    2, 12, 2, 12, 9, 9, 9, 9, 0, 2, 0, 2, 4, 4, 4, 4,  // 8x
    6, 13, 14, 13, 10, 10, 11, 11, 0, 8, 0, 8, 7, 7, 8, 8,  // 9x
    2, 12, 2, 12, 9, 9, 9, 9, 0, 2, 0, 2, 4, 4, 4, 4,  // Ax
    6, 13, 14, 13, 10, 10, 11, 11, 0, 8, 0, 8, 7, 7, 8, 8,  // Bx
    2, 12, 2, 12, 9, 9, 9, 9, 0, 2, 0, 2, 4, 4, 4, 4,  // Cx
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // Dx
    2, 12, 2, 12, 9, 9, 9, 9, 0, 2, 0, 2, 4, 4, 4, 4,  // Ex
    6, 13, 14, 13, 10, 10, 10, 10, 0, 8, 0, 8, 7, 7, 7, 7,  // Fx
};

// Each entry is four printed characters plus its terminator, indexed by the opcode itself, as the
// mode table is.
const char opcodeMnemonicTable[256][5] = {
    " BRK", " ORA", "*HLT", "*SLO", "*NOP", " ORA", " ASL", "*SLO",
    " PHP", " ORA", " ASL", " ???", "*NOP", " ORA", " ASL", "*SLO",
    " BPL", " ORA", "*HLT", "*SLO", "*NOP", " ORA", " ASL", "*SLO",
    " CLC", " ORA", "*NOP", "*SLO", "*NOP", " ORA", " ASL", "*SLO",
    " JSR", " AND", "*HLT", "*RLA", " BIT", " AND", " ROL", "*RLA",
    " PLP", " AND", " ROL", " ???", " BIT", " AND", " ROL", "*RLA",
    " BMI", " AND", "*HLT", "*RLA", "*NOP", " AND", " ROL", "*RLA",
    " SEC", " AND", "*NOP", "*RLA", "*NOP", " AND", " ROL", "*RLA",
    " RTI", " EOR", "*HLT", "*SRE", "*NOP", " EOR", " LSR", "*SRE",
    " PHA", " EOR", " LSR", " ???", " JMP", " EOR", " LSR", "*SRE",
    " BVC", " EOR", "*HLT", "*SRE", "*NOP", " EOR", " LSR", "*SRE",
    " CLI", " EOR", "*NOP", "*SRE", "*NOP", " EOR", " LSR", "*SRE",
    " RTS", " ADC", "*HLT", "*RRA", "*NOP", " ADC", " ROR", "*RRA",
    " PLA", " ADC", " ROR", " ???", " JMP", " ADC", " ROR", "*RRA",
    " BVS", " ADC", "*HLT", "*RRA", "*NOP", " ADC", " ROR", "*RRA",
    " SEI", " ADC", "*NOP", "*RRA", "*NOP", " ADC", " ROR", "*RRA",
    "*NOP", " STA", "*NOP", "*SAX", " STY", " STA", " STX", "*SAX",
    " DEY", "*NOP", " TXA", " ???", " STY", " STA", " STX", "*SAX",
    " BCC", " STA", "*HLT", " ???", " STY", " STA", " STX", "*SAX",
    " TYA", " STA", " TXS", " ???", " ???", " STA", " ???", " ???",
    " LDY", " LDA", " LDX", "*LAX", " LDY", " LDA", " LDX", "*LAX",
    " TAY", " LDA", " TAX", " ???", " LDY", " LDA", " LDX", "*LAX",
    " BCS", " LDA", "*HLT", "*LAX", " LDY", " LDA", " LDX", "*LAX",
    " CLV", " LDA", " TSX", " ???", " LDY", " LDA", " LDX", "*LAX",
    " CPY", " CMP", "*NOP", "*DCP", " CPY", " CMP", " DEC", "*DCP",
    " INY", " CMP", " DEX", " ???", " CPY", " CMP", " DEC", "*DCP",
    " BNE", " CMP", "*HLT", "*DCP", "*NOP", " CMP", " DEC", "*DCP",
    " CLD", " CMP", "*NOP", "*DCP", "*NOP", " CMP", " DEC", "*DCP",
    " CPX", " SBC", "*NOP", "*ISB", " CPX", " SBC", " INC", "*ISB",
    " INX", " SBC", " NOP", "*SBC", " CPX", " SBC", " INC", "*ISB",
    " BEQ", " SBC", "*HLT", "*ISB", "*NOP", " SBC", " INC", "*ISB",
    " SED", " SBC", "*NOP", "*ISB", "*NOP", " SBC", " INC", "*ISB",
};

namespace {

constexpr uint32_t kPlaceholderAddress = 0xFFFF;

// Every read of the image goes through here, so address + 1 or + 2 taken at 0xFFFF wraps to 0 and
// 1.
uint8_t mem(uint32_t address)
{
    return memoryImage6502[address & 0xFFFF];
}

// Gives the bytes an instruction takes for each mode number in the table: 1, 2 or 3. For example,
// opcode 0x20 has mode 3 and takes 3 bytes.
int mode_length(uint32_t mode)
{
    switch (mode) {
    case 0: case 1: case 14: return 1;
    case 3: case 4: case 5: case 7: case 8: return 3;
    default: return 2;
    }
}

}  // namespace

int format_6502_instruction(uint32_t address, char *out)
{
    address &= 0xFFFF;
    const uint8_t op = mem(address);
    const uint32_t mode = opcodeModeTable[op];
    const int length = mode_length(mode);
    // With a null out only the length is worked out, so a caller can step over instructions
    // without formatting them.
    if (!out)
        return length;
    const unsigned b1 = mem(address + 1);
    const unsigned b2 = mem(address + 2);
    // The operand word is little endian: at 0x8000 the bytes 20 34 12 print as JSR $1234.
    const unsigned word = b1 + 256 * b2;
    const char *mn = opcodeMnemonicTable[op];
    // The indexed and indirect forms print kPlaceholderAddress and this byte, rather than an
    // address worked out from register values, which are not kept.
    const unsigned atFFFF = mem(kPlaceholderAddress);
    const size_t n = kDisasmLineMax;
    switch (mode) {
    case 0:
    case 14:
        std::snprintf(out, n, "%04X  %02X       %s                           ", address, op, mn);
        break;
    case 1:
        std::snprintf(out, n, "%04X  %02X       %s A                         ", address, op, mn);
        break;
    case 2:
        // The immediate form prints the operand byte twice: once among the raw bytes and once
        // after the #$.
        std::snprintf(out, n, "%04X  %02X %02X    %s #$%02X                  ", address, op, b1, mn, b1);
        break;
    case 3:
        std::snprintf(out, n, "%04X  %02X %02X %02X %s $%04X                     ", address, op, b1, b2,
                      mn, word);
        break;
    case 4:
        std::snprintf(out, n, "%04X  %02X %02X %02X %s $%04X = %02X              ", address, op, b1, b2,
                      mn, word, mem(word));
        break;
    case 5:
        std::snprintf(out, n, "%04X  %02X %02X %02X %s ($%04X) = %04X            ", address, op, b1, b2,
                      mn, word, kPlaceholderAddress);
        break;
    case 6: {
        // The operand is a signed offset from the next instruction: D0 FB at 0x8010 gives 0x8010 +
        // 2 - 5 = 0x800D.
        const unsigned target = (address + 2 + static_cast<int8_t>(b1)) & 0xFFFF;
        std::snprintf(out, n, "%04X  %02X %02X    %s $%04X                   ", address, op, b1, mn, target);
        break;
    }
    case 7:
        std::snprintf(out, n, "%04X  %02X %02X %02X %s $%04X,X @ %04X = %02X     ", address, op, b1, b2,
                      mn, word, kPlaceholderAddress, atFFFF);
        break;
    case 8:
        std::snprintf(out, n, "%04X  %02X %02X %02X %s $%04X,Y @ %04X = %02X     ", address, op, b1, b2,
                      mn, word, kPlaceholderAddress, atFFFF);
        break;
    case 9:
        std::snprintf(out, n, "%04X  %02X %02X    %s $%02X = %02X            ", address, op, b1, mn, b1,
                      mem(b1));
        break;
    case 10:
        std::snprintf(out, n, "%04X  %02X %02X    %s $%02X,X @ %02X = %02X   ", address, op, b1, mn, b1,
                      kPlaceholderAddress, atFFFF);
        break;
    case 11:
        std::snprintf(out, n, "%04X  %02X %02X    %s $%02X,Y @ %02X = %02X   ", address, op, b1, mn, b1,
                      kPlaceholderAddress, atFFFF);
        break;
    case 12:
        // The pointer column prints 0 here rather than a pointer read from the image.
        std::snprintf(out, n, "%04X  %02X %02X    %s ($%02X,X) @ %02X = %04X = %02X", address, op, b1, mn,
                      b1, 0u, kPlaceholderAddress, atFFFF);
        break;
    case 13:
        std::snprintf(out, n, "%04X  %02X %02X    %s ($%02X),Y = %04X @ %04X = %02X", address, op, b1, mn,
                      b1, 0u, kPlaceholderAddress, atFFFF);
        break;
    default:
        // Modes outside 0 to 14 only fill the line with 45 spaces; the length still comes from
        // mode_length.
        std::snprintf(out, n, "%45s", "");
        break;
    }
    return length;
}

void dump_6502(const void *src, uint32_t position)
{
    // The copy wraps at the end of the image like every address does, so a
    // position above 0xFF00 cannot write past it.
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    for (uint32_t i = 0; i < 256; ++i)
        memoryImage6502[(position + i) & 0xFFFF] = bytes[i];
    dumpLineCount = 10;
    char line[300];
    std::memset(line, 0, sizeof line);
    uint32_t address = position & 0xFFFF;
    for (unsigned i = 0; i < dumpLineCount; ++i) {
        // The next address is this one plus the length, wrapped, so lines past 0xFFF0 go on at
        // 0x0000, whose bytes this call did not copy.
        address = (address + format_6502_instruction(address, line)) & 0xFFFF;
        std::printf("%s\n", line);
    }
}

}  // namespace ravflash

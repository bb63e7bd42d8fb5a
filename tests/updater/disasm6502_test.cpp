// The 6502 instruction formatter: every addressing mode's line, lengths,
// wrapping at the end of the 64 KiB image, and the ten-line dump.
#include "test_support.h"

#include "updater/disasm6502.h"
#include "updater/process_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace ravflash;
using namespace updater_test;

namespace {

// Checks format_6502_instruction and dump_6502 against the shared 64 KiB memoryImage6502, which
// reset_updater_state zeroes and SetUp seeds with the bytes the examples read.
// format_6502_instruction decodes the instruction at an address into one fixed-column line in a
// kDisasmLineMax buffer and returns its length; given a null buffer, it only returns the length.
// Operand values, and the placeholder address FFFF, are read from the image. dump_6502 copies 256
// bytes into the image at an address, wrapping at 64 KiB, and prints ten lines in the formatter's
// layout from that address.
class Disasm : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_updater_state();
        memoryImage6502[0x0200] = 0x12;  // read by the absolute example
        memoryImage6502[0x0010] = 0x99;  // read by the zero-page example
        memoryImage6502[0xFFFF] = 0x77;  // the placeholder effective address
    }
    // Addresses wrap at 64 KiB, so bytes placed past 0xFFFF continue at 0x0000.
    void place(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            memoryImage6502[address++ & 0xFFFF] = b;
    }
    // The buffer is prefilled with '#', so any column the formatter skips would show in the
    // compared line.
    std::string line_at(uint32_t address, int *length = nullptr)
    {
        char out[kDisasmLineMax];
        std::memset(out, '#', sizeof out);
        int n = format_6502_instruction(address, out);
        if (length)
            *length = n;
        return out;
    }
};

// One instruction placed at address, with the length the formatter must return and the exact text
// it must write.
struct ModeCase {
    uint32_t address;
    std::vector<uint8_t> bytes;
    int length;
    const char *line;  // exact, trailing blanks included
};

TEST_F(Disasm, EveryModeGivesItsExactLine)
{
    // One example per addressing mode. The mnemonic field is four characters whose first is '*'
    // for undocumented opcodes and a blank otherwise, which is why "*SBC" starts one column before
    // "BRK". The branch at 0x8000 targets 0x8000 + 2 - 2 = 0x8000.
    const ModeCase cases[] = {
        {0xC000, {0xEA}, 1, "C000  EA        NOP                           "},                      // 0
        {0xC000, {0x02}, 1, "C000  02       *HLT                           "},                      // 14
        {0xC000, {0x0A}, 1, "C000  0A        ASL A                         "},                      // 1
        {0xC000, {0x0B, 0x44}, 2, "C000  0B 44     ??? #$44                  "},                    // 2
        {0xC000, {0x00, 0x44}, 2, "C000  00 44     BRK #$44                  "},                    // 2
        {0xC000, {0xEB, 0x44}, 2, "C000  EB 44    *SBC #$44                  "},                    // 2
        {0xC000, {0x20, 0x34, 0x12}, 3, "C000  20 34 12  JSR $1234                     "},          // 3
        {0xC000, {0xAD, 0x00, 0x02}, 3, "C000  AD 00 02  LDA $0200 = 12              "},            // 4
        {0xC000, {0x6C, 0xFC, 0xFF}, 3, "C000  6C FC FF  JMP ($FFFC) = FFFF            "},          // 5
        {0x8000, {0xD0, 0xFE}, 2, "8000  D0 FE     BNE $8000                   "},                  // 6
        {0xC000, {0x1F, 0x00, 0x03}, 3, "C000  1F 00 03 *SLO $0300,X @ FFFF = 77     "},            // 7
        {0xC000, {0xBE, 0x00, 0x03}, 3, "C000  BE 00 03  LDX $0300,Y @ FFFF = 77     "},            // 8
        {0xC000, {0x9E, 0x00, 0x03}, 3, "C000  9E 00 03  ??? $0300,Y @ FFFF = 77     "},            // 8
        {0xC000, {0x85, 0x10}, 2, "C000  85 10     STA $10 = 99            "},                      // 9
        {0xC000, {0xB5, 0x10}, 2, "C000  B5 10     LDA $10,X @ FFFF = 77   "},                      // 10
        {0xC000, {0x96, 0x10}, 2, "C000  96 10     STX $10,Y @ FFFF = 77   "},                      // 11
        {0xC000, {0xA1, 0x10}, 2, "C000  A1 10     LDA ($10,X) @ 00 = FFFF = 77"},                  // 12
        {0xC000, {0xB3, 0x10}, 2, "C000  B3 10    *LAX ($10),Y = 0000 @ FFFF = 77"},                // 13
    };
    for (const ModeCase &c : cases) {
        for (size_t i = 0; i < c.bytes.size(); ++i)
            memoryImage6502[c.address + i] = c.bytes[i];
        int length = 0;
        EXPECT_EQ(line_at(c.address, &length), c.line);
        EXPECT_EQ(length, c.length) << c.line;
        // With a null buffer only the length comes back, and it must match the length from the
        // formatted case.
        EXPECT_EQ(format_6502_instruction(c.address, nullptr), c.length);
    }
}

TEST_F(Disasm, NullOutOnlyMeasures)
{
    place(0x4000, {0xAD, 0x00, 0x02});
    const uint8_t before = memoryImage6502[0x4000];
    // Measuring reads the image but never changes it.
    EXPECT_EQ(format_6502_instruction(0x4000, nullptr), 3);
    EXPECT_EQ(memoryImage6502[0x4000], before);
}

TEST_F(Disasm, BranchTargetsWrap)
{
    // A target is the address after the two-byte branch plus the signed offset, modulo 64 KiB:
    // 0xFFF0 + 2 + 0x7F = 0x10071, shown as 0071, and 0x0002 + 2 - 128 = -124, shown as FF84.
    place(0xFFF0, {0xD0, 0x7F});
    EXPECT_EQ(line_at(0xFFF0), "FFF0  D0 7F     BNE $0071                   ");
    place(0x0002, {0x10, 0x80});  // backwards past 0
    EXPECT_EQ(line_at(0x0002), "0002  10 80     BPL $FF84                   ");
}

TEST_F(Disasm, InstructionAtFFFFTakesItsOperandFromZero)
{
    // The operand bytes of an opcode at 0xFFFF come from 0x0000 and 0x0001, little-endian, giving
    // $1234.
    place(0x0000, {0x34, 0x12});
    memoryImage6502[0xFFFF] = 0x4C;  // JMP absolute
    EXPECT_EQ(line_at(0xFFFF), "FFFF  4C 34 12  JMP $1234                     ");
    // Addresses are taken modulo 64 KiB.
    EXPECT_EQ(line_at(0x1FFFF), "FFFF  4C 34 12  JMP $1234                     ");
}

TEST_F(Disasm, UndocumentedAndUnnamedCells)
{
    // Every halting opcode is one byte; the unnamed immediates are two.
    for (uint8_t op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        EXPECT_STREQ(opcodeMnemonicTable[op], "*HLT");
        place(0x3000, {op});
        EXPECT_EQ(format_6502_instruction(0x3000, nullptr), 1);
    }
    // These unnamed cells are in mode 2 and format as immediates, two bytes long, like the 0x0B
    // example above.
    for (uint8_t op : {0x0B, 0x2B, 0x4B, 0x6B, 0x8B, 0xAB, 0xCB}) {
        EXPECT_STREQ(opcodeMnemonicTable[op], " ???");
        EXPECT_EQ(opcodeModeTable[op], 2u);
    }
    // These unnamed cells keep other modes; 0x9E, for one, formats with an absolute,Y operand
    // above.
    for (uint8_t op : {0x93, 0x9B, 0x9C, 0x9E, 0x9F, 0xBB})
        EXPECT_STREQ(opcodeMnemonicTable[op], " ???");
    EXPECT_STREQ(opcodeMnemonicTable[0xEA], " NOP");
    EXPECT_STREQ(opcodeMnemonicTable[0x80], "*NOP");
}

TEST_F(Disasm, DumpPrintsTenLinesAndKeepsEarlierBytes)
{
    uint8_t code[256];
    std::memset(code, 0xEA, sizeof code);  // NOPs
    // LDA #$05 takes two bytes and STA $0200 three, so after them the NOP lines start at C005 and
    // run to C005 + 7 = C00C.
    code[0] = 0xA9;                         // LDA #$05
    code[1] = 0x05;
    code[2] = 0x8D;  // STA $0200
    code[3] = 0x00;
    code[4] = 0x02;
    StdoutCapture out;
    dump_6502(code, 0xC000);
    std::string text = out.text();
    EXPECT_EQ(dumpLineCount, 10);
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], "C000  A9 05     LDA #$05                  ");
    EXPECT_EQ(got[1], "C002  8D 00 02  STA $0200 = 12              ");
    EXPECT_EQ(got[2], "C005  EA        NOP                           ");
    EXPECT_EQ(got[9], "C00C  EA        NOP                           ");
    // All 256 bytes were copied, up to 0xC0FF, and nothing beyond: 0xC100 keeps the zero that
    // reset_updater_state left.
    EXPECT_EQ(memoryImage6502[0xC0FF], 0xEA);
    EXPECT_EQ(memoryImage6502[0xC100], 0x00);
}

TEST_F(Disasm, DumpRunsPastTheCopiedBytesIntoWhatTheImageHeld)
{
    place(0x8100, {0xE8});  // INX, left from before
    uint8_t code[256];
    std::memset(code, 0xEA, sizeof code);
    StdoutCapture out;
    dump_6502(code, 0x8007);  // the 256 bytes end at 0x8106
    std::string text = out.text();
    EXPECT_NE(text.find("8007  EA        NOP"), std::string::npos);
    // Ten lines are printed whatever the start address.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    dump_6502(code, 0x80F9);
    EXPECT_EQ(memoryImage6502[0x8100], 0xEA);  // overwritten by the second copy
}

TEST_F(Disasm, DumpNearTheTopWrapsInsteadOfRunningPastTheImage)
{
    uint8_t code[256];
    for (int i = 0; i < 256; ++i)
        code[i] = static_cast<uint8_t>(i);
    code[0] = 0xEA;
    StdoutCapture out;
    // 0xFFF8 + 255 = 0x100F7, so the copy wraps: code[7] lands at 0xFFFF, code[8] at 0x0000 and
    // code[255] at 0x00F7.
    dump_6502(code, 0xFFF8);
    std::string text = out.text();
    EXPECT_EQ(memoryImage6502[0xFFF8], 0xEA);
    EXPECT_EQ(memoryImage6502[0xFFFF], 7);
    EXPECT_EQ(memoryImage6502[0x0000], 8);
    EXPECT_EQ(memoryImage6502[0x00F7], 255);
    // The listing also starts at FFF8 and still prints ten lines.
    EXPECT_EQ(text.substr(0, 4), "FFF8");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
}

}  // namespace

// The look-up over small made-up tables: each row is there to show one rule.

#include "game_lookup.h"
#include "header_builder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// The rows are made up, and their order matters. Rows 1 and 2 share both checksum words, rows 7
// and 8 share a serial code, and rows 0 and 9 share only the first word. The serials come in
// several shapes: an extra prefix, too short, a list and empty.
const GameRecord kRows[] = {
    {8388608, 0x11111111, 0x22222222, 0, 0, 0, "Alpha (USA)", SAVE_EEP, 512, "", "1997", "Pub A", "Arufa", "NUS-NALE-USA"},
    {20971520, 0xAAAA0001, 0xBBBB0001, 0, 0, 0, "Twin (USA)", SAVE_EEP, 2048, "", "2000", "Pub B", "", "NUS-NTWE-USA"},
    {16777216, 0xAAAA0001, 0xBBBB0001, 0, 0, 0, "Twin (USA)", SAVE_SRAM, 0, "", "2000", "Pub B", "", "NUS-NTWE-USA"},
    {12582912, 0x33333333, 0x44444444, 0, 0, 0, "Odd serial (Jpn)", SAVE_SRAM, 32768, "", "1998", "Pub C", "", "NUS-P-NSMJ-JPN"},
    {4194304, 0x55555555, 0x66666666, 0, 0, 0, "Short serial", SAVE_SRAM, 0, "", "1996", "Pub D", "", "ABC-NDD"},
    {33554432, 0x77777777, 0x88888888, 0, 0, 0, "Serial list (USA)", SAVE_FRAM, 131072, "", "1999", "Pub E", "", "NUS-NLIE-USA, NUS-NLSP-EUR"},
    {16777216, 0x99999999, 0x12121212, 0, 0, 0, "Empty fields", SAVE_SRAM, 0, "", "", "", "", ""},
    {8388608, 0x13131313, 0x14141414, 0, 0, 0, "Code twin A (USA)", SAVE_EEP, 512, "", "1998", "Pub F", "", "NUS-NCDE-USA"},
    {12582912, 0x15151515, 0x16161616, 0, 0, 0, "Code twin B (USA)", SAVE_EEP, 2048, "", "1999", "Pub F", "", "NUS-NCDE-USA"},
    {262144, 0x11111111, 0x99999999, 0, 0, 0, "Same first word", SAVE_SRAM, 0, "", "1996", "Pub G", "", "NUS-NSFE-USA"},
};
constexpr int kCount = int(std::size(kRows));

// Runs find_game over kRows instead of the table the two-argument form uses. It returns the
// matched row's ROM size, or 0 when nothing matches.
int look_up(std::vector<unsigned char> &rom, GameInfo &info)
{
    return find_game(rom.data(), info, kRows, kCount);
}

// The return value is row 0's ROM size, and each text, size and save field of info is copied from
// that row.
TEST(FindGame, BothChecksumWordsSelectTheRowAndFillEveryField)
{
    auto rom = make_header(0x11111111, 0x22222222);
    GameInfo info;
    ASSERT_EQ(look_up(rom, info), 8388608);
    EXPECT_EQ(info.title, "Alpha (USA)");
    EXPECT_EQ(info.year, "1997");
    EXPECT_EQ(info.publisher, "Pub A");
    EXPECT_EQ(info.altName, "Arufa");
    EXPECT_EQ(info.serial, "NUS-NALE-USA");
    EXPECT_EQ(info.romSize, 8388608);
    EXPECT_EQ(info.ramSize, 512);
    EXPECT_EQ(info.eepType, SAVE_EEP);
}

// find_game writes into the caller's buffer. Only bytes 0..255 are put back into native order, so
// after the call the header no longer holds the bytes as read, while the rest of the image is
// unchanged.
TEST(FindGame, ByteSwappedHeaderIsPutIntoNativeOrderInPlace)
{
    const auto native = make_header(0x77777777, 0x88888888, "XXXX");
    auto rom = byte_swapped(native);
    const auto as_read = rom;
    ASSERT_EQ(rom[0], 0x37);
    ASSERT_EQ(rom[1], 0x80);

    GameInfo info;
    EXPECT_EQ(look_up(rom, info), 33554432);
    EXPECT_EQ(info.title, "Serial list (USA)");
    EXPECT_EQ(info.eepType, SAVE_FRAM);
    // Bytes 0..255 now in native order, everything after them as read.
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 256, native.begin()));
    EXPECT_TRUE(std::equal(rom.begin() + 256, rom.end(), as_read.begin() + 256));
}

// Only native and byte-swapped orders are handled. A header with reversed 32-bit words is compared
// as raw bytes, so it matches no row.
TEST(FindGame, OnlyTheWordSwappedOrderIsRecognised)
{
    const GameRecord rows[] = {
        {12582912, 0x0414CA61, 0x2E57B8AA, 0, 0, 0, "Words", SAVE_EEP, 512, "", "", "", "", "NUS-NWOP-EUR"},
    };
    auto rom = make_header(0x0414CA61, 0x2E57B8AA, "NWOP");
    GameInfo info;
    ASSERT_EQ(find_game(rom.data(), info, rows, 1), 12582912);

    // A header whose 32-bit words are reversed (40 12 37 80 ...) is used as
    // it stands: neither its checksums nor its game code match.
    rom = make_header(0x0414CA61, 0x2E57B8AA, "NWOP");
    for (int i = 0; i < 256; i += 4) {
        std::swap(rom[i], rom[i + 3]);
        std::swap(rom[i + 1], rom[i + 2]);
    }
    EXPECT_EQ(find_game(rom.data(), info, rows, 1), 0);
}

// Rows 1 and 2 share both checksum words. The scan stops at row 1, so its 20971520 and 2048 are
// returned, not row 2's 16777216 and 0.
TEST(FindGame, EarlierRowWinsWhenTwoShareTheChecksums)
{
    auto rom = make_header(0xAAAA0001, 0xBBBB0001);
    GameInfo info;
    EXPECT_EQ(look_up(rom, info), 20971520);
    EXPECT_EQ(info.ramSize, 2048);
}

// A match needs crc1 against a row's first word and crc2 against its second. One word alone, or
// the two words exchanged, returns 0.
TEST(FindGame, OneMatchingChecksumWordIsNoMatch)
{
    struct Case { uint32_t crc1, crc2; } cases[] = {
        {0x11111111, 0x23232323}, // first word of two rows, second of none
        {0x01010101, 0x22222222}, // second word only
        {0x22222222, 0x11111111}, // both words, exchanged
    };
    for (const auto &c : cases) {
        auto rom = make_header(c.crc1, c.crc2);
        GameInfo info;
        EXPECT_EQ(look_up(rom, info), 0) << std::hex << c.crc1 << " " << c.crc2;
    }
}

// The two checksum words used here match no row, so only the code in the header can select one. It
// is compared with characters 4..7 of a row's serial. Each case runs in both byte orders and must
// give the same result.
TEST(FindGame, GameCodeIsTheFallbackWhenNoChecksumsMatch)
{
    struct Case { const char *code; int result; const char *title; } cases[] = {
        {"NALE", 8388608, "Alpha (USA)"},
        {"NCDE", 8388608, "Code twin A (USA)"},      // first row with the code
        {"NLIE", 33554432, "Serial list (USA)"},     // first serial of a list
        {"NLSP", 0, nullptr},                        // later serials do not count
        {"NSMJ", 0, nullptr},                        // "NUS-P-NSMJ-JPN" has no code at 4..7
        {"NDD\0", 0, nullptr},                       // "ABC-NDD" is too short
        {"nale", 0, nullptr},                        // case-sensitive
    };
    for (const auto &c : cases) {
        for (bool swapped : {false, true}) {
            auto rom = make_header(0x0BADC0DE, 0x0BADF00D, c.code);
            if (swapped)
                rom = byte_swapped(rom);
            GameInfo info;
            EXPECT_EQ(look_up(rom, info), c.result) << c.code << (swapped ? " swapped" : "");
            if (c.title) {
                EXPECT_EQ(info.title, c.title) << c.code;
            }
        }
    }
}

// Row 3's checksum pair wins although the header carries row 0's code, because the code is
// consulted only when no pair matches.
TEST(FindGame, ChecksumsWinOverTheGameCode)
{
    auto rom = make_header(0x33333333, 0x44444444, "NALE");
    GameInfo info;
    EXPECT_EQ(look_up(rom, info), 12582912);
    EXPECT_EQ(info.title, "Odd serial (Jpn)");
}

// A miss writes nothing into info, so every earlier value survives, even an out-of-range one such
// as SaveType(7).
TEST(FindGame, NoMatchLeavesInfoUntouched)
{
    auto rom = make_header(0x0BADC0DE, 0x0BADF00D, "ZZZZ");
    GameInfo info;
    info.title = "t";
    info.year = "y";
    info.publisher = "p";
    info.altName = "a";
    info.serial = "s";
    info.romSize = -1;
    info.ramSize = -2;
    info.eepType = SaveType(7);

    EXPECT_EQ(look_up(rom, info), 0);
    EXPECT_EQ(info.title, "t");
    EXPECT_EQ(info.year, "y");
    EXPECT_EQ(info.publisher, "p");
    EXPECT_EQ(info.altName, "a");
    EXPECT_EQ(info.serial, "s");
    EXPECT_EQ(info.romSize, -1);
    EXPECT_EQ(info.ramSize, -2);
    EXPECT_EQ(info.eepType, SaveType(7));
}

// Zero checksum words get no special meaning: once row 0 fails, a row listing 0 and 0 is matched
// like any other.
TEST(FindGame, AllZeroHeaderMatchesOnlyAZeroChecksumPair)
{
    std::vector<unsigned char> rom(8192, 0);
    GameInfo info;
    EXPECT_EQ(look_up(rom, info), 0);

    const GameRecord withZeroPair[] = {
        kRows[0],
        {4194304, 0, 0, 0, 0, 0, "Blank header", SAVE_SRAM, 0, "", "", "", "", ""},
    };
    EXPECT_EQ(find_game(rom.data(), info, withZeroPair, 2), 4194304);
    EXPECT_EQ(info.title, "Blank header");
}

// Empty text columns replace stale values with empty strings, whereas a miss leaves the stale
// values as they were.
TEST(FindGame, EmptyTextsGiveEmptyStrings)
{
    auto rom = make_header(0x99999999, 0x12121212);
    GameInfo info;
    info.year = "stale";
    info.publisher = "stale";
    info.altName = "stale";
    info.serial = "stale";
    ASSERT_EQ(look_up(rom, info), 16777216);
    EXPECT_EQ(info.title, "Empty fields");
    EXPECT_TRUE(info.year.isEmpty());
    EXPECT_TRUE(info.publisher.isEmpty());
    EXPECT_TRUE(info.altName.isEmpty());
    EXPECT_TRUE(info.serial.isEmpty());
}

} // namespace

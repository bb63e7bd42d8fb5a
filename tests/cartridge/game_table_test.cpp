// The built-in table: what every row must satisfy, and that the look-up
// finds real cartridges in it.

#include "game_lookup.h"
#include "game_table.h"
#include "header_builder.h"

#include <gtest/gtest.h>

#include <QTextCodec>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace {

// True when no byte before the terminating NUL has its high bit set; an empty string counts as
// ASCII.
bool is_ascii(const char *text)
{
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    }
    return true;
}

// Pins every column of row 0, so reordering or re-encoding the table shows up here first.
TEST(GameTable, FirstRowIsGoldenEyeEuro)
{
    const GameRecord &r = gameTable[0];
    EXPECT_EQ(r.romSize, 12582912u);
    EXPECT_EQ(r.crc1, 0x0414CA61u);
    EXPECT_EQ(r.crc2, 0x2E57B8AAu);
    EXPECT_STREQ(r.title, "007 - GoldenEye (Euro)");
    EXPECT_EQ(r.eepType, uint32_t(SAVE_EEP));
    EXPECT_EQ(r.ramSize, 512u);
    EXPECT_STREQ(r.year, "1997");
    EXPECT_STREQ(r.publisher, "Nintendo");
    EXPECT_STREQ(r.altName, "");
    EXPECT_STREQ(r.serial, "NUS-NGEP-(EUR,AUS)");
}

TEST(GameTable, EveryRowKeepsTheTableRules)
{
    // These are the only ROM sizes and save type/size pairs a row may carry. A pair is checked as
    // a whole, so SAVE_EEP with 32768 fails even though each half appears somewhere in the set.
    const std::set<uint32_t> romSizes = {262144, 4194304, 8388608, 12582912, 16777216,
                                         20971520, 33554432, 41943040, 67108864};
    const std::set<std::pair<uint32_t, uint32_t>> saves = {
        {SAVE_SRAM, 0}, {SAVE_SRAM, 32768}, {SAVE_EEP, 512}, {SAVE_EEP, 2048}, {SAVE_FRAM, 131072}};
    // The optional group lets regex_match accept an empty year; otherwise the year must lie in
    // 1996..2002.
    const std::regex year("(199[6-9]|200[0-2])?");
    // "NUS-NGEE-USA", "NUS-NGEP-(EUR,AUS)", "DIS-NUS-NJDE-USA", "NUS-NGEE-USA-1", ...
    const std::regex serial("[A-Z]{3}(-[A-Z]{1,3})?-[A-Z0-9]{4}-([A-Z]{3}(-[0-9])?|\\([A-Z]{3}(,[A-Z]{3})+\\))");
    // codecForName returns null when this Qt build lacks GBK; the assertion stops the test before
    // the pointer is used.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);

    for (int i = 0; i < GAME_COUNT; ++i) {
        const GameRecord &r = gameTable[i];
        // Adds the row index and title to every failure reported below, since one test covers all
        // rows.
        SCOPED_TRACE(std::to_string(i) + " " + r.title);
        EXPECT_GT(std::strlen(r.title), 0u);
        EXPECT_EQ(romSizes.count(r.romSize), 1u) << r.romSize;
        EXPECT_EQ(saves.count({r.eepType, r.ramSize}), 1u) << r.eepType << "/" << r.ramSize;
        EXPECT_TRUE(std::regex_match(r.year, year)) << r.year;
        EXPECT_EQ(r.reserved, 0u);

        const std::string serials = r.serial;
        // A serial field may list several serials separated by ", ", and each piece must match on
        // its own. An empty field leaves the loop at its first check.
        for (size_t at = 0; !serials.empty();) {
            size_t end = serials.find(", ", at);
            std::string one = serials.substr(at, end == std::string::npos ? std::string::npos : end - at);
            EXPECT_TRUE(std::regex_match(one, serial)) << one;
            if (end == std::string::npos)
                break;
            at = end + 2;
        }
        // The numeric game code is the serial's, where the serial has one.
        if (serials.size() >= 8 && std::regex_match(serials.substr(4, 4), std::regex("[A-Z0-9]{4}"))) {
            // This runs only when the field has at least 8 characters and characters 4..7 are
            // upper-case letters or digits. Those four characters are packed big-endian, so "NABC"
            // in place 4..7 gives 0x4E414243.
            const uint32_t code = uint32_t(uint8_t(serials[4])) << 24 | uint32_t(uint8_t(serials[5])) << 16
                                | uint32_t(uint8_t(serials[6])) << 8 | uint8_t(serials[7]);
            EXPECT_EQ(r.gameCode, code);
        }

        // Only flash-RAM rows may carry a note, and then only one of the two chip names or
        // nothing.
        if (r.eepType == SAVE_FRAM) {
            EXPECT_TRUE(!*r.note || !std::strcmp(r.note, "F1 (FLASH 1Mbit 29L1100)")
                        || !std::strcmp(r.note, "F2 (FLASH 1Mbit MN63F81)")) << r.note;
        } else {
            EXPECT_STREQ(r.note, "");
        }

        // Only titles and alternative titles hold more than ASCII, and all of
        // it must be valid GBK.
        EXPECT_TRUE(is_ascii(r.year) && is_ascii(r.publisher) && is_ascii(r.serial) && is_ascii(r.note));
        for (const char *text : {r.title, r.altName}) {
            // invalidChars counts the byte sequences GBK cannot decode, so 0 means the whole text
            // is valid GBK.
            QTextCodec::ConverterState state;
            gbk->toUnicode(text, int(std::strlen(text)), &state);
            EXPECT_EQ(state.invalidChars, 0) << text;
        }
    }
}

// Rebuilds each row's header and expects the earliest row with the same checksum pair, because the
// look-up stops at its first match. Both byte orders must give that row.
TEST(GameTable, EveryRowIsFoundByItsOwnHeader)
{
    for (int i = 0; i < GAME_COUNT; ++i) {
        const GameRecord &r = gameTable[i];
        int first = i;
        for (int j = 0; j < i; ++j) {
            if (gameTable[j].crc1 == r.crc1 && gameTable[j].crc2 == r.crc2) {
                first = j;
                break;
            }
        }
        for (bool swapped : {false, true}) {
            auto rom = make_header(r.crc1, r.crc2);
            if (swapped)
                rom = byte_swapped(rom);
            GameInfo info;
            ASSERT_EQ(find_game(rom.data(), info), int(gameTable[first].romSize)) << r.title;
            EXPECT_EQ(info.ramSize, int(gameTable[first].ramSize)) << r.title;
            EXPECT_EQ(info.eepType, SaveType(gameTable[first].eepType)) << r.title;
        }
    }
}

// Checks the user-visible fields for real checksum pairs. The later cases pin entries whose values
// are chosen on purpose, so edits around them must keep these results.
TEST(GameTable, KnownCartridgesAreReportedAsTheyAre)
{
    struct Case {
        uint32_t crc1, crc2;
        int romSize;
        SaveType eepType;
        int ramSize;
        const char *title, *year, *publisher, *serial;
    } cases[] = {
        {0x0414CA61, 0x2E57B8AA, 12582912, SAVE_EEP, 512, "007 - GoldenEye (Euro)", "1997", "Nintendo", "NUS-NGEP-(EUR,AUS)"},
        {0xC2E9AA9A, 0x475D70AA, 33554432, SAVE_EEP, 2048, "Banjo-Tooie (USA)", "2000", "Nintendo", "NUS-NB7E-USA"},
        {0x98DF9DFC, 0x6606C189, 16777216, SAVE_SRAM, 32768, "Harvest Moon 64 (USA)", "1999", "Natsume", "NUS-NYWE-USA"},
        {0x8A6009B6, 0x94ACE150, 33554432, SAVE_FRAM, 131072, "Jet Force Gemini (USA)", "1999", "Nintendo", "NUS-NJFE-USA"},
        // The cartridge carries a 4 Kbit EEPROM.
        {0x1B598BF1, 0xECA29B45, 8388608, SAVE_EEP, 512, "AeroFighters Assault (USA)", "1998", "Video System", "NUS-NERE-USA"},
        // Its only dump is short; the cartridge holds 32 MB.
        {0xC16C421B, 0xA21580F7, 33554432, SAVE_SRAM, 0, "Donald Duck - Goin' Quackers (USA)", "2000", "Ubi Soft", "NUS-NDQE-USA"},
        // The final prototype shares the retail header and comes first, with its larger ROM.
        {0xFBB9F1FA, 0x6BF88689, 20971520, SAVE_EEP, 512, "Duck Dodgers Starring Daffy Duck (USA)", "2000", "Infogrames", ""},
    };
    for (const auto &c : cases) {
        auto rom = make_header(c.crc1, c.crc2);
        GameInfo info;
        ASSERT_EQ(find_game(rom.data(), info), c.romSize) << c.title;
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.eepType, c.eepType) << c.title;
        EXPECT_EQ(info.ramSize, c.ramSize) << c.title;
        EXPECT_EQ(info.year, c.year) << c.title;
        EXPECT_EQ(info.publisher, c.publisher) << c.title;
        EXPECT_EQ(info.serial, c.serial) << c.title;
        EXPECT_TRUE(info.altName.isEmpty()) << c.title;
    }
}

// Each pair is shared by a retail row and a prototype row; the expected titles require the retail
// row to come first in the table.
TEST(GameTable, RetailCartridgeWinsOverAPrototypeWithItsHeader)
{
    struct Case { uint32_t crc1, crc2; const char *title; } cases[] = {
        {0xCC3CC8B3, 0x0EC405A4, "F-1 World Grand Prix (USA)"},
        {0xBFE23884, 0xEF48EAAF, "SpaceStation Silicon Valley (USA)"},
    };
    for (const auto &c : cases) {
        auto rom = make_header(c.crc1, c.crc2);
        GameInfo info;
        EXPECT_NE(find_game(rom.data(), info), 0) << c.title;
        EXPECT_EQ(info.title, c.title);
    }
}

// Passes without checking anything if no row has this title; otherwise every row with it must name
// this chip.
TEST(GameTable, FlashRamRowNamesItsChip)
{
    for (int i = 0; i < GAME_COUNT; ++i) {
        if (!std::strcmp(gameTable[i].title, "Jet Force Gemini (USA)")) {
            EXPECT_STREQ(gameTable[i].note, "F1 (FLASH 1Mbit 29L1100)");
        }
    }
}

// The checksums match no row, so only the byte-swapped code selects one, and it must be the first
// row whose serial carries that code.
TEST(GameTable, GameCodeFindsARealCartridge)
{
    auto rom = byte_swapped(make_header(0x0BADC0DE, 0x0BADF00D, "NGEE"));
    GameInfo info;
    EXPECT_EQ(find_game(rom.data(), info), 12582912);
    EXPECT_EQ(info.title, "007 - GoldenEye (USA)");
}

// Unlike the made-up table, the built-in table has no row with both checksum words zero.
TEST(GameTable, AllZeroHeaderIsUnknown)
{
    std::vector<unsigned char> rom(8192, 0);
    GameInfo info;
    EXPECT_EQ(find_game(rom.data(), info), 0);
}

// The look-up must decode its texts as GBK itself rather than through the locale codec, so the
// titles still come out right under a Latin-1 locale.
TEST(GameTable, TextsDecodeAsGbkWhateverTheLocalCodePage)
{
    // A Latin-1 local code page would turn every GBK byte pair into two
    // Western characters.
    QTextCodec *const saved = QTextCodec::codecForLocale();
    // The locale codec is process-wide. It was saved above and is restored at the end, and EXPECT
    // rather than ASSERT inside the loop lets that restore always run.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));

    struct Case { uint32_t crc1, crc2; const char *title, *altName; } cases[] = {
        {0xA24F4CF1, 0xA82327BA, "007 - GoldenEye (Jpn)", "ゴールデンアイ 007"},
        {0xCA12B547, 0x71FA4EE4, "Pokémon Snap (USA)", ""},
        // Characters that GBK lacks are stored as their nearest GBK form.
        {0xFE24AC63, 0x1B41AA17, "Star Wars - Teikoku no Kage (Jpn)", "スター\u00B7ウォーズ 帝国の影"},
        {0xF8009DB0, 0x6B291823, "City-Tour GP - Zennihon GT Senshuken (Jpn)", "シティーツアーグランプリ\uFF5E全日本GT選手権\uFF5E"},
        {0xF03C24CA, 0xC5237BCC, "Clay Fighter 63 1/3 (USA)", ""},
    };
    for (const auto &c : cases) {
        auto rom = make_header(c.crc1, c.crc2);
        GameInfo info;
        EXPECT_NE(find_game(rom.data(), info), 0) << c.title;
        // The expected strings are UTF-8 source literals, so fromUtf8 gives the text the GBK
        // decoding should produce.
        EXPECT_EQ(info.title, QString::fromUtf8(c.title));
        EXPECT_EQ(info.altName, QString::fromUtf8(c.altName));
    }
    QTextCodec::setCodecForLocale(saved);
}

} // namespace

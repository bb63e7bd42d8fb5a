// The Info action against the simulated reader: no reader, a reader that
// fails, recognised cartridges (with and without save memory, with empty
// table fields) and their preselection, an unrecognised cartridge, and the
// report of table values that no real row has.
#include "main_tab.h"

#include "console.h"
#include "game_lookup.h"
#include "settings.h"
#include "ui_sim_support.h"
#include "ui_test_support.h"

#include "platform/reader_lock.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// The three lines MainTab logs when it is built; every expected log starts with them. Expectations
// hold the strings as appended and go through rendered() before being compared with the view's
// blocks.
const QStringList START_LINES = {"Ravik Driver Series for N64 3.0 started.",
                                 "Not all functions support all dumper device.\r\n", "\r\n"};
// Logged once a reader has been found and before any command is sent; both failure cases stop
// right after it. With a drive that has no label, the second line is "Driver label: " with nothing
// after it.
const QStringList DEVICE_BLOCK = {"--Device information--", "Driver label: N64READER",
                                  "Device firmware: N64_XKB03_FW312", "\r\n"};
// Logged when the cartridge matches no table row, ending with the separator; the lines must match
// the program's text character for character.
const QStringList HINTS = {"Can not auto detect cartridge information.",
                           "Make sure:",
                           " 1.Insert a n64 cartridge.",
                           " 2.Turn off anti-virus software.",
                           " 3.Cartrodge damaged or dirty.",
                           " 4.Unknow cartridge(Try to set by yourself).",
                           " 5.Click <info> again to retry.",
                           "<hr><br>"};

// Holds both what the three lists display and what the getters return, so a test checks the row
// shown and the value stored together.
struct Shown {
    QString rom, type, size;
    int romSize, eepType, ramSize;
};

// The getters are non-const slots, so they cannot be called through a const reference; the cast
// allows reading without changing anything.
Shown shown(const Settings &s)
{
    Settings &box = const_cast<Settings &>(s);
    return {box.romSizeCombo->currentText(), box.ramTypeCombo->currentText(), box.ramSizeCombo->currentText(),
            box.getRomSize(), box.getEEPType(), box.getRamSize()};
}

// Compares field by field, so a failure names the field that differs.
void expect_shown(const Settings &s, const Shown &e)
{
    const Shown now = shown(s);
    EXPECT_EQ(now.rom, e.rom);
    EXPECT_EQ(now.type, e.type);
    EXPECT_EQ(now.size, e.size);
    EXPECT_EQ(now.romSize, e.romSize);
    EXPECT_EQ(now.eepType, e.eepType);
    EXPECT_EQ(now.ramSize, e.ramSize);
}

// The user had chosen rows other than the first ones before pressing Info.
void choose_other_rows(Settings &box)
{
    // setCurrentIndex from code does not emit `activated`, so the stored value would stay at row
    // 0; each setItem call stores the row's value the way a user's choice would.
    box.romSizeCombo->setCurrentIndex(1);
    box.setItem1(1);
    box.ramTypeCombo->setCurrentIndex(2);
    box.setItem2(2);
    box.ramSizeCombo->setCurrentIndex(2);
    box.setItem3(2);
}
// The state choose_other_rows leaves: ROM row 1 (0x400000), type row 2 (2) and size row 2 (8192).
// A list still showing these after Info proves that Info left it alone.
const Shown OTHER_ROWS = {"32 Mbit", "FLASH RAM", "8 K", 0x400000, 2, 8192};

class InfoAction : public ::testing::Test {
protected:
    // Removes the simulated drives, so each test starts without a reader.
    void TearDown() override { platform::clear_test_drives(); }
    void press(MainTab &tab)
    {
        // Info runs to its end inside the click, so the log and the lists can be checked as soon
        // as the click returns.
        tab.infoButton->click();
        // Info runs on the GUI thread and leaves the buttons as they were.
        EXPECT_TRUE(tab.dumpButton->isEnabled());
        EXPECT_FALSE(tab.cancelButton->isEnabled());
        EXPECT_EQ(tab.progress->value(), 0);
    }
};

// Without a reader, Info adds one line and no device block.
TEST_F(InfoAction, NoReaderGivesOneLine)
{
    attach_no_reader();
    MainTab tab;
    press(tab);
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + QStringList{"Can not found dump device."}));
}

// While another object holds the reader lock, Info logs a refusal and sends nothing: both counters
// stay at zero.
TEST_F(InfoAction, AReaderInUseByAnotherTransferIsLeftAlone)
{
    Cartridge goldenEye{0xDCBC50D1, 0x09FD1AA3, 64 * 1024, sim::SaveType::Eeprom512};
    auto model = attach(goldenEye);
    {
        // Leaving this scope releases the lock, which lets the next tab reach the reader.
        platform::ReaderLock other;
        ASSERT_TRUE(other.held());
        MainTab tab;
        press(tab);
        EXPECT_EQ(log_blocks(tab.console),
                  rendered(START_LINES + QStringList{"Another transfer is using the reader; wait until it ends."}));
        EXPECT_EQ(model->counters().commandFiles, 0u);
        EXPECT_EQ(model->counters().reads, 0u);
    }
    MainTab tab;
    press(tab);
    // With the lock free, Info does write command files.
    EXPECT_GT(model->counters().commandFiles, 0u);
    // A fresh lock can be taken, so Info let go of the lock it held.
    EXPECT_TRUE(platform::ReaderLock().held());
}

// Each failure adds one error line after the device block, and the lists keep the user's rows.
TEST_F(InfoAction, ReaderFailuresEndAfterTheDeviceBlock)
{
    {
        SCOPED_TRACE("the init command cannot be written");
        attach_without_commands(make_reader(Cartridge()));
        MainTab tab;
        choose_other_rows(*tab.settings);
        press(tab);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + DEVICE_BLOCK + QStringList{"Initialize device error."}));
        expect_shown(*tab.settings, OTHER_ROWS);
    }
    {
        SCOPED_TRACE("the header read comes short");
        sim::ReaderOptions options;
        // Reads are cut to 4096 bytes, so the header read comes back short and Info reports "Read
        // ROM error.".
        options.shortReadBytes = 4096;
        Cartridge goldenEye{0xDCBC50D1, 0x09FD1AA3, 64 * 1024, sim::SaveType::Eeprom512};
        attach(goldenEye, options);
        MainTab tab;
        choose_other_rows(*tab.settings);
        press(tab);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + DEVICE_BLOCK + QStringList{"Read ROM error."}));
        expect_shown(*tab.settings, OTHER_ROWS);
    }
}

// Each case gives the report lines and the rows preselected afterwards. ROM Size is the byte count
// divided by 1024: 0xC00000 is 12582912 bytes, giving 12288KB, and the "96 Mbit" row. With no
// save, no RAM Type or RAM Size line is logged and the two save lists keep OTHER_ROWS; an empty
// year or serial drops that line.
TEST_F(InfoAction, RecognisedCartridgesAreReportedAndPreselected)
{
    const struct {
        const char *what;
        Cartridge cart;
        QStringList lines;
        Shown after;
    } cases[] = {
        {"EEPROM 512 B, no alternative title",
         {0xDCBC50D1, 0x09FD1AA3, 64 * 1024, sim::SaveType::Eeprom512},
         {"--N64 Cartridge information--", "Title: 007 - GoldenEye (USA)", "Year: 1997", "Publisher: Nintendo",
          "Serial: NUS-NGEE-USA, NUS-NGEE-USA-1", "ROM Size: 12288KB", "RAM Type: EEP", "RAM Size: 512B",
          "<hr><br>"},
         {"96 Mbit", "EEP", "512 B", 0xC00000, 1, 512}},
        {"no save, empty year, alternative title and serial",
         {0xCA2A7444, 0x71DAB71C, 64 * 1024, sim::SaveType::None},
         {"--N64 Cartridge information--", "Title: California Speed (Euro, Prototype)", "Publisher: Midway",
          "ROM Size: 16384KB", "<hr><br>"},
         {"128 Mbit", OTHER_ROWS.type, OTHER_ROWS.size, 0x1000000, OTHER_ROWS.eepType, OTHER_ROWS.ramSize}},
        {"FlashRAM",
         {0x65EEE53A, 0xED7D733C, 64 * 1024, sim::SaveType::FlashRam128K},
         {"--N64 Cartridge information--", "Title: Paper Mario (USA)", "Year: 2000", "Publisher: Nintendo",
          "Serial: NUS-NMQE-USA", "ROM Size: 40960KB", "RAM Type: FRAM", "RAM Size: 131072B", "<hr><br>"},
         {"320 Mbit", "FLASH RAM", "128 K", 0x2800000, 2, 131072}},
        {"SRAM",
         {0x2153143F, 0x992D6351, 64 * 1024, sim::SaveType::Sram32K},
         {"--N64 Cartridge information--", "Title: The New Tetris (USA)", "Year: 1999", "Publisher: Nintendo",
          "Serial: NUS-NRIE-USA", "ROM Size: 12288KB", "RAM Type: SRAM", "RAM Size: 32768B", "<hr><br>"},
         {"96 Mbit", "SRAM", "32 K", 0xC00000, 0, 32768}},
    };
    // Every case gets a new simulated drive and a new tab, and moves off the first rows first, so
    // a preselection shows up as a change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(attach(c.cart));
        MainTab tab;
        choose_other_rows(*tab.settings);
        press(tab);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + DEVICE_BLOCK + c.lines));
        expect_shown(*tab.settings, c.after);
    }
}

// The reader's files are read unbuffered, which on Windows fails for memory
// that is not suitably aligned: the header must land in such memory.
TEST_F(InfoAction, HeaderIsReadIntoMemoryAnUnbufferedReadAccepts)
{
    // This drive refuses reads into memory that is not aligned, so a full report with no read
    // error shows the header landed in aligned memory.
    ASSERT_TRUE(attach_aligned_reads_only({0x2153143F, 0x992D6351, 64 * 1024, sim::SaveType::Sram32K}));
    MainTab tab;
    press(tab);
    const QStringList blocks = log_blocks(tab.console);
    EXPECT_TRUE(blocks.contains("Title: The New Tetris (USA)")) << blocks.join("|").toStdString();
    EXPECT_FALSE(blocks.contains("Read ROM error."));
    expect_shown(*tab.settings, {"96 Mbit", "SRAM", "32 K", 0xC00000, 0, 32768});
}

TEST_F(InfoAction, AlternativeTitleLineWhenTheRowHasOne)
{
    ASSERT_TRUE(attach({0xA24F4CF1, 0xA82327BA, 64 * 1024, sim::SaveType::Eeprom512}));  // GoldenEye (Jpn)
    MainTab tab;
    press(tab);
    const QStringList blocks = log_blocks(tab.console);
    // The Alt Name line appears only when the row has one, and it sits between Publisher and
    // Serial.
    const int at = blocks.indexOf(QRegularExpression("^Alt Name: .+"));
    ASSERT_GE(at, 0) << blocks.join("|").toStdString();
    EXPECT_EQ(blocks[at - 1], "Publisher: Nintendo");
    EXPECT_EQ(blocks[at + 1], "Serial: NUS-NGEJ-JPN");
}

TEST_F(InfoAction, UnrecognisedCartridgeGetsTheHints)
{
    ASSERT_TRUE(attach(Cartridge()));
    MainTab tab;
    choose_other_rows(*tab.settings);
    press(tab);
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + DEVICE_BLOCK + HINTS));
    expect_shown(*tab.settings, OTHER_ROWS);
}

TEST_F(InfoAction, DriveWithoutLabelAndASecondPress)
{
    // The third argument gives the drive an empty label.
    ASSERT_TRUE(attach({0xDCBC50D1, 0x09FD1AA3, 64 * 1024, sim::SaveType::Eeprom512}, {}, ""));
    MainTab tab;
    press(tab);
    const QStringList first = log_blocks(tab.console);
    EXPECT_TRUE(first.contains("Driver label: "));
    const Shown once = shown(*tab.settings);
    press(tab);
    const QStringList twice = log_blocks(tab.console);
    // Info does not repeat the start lines, so the first press added every line after them: for
    // example 3 start lines and a 16-line log give a report of 13.
    const int report = first.size() - rendered(START_LINES).size();
    EXPECT_EQ(twice.size(), first.size() + report);
    // The second press appends exactly the same report, and the lists show what the first press
    // selected.
    EXPECT_EQ(twice.mid(first.size()), first.mid(first.size() - report));
    expect_shown(*tab.settings, once);
}

// reportCartridge is called directly with values no real row has. A row with only a title gives no
// Year, Publisher or Serial line.
TEST(InfoReport, TableValuesWithoutASettingsRow)
{
    const struct {
        const char *what;
        int romSize, eepType, ramSize;
        QStringList lines;
        Shown after;
    } cases[] = {
        {"ROM size without a row", 0x100000, 0, 32768,
         {"ROM Size: 1024KB", "RAM Type: SRAM", "RAM Size: 32768B"},
         {OTHER_ROWS.rom, "SRAM", "32 K", OTHER_ROWS.romSize, 0, 32768}},
        {"save type other than 0, 1, 2", 0x800000, 3, 2048,
         {"ROM Size: 8192KB", "RAM Size: 2048B"},
         {"64 Mbit", OTHER_ROWS.type, "2 K", 0x800000, OTHER_ROWS.eepType, 2048}},
        {"save size without a row, ROM size rounds toward zero", 2560, 1, 4096,
         {"ROM Size: 2KB", "RAM Type: EEP", "RAM Size: 4096B"},
         {OTHER_ROWS.rom, "EEP", OTHER_ROWS.size, OTHER_ROWS.romSize, 1, OTHER_ROWS.ramSize}},
    };
    // Case one: 0x100000 is 1024KB, and no ROM row holds it, so the ROM list keeps "32 Mbit" while
    // SRAM and "32 K" are selected. Case two: type 3 gives no RAM Type line and leaves the type
    // list, while 2048 still selects "2 K". Case three: 2560 / 1024 rounds down to 2KB, and 4096
    // has no row, so the size list keeps "8 K".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MainTab tab;
        choose_other_rows(*tab.settings);
        GameInfo game;
        game.title = "T";
        game.romSize = c.romSize;
        game.eepType = static_cast<SaveType>(c.eepType);
        game.ramSize = c.ramSize;
        tab.reportCartridge(game);
        EXPECT_EQ(log_blocks(tab.console),
                  rendered(START_LINES + QStringList{"--N64 Cartridge information--", "Title: T"} + c.lines +
                           QStringList{"<hr><br>"}));
        expect_shown(*tab.settings, c.after);
    }
}

}  // namespace

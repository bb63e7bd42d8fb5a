// Dump, Read RAM and Write RAM end to end against the simulated reader: the
// dialog the user answers, the worker's fields, the log's order, the buttons
// back to idle and the file's content; a failing run, cancelled dialogs, the
// FRAM write refusal, and a window closed while a transfer runs.
// The dump script lies beside this test program, as beside ravdump.
#include "main_tab.h"

#include "console.h"
#include "settings.h"
#include "ui_sim_support.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

const QStringList START_LINES = {"Ravik Driver Series for N64 3.0 started.",
                                 "Not all functions support all dumper device.\r\n", "\r\n"};

QByteArray bytes(const std::vector<uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); }

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool idle(const MainTab &tab)
{
    return tab.infoButton->isEnabled() && tab.dumpButton->isEnabled() && tab.readRamButton->isEnabled() &&
           tab.flashButton->isEnabled() && tab.writeRamButton->isEnabled() && !tab.cancelButton->isEnabled() &&
           tab.progress->value() == 0 && tab.progress->maximum() == 1;
}

bool busy(const MainTab &tab)
{
    return !tab.infoButton->isEnabled() && !tab.dumpButton->isEnabled() && !tab.readRamButton->isEnabled() &&
           !tab.flashButton->isEnabled() && !tab.writeRamButton->isEnabled() && tab.cancelButton->isEnabled();
}

QString script_path() { return QCoreApplication::applicationDirPath() + "/mapper/n64.nut"; }

class Transfer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void TearDown() override { platform::clear_test_drives(); }

    // Presses `button` with the file dialog answered by `path`; checks what
    // the press itself did: the dialog, the start entry, the busy buttons.
    SeenDialog press(MainTab &tab, QPushButton *button, const QString &path, const QString &startText)
    {
        const int before = log_blocks(tab.console).size();
        DialogAnswer answer(path);
        button->click();
        EXPECT_TRUE(answer.seen().seen);
        EXPECT_TRUE(busy(tab));
        // The start entry stands right after what was there, above the worker's lines.
        EXPECT_EQ(log_blocks(tab.console).mid(before), rendered({startText + "\n" + path}).mid(0));
        return answer.seen();
    }

    void finish(MainTab &tab)
    {
        ASSERT_TRUE(wait_for([&] { return idle(tab); }));
        ASSERT_TRUE(tab.thread->wait(10000));
    }
};

TEST_F(Transfer, DumpWritesTheRomAndReportsSuccess)
{
    Cartridge cart;
    cart.romSize = 4 << 20;
    auto model = attach(cart);
    ASSERT_TRUE(model);
    MainTab tab;
    tab.settings->selectRomSize(4 << 20);
    tab.settings->selectRamSize(32768);
    tab.settings->verifyCheck->setChecked(true);
    const QString target = dir.filePath("cart.n64");

    const SeenDialog seen = press(tab, tab.dumpButton, target, "Reading data from ROM to file:");
    EXPECT_EQ(seen.caption, "Read ROM to...");
    EXPECT_EQ(seen.filters, QStringList{"N64 Rom (*.n64)"});
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.directory, QDir::currentPath());
    finish(tab);

    EXPECT_EQ(tab.thread->scriptPath, script_path());
    EXPECT_EQ(tab.thread->filePath, target);
    EXPECT_EQ(tab.thread->mode, MODE_READ_ROM);
    EXPECT_EQ(tab.thread->size, 4 << 20);
    EXPECT_EQ(tab.thread->ramSize, 32768);
    EXPECT_EQ(tab.thread->eepType, SAVE_SRAM);
    EXPECT_TRUE(tab.thread->checkType);

    const QStringList log = log_blocks(tab.console);
    EXPECT_EQ(log.mid(0, rendered(START_LINES).size() + 2),
              rendered(START_LINES + QStringList{"Reading data from ROM to file:\n" + target}));
    EXPECT_TRUE(log_ends_with(tab.console, {">Success!", "<hr><br>"})) << log.join("|").toStdString();
    EXPECT_EQ(read_all(target), bytes(model->rom()));
}

TEST_F(Transfer, ReadRamSavesTheSaveMemory)
{
    const struct {
        const char *what;
        sim::SaveType save;
        int type, size;
        OperationMode modeAfter;
    } cases[] = {
        {"SRAM", sim::SaveType::Sram32K, SAVE_SRAM, 32768, MODE_READ_RAM},
        {"EEPROM 4 Kbit", sim::SaveType::Eeprom512, SAVE_EEP, 512, MODE_READ_EEP_512},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Cartridge cart;
        cart.save = c.save;
        auto model = attach(cart);
        ASSERT_TRUE(model);
        MainTab tab;
        tab.settings->selectRamType(c.type);
        tab.settings->selectRamSize(c.size);
        const QString target = dir.filePath(QString("%1.sav").arg(c.type));

        const SeenDialog seen = press(tab, tab.readRamButton, target, "Reading data from save to file:");
        EXPECT_EQ(seen.caption, "Read save to...");
        EXPECT_EQ(seen.filters, QStringList{"N64 save (*.sav)"});
        EXPECT_TRUE(seen.save);
        finish(tab);

        EXPECT_EQ(tab.thread->mode, c.modeAfter);
        EXPECT_EQ(tab.thread->eepType, c.type);
        EXPECT_EQ(tab.thread->size, c.size);  // the worker reads the save size
        EXPECT_EQ(tab.thread->ramSize, c.size);
        EXPECT_TRUE(log_ends_with(tab.console, {">Success!", "<hr><br>"}));
        EXPECT_EQ(read_all(target), bytes(model->save_memory()));
    }
}

TEST_F(Transfer, WriteRamPutsTheFileIntoSram)
{
    Cartridge cart;
    cart.save = sim::SaveType::Sram32K;
    auto model = attach(cart);
    ASSERT_TRUE(model);
    QByteArray save(32768, '\0');
    for (int i = 0; i < save.size(); ++i)
        save[i] = char((i * 7 + 3) & 0xFF);
    const QString source = dir.filePath("mine.sav");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(save);
    }
    ASSERT_NE(bytes(model->save_memory()), save);

    MainTab tab;
    tab.settings->selectRamSize(32768);
    const SeenDialog seen = press(tab, tab.writeRamButton, source, "Writing save to cartridge from file:");
    EXPECT_EQ(seen.caption, "Get Save File.");
    EXPECT_EQ(seen.filters, QStringList{"N64 Save (*.sav)"});
    EXPECT_FALSE(seen.save);
    finish(tab);

    EXPECT_EQ(tab.thread->mode, MODE_WRITE_RAM);
    EXPECT_EQ(tab.thread->filePath, source);
    EXPECT_TRUE(log_ends_with(tab.console, {">Success!", "<hr><br>"}));
    EXPECT_EQ(bytes(model->save_memory()), save);
}

TEST_F(Transfer, WithoutAReaderTheRunFailsAndNoFileAppears)
{
    attach_no_reader();
    MainTab tab;
    const QString target = dir.filePath("none.n64");
    press(tab, tab.dumpButton, target, "Reading data from ROM to file:");
    finish(tab);
    EXPECT_TRUE(log_ends_with(tab.console, {"Can not found device.", ">Operation failure.", "<hr><br>"}));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(Transfer, CancelledDialogsLogNothing)
{
    ASSERT_TRUE(attach(Cartridge()));
    MainTab tab;
    for (QPushButton *button : {tab.dumpButton, tab.readRamButton, tab.writeRamButton}) {
        SCOPED_TRACE(button->text().toStdString());
        DialogAnswer cancel("");
        button->click();
        EXPECT_TRUE(cancel.seen().seen);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES));
        EXPECT_TRUE(idle(tab));
        EXPECT_FALSE(tab.thread->isRunning());
        EXPECT_TRUE(tab.thread->filePath.isEmpty());
    }
}

TEST_F(Transfer, FramWriteIsRefusedWithOneEntry)
{
    ASSERT_TRUE(attach(Cartridge()));
    MainTab tab;
    tab.settings->selectRamType(SAVE_FRAM);
    {
        DialogAnswer cancel("");
        tab.writeRamButton->click();
        tab.writeRamButton->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(cancel.seen().seen);
    }
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + QStringList{"Not enabled (FRAM Write) in this client",
                                                                       "Not enabled (FRAM Write) in this client"}));
    EXPECT_TRUE(idle(tab));

    // SRAM and EEP go on to the dialog.
    for (int type : {SAVE_SRAM, SAVE_EEP}) {
        tab.settings->selectRamType(type);
        DialogAnswer again("");
        tab.writeRamButton->click();
        EXPECT_TRUE(again.seen().seen);
    }
}

TEST_F(Transfer, ASecondDumpRightAfterTheFirstIsNotLost)
{
    Cartridge cart;
    cart.romSize = 0x40000;  // 2 Mbit, the size the settings start at
    auto model = attach(cart);
    ASSERT_TRUE(model);
    MainTab tab;
    const QString first = dir.filePath("first.n64"), second = dir.filePath("second.n64");
    press(tab, tab.dumpButton, first, "Reading data from ROM to file:");
    // Pressed the moment the buttons come back, while the worker may still be
    // returning from its run.
    ASSERT_TRUE(wait_for([&] { return tab.dumpButton->isEnabled(); }));
    press(tab, tab.dumpButton, second, "Reading data from ROM to file:");
    finish(tab);
    EXPECT_EQ(log_blocks(tab.console).count(">Success!"), 2);
    EXPECT_EQ(read_all(second), bytes(model->rom()));
}

TEST_F(Transfer, ARunawayRecursionInTheScriptIsReportedFoldedInTheLog)
{
    ASSERT_TRUE(attach(Cartridge()));
    const QString script = dir.filePath("runaway.nut");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("function down(n) { local r = down(n + 1); return r }\n"
                "function cpu_dump(d, size, size2) { down(0) }\n");
    }
    MainTab tab;
    const int before = log_blocks(tab.console).size();
    // The tab's worker with this script in place of the one beside the
    // program; its lines reach the log as a transfer's do.
    tab.thread->scriptPath = script;
    tab.thread->filePath = dir.filePath("runaway.n64");
    tab.thread->mode = MODE_READ_ROM;
    tab.thread->size = 0x40000;
    tab.setEnabledButtons(false);
    tab.thread->start();
    finish(tab);

    const QStringList log = log_blocks(tab.console).mid(before);
    // The cause, the innermost frames, one line for the hundreds of
    // thousands left out, the outermost frames, then the failure.
    EXPECT_TRUE(log.contains("AN ERROR HAS OCCURED [stack overflow]")) << log.mid(0, 10).join("|").toStdString();
    EXPECT_EQ(log.filter(QRegularExpression("^\\*\\.\\.\\. \\d{5,} frames left out \\.\\.\\.$")).size(), 1);
    EXPECT_EQ(log.filter("*FUNCTION [down()]").size(), 199);
    EXPECT_EQ(log.filter("*FUNCTION [cpu_dump()]").size(), 1);
    // Each line of the report is an entry of its own: a paragraph and the
    // blank one its newline leaves.
    EXPECT_LT(log.size(), 500);
    EXPECT_TRUE(log_ends_with(tab.console, {"Dump rom finish.", ">Operation failure.", "<hr><br>"}));
    EXPECT_FALSE(QFile::exists(dir.filePath("runaway.n64")));
}

TEST_F(Transfer, ClosingTheWindowLetsTheRunningTransferFinishItsFile)
{
    Cartridge cart;
    cart.romSize = 16 << 20;
    auto model = attach(cart);
    ASSERT_TRUE(model);
    const QString target = dir.filePath("closing.n64");
    auto *tab = new MainTab;
    tab->settings->selectRomSize(16 << 20);
    {
        DialogAnswer answer(target);
        tab->dumpButton->click();
        ASSERT_TRUE(answer.seen().seen);
    }
    delete tab;  // as when the dialog closes and main returns
    EXPECT_EQ(read_all(target), bytes(model->rom()));
}

}  // namespace

// The transfer actions when the dump script is missing beside the program, and
// when it appears while the program runs. This test program has a folder of
// its own, in which each test puts the script or takes it away.
#include "main_tab.h"

#include "console.h"
#include "settings.h"
#include "ui_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

const QStringList START_LINES = {"Ravik Driver Series for N64 3.0 started.",
                                 "Not all functions support all dumper device.\r\n", "\r\n"};

QString script_path() { return QCoreApplication::applicationDirPath() + "/mapper/n64.nut"; }

class ScriptBeside : public ::testing::Test {
protected:
    void SetUp() override { remove(); }
    void TearDown() override { remove(); }
    static void remove()
    {
        QFile::remove(script_path());
        QDir(QCoreApplication::applicationDirPath()).rmdir("mapper");
    }
    static void place()
    {
        QDir(QCoreApplication::applicationDirPath()).mkpath("mapper");
        ASSERT_TRUE(QFile::copy(RAV_DUMP_SCRIPT, script_path()));
    }
};

TEST_F(ScriptBeside, MissingScriptRefusesEachTransferWithThreeEntries)
{
    MainTab tab;
    QStringList expected = START_LINES;
    for (QPushButton *button : {tab.dumpButton, tab.readRamButton, tab.writeRamButton}) {
        SCOPED_TRACE(button->text().toStdString());
        DialogAnswer cancel("");
        button->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(cancel.seen().seen);  // no dialog opened
        expected << "Not exists script file :" << script_path() << "<hr><br>";
        EXPECT_EQ(log_blocks(tab.console), rendered(expected));
        EXPECT_FALSE(tab.cancelButton->isEnabled());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_FALSE(tab.thread->isRunning());
    }
    // The script test comes before the FRAM refusal.
    tab.settings->selectRamType(SAVE_FRAM);
    tab.writeRamButton->click();
    expected << "Not exists script file :" << script_path() << "<hr><br>";
    EXPECT_EQ(log_blocks(tab.console), rendered(expected));
}

TEST_F(ScriptBeside, PlacingTheScriptLetsTheNextPressGoOn)
{
    MainTab tab;
    tab.dumpButton->click();
    EXPECT_EQ(log_blocks(tab.console).size(), rendered(START_LINES + QStringList{"a", "b", "<hr><br>"}).size());
    place();
    DialogAnswer cancel("");
    tab.dumpButton->click();
    EXPECT_TRUE(cancel.seen().seen);
}

}  // namespace

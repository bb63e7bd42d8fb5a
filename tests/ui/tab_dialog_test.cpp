// The main dialog: its title with the build date and its three tabs.
#include "tab_dialog.h"

#include "firmware_update_tab.h"
#include "main_tab.h"
#include "tab_about.h"

#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The title is checked in three steps: the fixed prefix, then the shape of the date after it, then
// equality with this file's own compile date.
TEST(TabDialog, TitleCarriesTheBuildDate)
{
    TabDialog dialog(".");
    const QString title = dialog.windowTitle();
    const QString prefix = "N64 Driver 3.0 build - ";
    ASSERT_TRUE(title.startsWith(prefix)) << title.toStdString();
    // "Nov 22 2019": month abbreviation, day, year as the build stamps them.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [ 1-3]\\d \\d{4}$").match(title.mid(prefix.size())).hasMatch())
        << title.toStdString();
    // __DATE__ pads a one-digit day with a space, as in "Nov  2 2019", which is why the pattern
    // above allows a space before the second digit. The equality holds only when the dialog's date
    // matches the day this test file was compiled.
    EXPECT_EQ(title.mid(prefix.size()), QStringLiteral(__DATE__));
}

TEST(TabDialog, ThreeTabsWithN64First)
{
    TabDialog dialog("/some/path");
    ASSERT_EQ(dialog.tabWidget->count(), 3);
    EXPECT_EQ(dialog.tabWidget->tabText(0), "N64");
    EXPECT_EQ(dialog.tabWidget->tabText(1), "Update");
    EXPECT_EQ(dialog.tabWidget->tabText(2), "About");
    EXPECT_NE(qobject_cast<MainTab *>(dialog.tabWidget->widget(0)), nullptr);
    EXPECT_NE(qobject_cast<FirmwareUpdateTab *>(dialog.tabWidget->widget(1)), nullptr);
    EXPECT_NE(qobject_cast<TabAbout *>(dialog.tabWidget->widget(2)), nullptr);
    // The N64 tab has to be the one shown when the dialog opens.
    EXPECT_EQ(dialog.tabWidget->currentIndex(), 0);
    ASSERT_NE(dialog.layout(), nullptr);
    // The tab widget must be the first item in the dialog's layout.
    EXPECT_EQ(dialog.layout()->itemAt(0)->widget(), dialog.tabWidget);
    EXPECT_STREQ(TabDialog::staticMetaObject.className(), "TabDialog");
    // When the method count equals the offset, TabDialog adds no signals, slots or invokable
    // methods to those it inherits. The class name check shows it still has a meta object of its
    // own.
    EXPECT_EQ(TabDialog::staticMetaObject.methodCount(), TabDialog::staticMetaObject.methodOffset());
}

}  // namespace

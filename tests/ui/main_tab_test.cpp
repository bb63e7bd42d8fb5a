// The cartridge tab: its start, its layout and texts, the status slots
// (setEnabledButtons, setProgress, print_error, info), its wiring to the
// worker, and the FLASH refusal.
#include "main_tab.h"

#include "console.h"
#include "settings.h"
#include "ui_test_support.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// The same three lines MainTab logs when it is built.
const QStringList START_LINES = {"Ravik Driver Series for N64 3.0 started.",
                                 "Not all functions support all dumper device.\r\n", "\r\n"};

// The five buttons that setEnabledButtons switches together; Cancel is left out because it always
// takes the opposite state.
std::vector<QPushButton *> action_buttons(const MainTab &tab)
{
    return {tab.infoButton, tab.dumpButton, tab.readRamButton, tab.flashButton, tab.writeRamButton};
}

// Idle means every action is enabled, Cancel is disabled, and the progress bar shows 0 in the
// range 0..1.
void expect_idle(const MainTab &tab)
{
    for (QPushButton *b : action_buttons(tab))
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(tab.cancelButton->isEnabled());
    EXPECT_EQ(tab.progress->minimum(), 0);
    EXPECT_EQ(tab.progress->maximum(), 1);
    EXPECT_EQ(tab.progress->value(), 0);
}

// Returns null for an empty slot or a nested layout, so a comparison fails instead of crashing.
QWidget *widget_at(QLayout *layout, int i) { return layout->itemAt(i) ? layout->itemAt(i)->widget() : nullptr; }

TEST(MainTab, StartsIdleWithThreeLines)
{
    MainTab tab;
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES));
    EXPECT_TRUE(tab.console->textCursor().atEnd());
    expect_idle(tab);
    EXPECT_TRUE(tab.thread->filePath.isEmpty());
    EXPECT_TRUE(tab.thread->scriptPath.isEmpty());
    EXPECT_FALSE(tab.thread->isRunning());
    // The worker is not a QObject child of the tab.
    EXPECT_EQ(tab.thread->parent(), nullptr);
}

TEST(MainTab, ButtonsTextsTipsAndPlaces)
{
    MainTab tab;
    struct Expect {
        QPushButton *button;
        const char *text;
        const char *tip;
    };
    const Expect buttons[] = {
        {tab.infoButton, "Info", "Show cartridge information!"},
        {tab.dumpButton, "Dump", "Dump ROM from cartridge!"},
        {tab.flashButton, "FLASH", "Flash ROM to a writeable cartridge!"},
        {tab.readRamButton, "Read RAM", "Read SRAM from cartridge!"},
        {tab.writeRamButton, "Write RAM", "Write SRAM to cartridge!"},
        {tab.cancelButton, "Cancel", ""},
    };
    for (const Expect &e : buttons) {
        EXPECT_EQ(e.button->text(), e.text);
        EXPECT_EQ(e.button->toolTip(), e.tip);
        EXPECT_EQ(e.button->parent(), &tab);
    }
    // The column reads Info, Dump, FLASH, Read RAM, Write RAM.
    ASSERT_EQ(tab.buttonLayout->count(), 5);
    // The table's first five entries are listed in column order, so the same index serves both.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(widget_at(tab.buttonLayout, i), buttons[i].button);
    EXPECT_EQ(widget_at(tab.topLayout, 0), tab.settings);
    EXPECT_EQ(tab.topLayout->itemAt(1)->layout(), tab.buttonLayout);
    EXPECT_EQ(widget_at(tab.consoleLayout, 0), tab.console);
    EXPECT_EQ(widget_at(tab.bottomLayout, 0), tab.progress);
    EXPECT_EQ(widget_at(tab.bottomLayout, 1), tab.cancelButton);
    EXPECT_EQ(tab.layout(), tab.mainLayout);
    EXPECT_EQ(tab.mainLayout->itemAt(0)->layout(), tab.topLayout);
    EXPECT_EQ(tab.mainLayout->itemAt(1)->layout(), tab.consoleLayout);
    EXPECT_EQ(tab.mainLayout->itemAt(2)->layout(), tab.bottomLayout);

    // On screen: the buttons to the right of the settings box, Cancel at the
    // right end of the progress row below the log.
    tab.show();
    // Lets the layouts give the widgets their geometry before any positions are compared.
    QCoreApplication::processEvents();
    EXPECT_GE(tab.infoButton->x(), tab.settings->geometry().right());
    EXPECT_LT(tab.infoButton->y(), tab.dumpButton->y());
    EXPECT_LT(tab.readRamButton->y(), tab.writeRamButton->y());
    EXPECT_GT(tab.cancelButton->y(), tab.console->geometry().bottom());
    EXPECT_GE(tab.cancelButton->x(), tab.progress->geometry().right());
}

TEST(MainTab, KeyboardFocusFollowsTheButtonsCreationOrder)
{
    MainTab tab;
    const QList<QWidget *> buttons = {tab.cancelButton, tab.infoButton,    tab.dumpButton,
                                      tab.flashButton,  tab.readRamButton, tab.writeRamButton};
    QList<QWidget *> order;
    QWidget *w = &tab;
    // Walks the whole focus chain once, from the tab back round to the tab, keeping only the six
    // buttons in the order they are met.
    do {
        w = w->nextInFocusChain();
        if (buttons.contains(w))
            order << w;
    } while (w != &tab);
    // Cancel first, then the actions, not in the column's order.
    EXPECT_EQ(order, buttons);
}

TEST(MainTab, SetEnabledButtonsSwapsActionsAndCancel)
{
    MainTab tab;
    // Going false, true and back to false checks both directions and that a return works.
    for (bool stan : {false, true, false}) {
        tab.setEnabledButtons(stan);
        for (QPushButton *b : action_buttons(tab))
            EXPECT_EQ(b->isEnabled(), stan);
        EXPECT_EQ(tab.cancelButton->isEnabled(), !stan);
    }
}

TEST(MainTab, SetProgressSetsTheWholeRange)
{
    MainTab tab;
    // The range always starts at 0; the first argument is the value and the second the maximum.
    tab.setProgress(5, 10);
    EXPECT_EQ(tab.progress->minimum(), 0);
    EXPECT_EQ(tab.progress->maximum(), 10);
    EXPECT_EQ(tab.progress->value(), 5);
    tab.setProgress(1, 1);
    EXPECT_EQ(tab.progress->maximum(), 1);
    EXPECT_EQ(tab.progress->value(), 1);
}

TEST(MainTab, PrintErrorReportsAndReturnsToIdle)
{
    // 1 logs success and 0 logs failure; any other value adds only the separator. Every case
    // starts busy with progress at 3 of 4, so the return to idle shows.
    const struct {
        int err;
        QStringList lines;
    } cases[] = {
        {1, {">Success!", "<hr><br>"}},
        {0, {">Operation failure.", "<hr><br>"}},
        {2, {"<hr><br>"}},
        {-1, {"<hr><br>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        MainTab tab;
        tab.setEnabledButtons(false);
        tab.setProgress(3, 4);
        tab.print_error(c.err);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + c.lines));
        expect_idle(tab);
    }
}

TEST(MainTab, WorkerSignalsReachTheSlotsAndCancelReachesTheWorker)
{
    MainTab tab;
    tab.setEnabledButtons(false);  // busy: Cancel is the one enabled button
    // Sender and receiver live in this thread, so the emits reach the slots at once, with no event
    // loop.
    emit tab.thread->log("a line from the worker");
    emit tab.thread->set_progress(7, 9);
    EXPECT_EQ(tab.progress->value(), 7);
    EXPECT_EQ(tab.progress->maximum(), 9);
    // The flag is cleared first, so the 1 read after the click can only come from the Cancel
    // button.
    tab.thread->cancelFlag = 0;
    tab.cancelButton->click();
    EXPECT_EQ(int(tab.thread->cancelFlag), 1);
    emit tab.thread->error(1);
    EXPECT_TRUE(log_ends_with(tab.console, {"a line from the worker", ">Success!", "<hr><br>"}));
    expect_idle(tab);
}

TEST(MainTab, FlashIsRefusedOnEveryPress)
{
    MainTab tab;
    // Each press logs the refusal again, with no separator, and never starts the worker.
    tab.flashButton->click();
    tab.flashButton->click();
    EXPECT_EQ(log_blocks(tab.console),
              rendered(START_LINES + QStringList{"Not enabled in this client", "Not enabled in this client"}));
    expect_idle(tab);
    EXPECT_FALSE(tab.thread->isRunning());
}

TEST(MainTab, MetaObjectListsTheNineSlotsInOrder)
{
    const QMetaObject &meta = MainTab::staticMetaObject;
    EXPECT_STREQ(meta.className(), "MainTab");
    const char *const expected[] = {"push_info()",      "push_read_rom()",     "push_read_ram()",
                                    "push_write_flash()", "push_write_ram()",  "info(QString)",
                                    "setProgress(int,int)", "setEnabledButtons(bool)", "print_error(int)"};
    // Exactly nine methods of its own, each one a public slot; no signals are declared here.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 9);
    for (int i = 0; i < 9; ++i) {
        const QMetaMethod m = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(m.methodSignature(), QByteArray(expected[i])) << i;
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
    }
    // Parameter names are checked as they are declared.
    EXPECT_EQ(meta.method(meta.methodOffset() + 6).parameterNames(), (QList<QByteArray>{"ile", "max"}));
    EXPECT_EQ(meta.method(meta.methodOffset() + 7).parameterNames(), QList<QByteArray>{"stan"});
    EXPECT_EQ(meta.method(meta.methodOffset() + 8).parameterNames(), QList<QByteArray>{"err"});
}

}  // namespace

// The update tab and its worker: the start, a press and its four entries, a
// second press right after, the status slots, and the worker's three signals.
#include "firmware_update_tab.h"

#include "console.h"
#include "ui_test_support.h"
#include "update_thread.h"

#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Drives the firmware update tab and its worker thread through their signals and slots, and checks
// what the console shows and what the button and progress bar do. A press disables the button and
// logs a start line. The worker then emits one log line, sets the progress to 1 of 1 and reports
// error 0, which the tab logs as a failure followed by a rule before it goes back to idle.
// START_LINES is what a new tab shows and ONE_PRESS is what each press adds, so each expected log
// is built by adding these lists in order.
const QStringList START_LINES = {"First turn off anti-virus software.",
                                 "Next press \"Update Firmware\" to update firmware.", "\r\n"};
const QStringList ONE_PRESS = {"Starting update firmware , pelase wait...",
                               "Please use ravflash to update firmware.", ">Operation failure.", "<hr><br>"};

// Idle means the button is enabled and the bar stands at 0 of 1. A new tab starts this way, and
// print_error puts the tab back this way whatever progress was set before, as StatusSlots checks
// after setProgress(4, 8).
bool idle(const FirmwareUpdateTab &tab)
{
    return tab.updateButton->isEnabled() && tab.progress->value() == 0 && tab.progress->maximum() == 1;
}

TEST(UpdateTab, StartsIdleWithThreeLines)
{
    FirmwareUpdateTab tab;
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES));
    EXPECT_TRUE(idle(tab));
    EXPECT_EQ(tab.progress->minimum(), 0);
    EXPECT_EQ(tab.updateButton->text(), "Update Firmware");
    EXPECT_TRUE(tab.updateButton->toolTip().isEmpty());
    // Button on top, log in the middle, progress bar at the bottom.
    EXPECT_EQ(tab.mainLayout->itemAt(0)->layout(), tab.buttonLayout);
    EXPECT_EQ(tab.mainLayout->itemAt(1)->layout(), tab.consoleLayout);
    EXPECT_EQ(tab.mainLayout->itemAt(2)->layout(), tab.progressLayout);
    // With no QObject parent, the thread is not deleted along with the tab through Qt's parent
    // tree.
    EXPECT_EQ(tab.thread->parent(), nullptr);
}

TEST(UpdateTab, APressLogsFourEntriesAndEndsIdle)
{
    FirmwareUpdateTab tab;
    // valueChanged fires only on a real change, so going from 0 to 1 and back to 0 gives exactly
    // two entries.
    QSignalSpy values(tab.progress, &QProgressBar::valueChanged);
    tab.updateButton->click();
    // Checked as soon as click returns, before any event is processed: the button is already off
    // by then.
    EXPECT_FALSE(tab.updateButton->isEnabled());
    ASSERT_TRUE(wait_for([&] { return idle(tab); }));
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + ONE_PRESS));
    // The bar went full (1 of 1) and back to empty.
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.at(0).at(0).toInt(), 1);
    EXPECT_EQ(values.at(1).at(0).toInt(), 0);
}

TEST(UpdateTab, ASecondPressRightAfterTheFirstIsNotLost)
{
    FirmwareUpdateTab tab;
    // Pressed the moment the button comes back, while the worker may still be
    // returning from its run.
    tab.updateButton->click();
    ASSERT_TRUE(wait_for([&] { return tab.updateButton->isEnabled(); }));
    tab.updateButton->click();
    ASSERT_TRUE(wait_for([&] { return log_blocks(tab.console).size() >= rendered(START_LINES + ONE_PRESS + ONE_PRESS).size() && idle(tab); }));
    EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + ONE_PRESS + ONE_PRESS));

    // Even a second start while the first run is under way waits its turn.
    tab.push_update();
    tab.push_update();
    const QStringList both = START_LINES + ONE_PRESS + ONE_PRESS + QStringList{ONE_PRESS[0], ONE_PRESS[0]} +
                             ONE_PRESS.mid(1) + ONE_PRESS.mid(1);
    ASSERT_TRUE(wait_for([&] { return log_blocks(tab.console) == rendered(both); }))
        << log_blocks(tab.console).join("|").toStdString();
    EXPECT_TRUE(wait_for([&] { return idle(tab); }));
}

TEST(UpdateTab, StatusSlots)
{
    // Each case first turns the button off and sets the bar to 4 of 8, so the idle check after
    // print_error shows that print_error alone restores both. Code 1 logs success, 0 logs failure,
    // and any other code, here 5, logs only the rule.
    const struct {
        int err;
        QStringList lines;
    } cases[] = {{1, {">Success!", "<hr><br>"}}, {0, {">Operation failure.", "<hr><br>"}}, {5, {"<hr><br>"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        FirmwareUpdateTab tab;
        tab.setEnabledButtons(false);
        EXPECT_FALSE(tab.updateButton->isEnabled());
        tab.setProgress(4, 8);
        EXPECT_EQ(tab.progress->maximum(), 8);
        EXPECT_EQ(tab.progress->value(), 4);
        tab.print_error(c.err);
        EXPECT_EQ(log_blocks(tab.console), rendered(START_LINES + c.lines));
        EXPECT_TRUE(idle(tab));
    }
}

TEST(UpdateTab, MetaObjectListsTheFiveSlotsInOrder)
{
    const QMetaObject &meta = FirmwareUpdateTab::staticMetaObject;
    EXPECT_STREQ(meta.className(), "FirmwareUpdateTab");
    const char *const expected[] = {"push_update()", "info(QString)", "setEnabledButtons(bool)",
                                    "setProgress(int,int)", "print_error(int)"};
    // methodCount minus methodOffset counts only the methods FirmwareUpdateTab declares itself,
    // not those of its bases. Since all five are slots, the class declares no signals or
    // invokables of its own.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(meta.method(meta.methodOffset() + i).methodSignature(), QByteArray(expected[i]));
        EXPECT_EQ(meta.method(meta.methodOffset() + i).methodType(), QMetaMethod::Slot);
    }
    // Parameter names are stored in the meta data and are checked as they stand.
    EXPECT_EQ(meta.method(meta.methodOffset() + 3).parameterNames(), (QList<QByteArray>{"ile", "max"}));
}

TEST(UpdateThread, EveryRunEmitsLineProgressAndFailure)
{
    // The worker runs bare: no tab is connected to it, only the spies and the lambdas below.
    UpdateThread worker;  // no receiver connected
    QSignalSpy logs(&worker, &UpdateThread::log);
    QSignalSpy progress(&worker, &UpdateThread::set_progress);
    QSignalSpy errors(&worker, &UpdateThread::error);
    std::vector<char> order;
    // These lambdas take the worker as their context, and the worker lives on this thread. Signals
    // emitted on the worker thread therefore reach them as queued calls, which run only when this
    // thread processes events.
    QObject::connect(&worker, &UpdateThread::log, [&] { order.push_back('l'); });
    QObject::connect(&worker, &UpdateThread::set_progress, [&] { order.push_back('p'); });
    QObject::connect(&worker, &UpdateThread::error, [&] { order.push_back('e'); });
    // Two runs of the same QThread object show that it can be started again after finishing, and
    // that each run emits the same three signals in the order log, progress, error.
    for (int run = 1; run <= 2; ++run) {
        worker.start(QThread::NormalPriority);
        // wait returns false if the run has not ended within ten seconds.
        ASSERT_TRUE(worker.wait(10000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(wait_for([&] { return errors.count() == run; }));
    }
    EXPECT_EQ(order, (std::vector<char>{'l', 'p', 'e', 'l', 'p', 'e'}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(logs.at(i).at(0).toString(), "Please use ravflash to update firmware.");
        // Each run reports 1 of 1, a full bar, and then error code 0.
        EXPECT_EQ(progress.at(i), (QList<QVariant>{1, 1}));
        EXPECT_EQ(errors.at(i).at(0).toInt(), 0);
    }
}

TEST(UpdateThread, MetaObjectHasTheWorkersThreeSignalsAndNoSlot)
{
    // UpdateThread itself declares exactly three methods, all signals, in this order and with
    // these parameter names.
    const QMetaObject &meta = UpdateThread::staticMetaObject;
    EXPECT_STREQ(meta.className(), "UpdateThread");
    const char *const expected[] = {"log(QString)", "set_progress(int,int)", "error(int)"};
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 3);
    for (int i = 0; i < 3; ++i) {
        const QMetaMethod m = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(m.methodSignature(), QByteArray(expected[i]));
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal);
    }
    EXPECT_EQ(meta.method(meta.methodOffset() + 1).parameterNames(), (QList<QByteArray>{"ile", "max"}));
    EXPECT_EQ(meta.method(meta.methodOffset() + 2).parameterNames(), QList<QByteArray>{"err"});
}

}  // namespace

// Test support for ravdump's window.

#include "ui_test_support.h"

#include "console.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace uitest {

QStringList log_blocks(const QTextEdit *view)
{
    QStringList blocks;
    // Blocks are walked in document order. A block whose format carries a trailing horizontal rule
    // is reported as "<hr>" whatever its text.
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            blocks << QStringLiteral("<hr>");
        else
            blocks << b.text();
    }
    return blocks;
}

QStringList rendered(const QStringList &entries)
{
    // A parentless Console is filled through the same append_line the program uses. The expected
    // blocks therefore split the same way, so "text\npath" gives two blocks.
    Console view(nullptr);
    for (const QString &entry : entries)
        append_line(&view, entry);
    return log_blocks(&view);
}

bool log_ends_with(const QTextEdit *view, const QStringList &entries)
{
    const QStringList all = log_blocks(view);
    const QStringList tail = rendered(entries);
    // The size test comes before mid, so a log shorter than the expected tail gives false.
    return all.size() >= tail.size() && all.mid(all.size() - tail.size()) == tail;
}

bool wait_for(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock. A condition that already holds returns at once,
    // without processing any events.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Each pass delivers pending events for up to 10 ms, then sleeps 2 ms. This lets signals
        // that worker threads queued for this thread reach their slots.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

DialogAnswer::DialogAnswer(const QString &path) : seen_(std::make_shared<SeenDialog>()), timer_(new QTimer)
{
    std::shared_ptr<SeenDialog> seen = seen_;
    QTimer *timer = timer_;
    // The timer fires from inside the modal dialog's own event loop, because the click that opens
    // the dialog does not return until the dialog closes. The record is shared with the lambda, so
    // seen() reads what the lambda fills in.
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [seen, timer, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Ticks are ignored until a visible QFileDialog is the active modal widget.
        if (!dialog || !dialog->isVisible())
            return;
        // The timer is stopped before answering, so each object answers one dialog at most.
        timer->stop();
        seen->seen = true;
        seen->caption = dialog->windowTitle();
        seen->directory = dialog->directory().absolutePath();
        seen->filters = dialog->nameFilters();
        seen->save = dialog->acceptMode() == QFileDialog::AcceptSave;
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();  // QFileDialog::accept, as the OK button
        }
    });
    timer->start();
}

// Deleting the timer stops the polling. A dialog that opens afterwards is left for the user to
// answer.
DialogAnswer::~DialogAnswer() { delete timer_; }

}  // namespace uitest

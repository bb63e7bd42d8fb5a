// Test support for ravdump's window: a QApplication for GoogleTest, reading a
// log view back, waiting on the event loop, and answering the modal file
// dialogs that the transfer actions open.
#ifndef TESTS_UI_UI_TEST_SUPPORT_H
#define TESTS_UI_UI_TEST_SUPPORT_H

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>

class QTextEdit;
class QTimer;

// Readable QStrings in GoogleTest's messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace uitest {

// The log as the user reads it: one entry per paragraph of the document, a
// horizontal rule as "<hr>". An appended "text\npath" gives two entries, an
// appended "\r\n" blank ones.
QStringList log_blocks(const QTextEdit *view);

// The paragraphs that appending `entries` one by one to a new log view gives:
// what a log holding exactly these entries reads like.
QStringList rendered(const QStringList &entries);
// The log's last paragraphs are those of `entries`.
bool log_ends_with(const QTextEdit *view, const QStringList &entries);

// Runs the event loop until `done` holds; false after timeoutMs.
bool wait_for(const std::function<bool()> &done, int timeoutMs = 30000);

// What a file dialog looked like when it was answered.
struct SeenDialog {
    bool seen = false;
    QString caption;
    QString directory;
    QStringList filters;
    bool save = false;         // a save dialog (else an open dialog)
};

// Answers the next modal file dialog with `path`, or cancels it when `path` is
// empty. Keep the object until the dialog has been answered.
class DialogAnswer {
public:
    explicit DialogAnswer(const QString &path);
    ~DialogAnswer();
    const SeenDialog &seen() const { return *seen_; }

private:
    std::shared_ptr<SeenDialog> seen_;
    QTimer *timer_;
};

}  // namespace uitest

#endif

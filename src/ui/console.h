#pragma once

// Console: the read-only log view of the cartridge and update tabs. The log
// is only ever appended to; `append_line` appends one entry and brings the
// end of the log into view.

#include <QString>
#include <QTextEdit>

class Console : public QTextEdit {
public:
    explicit Console(QWidget *parent);
};

// Appends text as a new paragraph (text that looks like markup, such as the
// separator "<hr><br>", is rendered as HTML), then moves the cursor to the
// end of the document, which scrolls the view there.
void append_line(QTextEdit *view, const QString &text);

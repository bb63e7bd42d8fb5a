// Console: the log view's look (width, colours, font) and the one way lines
// are added to it.

#include "console.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTextCursor>

Console::Console(QWidget *parent) : QTextEdit(parent)
{
    setMinimumWidth(400);
    setReadOnly(true);
    // Only the background changes; the text keeps the application's colours.
    QPalette palette;
    palette.setBrush(QPalette::Base, QBrush(QColor(112, 146, 190, 255)));
    setPalette(palette);
    QFont font("Courier");
    font.setPointSize(9);
    setFont(font);
}

void append_line(QTextEdit *view, const QString &text)
{
    view->append(text);
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor, 1);
    view->setTextCursor(cursor);
}

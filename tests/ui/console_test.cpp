// The log view: its look, and what appending does (markup, blank lines, the
// end kept in view).
#include "console.h"
#include "ui_test_support.h"

#include <QScrollBar>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

TEST(Console, LooksAsBothTabsShowIt)
{
    Console view(nullptr);
    EXPECT_GE(view.minimumWidth(), 400);
    EXPECT_TRUE(view.isReadOnly());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(view.palette().color(group, QPalette::Base), QColor(112, 146, 190));
    // Only the background changes.
    EXPECT_EQ(view.palette().color(QPalette::Text), QPalette().color(QPalette::Text));
    EXPECT_EQ(view.font().family(), "Courier");
    EXPECT_EQ(view.font().pointSize(), 9);
    // No meta-object of its own.
    EXPECT_STREQ(view.metaObject()->className(), "QTextEdit");
}

TEST(Console, SeparatorDrawsARuleAndLineBreaksMakeParagraphs)
{
    Console view(nullptr);
    append_line(&view, "first");
    append_line(&view, "<hr><br>");
    append_line(&view, "text\npath");
    append_line(&view, "\r\n");
    const QStringList blocks = log_blocks(&view);
    EXPECT_TRUE(blocks.contains("<hr>"));
    EXPECT_FALSE(view.toPlainText().contains("<hr>"));  // not the characters
    EXPECT_EQ(blocks.first(), "first");
    const int text = blocks.indexOf("text");
    ASSERT_GE(text, 0);
    EXPECT_EQ(blocks.value(text + 1), "path");
    // "\r\n" alone adds blank paragraphs only.
    EXPECT_GE(blocks.size() - (text + 2), 2);
    for (int i = text + 2; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], "");
}

TEST(Console, EveryLineBringsTheEndIntoView)
{
    Console view(nullptr);
    view.resize(420, 120);
    view.show();
    for (int i = 0; i < 60; ++i)
        append_line(&view, QString("line %1").arg(i));
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);  // the user scrolled up
    append_line(&view, "newest");
    // The newest line is in view (the last few pixels of margin may stay below).
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect()));
    EXPECT_GE(bar->value(), bar->maximum() - view.fontMetrics().height());
    EXPECT_TRUE(view.textCursor().atEnd());
    // Nothing was removed.
    EXPECT_EQ(log_blocks(&view).size(), 61);
}

}  // namespace

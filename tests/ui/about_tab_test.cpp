// The about tab: seven labels in one group box, the credits line by line, the
// three links, and texts that do not depend on the path it was given.
#include "tab_about.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QList<QLabel *> labels_of(const TabAbout &tab)
{
    QList<QLabel *> labels;
    for (int i = 0; i < tab.groupLayout->count(); ++i)
        labels << qobject_cast<QLabel *>(tab.groupLayout->itemAt(i)->widget());
    return labels;
}

TEST(AboutTab, SevenLabelsInOneGroupBox)
{
    TabAbout tab(QFileInfo("."));
    EXPECT_EQ(tab.windowTitle(), "About");
    EXPECT_EQ(tab.groupBox->title(), "Ravik Cartridge Driver/Dumper");
    ASSERT_EQ(tab.mainLayout->count(), 1);
    EXPECT_EQ(tab.mainLayout->itemAt(0)->widget(), tab.groupBox);

    const QList<QLabel *> labels = labels_of(tab);
    ASSERT_EQ(labels.size(), 7);
    for (QLabel *label : labels) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parent(), tab.groupBox);
    }
    EXPECT_EQ(labels[1], tab.productLabel);
    EXPECT_EQ(labels[2], tab.makerLabel);
    EXPECT_EQ(labels[3], tab.webLabel);
    EXPECT_EQ(labels[4], tab.forumLabel);
    EXPECT_EQ(labels[6], tab.descriptionLabel);

    // Credits: the script language with its notice and author, a blank line,
    // the toolkit this program was built against with its notice and holder.
    const QStringList credits = labels[0]->text().split('\n');
    ASSERT_EQ(credits.size(), 5);
    EXPECT_TRUE(credits[0].startsWith("* Squirrel 3.1 stable"));
    EXPECT_TRUE(credits[0].contains(QChar(0xA9)));
    // The engine is ours: its notice names us; the language's author is credited.
    EXPECT_TRUE(credits[1].startsWith("  The ravdump developers"));
    EXPECT_TRUE(credits[1].contains("language by Alberto Demichelis"));
    EXPECT_EQ(credits[2], "");
    EXPECT_TRUE(credits[3].startsWith(QStringLiteral("* Qt " QT_VERSION_STR " ") + QChar(0xA9)));
    EXPECT_TRUE(credits[4].startsWith("  The Qt Company"));

    EXPECT_EQ(labels[1]->text(), "N64 Cartridge Dumper");
    EXPECT_TRUE(labels[2]->text().startsWith(QChar(0xA9)));
    EXPECT_EQ(labels[2]->text().count('\n'), 1);
    EXPECT_EQ(labels[6]->text(), "This program and device, called set, enables to:\n"
                                 "- make game backups from owned cartridges and play them on PC,\n"
                                 "- transfer game saves between cartridge and PC,\n"
                                 "- test written by yourself games directly on console \n"
                                 "  (rewritable cartridge required).\n");
}

TEST(AboutTab, LinksOpenOutsideAndShowTheirTargets)
{
    TabAbout tab(QFileInfo("."));
    const QList<QLabel *> labels = labels_of(tab);
    const struct {
        int label;
        const char *prefix;
        QString target;
    } links[] = {
        {3, "Web site: ", about_web_url()},
        {4, "Support BBS : ", about_forum_url()},
        {5, "Email: ", "mailto:" + about_support_address()},
    };
    for (const auto &l : links) {
        QLabel *label = labels[l.label];
        EXPECT_TRUE(label->openExternalLinks());
        EXPECT_TRUE(label->text().startsWith(l.prefix)) << label->text().toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression("<a href=\"([^\"]+)\">([^<]+)</a>").match(label->text());
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), l.target);
        EXPECT_TRUE(l.target.endsWith(m.captured(2)));  // the address itself is shown
    }
    // The two pages are the documentation beside the program.
    EXPECT_TRUE(about_web_url().startsWith("file://"));
    EXPECT_TRUE(about_web_url().endsWith("/doc/README.md"));
    EXPECT_TRUE(about_forum_url().endsWith("/doc/support.md"));
    EXPECT_TRUE(about_support_address().contains('@'));
}

TEST(AboutTab, TheSameWhateverThePath)
{
    TabAbout dot(QFileInfo("."));
    TabAbout other(QFileInfo("/no/such/folder/-check"));
    const QList<QLabel *> a = labels_of(dot), b = labels_of(other);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->text(), b[i]->text());
}

TEST(AboutTab, MetaObjectHasNoMethodsOfItsOwn)
{
    EXPECT_STREQ(TabAbout::staticMetaObject.className(), "TabAbout");
    EXPECT_EQ(TabAbout::staticMetaObject.methodCount(), TabAbout::staticMetaObject.methodOffset());
}

}  // namespace

// TabAbout: the about tab's seven labels and where its links point.

#include "tab_about.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QUrl>
#include <QVBoxLayout>

#ifndef RAVDUMP_SUPPORT_EMAIL
// Used only when the build defines no support address of its own; the about tab then shows this
// fallback.
#define RAVDUMP_SUPPORT_EMAIL "support@ravdump.invalid"
#endif

// Builds a file URL to the README in the doc folder beside the executable, so the link follows the
// program wherever it is installed.
QString about_web_url()
{
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/doc/README.md"))
        .toString();
}

// Works like the web link but points to support.md; both links open local files rather than a
// remote site.
QString about_forum_url()
{
    return QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/doc/support.md"))
        .toString();
}

// QStringLiteral needs a string literal, so a build-time definition of the address must expand to
// one.
QString about_support_address() { return QStringLiteral(RAVDUMP_SUPPORT_EMAIL); }

namespace {

// Without setOpenExternalLinks a click on a rich-text link only emits linkActivated and opens
// nothing.
QLabel *link_label(const QString &text, QWidget *parent)
{
    QLabel *label = new QLabel(text, parent);
    label->setOpenExternalLinks(true);
    return label;
}

}  // namespace

// Each label is parented to groupBox and each layout to its widget, so Qt deletes them all with
// the tab.
TabAbout::TabAbout(const QFileInfo &, QWidget *parent) : QWidget(parent)
{
    mainLayout = new QVBoxLayout(this);
    setWindowTitle(tr("About"));
    groupBox = new QGroupBox(tr("Ravik Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(groupBox);

    // The script engine is this project's own implementation of the Squirrel
    // 3.1 language: the notice and its holder are ours, the language is
    // credited to its author. UTF-8 literals keep the sign one character
    // whatever the compiler's execution character set.
    const QString credits =
        tr(u8"* Squirrel 3.1 stable language, own engine \u00a9 2026\n"
           "  The ravdump developers; language by Alberto Demichelis\n"
           "\n") +
        tr("* Qt ") + QStringLiteral(QT_VERSION_STR) +
        tr(u8" \u00a9 2020\n"
           "  The Qt Company Ltd and other contributors");
    QLabel *creditsLabel = new QLabel(credits, groupBox);
    groupLayout->addWidget(creditsLabel);

    productLabel = new QLabel(tr("N64 Cartridge Dumper"), groupBox);
    groupLayout->addWidget(productLabel);

    makerLabel = new QLabel(QStringLiteral("\u00a9 2026\nThe ravdump developers"), groupBox);
    groupLayout->addWidget(makerLabel);

    // arg fills both %1 placeholders with the same URL, so the visible text always equals the link
    // target.
    webLabel = link_label(tr("Web site: <a href=\"%1\">%1</a>").arg(about_web_url()), groupBox);
    forumLabel = link_label(tr("Support BBS : <a href=\"%1\">%1</a>").arg(about_forum_url()), groupBox);
    groupLayout->addWidget(webLabel);
    groupLayout->addWidget(forumLabel);

    const QString mail = about_support_address();
    QLabel *mailLabel = link_label(tr("Email: <a href=\"mailto:%1\">%1</a>").arg(mail), groupBox);
    groupLayout->addWidget(mailLabel);

    // The trailing newline leaves an empty line below the text inside the label.
    descriptionLabel = new QLabel(tr("This program and device, called set, enables to:\n"
                                     "- make game backups from owned cartridges and play them on PC,\n"
                                     "- transfer game saves between cartridge and PC,\n"
                                     "- test written by yourself games directly on console \n"
                                     "  (rewritable cartridge required).\n"),
                                  groupBox);
    groupLayout->addWidget(descriptionLabel);

    mainLayout->addWidget(groupBox);
}

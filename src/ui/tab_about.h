#pragma once

// TabAbout: the about tab: fixed texts in one group box (library credits,
// product, maker, three links, description). Built once, never changed.

#include <QFileInfo>
#include <QWidget>

class QGroupBox;
class QLabel;
class QVBoxLayout;

class TabAbout : public QWidget {
    Q_OBJECT

public:
    // fileInfo is accepted and not shown.
    TabAbout(const QFileInfo &fileInfo, QWidget *parent = nullptr);

    QVBoxLayout *mainLayout;
    QGroupBox *groupBox;
    QVBoxLayout *groupLayout;
    QLabel *productLabel;
    QLabel *makerLabel;
    QLabel *webLabel;
    QLabel *forumLabel;
    QLabel *descriptionLabel;
};

// Where the about tab's links point: the documentation installed beside the
// program, and the support address fixed when the program was built.
QString about_web_url();
QString about_forum_url();
QString about_support_address();

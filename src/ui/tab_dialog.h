#pragma once

// TabDialog: ravdump's main window, a dialog holding one tab widget with the
// tabs "N64", "Update" and "About".

#include <QDialog>
#include <QString>

class QTabWidget;

class TabDialog : public QDialog {
    Q_OBJECT

public:
    // path goes to the about tab, which does not show it.
    explicit TabDialog(const QString &path, QWidget *parent = nullptr);

    QTabWidget *tabWidget;
};

#pragma once

// FirmwareUpdateTab: the update tab "Update". Its one button runs the update
// worker, whose only line sends the user to ravflash; the run then ends as a
// failure. Idle: the button enabled, the bar at 0 of 1; every run's `error`
// brings the tab back to Idle. The tab never touches the reader.

#include <QString>
#include <QWidget>

class Console;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class UpdateThread;

class FirmwareUpdateTab : public QWidget {
    Q_OBJECT

public:
    explicit FirmwareUpdateTab(QWidget *parent = nullptr);
    ~FirmwareUpdateTab() override;

    Console *console;
    QProgressBar *progress;
    QPushButton *updateButton;
    QVBoxLayout *buttonLayout;
    QVBoxLayout *consoleLayout;
    QHBoxLayout *progressLayout;
    QVBoxLayout *mainLayout;
    UpdateThread *thread;

public slots:
    void push_update();
    void info(QString);
    void setEnabledButtons(bool stan);
    void setProgress(int ile, int max);
    void print_error(int err);
};

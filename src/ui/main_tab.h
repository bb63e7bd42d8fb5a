#pragma once

// MainTab: the cartridge tab "N64": the settings box, the log view, the
// progress bar, the buttons Info, Dump, FLASH, Read RAM, Write RAM and Cancel,
// and the cartridge worker. Idle: the five action buttons enabled, Cancel
// disabled, the bar at 0 of 1; Busy (a transfer runs): the reverse. Every
// transfer's end (the worker's `error`) brings the tab back to Idle.

#include <QString>
#include <QWidget>

#include "famicom_thread.h"

class Console;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;
struct GameInfo;

class MainTab : public QWidget {
    Q_OBJECT

public:
    explicit MainTab(QWidget *parent = nullptr);
    // Waits for a running transfer, so that closing the window never cuts
    // one off, then frees the worker.
    ~MainTab() override;

    Settings *settings;
    Console *console;
    QProgressBar *progress;
    QPushButton *cancelButton;
    QPushButton *infoButton;
    QPushButton *dumpButton;
    QPushButton *readRamButton;
    QPushButton *flashButton;
    QPushButton *writeRamButton;
    QVBoxLayout *buttonLayout;
    QHBoxLayout *topLayout;
    QVBoxLayout *consoleLayout;
    QHBoxLayout *bottomLayout;
    QVBoxLayout *mainLayout;
    FamicomThread *thread;

    // The Info action's report of a recognised cartridge: its lines, the
    // preselection of save type and size, the separator, then the ROM size.
    void reportCartridge(const GameInfo &game);

public slots:
    void push_info();
    void push_read_rom();
    void push_read_ram();
    void push_write_flash();
    void push_write_ram();
    void info(QString);
    void setProgress(int ile, int max);
    void setEnabledButtons(bool stan);
    void print_error(int err);

private:
    // The dump script beside the program; false (after logging why) when it
    // is missing.
    bool findScript(QString &scriptPath);
    // Hands the chosen file, the script and the settings to the worker and
    // starts it.
    void startTransfer(OperationMode mode, const QString &scriptPath, const QString &filePath,
                       const QString &logText);
    void logSeparator();
};

#pragma once

// FamicomThread: the cartridge tab's worker. One object carries out one ROM
// dump or one save transfer per start; the tab writes the public members
// before QThread::start, and only `run`, the script host and the natives touch
// them while the thread runs (cancelFlag excepted: both threads write it).

#include <QAtomicInt>
#include <QString>
#include <QThread>

#include "save_type.h"

// What a run does. The tab sets 0, 2 or 3; `run` turns 2 and 3 into one of the
// save-type variants 4..9, which behave everywhere as their base mode.
enum OperationMode : int {
    MODE_READ_ROM = 0,
    MODE_WRITE_FLASH = 1,  // no action sets it; the script host refuses it
    MODE_READ_RAM = 2,
    MODE_WRITE_RAM = 3,
    MODE_READ_EEP_512 = 4,
    MODE_READ_EEP_LARGE = 5,
    MODE_WRITE_EEP_512 = 6,
    MODE_WRITE_EEP_LARGE = 7,
    MODE_READ_FRAM = 8,
    MODE_WRITE_FRAM = 9,
};

class FamicomThread : public QThread {
    Q_OBJECT

public:
    FamicomThread();

    QAtomicInt cancelFlag;   // 1 once "Cancel" was pressed; nothing reads it
    QString filePath;        // target of a reading mode, source of a writing one
    QString scriptPath;      // the dump script
    OperationMode mode;      // what the run does (a variant after `run` step 7)
    SaveType eepType;        // the selected save memory
    int size;                // ROM size; the save size in the save modes
    int ramSize;             // save size in bytes
    int done;                // bytes moved so far: next buffer offset, progress value
    bool checkType;          // "Verify the data after writing"; nothing reads it
    unsigned char *buffer;   // transfer buffer of the current run, or null

signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);

public slots:
    void canceled();

protected:
    void run() override;
};

#pragma once

// UpdateThread: the update tab's worker. A run only tells the user that the
// console program ravflash updates the firmware, then reports a finished run
// with the failure flag. It touches no device, no file and no shared state,
// and holds nothing between runs.

#include <QString>
#include <QThread>

class UpdateThread : public QThread {
    Q_OBJECT

public:
    UpdateThread();

    // The same three signals as FamicomThread, in the same order, so that the
    // tab connects them to slots of the same names.
signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);

protected:
    void run() override;
};

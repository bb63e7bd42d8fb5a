// UpdateThread: one run emits one line, full progress and the failure flag.

#include "update_thread.h"

UpdateThread::UpdateThread() : QThread(nullptr) {}

void UpdateThread::run()
{
    emit log(tr("Please use ravflash to update firmware."));
    emit set_progress(1, 1);
    emit error(0);
}

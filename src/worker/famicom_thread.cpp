// FamicomThread: construction, the cancel slot and `run`.

#include "famicom_thread.h"

FamicomThread::FamicomThread()
    : QThread(nullptr), cancelFlag(0), mode(MODE_READ_ROM), eepType(SAVE_SRAM), size(0),
      ramSize(0), done(0), checkType(false), buffer(nullptr) {}

void FamicomThread::canceled() { cancelFlag.storeRelaxed(1); }

void FamicomThread::run() {
    cancelFlag.storeRelaxed(0);
    done = 0;
    buffer = nullptr;
    emit error(0);
}

// FamicomThread: construction, the cancel slot and `run`, one transfer from
// finding the reader to the saved file. A run ends with exactly one
// set_progress(1, 1) and one error(flag), its last two signals; it holds its
// buffer only while it runs.

#include "famicom_thread.h"

#include <cstdint>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "device/blowfish.h"
#include "device/file_wrappers.h"
#include "device/reader_files.h"
#include "device/system_commands.h"
#include "device/transfer.h"
#include "platform/reader_lock.h"
#include "platform/winapi.h"
#include "script_host.h"

namespace {

// The transfer buffer: zero-filled and page-aligned, as unbuffered reads want
// their destination (Windows insists on sector alignment).
struct TransferBuffer {
    unsigned char *data = nullptr;
    ~TransferBuffer()
    {
        if (data)
            VirtualFree(data, 0, MEM_RELEASE);
    }
    bool allocate(int64_t length)
    {
        if (length < 0 || uint64_t(length) > std::numeric_limits<size_t>::max() / 2)
            return false;
        // A block of at least one page, so that an empty transfer has a buffer too.
        data = static_cast<unsigned char *>(
            VirtualAlloc(nullptr, SIZE_T(length ? length : 1), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        return data != nullptr;
    }
};

bool is_reading_mode(int mode)
{
    return mode == MODE_READ_ROM || mode == MODE_READ_RAM || mode == MODE_READ_EEP_512 ||
           mode == MODE_READ_EEP_LARGE || mode == MODE_READ_FRAM;
}

// The save-type variant of a base save mode; any other pair keeps its mode.
OperationMode variant_of(OperationMode mode, SaveType type, int ramSize)
{
    if (type == SAVE_EEP && mode == MODE_READ_RAM)
        return ramSize == 512 ? MODE_READ_EEP_512 : MODE_READ_EEP_LARGE;
    if (type == SAVE_EEP && mode == MODE_WRITE_RAM)
        return ramSize == 512 ? MODE_WRITE_EEP_512 : MODE_WRITE_EEP_LARGE;
    if (type == SAVE_FRAM && mode == MODE_READ_RAM)
        return MODE_READ_FRAM;
    if (type == SAVE_FRAM && mode == MODE_WRITE_RAM)
        return MODE_WRITE_FRAM;
    return mode;
}

struct SourceFile {
    QFile *file = nullptr;
    ~SourceFile()
    {
        if (file) {
            device::qfile_close(file);
            delete file;
        }
    }
};

// Steps 2 to 9 of a run, holding the readers throughout; true for a success.
// Every failure has logged its line.
bool transfer(FamicomThread &w, TransferBuffer &block, SourceFile &source)
{
    // Only 0..3 may start a run: a variant left from an earlier run (or any
    // other value) would reach the script with no buffer.
    const bool knownStart = w.mode >= MODE_READ_ROM && w.mode <= MODE_WRITE_RAM;

    // Another program talking to the reader at the same time would interleave
    // its command and data files with ours: both transfers would be wrong.
    const platform::ReaderLock readers;
    if (!readers.held()) {
        emit w.log(FamicomThread::tr(platform::READER_TAKEN_TEXT));
        return false;
    }
    if (!device::find_device("c:")) {
        emit w.log(FamicomThread::tr("Can not found device."));
        return false;
    }
    // A reader left in its boot loader ignores every cartridge command, so a
    // transfer would "succeed" with wrong or no data.
    if (protocol::is_boot_loader_label(device::identityLabel)) {
        emit w.log(FamicomThread::tr("The reader runs its boot loader (%1): update its firmware with "
                                     "ravflash first.")
                       .arg(QString::fromLatin1(device::identityLabel)));
        return false;
    }
    if (device::device_init() == 0) {
        emit w.log(FamicomThread::tr("Initialize device error."));
        return false;
    }

    int64_t length = 0;
    if (w.mode == MODE_READ_ROM) {
        length = w.size;
    } else if (w.mode == MODE_READ_RAM || w.mode == MODE_WRITE_RAM) {
        length = w.ramSize;
        w.size = w.ramSize;
    } else if (w.mode == MODE_WRITE_FLASH) {
        length = QFileInfo(w.filePath).size();
        if (length == 0) {
            emit w.log(FamicomThread::tr("Read ROM file (") + w.filePath + ") error.");
            return false;
        }
    }
    if (knownStart) {
        if (length > std::numeric_limits<int>::max() || !block.allocate(length)) {
            emit w.log(FamicomThread::tr("Cannot allocate a transfer buffer of %1 bytes.").arg(length));
            return false;
        }
        w.buffer = block.data;
    }

    if (w.mode == MODE_WRITE_FLASH) {
        w.size = int(length);
        unsigned char serial[16] = {};
        device::read_serial(serial, sizeof serial);
        device::bf_set_key8(serial);
    }

    if (w.mode == MODE_WRITE_RAM) {
        source.file = device::qfile_open(w.filePath.toUtf8().constData());
        emit w.log(FamicomThread::tr("Read file :") + w.filePath);
        if (!source.file) {
            emit w.log(FamicomThread::tr("Open File error."));
            return false;
        }
        if (device::qfile_read(source.file, w.buffer, uint32_t(length)) != length) {
            emit w.log(FamicomThread::tr("Read File error."));
            return false;
        }
        emit w.log(FamicomThread::tr("Read ") + QString::number(length) + FamicomThread::tr(" Bytes"));
        device::qfile_close(source.file);
        delete source.file;
        source.file = nullptr;
    }

    w.mode = variant_of(w.mode, w.eepType, w.ramSize);

    if (!knownStart) {
        emit w.log(QObject::tr("Unknow operate!"));
        return false;
    }
    if (!run_script(&w))
        return false;

    if (is_reading_mode(w.mode)) {
        // The file appears under its name only once every byte is on disk; a
        // failure leaves an earlier file of that name as it was.
        QSaveFile target(w.filePath);
        bool saved = target.open(QIODevice::WriteOnly);
        if (saved)
            saved = (length == 0 || target.write(reinterpret_cast<const char *>(w.buffer), length) == length);
        saved = saved && target.commit();
        if (!saved) {
            target.cancelWriting();
            emit w.log(FamicomThread::tr("Save file error.") + w.filePath);
            return false;
        }
    }
    return true;
}

}  // namespace

FamicomThread::FamicomThread()
    : QThread(nullptr), cancelFlag(0), mode(MODE_READ_ROM), eepType(SAVE_SRAM), size(0),
      ramSize(0), done(0), checkType(false), buffer(nullptr) {}

void FamicomThread::canceled() { cancelFlag.storeRelaxed(1); }

void FamicomThread::run()
{
    cancelFlag.storeRelaxed(0);
    done = 0;
    buffer = nullptr;

    TransferBuffer block;
    SourceFile source;
    const bool ok = transfer(*this, block, source);

    emit set_progress(1, 1);
    emit error(ok ? 1 : 0);
    buffer = nullptr;
    // `block` and `source` are released on the way out.
}

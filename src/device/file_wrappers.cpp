/*
 * Plain functions that return counts, over a read-only Qt file and raw Windows write handles. The
 * caller opens, then reads or writes, then closes. A QFile from qfile_open must also be deleted by
 * the caller.
 */
#include "device/file_wrappers.h"

#include <QFile>
#include <QString>

namespace device {

QFile *qfile_open(const char *path)
{
    auto *file = new QFile(path ? QString::fromUtf8(path) : QString());
    // The object is deleted here on a failed open, so a null return leaves the caller nothing to
    // free.
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return nullptr;
    }
    return file;
}

int64_t qfile_read(QFile *file, void *buffer, uint32_t length)
{
    return file->read(static_cast<char *>(buffer), static_cast<qint64>(length));
}

int32_t qfile_close(QFile *file)
{
    file->close();
    return 0;
}

int64_t qfile_size(QFile *file)
{
    return file->size();
}

HANDLE open_for_write(const char *path)
{
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // INVALID_HANDLE_VALUE becomes null, so callers test one value only.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

uint32_t write_handle(HANDLE handle, const void *buffer, uint32_t length)
{
    DWORD written = 0;
    WriteFile(handle, buffer, length, &written, nullptr);
    return written;
}

int32_t close_handle(HANDLE handle)
{
    CloseHandle(handle);
    return 0;
}

}  // namespace device

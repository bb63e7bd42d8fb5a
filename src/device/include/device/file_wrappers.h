// Thin file wrappers: a read-only QFile for the save file to write into the
// cartridge, and handle-level writes through the Windows file calls.
#ifndef DEVICE_FILE_WRAPPERS_H
#define DEVICE_FILE_WRAPPERS_H

#include <cstdint>

#include "platform/winapi.h"

class QFile;

namespace device {

// A new QFile (no parent) named by path in UTF-8 (null: empty name), opened
// read-only; null when the open fails, with nothing left allocated.
QFile *qfile_open(const char *path);
// The bytes read, -1 on error.
int64_t qfile_read(QFile *file, void *buffer, uint32_t length);
// Closes the file and returns 0; deleting the object is the caller's task.
int32_t qfile_close(QFile *file);
int64_t qfile_size(QFile *file);

// Creates or empties path for writing; null when it cannot be created.
HANDLE open_for_write(const char *path);
// The count that one WriteFile of length bytes reports written.
uint32_t write_handle(HANDLE handle, const void *buffer, uint32_t length);
// Closes the handle and returns 0.
int32_t close_handle(HANDLE handle);

}  // namespace device

#endif

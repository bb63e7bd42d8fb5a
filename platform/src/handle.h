// What a HANDLE points to in our layer.
#ifndef PLATFORM_HANDLE_H
#define PLATFORM_HANDLE_H

#include "platform/volume.h"

#include <cstdint>
#include <memory>

namespace platform {

struct FileHandle {
    int fd = -1;
    std::unique_ptr<VirtualFile> vfile;  // set for files of an in-process volume
    uint64_t pos = 0;                    // the file pointer; reads and writes are positional
    bool direct = false;                 // opened with O_DIRECT
    bool dropCache = false;              // O_DIRECT refused: drop cached pages around reads
    bool syncOnClose = false;            // written file on a removable volume
    bool console = false;                // a standard handle: plain read/write, never closed
};

FileHandle *to_file(HANDLE h);

}  // namespace platform

#endif

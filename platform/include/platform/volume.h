// The drive record of the platform layer and the in-process volumes a drive can
// be backed by. The drive table (real mounts or a test's drives) is made of
// Drive records; a drive with a volume takes its files from it instead of a
// folder. Linux layer only: on Windows the real drives stand in its place.
#ifndef PLATFORM_VOLUME_H
#define PLATFORM_VOLUME_H

#include "platform/winapi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// One open file of an in-process volume. Calls arrive in the order the program
// makes them; `offset` is the handle's file position.
class VirtualFile {
public:
    virtual ~VirtualFile() = default;
    // Bytes delivered into dst (0 = nothing).
    virtual uint32_t read(uint64_t offset, void *dst, uint32_t length) = 0;
    // Bytes taken from src (0 = refused).
    virtual uint32_t write(uint64_t offset, const void *src, uint32_t length) = 0;
    // The file's size, for SetFilePointer(FILE_END).
    virtual uint64_t size() const { return 0; }
    // CloseHandle: a volume may act on what was written (a command file does).
    // false when that failed; CloseHandle then reports the failure.
    virtual bool close() { return true; }
};

// A volume whose files live in the process instead of a file system.
class VirtualVolume {
public:
    virtual ~VirtualVolume() = default;
    // `name` is the path below the drive root with '/' separators, e.g. "CMD.CMD".
    // `access` is GENERIC_READ and/or GENERIC_WRITE, `disposition` as CreateFileA's.
    // A null result makes CreateFileA fail.
    virtual std::unique_ptr<VirtualFile> open(const std::string &name, DWORD access,
                                              DWORD disposition) = 0;
};

// One drive letter as GetLogicalDrives, GetDriveTypeA and GetVolumeInformationA
// report it, and where its files live.
struct Drive {
    char letter = 'D';                  // 'A'..'Z'
    UINT type = DRIVE_REMOVABLE;        // what GetDriveTypeA reports
    std::string label;                  // what GetVolumeInformationA reports
    std::string root;                   // folder that holds the drive's files
    std::shared_ptr<VirtualVolume> volume;  // when set, the drive's files come from it instead
    bool volumeQueryFails = false;      // GetVolumeInformationA fails on this drive
};

}  // namespace platform

#endif

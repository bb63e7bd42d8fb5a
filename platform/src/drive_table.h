// Drive letters over the system's mounts (or over the drives a test put in place).
#ifndef PLATFORM_DRIVE_TABLE_H
#define PLATFORM_DRIVE_TABLE_H

#include "platform/volume.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct MountEntry {
    std::string mountPoint;
    std::string source;  // e.g. /dev/sdb1
    std::string fsType;
};

// Undo mountinfo's octal escapes ("\040" for a space).
std::string unescape_mount_field(const std::string &field);
// Mounts listed in the text of /proc/self/mountinfo; a mount point mounted over
// keeps only its last entry.
std::vector<MountEntry> parse_mountinfo(const std::string &text);
// C is the root file system; D..Z the removable mounts sorted by mount point.
std::vector<Drive> drives_from_mounts(const std::vector<MountEntry> &mounts,
                                      const std::function<bool(const MountEntry &)> &isRemovable,
                                      const std::function<std::string(const MountEntry &)> &labelOf);

// The drives as the programs see them now.
std::vector<Drive> current_drives();
// While a test's drive table is in place: the process that installed the first
// one (a child forked since answers the same); otherwise 0.
pid_t test_drives_owner();
bool find_drive(char letter, Drive &out);

// "X:\NAME" or "X:/NAME" (X any letter, either case).
struct ResolvedPath {
    bool onDrive = false;   // the path names a drive letter
    Drive drive;            // valid when onDrive
    std::string relative;   // below the drive root, '/' separators, no leading '/'
    std::string hostPath;   // where the file lives on this system (unless a virtual volume)
};
// False when the path names a drive letter that does not exist.
bool resolve_path(const char *path, ResolvedPath &out);

}  // namespace platform

#endif

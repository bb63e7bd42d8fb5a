// The drive table read through the Windows calls, as the programs read it.
#include "support/drive_lookup.h"

#include "platform/winapi.h"

namespace support {

char removable_drive_labelled(const std::string &label)
{
    const DWORD mask = GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!(mask & (1u << (letter - 'A'))))
            continue;
        const char root[3] = {letter, ':', 0};
        char name[64] = {};
        if (GetDriveTypeA(root) == DRIVE_REMOVABLE &&
            GetVolumeInformationA(root, name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0) &&
            label == name)
            return letter;
    }
    return 0;
}

}  // namespace support

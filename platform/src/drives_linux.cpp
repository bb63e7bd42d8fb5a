// GetLogicalDrives/GetDriveTypeA/GetVolumeInformationA over the drive table.
#include "drive_table.h"

#include <cctype>
#include <cstring>

namespace {

// "X:", "X:\" or "X:/"; anything else names no drive.
bool root_letter(LPCSTR root, char &letter)
{
    if (!root || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':')
        return false;
    if (root[2] != '\0' && !((root[2] == '\\' || root[2] == '/') && root[3] == '\0'))
        return false;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    return true;
}

}  // namespace

DWORD GetLogicalDrives()
{
    DWORD mask = 0;
    // Each letter sets its bit, with A at bit 0, so C: and D: give 0xC.
    for (const platform::Drive &d : platform::current_drives())
        if (d.letter >= 'A' && d.letter <= 'Z')
            mask |= 1u << (d.letter - 'A');
    return mask;
}

UINT GetDriveTypeA(LPCSTR rootPathName)
{
    char letter;
    platform::Drive d;
    if (!rootPathName)
        return DRIVE_FIXED;  // the current directory's drive
    if (!root_letter(rootPathName, letter) || !platform::find_drive(letter, d))
        return DRIVE_NO_ROOT_DIR;
    return d.type;
}

BOOL GetVolumeInformationA(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength,
                           LPDWORD fileSystemFlags, LPSTR fileSystemNameBuffer,
                           DWORD fileSystemNameSize)
{
    char letter;
    platform::Drive d;
    // A drive marked volumeQueryFails fails the call, as does an unknown letter or a malformed
    // root.
    if (!root_letter(rootPathName, letter) || !platform::find_drive(letter, d) || d.volumeQueryFails)
        return FALSE;
    // A label that does not fit fails the call and leaves the buffer alone.
    if (volumeNameBuffer) {
        // The label and its NUL must fit: a 5-character label needs a volumeNameSize of at least
        // 6.
        if (d.label.size() + 1 > volumeNameSize)
            return FALSE;
        std::memcpy(volumeNameBuffer, d.label.c_str(), d.label.size() + 1);
    }
    if (volumeSerialNumber)
        *volumeSerialNumber = 0;
    if (maximumComponentLength)
        *maximumComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0;
    if (fileSystemNameBuffer && fileSystemNameSize > 0) {
        // Drives backed by an in-process volume report FAT, and host drives report an empty name;
        // a short buffer truncates the name but keeps it NUL-terminated.
        const char *fs = d.volume ? "FAT" : "";
        std::strncpy(fileSystemNameBuffer, fs, fileSystemNameSize - 1);
        fileSystemNameBuffer[fileSystemNameSize - 1] = '\0';
    }
    return TRUE;
}

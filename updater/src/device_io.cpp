/*
 * Reads and writes the reader's files on its removable drive. probe_drive and find_device pick the
 * drive and fill driveLetter, volumeName and identityBuffer, which the families, the update and
 * the state reset share. Every later path is built from driveLetter, so a drive must be probed
 * first. Reads go through read_device_file, unbuffered and block aligned, while send_command
 * stamps each whole sector and replaces the command file in one write.
 */
#include "updater/device_io.h"

#include "platform/winapi.h"
#include "updater/protocol.h"

#include <cstdio>
#include <cstring>

namespace ravflash {

// The letter every path is built on; probe_drive sets it before testing, so a failed probe leaves
// behind the last letter tried.
char driveLetter;
// Holds IDENTITY_SIZE bytes read from the status file at IDENTITY_OFFSET, and keeps them even when
// no family's label matches.
char identityBuffer[256];
char volumeName[256];

namespace {

constexpr uint32_t kAlignment = 1024;
constexpr uint32_t kShortReadSpan = 2048;

void form_path(char (&path)[MAX_PATH], const char *name)
{
    std::memset(path, 0, sizeof path);
    std::snprintf(path, sizeof path, "%c:\\%s", driveLetter, name);
}

}  // namespace

int probe_drive(char letter, const uint8_t *filter)
{
    driveLetter = letter;
    const char root[3] = {letter, ':', '\0'};
    if (GetDriveTypeA(root) != DRIVE_REMOVABLE)
        return 0;
    GetVolumeInformationA(root, volumeName, sizeof volumeName, nullptr, nullptr, nullptr, nullptr, 0);
    char path[MAX_PATH];
    form_path(path, STATUS_FILE);
    if (read_device_file(path, identityBuffer, IDENTITY_SIZE, IDENTITY_OFFSET) == 0)
        return 0;
    // Only the first three label bytes are compared with a filter; a null filter accepts any
    // label.
    if (filter && std::memcmp(identityBuffer, filter, 3) != 0)
        return 0;
    return 1;
}

int find_device(char letter, const uint8_t *filter)
{
    if (letter != 0)
        return probe_drive(letter, filter);
    DWORD mask = GetLogicalDrives();
    // Drives A to C are never probed; the first present letter from D whose drive passes
    // probe_drive wins.
    for (char l = 'D'; l <= 'Z'; ++l) {
        if (!(mask & (1u << (l - 'A'))))
            continue;
        if (probe_drive(l, filter))
            return 1;
    }
    return 0;
}

uint32_t read_device_file(const char *path, void *buffer, uint32_t length, uint32_t offset)
{
    if (!buffer)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // Unbuffered reads start on a block boundary. All 32 bits of the offset
    // are kept, so data above 16 MiB is not read from the wrong place.
    uint32_t aligned = offset & ~(kAlignment - 1);
    LONG high = 0;
    SetFilePointer(file, static_cast<LONG>(aligned), &high, FILE_BEGIN);
    uint32_t result = 0;
    DWORD got = 0;
    // Long reads go straight into the caller's buffer from the aligned position, so the offset's
    // low ten bits are not applied there.
    if (length >= SHORT_READ_LIMIT) {
        if (ReadFile(file, buffer, length, &got, nullptr))
            result = got;
    } else {
        // Zeroed, so a file that ends early delivers zeros, never stale bytes.
        uint8_t span[kShortReadSpan] = {};
        if (ReadFile(file, span, kShortReadSpan, &got, nullptr)) {
            // The copy starts at the offset's place inside its block: offset 0x1234 reads from
            // 0x1000 and copies from span + 0x234.
            std::memcpy(buffer, span + (offset & (kAlignment - 1)), length);
            result = length;
        }
    }
    CloseHandle(file);
    return result;
}

uint32_t read_status(uint32_t offset, void *dst, uint32_t length)
{
    char path[MAX_PATH];
    form_path(path, STATUS_FILE);
    return read_device_file(path, dst, length, offset);
}

uint32_t read_data(uint32_t offset, void *dst, uint32_t length)
{
    char path[MAX_PATH];
    form_path(path, DATA_FILE);
    return read_device_file(path, dst, length, offset);
}

int send_command(uint8_t *buffer, uint32_t length)
{
    // Only whole sectors are stamped: a trailing part of a sector is sent as it
    // is rather than stamped past the end of the buffer.
    if (length != 0) {
        uint32_t sectors = length / SECTOR_SIZE;
        for (uint32_t s = 0; s < sectors; ++s) {
            uint8_t *sector = buffer + s * SECTOR_SIZE;
            sector[0] = SECTOR_MAGIC;
            // The CRC is taken after the magic byte is set, so it covers the magic; crc16 leaves
            // out the sector's last two bytes.
            uint16_t crc = crc16(sector, SECTOR_SIZE);
            sector[SECTOR_CRC_HIGH] = static_cast<uint8_t>(crc >> 8);
            sector[SECTOR_CRC_LOW] = static_cast<uint8_t>(crc & 0xFF);
        }
    }
    char path[MAX_PATH];
    form_path(path, COMMAND_FILE);
    // CREATE_ALWAYS empties the command file on each call, and share mode 0 keeps it closed to
    // others while it is written.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    int result = 0;
    if (WriteFile(file, buffer, length, &written, nullptr))
        result = static_cast<int>(written);
    CloseHandle(file);
    return result;
}

}  // namespace ravflash

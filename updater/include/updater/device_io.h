// ravflash's own access to the reader: finding its drive, reading the status
// and data files in 1 KiB-aligned reads, and writing command sectors.
// Every operation reports failure by a 0 result and prints nothing.
#ifndef UPDATER_DEVICE_IO_H
#define UPDATER_DEVICE_IO_H

#include <cstdint>

namespace ravflash {

// The reader's drive letter. Every probe stores the letter it tries first, so
// after a failed scan it names the last letter tried.
extern char driveLetter;
// Bytes 0 to 15: the identity label of the last successful probe; the rest
// stays 0, so the label is always NUL-terminated.
extern char identityBuffer[256];
// The volume name of the last removable drive probed (kept, never read).
extern char volumeName[256];

// letter 0 scans D to Z and stops at the first reader; any other letter is
// probed as it is. filter: null, or 3 bytes the identity must begin with.
int find_device(char letter, const uint8_t *filter);
int probe_drive(char letter, const uint8_t *filter);

// Reads at offset aligned down to 1 KiB. length >= 1024: straight into buffer,
// the data starting at the aligned position; shorter: 2048 bytes from the
// aligned position, of which length bytes from offset's place are delivered.
uint32_t read_device_file(const char *path, void *buffer, uint32_t length, uint32_t offset);
uint32_t read_status(uint32_t offset, void *dst, uint32_t length);
uint32_t read_data(uint32_t offset, void *dst, uint32_t length);

// Stamps magic and CRC into every sector of buffer and writes it as the whole
// command file in one write. Returns the bytes written (0 = failure); a length
// of 0 leaves an empty command file and gives 0.
int send_command(uint8_t *buffer, uint32_t length);

}  // namespace ravflash

#endif

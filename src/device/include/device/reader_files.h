// Finding the reader's removable drive and reading its status and data files.
// The reader answers commands in "R-DRIVER.DMP" at offset 0, publishes its
// identity label there at 0x8000, and streams cartridge data through "DUMP.ROM".
#ifndef DEVICE_READER_FILES_H
#define DEVICE_READER_FILES_H

#include <cstdint>

#include "protocol/reader_protocol.h"

namespace device {

using namespace protocol;  // REPLY_OFFSET, IDENTITY_OFFSET and the file names

// Reads of fewer bytes go through bounceBuffer as one read of this size: the
// files are read unbuffered, in whole sectors.
constexpr uint32_t SHORT_READ_LIMIT = 1024;
constexpr uint32_t DEVICE_TEXT_SIZE = 20;

// Process-wide state of the reader last found. Only find_device writes the
// three texts; all of them stay NUL-terminated.
extern char deviceRoot[DEVICE_TEXT_SIZE];     // "X:"
extern char volumeLabel[DEVICE_TEXT_SIZE];    // label of the last removable drive examined
extern char identityLabel[DEVICE_TEXT_SIZE];  // bytes 0..15: the reader's identity label
extern uint8_t bounceBuffer[SHORT_READ_LIMIT];

// Searches the removable drives, from the hint's letter when it starts with a
// lower-case letter, else from A, up to Z, for one whose status file can be
// read at IDENTITY_OFFSET. True when found; the state above then describes it.
bool find_device(const char *hint);

// One unbuffered read of length bytes at offset of path, the file opened anew.
// Returns the bytes read; 0 when the file cannot be opened or nothing was read.
uint32_t read_device_file(const char *path, void *buffer, uint32_t length, uint32_t offset);

// Reads length bytes of the status file at offset into dst; returns the bytes
// that arrived (at most length), and dst past them stays as it was. Lengths
// under SHORT_READ_LIMIT read 1024 bytes into bounceBuffer and copy out what
// arrived of the part asked for; 0 leaves dst untouched.
uint32_t read_status(uint32_t offset, void *dst, uint32_t length);
// As read_status, on the data file.
uint32_t read_data(uint32_t offset, void *dst, uint32_t length);
// The next bytes of the reader's data stream: read_data at offset 0.
uint32_t read_data_stream(void *dst, uint32_t length);

// Copy all 20 bytes of the state to out; a null out does nothing.
void get_volume_label(char *out);
void get_identity_label(char *out);
void get_device_root(char *out);

}  // namespace device

#endif

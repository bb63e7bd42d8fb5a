// Preparing the reader for an N64 cartridge and the transfer callbacks through
// which the rest of ravdump reaches the cartridge.
#ifndef DEVICE_TRANSFER_H
#define DEVICE_TRANSFER_H

#include <cstdint>

namespace device {

constexpr int32_t N64_ROM_BASE = 0x10000000;
constexpr int32_t N64_SAVE_BASE = 0x08000000;
// Data bytes per sector in the block form of CMD_N64_WRITE (at most 501 fit).
constexpr int32_t N64_WRITE_CHUNK = 256;

using ReadCallback = int32_t (*)(int32_t address, void *dst, int32_t length);
using WriteWordsCallback = int32_t (*)(const int32_t *addresses, const int32_t *values,
                                       int32_t count);
using SetAddressCallback = int32_t (*)(int32_t address);
using WriteBlockCallback = int32_t (*)(int32_t address, const void *src, int32_t length);

// Every callback returns a byte count; 0 means failure.
struct TransferCallbacks {
    ReadCallback read = nullptr;
    WriteWordsCallback writeWords = nullptr;
    SetAddressCallback setAddress = nullptr;
    WriteBlockCallback writeBlock = nullptr;
};

// Null until the first device_init; callers read the slots at each call.
extern TransferCallbacks transferCallbacks;

// Installs the callbacks (whatever the send gives), then sends CMD_N64_INIT.
// Returns the bytes written (512); 0 when the command file cannot be written.
int32_t device_init();

// Alignment of a transfer buffer. The data file is read unbuffered, and a read
// of SHORT_READ_LIMIT bytes or more goes straight into the caller's buffer. For
// that, dst must start on a multiple of TRANSFER_ALIGNMENT (a page, which covers
// every sector size) and length must be a whole number of the drive's sectors
// (512 bytes on the reader). On Windows an unbuffered read that breaks either
// rule fails (0); the Linux layer takes it, but reads the span into an aligned
// buffer of its own and copies it once more. Shorter reads go through the device
// link's own aligned bounce buffer and take any dst.
constexpr uint32_t TRANSFER_ALIGNMENT = 4096;

// Reads length bytes of the reader's data stream into dst (aligned as above);
// gives the bytes that arrived (length when whole). At N64_SAVE_BASE the
// stream is first positioned there, whatever the length; a failed positioning
// fails the read (0). A length of 0 or less reads nothing and gives 0.
int32_t n64_read(int32_t address, void *dst, int32_t length);
// Positions the data stream at address: one CMD_N64_SET_ADDRESS.
int32_t n64_set_address(int32_t address);
// One CMD_N64_WRITE sector per address/value pair (low 16 bits of the value),
// all in one write. count 0 leaves an empty command file and gives 0.
int32_t n64_write_words(const int32_t *addresses, const int32_t *values, int32_t count);
// Writes length bytes of src from address, N64_WRITE_CHUNK bytes a sector, in
// one write. length 0 or less leaves an empty command file and gives 0.
int32_t n64_write_block(int32_t address, const void *src, int32_t length);

// Reads one 512-byte EEPROM block (type: low 2 bits). The bytes of the reply
// that arrived: 512 when whole; 0 when the command cannot be sent or the reply
// cannot be read. index plays no part.
int32_t eeprom_read(int32_t index, void *dst, int32_t type);
// Writes one 512-byte EEPROM block as two half sectors in one write. 1024 on
// success, 0 on failure. index plays no part.
int32_t eeprom_write(int32_t index, const void *src, int32_t type);

}  // namespace device

#endif

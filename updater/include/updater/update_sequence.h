// The firmware update as ravflash's main runs it.
#ifndef UPDATER_UPDATE_SEQUENCE_H
#define UPDATER_UPDATE_SEQUENCE_H

namespace ravflash {

// Identifies the reader, brings it into its boot loader when it runs an older
// firmware, writes the firmware image block by block and reports every step
// on the console. Everything main does before its final key prompt. It holds
// the machine's readers throughout (platform/reader_lock.h); false only when
// another program held them and nothing was tried, every other outcome being
// told on the console alone.
bool update_firmware();

// The label of the firmware the update installs (the boot loader's labels are
// wire facts: protocol/reader_protocol.h).
extern const char TARGET_FIRMWARE_LABEL[];  // "N64_XKB03_FW315"

// Waits of the update, in milliseconds.
constexpr unsigned RESTART_WAIT_MS = 5000;
constexpr unsigned ERASE_WAIT_MS = 300;

}  // namespace ravflash

#endif

// A reader's drive in memory for the tests of the programs' file access: the
// files are byte arrays, and every read and every command file written is
// recorded. Switches make opens fail as a missing file, a reader that is gone
// or a command file that cannot be created would.
#ifndef TESTS_SUPPORT_RECORDING_VOLUME_H
#define TESTS_SUPPORT_RECORDING_VOLUME_H

#include "platform/test_seam.h"
#include "support/bytes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace support {

class RecordingVolume : public platform::VirtualVolume {
public:
    // One ReadFile: which file, from where (the handle's position when the
    // read was made), how many bytes were asked for, and into what.
    struct Read {
        std::string file;
        uint64_t offset;
        uint32_t length;
        const void *dst;
    };

    std::map<std::string, Bytes> files;  // the files by name
    std::vector<Read> reads;
    int commandOpens = 0;                               // opens for writing, refused ones too
    std::vector<std::vector<uint32_t>> commandWrites;   // per open for writing: each write's size
    std::vector<Bytes> commands;                        // a written file's content at each close
    bool gone = false;                                  // every open fails
    bool refuseCommands = false;                        // no file can be created or written
    bool refuseReads = false;                           // no file can be opened for reading

    // A status file of 64 KiB with `label` (up to 16 bytes) at 0x8000.
    void set_identity(const std::string &label);
    // `reply` at offset 0 of the status file, which grows to 64 KiB if shorter.
    void set_reply(const Bytes &reply);

    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override;
};

// A status file of 0x8000 + 1024 bytes: `reply` at offset 0, `label` at 0x8000.
Bytes status_file(const std::string &label, const Bytes &reply = Bytes());

// A removable drive at `letter` whose files come from `volume`.
platform::Drive removable_drive(char letter, std::shared_ptr<platform::VirtualVolume> volume,
                                const std::string &label = "READER");
// A new recording volume behind drive `letter`, the only drive there is.
std::shared_ptr<RecordingVolume> attach_recording_volume(char letter, const std::string &label);

}  // namespace support

#endif

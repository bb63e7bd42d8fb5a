// Drives for the device-link tests: reader folders on temporary directories and
// a recording in-process volume that shows every read and write the link makes.
#ifndef TESTS_DEVICE_DRIVE_FIXTURE_H
#define TESTS_DEVICE_DRIVE_FIXTURE_H

#include "platform/test_seam.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace devtest {

using Bytes = std::vector<uint8_t>;

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const Bytes &content) const;
    Bytes read(const std::string &name) const;
    bool exists(const std::string &name) const;

private:
    std::string path_;
};

Bytes pattern(size_t n, uint32_t seed = 0);

// A status file of 0x8000 + 1024 bytes: `reply` at offset 0, `label` at 0x8000.
Bytes status_file(const std::string &label, const Bytes &reply = Bytes());

// Every read (file, offset, length, destination) and every write of the command
// file, per open; files live in memory.
class RecordingVolume : public platform::VirtualVolume {
public:
    struct Read {
        std::string file;
        uint64_t offset;
        uint32_t length;
        const void *dst;
    };
    std::map<std::string, Bytes> files;
    std::vector<Read> reads;
    std::vector<std::vector<uint32_t>> commandWrites;  // per open of CMD.CMD: each write's size
    std::vector<Bytes> commands;                         // the command file's content at each close
    bool gone = false;                                   // every open fails
    bool refuseCommands = false;                         // the command file cannot be created

    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override;
};

// Puts `volume` behind drive `letter` as the only (removable) drive.
std::shared_ptr<RecordingVolume> attach_recording_volume(char letter, const std::string &label);

}  // namespace devtest

#endif

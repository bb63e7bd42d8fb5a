// Fixtures for the updater's tests: a scripted reader behind a drive letter
// that records every command and read, and a capture of standard output.
#ifndef TESTS_UPDATER_TEST_SUPPORT_H
#define TESTS_UPDATER_TEST_SUPPORT_H

#include "platform/test_seam.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace updater_test {

// One read the program made: which file, from where (the handle's position
// when ReadFile was called) and how many bytes it asked for.
struct ReadCall {
    std::string file;
    uint64_t offset;
    uint32_t length;
};

// A reader whose files are byte arrays. Every closed command file is kept as
// one command; a test can refuse opens to mimic a missing file or a reader
// that is gone.
class ScriptedVolume : public platform::VirtualVolume {
public:
    std::map<std::string, std::vector<uint8_t>> files;  // readable files by name
    std::vector<std::vector<uint8_t>> commands;        // every command file written
    std::vector<ReadCall> reads;
    bool refuseCommandFile = false;
    bool refuseReads = false;
    int commandOpens = 0;

    // A status file of 64 KiB with `label` at 0x8000.
    void set_identity(const std::string &label);
    // The reply area at offset 0 of the status file.
    void set_reply(const std::vector<uint8_t> &reply);

    std::unique_ptr<platform::VirtualFile> open(const std::string &name, DWORD access,
                                                DWORD disposition) override;
};

// Sectors of one command file, 512 bytes each.
std::vector<std::vector<uint8_t>> sectors_of(const std::vector<uint8_t> &command);
// True when a sector carries the magic and a correct CRC.
bool sector_is_stamped(const std::vector<uint8_t> &sector);

// Drives for set_test_drives: a removable drive at `letter` backed by `volume`.
platform::Drive volume_drive(char letter, std::shared_ptr<platform::VirtualVolume> volume,
                                 const std::string &label = "READER");

// Everything written to standard output (printf and the console handle alike)
// between construction and text().
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text();

private:
    int savedFd_ = -1;
    std::string path_;
    bool done_ = false;
    std::string text_;
};

// Standard output on a pseudo terminal in raw mode (no "\n" to "\r\n"), so
// that colours are written; everything written until text() is collected.
class TerminalCapture {
public:
    TerminalCapture();
    ~TerminalCapture();
    // False when no pseudo terminal could be opened (nothing is redirected).
    bool ok() const { return master_ >= 0; }
    std::string text();

private:
    int master_ = -1;
    int savedFd_ = -1;
    std::thread reader_;
    std::string text_;
    bool done_ = false;
};

}  // namespace updater_test

#endif

// Test support for the simulated reader: command sectors as the programs build
// them, access to the reader's files through the platform layer, and a drive
// that is either the in-process volume or a real mount of ravreader-sim.
#ifndef TESTS_SIM_SIM_TEST_SUPPORT_H
#define TESTS_SIM_SIM_TEST_SUPPORT_H

#include "media/cart_image.h"
#include "sim/reader_model.h"
#include "support/bytes.h"
#include "support/demo_rom.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simtest {

using support::Bytes;

// ---- command sectors -------------------------------------------------------
// A zeroed sector with group and code; the caller fills parameters, stamp() adds
// the magic and the CRC of every sector.
Bytes sector(uint16_t command);
void put16(Bytes &b, size_t at, uint16_t v);
void put32(Bytes &b, size_t at, uint32_t v);
Bytes stamp(Bytes sectors);
Bytes command(uint16_t id);                                 // no parameters
Bytes command_at(uint16_t id, uint32_t address);            // address in bytes 3..6
Bytes n64_write_words(const std::vector<std::pair<uint32_t, uint16_t>> &pairs);
Bytes n64_write_block(uint32_t address, const Bytes &data, size_t chunk);
Bytes flash_write(uint32_t address, const Bytes &data, size_t chunk, uint16_t id = sim::CMD_SYS_FLASH_WRITE);
Bytes eeprom_read(uint8_t type);
Bytes eeprom_write(const Bytes &block512, uint8_t type);
Bytes with_payload(uint16_t id, const Bytes &payload);      // payload from byte 3

// ---- the reader's files through the platform layer (drive E) ---------------
constexpr char LETTER = 'E';
// One write of the whole buffer to CMD.CMD (CREATE_ALWAYS); bytes written, 0 on failure.
uint32_t send(const Bytes &buffer);
// One unbuffered read of `length` bytes at `offset`; false when the open fails.
bool read_file(const char *name, uint32_t offset, uint32_t length, Bytes &out);
Bytes reply(size_t length);                 // R-DRIVER.DMP at 0 (empty when gone)
std::string identity();                     // R-DRIVER.DMP at 0x8000 (empty when gone)
Bytes read_stream(uint32_t length);         // DUMP.ROM at offset 0 (empty when gone)
bool drive_answers();                       // R-DRIVER.DMP can be opened

// ---- a temporary folder, whole files and the demo ROM: the shared test support
using support::TempFolder;
using support::load;   // empty when missing
using support::load_text;
using support::store;
using support::exists;
using support::demo_rom;

// ---- a simulated drive --------------------------------------------------------
enum class Backend { InProcess, Mounted };
const char *backend_name(Backend b);
// Mount tests need root and /dev/fuse (and the ravreader-sim program).
bool can_mount(std::string *why = nullptr);

// The fixture of tests that mount the drive: they skip, saying why, where it cannot be mounted.
class MountedDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!can_mount(&why))
            GTEST_SKIP() << why;
    }
};

struct SimSetup {
    sim::ReaderOptions options;     // nowMs is supplied by the drive
    Bytes rom;                      // native order; empty: no cartridge
    democart::ByteOrder fileOrder = democart::ByteOrder::Z64;  // as handed to the mounted drive
    sim::SaveType saveType = sim::SaveType::None;
    Bytes initialSave;              // written to the save file first (empty: no file)
};

class SimDrive {
public:
    SimDrive(Backend backend, const SimSetup &setup);
    ~SimDrive();

    Backend backend() const { return backend_; }
    std::string save_path() const { return dir_.file("cart.sav"); }
    std::string log_text() const;              // the command log lines so far
    // Let the restart delay pass: the fake clock moves (in-process), or wait
    // until the drive answers again (mounted, up to 20 s). false if it never does.
    bool let_restart_finish();
    // Mounted only.
    const std::string &mount_point() const { return mountPoint_; }
    pid_t pid() const { return pid_; }
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    std::shared_ptr<sim::ReaderModel> model() const { return model_; }  // in-process only

private:
    Backend backend_;
    TempFolder dir_;
    std::shared_ptr<sim::ReaderModel> model_;
    std::shared_ptr<uint64_t> clock_;
    uint32_t restartDelay_ = 0;
    std::vector<std::string> logLines_;
    std::string mountPoint_;
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string error_;
};

// A cartridge with 32 KiB of SRAM (all 0xA5) whose save writes take 10 s: time
// enough to kill the drive in the middle of one.
SimSetup slow_save_setup();
// Starts a write of a whole new save through ravdump's device link and kills
// the mounted drive once the write has begun (its temporary file exists); the
// drive is killed all the same when it never begins.
struct KilledWrite {
    bool begun = false;     // the write had begun when the drive was killed
    int32_t reported = -1;  // what the device link's block write gave (-1: never sent)
};
KilledWrite kill_during_save_write(SimDrive &drive);

// Starting and stopping ravreader-sim for tests that look at the program itself.
pid_t spawn(const std::vector<std::string> &args, const std::string &outputFile);
// Waits until `file` exists or the process ends; false when it ended or 15 s passed.
bool wait_for_file(const std::string &file, pid_t pid);
// Exit status of the process (waits up to 15 s, then kills it): -1 when killed by us.
int stop_process(pid_t pid, int signal);
bool is_mounted(const std::string &path);
void force_unmount(const std::string &path);

// Whatever happens in a test, the ravreader-sim it started ends and nothing
// stays mounted at `mountPoint`. With `removeFolder` (a folder the program made
// under /media) the mount point goes too.
struct StartedSim {
    std::string mountPoint;
    pid_t pid = -1;
    bool removeFolder = false;
    ~StartedSim();
};

}  // namespace simtest

#endif

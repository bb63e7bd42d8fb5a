// The simulated N64 cartridge reader: its state, the commands it carries out
// and the three files of its drive. Two front ends show it as a drive: the
// in-process volume (sim/inprocess_volume.h) and the FUSE program ravreader-sim.
// Both reach the model only through ReaderFile (sim/reader_files.h), so the
// two behave alike.
#ifndef SIM_READER_MODEL_H
#define SIM_READER_MODEL_H

#include "media/cart_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

using SaveType = democart::SaveKind;
using democart::save_size;

enum class Mode { Firmware, Boot };

// Addresses and sizes of the reader's world.
constexpr uint32_t N64_ROM_BASE = 0x10000000;
constexpr uint32_t N64_SAVE_BASE = 0x08000000;
constexpr uint32_t FLASHRAM_COMMAND_REGISTER = 0x08010000;
constexpr uint32_t FLASH_BASE = 0x08000000;
constexpr uint32_t FLASH_SIZE = 64 * 1024;
constexpr uint32_t FLASH_BLOCK_SIZE = 1024;
constexpr uint32_t FLASH_APP_BASE = 0x08004000;
constexpr uint32_t FLASH_APP_BLOCKS = 30;
constexpr size_t SECTOR_SIZE = 512;
constexpr uint8_t SECTOR_MAGIC = 0x5A;
constexpr size_t REPLY_SIZE = 1024;
constexpr uint32_t STATUS_FILE_SIZE = 64 * 1024;
constexpr uint32_t STATUS_SECOND_AREA = 0x2000;
constexpr uint32_t STATUS_IDENTITY_OFFSET = 0x8000;
constexpr uint64_t DATA_FILE_SIZE = 256ull << 20;
// The largest cartridge ROM there is; a bigger file is not a cartridge.
constexpr uint64_t CARTRIDGE_MAX_SIZE = 64ull << 20;
// The command file never legitimately grows beyond a few hundred sectors;
// writes that would make it larger are refused.
constexpr uint64_t COMMAND_FILE_LIMIT = 64ull << 20;
constexpr size_t AUX_SIZE = 507;
constexpr size_t EEPROM_BLOCK_SIZE = 512;

constexpr uint8_t GROUP_SYS = 0xF0;
constexpr uint8_t GROUP_N64 = 0x10;

// Command codes the reader knows, as (group << 8) | code.
enum CommandId : uint16_t {
    CMD_SYS_GBX_PREINIT = 0xF003,
    CMD_SYS_READ_SERIAL = 0xF004,
    CMD_SYS_READ_BOOT_FLAG = 0xF006,
    CMD_SYS_WRITE_BOOT_FLAG = 0xF007,
    CMD_SYS_READ_AUX = 0xF008,
    CMD_SYS_WRITE_AUX = 0xF009,
    CMD_SYS_UPDATE_INIT = 0xF00A,
    CMD_SYS_FLASH_ERASE = 0xF0E0,
    CMD_SYS_FLASH_CHECKSUM = 0xF0E2,
    CMD_SYS_FLASH_WRITE_ALT = 0xF0E3,
    CMD_SYS_FLASH_WRITE = 0xF0E4,
    CMD_SYS_REBOOT = 0xF0FF,
    CMD_N64_INIT = 0x1001,
    CMD_N64_SET_ADDRESS = 0x1002,
    CMD_N64_WRITE = 0x1004,
    CMD_N64_EEPROM_READ = 0x1008,
    CMD_N64_EEPROM_WRITE = 0x1009,
};

// "CMD_N64_INIT" etc.; "" for a code the reader does not know.
const char *command_name(uint8_t group, uint8_t code);

// CRC-16/XMODEM, as the command sectors carry it.
uint16_t crc16_xmodem(const uint8_t *data, size_t length);

struct ReaderOptions {
    Mode mode = Mode::Firmware;
    // Identity label while the boot loader runs: "BOOT_XKBP2" or "BOOT_XKB_V2_400".
    std::string bootLabel = "BOOT_XKBP2";
    std::array<uint8_t, 8> serial = {0x52, 0x41, 0x56, 0x31, 0x00, 0x00, 0x10, 0x2A};
    // The application area's initial content (30 KiB); empty: the image made
    // by fwimage::make_image(firmwareLabel).
    std::vector<uint8_t> flashImage;
    std::string firmwareLabel = "N64_XKB03_FW312";
    bool bootFlagSet = false;  // boot flag "BOOT" instead of FF FF FF FF at start
    uint32_t restartDelayMs = 1500;

    // Faults. A negative count or block means "off".
    // The drive vanishes (every open fails, until reconnect()) once this many
    // reads have been served: one read = one open of R-DRIVER.DMP or DUMP.ROM.
    // It goes at the next such open, so a command sent after the last served
    // read still arrives.
    int64_t vanishAfterReads = -1;
    // Likewise once this many command files have been carried out.
    int64_t vanishAfterCommands = -1;
    // Commands ignored whatever they carry, as (group << 8) | code.
    std::vector<uint16_t> ignoredCommands;
    // CMD_SYS_FLASH_CHECKSUM reports a wrong value for this application block (0..29).
    int wrongChecksumBlock = -1;
    // CMD_SYS_FLASH_WRITE (and _ALT) leave this application block (0..29) as erased.
    int failProgramBlock = -1;
    // When non-zero, one open of DUMP.ROM delivers at most this many bytes in
    // all; further reads on that open deliver nothing.
    uint32_t shortReadBytes = 0;
    // Pause in the middle of writing the save file (lets a test kill the
    // process while the save is being written). 0 = none.
    uint32_t saveWriteDelayMs = 0;

    // Milliseconds of a monotonic clock; defaults to std::chrono::steady_clock.
    std::function<uint64_t()> nowMs;
};

// What became of one command sector.
enum class Outcome {
    Done,       // carried out
    Ignored,    // unknown command, not served in boot mode, or ignored by fault option
    Refused,    // known and served, but not allowed now (flash locked, EEPROM type,
                // address outside the area, malformed length)
};

struct CommandRecord {
    uint8_t group = 0;
    uint8_t code = 0;
    std::string name;      // "" for an unknown command
    uint32_t address = 0;  // bytes 3..6, for the commands that carry one
    uint32_t length = 0;   // length field (N64_WRITE, FLASH_WRITE)
    uint32_t offset = 0;   // EEPROM_WRITE: offset of the half (bytes 4..7)
    uint32_t value = 0;    // N64_WRITE word form: the 16-bit value; WRITE_BOOT_FLAG:
                           // bytes 3..6 (little-endian); EEPROM commands: the type byte
    Outcome outcome = Outcome::Done;
    std::string text;      // one line: name and decoded parameters, with the outcome
};

struct ReaderCounters {
    uint64_t commandFiles = 0;      // command files carried out (non-empty)
    uint64_t sectors = 0;           // well-formed sectors received
    uint64_t badSectors = 0;        // wrong magic, wrong CRC or torn (short) last sector
    uint64_t ignoredCommands = 0;   // Outcome::Ignored
    uint64_t refusedCommands = 0;   // Outcome::Refused
    uint64_t reads = 0;             // opens of the status or data file served
    uint64_t failedOpens = 0;       // opens refused because the drive was gone
    uint64_t saveWrites = 0;        // times the save file was rewritten
    uint64_t saveWriteErrors = 0;   // rewrites that failed (the old file stays)
};

enum class ReaderFileId { Status, Data, Command };

class ReaderModel {
public:
    explicit ReaderModel(ReaderOptions options = ReaderOptions());
    ~ReaderModel();
    ReaderModel(const ReaderModel &) = delete;
    ReaderModel &operator=(const ReaderModel &) = delete;

    // --- cartridge ---------------------------------------------------------
    // Insert a cartridge from a .z64/.v64/.n64 file (order told by the first four
    // bytes; a regular file of at most CARTRIDGE_MAX_SIZE bytes). The save
    // memory is loaded from savePath when that file exists (it must have the
    // save type's size: nothing in it may be cut off) and written back there on
    // every change; the folder of savePath must exist. A missing save file
    // starts as all 0xFF. An empty savePath keeps the save in memory only.
    // false + error on failure, and the cartridge is then left as it was.
    bool load_cartridge_file(const std::string &romPath, SaveType saveType,
                             const std::string &savePath, std::string *error = nullptr);
    bool load_cartridge(std::vector<uint8_t> rom, SaveType saveType, const std::string &savePath,
                        std::string *error = nullptr);
    void remove_cartridge();  // no ROM: every cartridge read is the open bus

    // --- the drive's files (used by sim::ReaderFile) -----------------------
    bool present();                        // false while restarting or vanished
    // Opening a file: false when the drive is gone (the open is counted as failed).
    // Opens of the status and data files count as reads for vanishAfterReads.
    bool begin_open(ReaderFileId file);
    // Reads of the status and data files; -1 when the drive is gone.
    int64_t read_status(uint64_t offset, uint8_t *dst, size_t length);
    int64_t read_stream(uint8_t *dst, size_t length);  // advances the stream
    std::vector<uint8_t> command_file() const;
    uint64_t command_file_size() const;
    // A part of the stored command file, copied straight from it; -1 when the drive is gone.
    int64_t read_command_file(uint64_t offset, uint8_t *dst, size_t length);
    void resize_command_file(uint64_t size);
    // Store `content` as the command file and carry it out as one command.
    // false when the drive is gone (nothing is stored or carried out).
    bool write_command(const std::vector<uint8_t> &content);

    // --- state that tests check -------------------------------------------
    Mode mode() const;
    std::string identity_label() const;
    std::array<uint8_t, 4> boot_flag() const;
    bool flash_unlocked() const;
    std::vector<uint8_t> flash() const;            // all 64 KiB from FLASH_BASE
    std::vector<uint8_t> application_image() const;  // the 30 KiB application area
    std::vector<uint8_t> save_memory() const;
    SaveType save_type() const;
    std::vector<uint8_t> rom() const;              // native order
    uint64_t stream_position() const;              // 32-bit bus address (kept in 64 bits)
    uint32_t eeprom_block() const;                 // index of the EEPROM block pointer
    std::array<uint8_t, REPLY_SIZE> reply() const;
    std::array<uint8_t, AUX_SIZE> aux() const;
    // One entry per well-formed sector, the last 100000; bad sectors only count
    // (and reach the log sink).
    std::vector<CommandRecord> log() const;
    ReaderCounters counters() const;
    const ReaderOptions &options() const { return options_; }

    // --- control -----------------------------------------------------------
    void reconnect();                      // end a vanish fault
    // Called with one line per command sector (bad ones included), refused open
    // and failed save rewrite. It runs under the model's lock: it must not call
    // back into the model.
    void set_log_sink(std::function<void(const std::string &)> sink);

private:
    struct State;
    bool present_locked();
    void settle_restart_locked();
    void execute_locked(const std::vector<uint8_t> &content);
    void execute_sector_locked(const uint8_t *sector, bool &eepromWritten, bool &saveChanged);
    void record_locked(CommandRecord record);
    void store_save_locked();
    uint64_t now() const;

    ReaderOptions options_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace sim

#endif

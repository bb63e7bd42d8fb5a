/*
 * Simulates the reader that sits behind the files: its flash holding a boot loader and an
 * application image, a boot flag, a loaded cartridge with its save memory, and a stream position
 * into the cartridge's address space. All of this lives in one State object guarded by mutex_; the
 * public methods take the lock, and the *_locked helpers expect it to be held already. A stored
 * command file is cut into SECTOR_SIZE sectors, and each one is checked, decoded, logged and
 * carried out in order, leaving its answer in the reply that the status file shows. A reboot
 * command makes the drive absent until its delay has passed; the next presence check then restarts
 * it in boot or firmware mode.
 */
#include "sim/reader_model.h"

#include "atomic_file.h"
#include "media/firmware_image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// The largest number of command records the log keeps; once it is full, the oldest record is
// dropped first.
constexpr size_t LOG_CAPACITY = 100000;
// The first address past the application area, which is FLASH_APP_BLOCKS blocks long and starts at
// FLASH_APP_BASE.
constexpr uint32_t FLASH_APP_END = FLASH_APP_BASE + FLASH_APP_BLOCKS * FLASH_BLOCK_SIZE;
constexpr size_t N64_WRITE_MAX = 509 - 9 + 1;     // data from byte 9 up to byte 509
constexpr size_t FLASH_WRITE_MAX = 509 - 12 + 1;  // data from byte 12 up to byte 509
// The two boot flag values: BOOT makes the next restart enter boot mode, and all 0xFF clears that
// request.
const uint8_t BOOT_MARKER[4] = {'B', 'O', 'O', 'T'};
const uint8_t CLEAR_MARKER[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const char DEVICE_DESCRIPTION[] = "N64 cartridge reader (simulated), flash 64 KiB, USB mass storage";

uint32_t le32(const uint8_t *p)
{
    // Little-endian: the bytes 78 56 34 12 give 0x12345678; the top byte is cast before its shift
    // so the arithmetic stays unsigned.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::string hex32(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

const char *outcome_text(Outcome o)
{
    switch (o) {
    case Outcome::Done: return "done";
    case Outcome::Ignored: return "ignored";
    case Outcome::Refused: return "refused";
    }
    return "";
}

// The EEPROM type byte the reader expects for a cartridge's save type (0: none).
uint8_t eeprom_type_of(SaveType type)
{
    // These values are compared with byte 8 of an EEPROM command sector.
    if (type == SaveType::Eeprom512)
        return 1;
    if (type == SaveType::Eeprom2K)
        return 2;
    return 0;
}

}  // namespace

uint16_t crc16_xmodem(const uint8_t *data, size_t length)
{
    return fwimage::crc16_xmodem(data, length);
}

const char *command_name(uint8_t group, uint8_t code)
{
    // The key puts the group in the high byte and the code in the low byte, so group 0xF0 with
    // code 0x01 is 0xF001; a pair that is not listed gives "", which the executor treats as
    // unknown.
    switch ((group << 8) | code) {
    case CMD_SYS_GBX_PREINIT: return "CMD_SYS_GBX_PREINIT";
    case CMD_SYS_READ_SERIAL: return "CMD_SYS_READ_SERIAL";
    case CMD_SYS_READ_BOOT_FLAG: return "CMD_SYS_READ_BOOT_FLAG";
    case CMD_SYS_WRITE_BOOT_FLAG: return "CMD_SYS_WRITE_BOOT_FLAG";
    case CMD_SYS_READ_AUX: return "CMD_SYS_READ_AUX";
    case CMD_SYS_WRITE_AUX: return "CMD_SYS_WRITE_AUX";
    case CMD_SYS_UPDATE_INIT: return "CMD_SYS_UPDATE_INIT";
    case CMD_SYS_FLASH_ERASE: return "CMD_SYS_FLASH_ERASE";
    case CMD_SYS_FLASH_CHECKSUM: return "CMD_SYS_FLASH_CHECKSUM";
    case CMD_SYS_FLASH_WRITE_ALT: return "CMD_SYS_FLASH_WRITE_ALT";
    case CMD_SYS_FLASH_WRITE: return "CMD_SYS_FLASH_WRITE";
    case CMD_SYS_REBOOT: return "CMD_SYS_REBOOT";
    case CMD_N64_INIT: return "CMD_N64_INIT";
    case CMD_N64_SET_ADDRESS: return "CMD_N64_SET_ADDRESS";
    case CMD_N64_WRITE: return "CMD_N64_WRITE";
    case CMD_N64_EEPROM_READ: return "CMD_N64_EEPROM_READ";
    case CMD_N64_EEPROM_WRITE: return "CMD_N64_EEPROM_WRITE";
    default: return "";
    }
}

// Everything the reader holds; it is only read or changed while mutex_ is held.
struct ReaderModel::State {
    Mode mode = Mode::Firmware;
    std::string label;
    std::array<uint8_t, 4> bootFlag{};
    std::array<uint8_t, AUX_SIZE> aux{};
    std::vector<uint8_t> flash;
    // Set by CMD_SYS_UPDATE_INIT in boot mode, needed by flash erase and write, and cleared at
    // every restart.
    bool unlocked = false;

    std::vector<uint8_t> rom;
    SaveType saveType = SaveType::None;
    std::vector<uint8_t> save;
    std::string savePath;

    // The next address DUMP.ROM delivers; it is 64 bits wide but masked to 32 bits each time it
    // advances.
    uint64_t stream = N64_ROM_BASE;
    // The EEPROM block the next EEPROM read or write uses; the commands carry no block number, so
    // the block only moves forward and wraps.
    uint32_t eepromBlock = 0;
    // The answer of the last command served, shown at offset 0 of the status file.
    std::array<uint8_t, REPLY_SIZE> reply{};
    std::vector<uint8_t> commandFile;

    // A restart does not end on a timer: it ends in settle_restart_locked once now() reaches
    // restartEndsAt; vanished stays set until reconnect().
    bool restarting = false;
    uint64_t restartEndsAt = 0;
    bool vanished = false;

    std::deque<CommandRecord> log;
    ReaderCounters counters;
    std::function<void(const std::string &)> sink;

    uint8_t *app() { return flash.data() + (FLASH_APP_BASE - FLASH_BASE); }
    // An application whose first block is all 0xFF counts as missing, and a restart then enters
    // boot mode.
    bool app_block0_erased()
    {
        return std::all_of(app(), app() + FLASH_BLOCK_SIZE, [](uint8_t b) { return b == 0xFF; });
    }
};

ReaderModel::ReaderModel(ReaderOptions options) : options_(std::move(options)), state_(new State)
{
    // When options bring no clock of their own, milliseconds of the steady clock are used; that
    // clock does not jump when the wall clock is set.
    if (!options_.nowMs) {
        options_.nowMs = [] {
            return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
        };
    }
    State &s = *state_;
    // The boot loader's 16 KiB: fixed bytes of their own, never changed.
    s.flash = fwimage::make_image("boot loader");
    // Everything past the boot loader starts erased (0xFF) before the application image is copied
    // in.
    s.flash.resize(FLASH_SIZE, 0xFF);
    std::vector<uint8_t> image = options_.flashImage.empty() ? fwimage::make_image(options_.firmwareLabel)
                                                             : options_.flashImage;
    // The image is padded with 0xFF, or cut, to exactly the size of the application area.
    image.resize(FLASH_APP_BLOCKS * FLASH_BLOCK_SIZE, 0xFF);
    std::copy(image.begin(), image.end(), s.app());
    std::memcpy(s.bootFlag.data(), options_.bootFlagSet ? BOOT_MARKER : CLEAR_MARKER, 4);
    s.mode = options_.mode;
    // In firmware mode the label is read out of the application image itself, so an image given
    // with --flash brings its own label.
    s.label = s.mode == Mode::Boot ? options_.bootLabel
                                   : fwimage::image_label(s.app(), FLASH_APP_BLOCKS * FLASH_BLOCK_SIZE);
}

ReaderModel::~ReaderModel() = default;

uint64_t ReaderModel::now() const
{
    return options_.nowMs();
}

// ---------------------------------------------------------------- cartridge

namespace {

std::string size_text(uint64_t bytes)
{
    // Uses the largest unit that divides the size exactly: 33554432 gives "32 MiB", 2048 gives "2
    // KiB", and 1536 gives "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string folder_of(const std::string &path)
{
    // "save.eep" gives ".", "/save.eep" gives "/", and "a/b/c" gives "a/b".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return false;
}

// Reads an existing save file into `save`, which already has the save type's
// size. The file must be a regular file of exactly that size: a shorter or
// longer one belongs to another save type, and rewriting it would cut it.
bool read_save_file(const std::string &path, SaveType type, std::vector<uint8_t> &save, std::string *error)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;  // a new save: starts erased
        return fail(error, "cannot use save file " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return fail(error, "save file " + path + " is not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // For SaveType::None the size is not checked.
    if (type != SaveType::None && size != save.size())
        return fail(error, "save file " + path + " holds " + size_text(size) + ", but save type " +
                               democart::save_kind_name(type) + " takes " + size_text(save.size()) +
                               "; the file is left as it is");
    if (save.empty())
        return true;  // no save memory: the file is never read nor written
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char *>(save.data()), static_cast<std::streamsize>(save.size())))
        return fail(error, "cannot read save file " + path);
    return true;
}

}  // namespace

bool ReaderModel::load_cartridge_file(const std::string &romPath, SaveType saveType,
                                      const std::string &savePath, std::string *error)
{
    // Look at the file before reading it: a folder or a huge file is no cartridge.
    struct stat st;
    if (::stat(romPath.c_str(), &st) != 0)
        return fail(error, "cannot open ROM file " + romPath + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(error, "ROM file " + romPath + " is not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Checked on the size that stat reports, so an oversized file is refused before anything is
    // read into memory.
    if (size > CARTRIDGE_MAX_SIZE)
        return fail(error, "ROM file " + romPath + " holds " + size_text(size) +
                               "; the largest cartridge is " + size_text(CARTRIDGE_MAX_SIZE));
    std::ifstream in(romPath, std::ios::binary);
    if (!in)
        return fail(error, "cannot open ROM file " + romPath);
    std::vector<uint8_t> rom(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char *>(rom.data()), static_cast<std::streamsize>(rom.size())))
        return fail(error, "cannot read ROM file " + romPath);
    return load_cartridge(std::move(rom), saveType, savePath, error);
}

bool ReaderModel::load_cartridge(std::vector<uint8_t> rom, SaveType saveType, const std::string &savePath,
                                 std::string *error)
{
    if (rom.size() > CARTRIDGE_MAX_SIZE)
        return fail(error, "not an N64 ROM image: " + size_text(rom.size()) + ", more than the largest cartridge (" +
                               size_text(CARTRIDGE_MAX_SIZE) + ")");
    // A ROM whose byte order cannot be told is refused; the message gives the byte count for fewer
    // than 4 bytes, and otherwise the first four bytes.
    auto order = democart::detect_byte_order(rom.data(), rom.size());
    if (!order) {
        char buf[96];
        if (rom.size() < 4)
            std::snprintf(buf, sizeof buf, "not an N64 ROM image: %zu bytes", rom.size());
        else
            std::snprintf(buf, sizeof buf, "not an N64 ROM image: first bytes %02X %02X %02X %02X", rom[0],
                          rom[1], rom[2], rom[3]);
        return fail(error, buf);
    }
    democart::convert_byte_order(rom, *order);

    // A new save starts as all 0xFF, the erased state; read_save_file overwrites it when the file
    // already exists.
    std::vector<uint8_t> save(save_size(saveType), 0xFF);
    if (!savePath.empty()) {
        // Every change is written back: a save that could never be written is
        // refused now rather than failing each time later.
        const std::string folder = folder_of(savePath);
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(error, "the folder of save file " + savePath + " does not exist");
        // Creating and replacing a file in a folder needs write and search permission on that
        // folder.
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return fail(error, "cannot write save file " + savePath + " in its folder: " + std::strerror(errno));
        if (!read_save_file(savePath, saveType, save, error))
            return false;
        // A temporary file left by a rewrite that was cut short is not the save.
        ::unlink(atomic_temp_path(savePath).c_str());
    }

    // The lock is taken only after every check and read has passed, so a failed load leaves the
    // previous cartridge and save untouched, and slow file reads never block the drive.
    std::lock_guard<std::mutex> lock(mutex_);
    State &s = *state_;
    s.rom = std::move(rom);
    s.saveType = saveType;
    s.save = std::move(save);
    s.savePath = savePath;
    // The EEPROM block goes back to 0 for the new save; the stream position stays where it was.
    s.eepromBlock = 0;
    return true;
}

void ReaderModel::remove_cartridge()
{
    std::lock_guard<std::mutex> lock(mutex_);
    State &s = *state_;
    // With rom empty, reads from the ROM area fall through to open bus.
    s.rom.clear();
    s.saveType = SaveType::None;
    s.save.clear();
    s.savePath.clear();
}

// The save file is replaced as a whole on every change, so that the file on disk
// is always either the old or the new save.
void ReaderModel::store_save_locked()
{
    State &s = *state_;
    if (s.savePath.empty())
        return;
    // On failure the save in memory keeps the new bytes, so the next change tries to write all of
    // them again.
    if (!replace_file_atomically(s.savePath, s.save.data(), s.save.size(), options_.saveWriteDelayMs)) {
        ++s.counters.saveWriteErrors;
        if (s.sink)
            s.sink("save file " + s.savePath + " could not be written; it keeps its earlier content");
        return;
    }
    ++s.counters.saveWrites;
}

// ---------------------------------------------------------------- presence

void ReaderModel::settle_restart_locked()
{
    State &s = *state_;
    // At restartEndsAt itself nothing happens; the first presence check after that moment does the
    // reset.
    if (!s.restarting || now() < s.restartEndsAt)
        return;
    s.restarting = false;
    s.unlocked = false;
    s.stream = N64_ROM_BASE;
    s.eepromBlock = 0;
    s.reply.fill(0);
    // Boot mode is chosen when the flag holds BOOT or the application's first block is erased;
    // otherwise the firmware label is read again from the application, which may have been
    // reprogrammed.
    if (std::equal(s.bootFlag.begin(), s.bootFlag.end(), BOOT_MARKER) || s.app_block0_erased()) {
        s.mode = Mode::Boot;
        s.label = options_.bootLabel;
    } else {
        s.mode = Mode::Firmware;
        s.label = fwimage::image_label(s.app(), FLASH_APP_BLOCKS * FLASH_BLOCK_SIZE);
    }
}

bool ReaderModel::present_locked()
{
    settle_restart_locked();
    return !state_->restarting && !state_->vanished;
}

bool ReaderModel::present()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return present_locked();
}

void ReaderModel::reconnect()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a vanish is cleared; a restart that is under way still ends by time.
    state_->vanished = false;
}

bool ReaderModel::begin_open(ReaderFileId file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    State &s = *state_;
    // Only opens of the status or data file count as reads. With vanishAfterReads at 2, the first
    // two opens pass, and the third finds reads at 2 and makes the drive vanish; 0 makes it vanish
    // at the first open, and a negative value switches the fault off.
    if (present_locked() && file != ReaderFileId::Command && options_.vanishAfterReads >= 0 &&
        s.counters.reads >= static_cast<uint64_t>(options_.vanishAfterReads)) {
        s.vanished = true;
        if (s.sink)
            s.sink("drive vanished after " + std::to_string(s.counters.reads) + " reads");
    }
    // An open of the command file never triggers the vanish, but it is refused like any other open
    // once the drive is gone.
    if (!present_locked()) {
        ++s.counters.failedOpens;
        if (s.sink)
            s.sink(std::string("open refused: the drive is gone (") +
                   (s.restarting ? "restarting" : "vanished") + ")");
        return false;
    }
    if (file != ReaderFileId::Command)
        ++s.counters.reads;
    return true;
}

// ---------------------------------------------------------------- files

int64_t ReaderModel::read_status(uint64_t offset, uint8_t *dst, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return -1;
    const State &s = *state_;
    if (offset >= STATUS_FILE_SIZE)
        return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, STATUS_FILE_SIZE - offset));
    // The file reads as zeros apart from three areas that place copies in, each clipped to the
    // requested window.
    std::memset(dst, 0, length);
    auto place = [&](uint64_t at, const uint8_t *area, size_t size) {
        // The overlap of the request with one area: with offset 10, length 20 and a 16-byte area
        // at 0, from is 10 and to is 16, so area bytes 10 to 15 go to dst[0] to dst[5].
        uint64_t from = std::max(offset, at), to = std::min(offset + length, at + size);
        if (from < to)
            std::memcpy(dst + (from - offset), area + (from - at), static_cast<size_t>(to - from));
    };
    place(0, s.reply.data(), s.reply.size());
    place(STATUS_SECOND_AREA, reinterpret_cast<const uint8_t *>(DEVICE_DESCRIPTION), sizeof DEVICE_DESCRIPTION - 1);
    // At most 16 bytes of the label are shown.
    place(STATUS_IDENTITY_OFFSET, reinterpret_cast<const uint8_t *>(s.label.data()), std::min<size_t>(s.label.size(), 16));
    return static_cast<int64_t>(length);
}

int64_t ReaderModel::read_stream(uint8_t *dst, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return -1;
    State &s = *state_;
    size_t done = 0;
    while (done < length) {
        // Each pass serves one run of bytes from a single source: ROM, save window or open bus. A
        // read that crosses a boundary therefore mixes sources.
        uint32_t address = static_cast<uint32_t>(s.stream);
        size_t n;
        // ROM bytes are served from N64_ROM_BASE for the length of the image; addresses past its
        // end fall to open bus.
        if (address >= N64_ROM_BASE && address - N64_ROM_BASE < s.rom.size()) {
            n = std::min(length - done, s.rom.size() - (address - N64_ROM_BASE));
            std::memcpy(dst + done, s.rom.data() + (address - N64_ROM_BASE), n);
        } else if (address >= N64_SAVE_BASE && address < N64_ROM_BASE &&
                   (s.saveType == SaveType::Sram32K || s.saveType == SaveType::FlashRam128K)) {
            // Only SRAM and FlashRAM are mapped here. A save smaller than the window repeats
            // through it, because the index wraps at the save's size, and the run stops at
            // N64_ROM_BASE.
            const size_t at = (address - N64_SAVE_BASE) % s.save.size();
            n = std::min({length - done, s.save.size() - at, static_cast<size_t>(N64_ROM_BASE - address)});
            std::memcpy(dst + done, s.save.data() + at, n);
        } else {
            // Open bus up to the next place where something else answers: each
            // 16-bit word reads as the low half of its own address, high byte first.
            uint64_t end = address < N64_SAVE_BASE ? N64_SAVE_BASE
                           : address < N64_ROM_BASE ? N64_ROM_BASE
                                                    : 0x100000000ull;
            // Open bus runs up to the save window, up to N64_ROM_BASE when the window is not
            // mapped, and past the ROM image up to 2^32.
            n = static_cast<size_t>(std::min<uint64_t>(length - done, end - address));
            uint8_t *out = dst + done;
            for (size_t i = 0; i < n; ++i) {
                const uint32_t a = address + static_cast<uint32_t>(i);
                // At 0x1234 the byte is 0x12 and at 0x1235 it is 0x34, so that word reads 12 34;
                // an odd byte has bit 0 cleared.
                out[i] = static_cast<uint8_t>((a & 1) ? a & 0xFE : (a >> 8) & 0xFF);
            }
        }
        done += n;
        // The position wraps at 2^32, so a read past 0xFFFFFFFF continues at 0.
        s.stream = (s.stream + n) & 0xFFFFFFFFull;
    }
    // The full length is always reported; a drive that is gone is the only failure.
    return static_cast<int64_t>(length);
}

std::vector<uint8_t> ReaderModel::command_file() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->commandFile;
}

uint64_t ReaderModel::command_file_size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->commandFile.size();
}

void ReaderModel::resize_command_file(uint64_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Growing the file fills it with zero bytes; nothing is executed.
    state_->commandFile.resize(static_cast<size_t>(std::min<uint64_t>(size, COMMAND_FILE_LIMIT)));
}

int64_t ReaderModel::read_command_file(uint64_t offset, uint8_t *dst, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return -1;
    const std::vector<uint8_t> &content = state_->commandFile;
    if (offset >= content.size() || length == 0)
        return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, content.size() - offset));
    std::memcpy(dst, content.data() + offset, n);
    return static_cast<int64_t>(n);
}

bool ReaderModel::write_command(const std::vector<uint8_t> &content)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_locked())
        return false;
    State &s = *state_;
    // Stored before the commands run, so a read-only open can read the content back; empty content
    // only clears the stored file.
    s.commandFile = content;
    if (content.empty())
        return true;
    execute_locked(content);
    // Counted after the commands have run: with vanishAfterCommands at 2, the second command file
    // is carried out in full and only then does the drive vanish.
    ++s.counters.commandFiles;
    if (options_.vanishAfterCommands >= 0 &&
        s.counters.commandFiles >= static_cast<uint64_t>(options_.vanishAfterCommands)) {
        s.vanished = true;
        if (s.sink)
            s.sink("drive vanished after " + std::to_string(s.counters.commandFiles) + " commands");
    }
    return true;
}

// ---------------------------------------------------------------- commands

void ReaderModel::record_locked(CommandRecord record)
{
    State &s = *state_;
    // Only the ignored and refused outcomes are counted here; every record goes to the sink and
    // then to the log.
    if (record.outcome == Outcome::Ignored)
        ++s.counters.ignoredCommands;
    else if (record.outcome == Outcome::Refused)
        ++s.counters.refusedCommands;
    if (s.sink)
        s.sink(record.text);
    s.log.push_back(std::move(record));
    if (s.log.size() > LOG_CAPACITY)
        s.log.pop_front();
}

void ReaderModel::execute_locked(const std::vector<uint8_t> &content)
{
    State &s = *state_;
    bool eepromWritten = false, saveChanged = false;
    const size_t whole = content.size() / SECTOR_SIZE;
    // A reboot stops the loop: later sectors in the same file are dropped, and so is the report of
    // a torn tail.
    for (size_t i = 0; i < whole && !s.restarting; ++i)
        execute_sector_locked(content.data() + i * SECTOR_SIZE, eepromWritten, saveChanged);
    // A remainder shorter than a sector is never executed; it is only counted as bad.
    if (content.size() % SECTOR_SIZE && !s.restarting) {
        ++s.counters.badSectors;
        if (s.sink)
            s.sink("torn sector of " + std::to_string(content.size() % SECTOR_SIZE) + " bytes ignored");
    }
    // The EEPROM block moves on once per command file that wrote to EEPROM, however many write
    // sectors the file held, so writes at offsets 0 and 256 in one file land in the same block;
    // with 4 blocks, block 3 is followed by block 0.
    if (eepromWritten) {
        uint32_t blocks = static_cast<uint32_t>(s.save.size() / EEPROM_BLOCK_SIZE);
        s.eepromBlock = (s.eepromBlock + 1) % blocks;
    }
    // The save file is rewritten at most once per command file, and only when a byte really
    // changed.
    if (saveChanged)
        store_save_locked();
}

void ReaderModel::execute_sector_locked(const uint8_t *sector, bool &eepromWritten, bool &saveChanged)
{
    State &s = *state_;
    // The CRC is stored big-endian in the last two bytes and covers bytes 0 to 509.
    const uint16_t crc = static_cast<uint16_t>((sector[510] << 8) | sector[511]);
    // A bad sector is not logged as a command and leaves the reply as it was.
    if (sector[0] != SECTOR_MAGIC || crc16_xmodem(sector, 510) != crc) {
        ++s.counters.badSectors;
        if (s.sink) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "bad sector ignored: magic %02X, CRC %04X (expected %04X)", sector[0],
                          crc, crc16_xmodem(sector, 510));
            s.sink(buf);
        }
        return;
    }
    ++s.counters.sectors;

    CommandRecord r;
    r.group = sector[1];
    r.code = sector[2];
    r.name = command_name(r.group, r.code);
    const uint16_t id = static_cast<uint16_t>((r.group << 8) | r.code);
    std::string detail;
    // Every sector the reader accepts gets one log line with its decoded parameters.
    auto log_line = [&](Outcome outcome, const std::string &why) {
        r.outcome = outcome;
        char head[16];
        std::snprintf(head, sizeof head, " [%02X %02X]", r.group, r.code);
        r.text = (r.name.empty() ? std::string("unknown command") : r.name) + head + detail + ": " +
                 outcome_text(outcome) + (why.empty() ? "" : " (" + why + ")");
        // The record is moved into the log, so each sector may call log_line only once; every path
        // returns straight after calling it.
        record_locked(std::move(r));
    };

    // Decode the parameters first, so that even an ignored command is logged with them.
    switch (id) {
    case CMD_SYS_FLASH_ERASE:
    case CMD_SYS_FLASH_CHECKSUM:
    case CMD_N64_SET_ADDRESS:
        // Addresses are little-endian at bytes 3 to 6; write commands add a length at bytes 7 and
        // 8, with data from byte 9 (N64) or byte 12 (flash).
        r.address = le32(sector + 3);
        detail = " address=" + hex32(r.address);
        break;
    case CMD_SYS_FLASH_WRITE:
    case CMD_SYS_FLASH_WRITE_ALT:
    case CMD_N64_WRITE:
        r.address = le32(sector + 3);
        r.length = le16(sector + 7);
        detail = " address=" + hex32(r.address) + " length=" + std::to_string(r.length);
        if (id == CMD_N64_WRITE && r.length == 2) {
            r.value = le16(sector + 9);
            char buf[24];
            std::snprintf(buf, sizeof buf, " value=0x%04X", r.value);
            detail += buf;
        }
        break;
    case CMD_SYS_WRITE_BOOT_FLAG:
        r.value = le32(sector + 3);
        detail = " payload=" + hex32(r.value);
        break;
    case CMD_N64_EEPROM_READ:
    case CMD_N64_EEPROM_WRITE:
        // Byte 8 gives the EEPROM type; the block shown is the current block, since the sector
        // carries no block number.
        r.value = sector[8];
        detail = " type=" + std::to_string(r.value) + " block=" + std::to_string(s.eepromBlock);
        if (id == CMD_N64_EEPROM_WRITE) {
            r.offset = le32(sector + 4);
            detail += " offset=" + std::to_string(r.offset);
        }
        break;
    default:
        break;
    }

    if (r.name.empty())
        return log_line(Outcome::Ignored, "unknown command");
    // Unknown, boot-mode and fault-option refusals all return before the reply is cleared, so such
    // a command leaves the previous reply readable.
    if (s.mode == Mode::Boot && r.group != GROUP_SYS)
        return log_line(Outcome::Ignored, "the boot loader serves only group F0");
    if (std::find(options_.ignoredCommands.begin(), options_.ignoredCommands.end(), id) !=
        options_.ignoredCommands.end())
        return log_line(Outcome::Ignored, "ignored by fault option");

    // Every command the reader serves replaces the reply; one without a reply leaves zeros.
    s.reply.fill(0);
    switch (id) {
    case CMD_SYS_GBX_PREINIT:  // the handheld family's init: nothing to do for N64
        return log_line(Outcome::Done, "");
    case CMD_SYS_READ_AUX:
        std::copy(s.aux.begin(), s.aux.end(), s.reply.begin());
        return log_line(Outcome::Done, "");
    case CMD_SYS_READ_SERIAL:
        std::copy(options_.serial.begin(), options_.serial.end(), s.reply.begin());
        return log_line(Outcome::Done, "");
    case CMD_SYS_READ_BOOT_FLAG:
        std::copy(s.bootFlag.begin(), s.bootFlag.end(), s.reply.begin());
        return log_line(Outcome::Done, "");
    case CMD_SYS_WRITE_BOOT_FLAG: {
        const uint8_t *marker = sector + 3;
        // A payload of exactly BOOT or all 0xFF is stored as it is; any other payload is reduced
        // to its second byte, where 1 sets the flag and anything else clears it, so 00 01 00 00
        // sets it.
        if (std::equal(marker, marker + 4, BOOT_MARKER) || std::equal(marker, marker + 4, CLEAR_MARKER))
            std::copy(marker, marker + 4, s.bootFlag.begin());
        else
            std::memcpy(s.bootFlag.data(), sector[4] == 1 ? BOOT_MARKER : CLEAR_MARKER, 4);
        return log_line(Outcome::Done, std::equal(s.bootFlag.begin(), s.bootFlag.end(), BOOT_MARKER)
                                           ? "flag set"
                                           : "flag clear");
    }
    case CMD_SYS_WRITE_AUX:
        std::copy(sector + 3, sector + 3 + AUX_SIZE, s.aux.begin());
        return log_line(Outcome::Done, "");
    case CMD_SYS_UPDATE_INIT:
        // Unlocking works only in boot mode, and the unlock lasts until the next restart.
        if (s.mode != Mode::Boot)
            return log_line(Outcome::Refused, "not in boot mode");
        s.unlocked = true;
        return log_line(Outcome::Done, "flash unlocked");
    case CMD_SYS_FLASH_ERASE: {
        // The address is rounded down to the start of its block; only application blocks can be
        // erased, never the boot loader.
        const uint32_t block = r.address & ~(FLASH_BLOCK_SIZE - 1);
        if (!s.unlocked)
            return log_line(Outcome::Refused, "flash locked");
        if (block < FLASH_APP_BASE || block >= FLASH_APP_END)
            return log_line(Outcome::Refused, "outside the application area");
        std::memset(s.flash.data() + (block - FLASH_BASE), 0xFF, FLASH_BLOCK_SIZE);
        return log_line(Outcome::Done, "");
    }
    case CMD_SYS_FLASH_CHECKSUM: {
        const uint32_t block = r.address & ~(FLASH_BLOCK_SIZE - 1);
        // A checksum may be read for any flash block, boot loader included, and needs no unlock.
        if (block < FLASH_BASE || block >= FLASH_BASE + FLASH_SIZE)
            return log_line(Outcome::Refused, "outside the flash");
        uint16_t sum = fwimage::block_checksum(s.flash.data() + (block - FLASH_BASE));
        // The fault reports the bitwise complement; with wrongChecksumBlock at 0, the
        // application's first block is the one affected.
        if (options_.wrongChecksumBlock >= 0 &&
            block == FLASH_APP_BASE + static_cast<uint32_t>(options_.wrongChecksumBlock) * FLASH_BLOCK_SIZE)
            sum = static_cast<uint16_t>(~sum);
        // The reply is low byte first, so 0xABCD is sent as CD AB.
        s.reply[0] = static_cast<uint8_t>(sum);
        s.reply[1] = static_cast<uint8_t>(sum >> 8);
        char buf[24];
        std::snprintf(buf, sizeof buf, "checksum %04X", sum);
        return log_line(Outcome::Done, buf);
    }
    case CMD_SYS_FLASH_WRITE:
    case CMD_SYS_FLASH_WRITE_ALT: {
        if (!s.unlocked)
            return log_line(Outcome::Refused, "flash locked");
        if (r.length > FLASH_WRITE_MAX)
            return log_line(Outcome::Refused, "length does not fit the sector");
        size_t programmed = 0;
        // Bytes outside the application area and bytes of the failing block are skipped silently;
        // the command is refused only when no byte was programmed, and a zero length counts as
        // done.
        for (uint32_t j = 0; j < r.length; ++j) {
            const uint32_t a = r.address + j;
            if (a < FLASH_APP_BASE || a >= FLASH_APP_END)
                continue;
            const uint32_t index = (a - FLASH_APP_BASE) / FLASH_BLOCK_SIZE;
            if (options_.failProgramBlock >= 0 && index == static_cast<uint32_t>(options_.failProgramBlock))
                continue;
            // Undo the updater's combination with the serial number, then program:
            // flash can only clear bits.
            const uint8_t data = sector[12 + j] ^ options_.serial[(a - FLASH_APP_BASE) % 8];
            // Programming ANDs the data in: an erased 0xFF byte takes the data, but a byte already
            // at 0x0F can only stay at 0x0F or lose more bits, so a block must be erased before it
            // is written again.
            s.flash[a - FLASH_BASE] &= data;
            ++programmed;
        }
        if (programmed == 0 && r.length > 0)
            return log_line(Outcome::Refused, "nothing programmed");
        return log_line(Outcome::Done, "");
    }
    case CMD_SYS_REBOOT:
        s.restarting = true;
        // From this point the drive is absent; execute_locked stops at the restarting flag, and
        // settle_restart_locked ends the restart.
        s.restartEndsAt = now() + options_.restartDelayMs;
        return log_line(Outcome::Done, "restart of " + std::to_string(options_.restartDelayMs) + " ms");
    case CMD_N64_INIT:
        // Points the stream back at the start of the ROM and the EEPROM block back at 0.
        s.stream = N64_ROM_BASE;
        s.eepromBlock = 0;
        return log_line(Outcome::Done, "");
    case CMD_N64_SET_ADDRESS:
        // Any 32-bit address is accepted; what is read there depends on the map in read_stream.
        s.stream = r.address;
        return log_line(Outcome::Done, "");
    case CMD_N64_WRITE: {
        if (r.length > N64_WRITE_MAX)
            return log_line(Outcome::Refused, "length does not fit the sector");
        uint8_t data[N64_WRITE_MAX];
        std::memcpy(data, sector + 9, r.length);
        if (r.length == 2) {
            // Word form: the value arrives low byte first and goes to the bus high byte first.
            data[0] = sector[10];
            data[1] = sector[9];
        }
        if (s.saveType == SaveType::Sram32K) {
            // Each byte goes to its own address: only those that land in the SRAM
            // window are stored, never a byte that spills over into the ROM.
            bool stored = false;
            for (uint32_t j = 0; j < r.length; ++j) {
                const uint32_t a = r.address + j;
                if (a < N64_SAVE_BASE || a >= N64_ROM_BASE)
                    continue;
                uint8_t &cell = s.save[(a - N64_SAVE_BASE) % s.save.size()];
                // saveChanged is set only by a real change, so writing the same bytes again does
                // not rewrite the save file.
                saveChanged |= cell != data[j];
                cell = data[j];
                stored = true;
            }
            // When no byte landed in the window, the command falls through to the FlashRAM test
            // and is then refused.
            if (stored)
                return log_line(Outcome::Done, "SRAM");
        }
        // Writes to the FlashRAM command register are accepted and change nothing.
        if (s.saveType == SaveType::FlashRam128K && r.length == 2 &&
            (r.address == FLASHRAM_COMMAND_REGISTER || r.address == FLASHRAM_COMMAND_REGISTER + 2))
            return log_line(Outcome::Done, "FlashRAM command register");
        return log_line(Outcome::Refused, "nothing writable at this address");
    }
    case CMD_N64_EEPROM_READ:
    case CMD_N64_EEPROM_WRITE: {
        const uint8_t type = sector[8];
        const bool write = id == CMD_N64_EEPROM_WRITE;
        // Type 0 never matches, even for a cartridge without EEPROM, whose expected type is also
        // 0.
        if (type == 0 || type != eeprom_type_of(s.saveType)) {
            // A refused read answers all 0xFF in the first EEPROM_BLOCK_SIZE bytes of the reply.
            if (!write)
                std::fill(s.reply.begin(), s.reply.begin() + EEPROM_BLOCK_SIZE, 0xFF);
            return log_line(Outcome::Refused, "EEPROM type does not match the cartridge");
        }
        uint8_t *block = s.save.data() + s.eepromBlock * EEPROM_BLOCK_SIZE;
        if (!write) {
            std::copy(block, block + EEPROM_BLOCK_SIZE, s.reply.begin());
            // Each read sector moves the block on at once; writes move it only once per command
            // file.
            s.eepromBlock = (s.eepromBlock + 1) % static_cast<uint32_t>(s.save.size() / EEPROM_BLOCK_SIZE);
            return log_line(Outcome::Done, "");
        }
        if (r.offset != 0 && r.offset != 256)
            return log_line(Outcome::Refused, "offset is neither 0 nor 256");
        // Each write stores 256 bytes, taken from byte 12 of the sector, at offset 0 or 256 within
        // the current block.
        saveChanged |= std::memcmp(block + r.offset, sector + 12, 256) != 0;
        std::memcpy(block + r.offset, sector + 12, 256);
        eepromWritten = true;
        return log_line(Outcome::Done, "");
    }
    default:
        return log_line(Outcome::Ignored, "unknown command");
    }
}

// ---------------------------------------------------------------- accessors

Mode ReaderModel::mode() const
{
    // Like every accessor below, this returns a copy taken under the lock, so callers never hold
    // references into state that commands change.
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->mode;
}

std::string ReaderModel::identity_label() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->label;
}

std::array<uint8_t, 4> ReaderModel::boot_flag() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->bootFlag;
}

bool ReaderModel::flash_unlocked() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->unlocked;
}

std::vector<uint8_t> ReaderModel::flash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->flash;
}

std::vector<uint8_t> ReaderModel::application_image() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint8_t *app = state_->flash.data() + (FLASH_APP_BASE - FLASH_BASE);
    // Only the application area: FLASH_APP_BLOCKS blocks starting at FLASH_APP_BASE.
    return std::vector<uint8_t>(app, app + FLASH_APP_BLOCKS * FLASH_BLOCK_SIZE);
}

std::vector<uint8_t> ReaderModel::save_memory() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->save;
}

SaveType ReaderModel::save_type() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->saveType;
}

std::vector<uint8_t> ReaderModel::rom() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->rom;
}

uint64_t ReaderModel::stream_position() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->stream;
}

uint32_t ReaderModel::eeprom_block() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->eepromBlock;
}

std::array<uint8_t, REPLY_SIZE> ReaderModel::reply() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->reply;
}

std::array<uint8_t, AUX_SIZE> ReaderModel::aux() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->aux;
}

std::vector<CommandRecord> ReaderModel::log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Oldest record first, and at most LOG_CAPACITY records.
    return std::vector<CommandRecord>(state_->log.begin(), state_->log.end());
}

ReaderCounters ReaderModel::counters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->counters;
}

void ReaderModel::set_log_sink(std::function<void(const std::string &)> sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The sink is called with mutex_ held, from begin_open, write_command, the command executor
    // and store_save_locked, so it must not call into the model.
    state_->sink = std::move(sink);
}

}  // namespace sim

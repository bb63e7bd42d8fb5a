/*
 * Test helpers for the reader simulator. They build stamped 512-byte command sectors, talk to the
 * reader's CMD.CMD, R-DRIVER.DMP and DUMP.ROM files through the Windows-style file API, and start
 * and stop processes and mounts. SimDrive sets up one of two backends: an in-process model
 * attached under LETTER with a hand-moved clock, or a spawned ravreader-sim mount registered as a
 * removable drive. Sectors are built with sector(), filled with the put helpers, and stamp() must
 * run last, because it seals each sector with a CRC over what is already there.
 */
#include "sim_test_support.h"

#include "device/reader_files.h"
#include "device/transfer.h"
#include "platform/test_seam.h"
#include "platform/winapi.h"
#include "sim/inprocess_volume.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace simtest {

// ---- command sectors -------------------------------------------------------

Bytes sector(uint16_t command)
{
    // Byte 0 is left for stamp() to fill with the magic. The id is stored high byte first, so
    // 0x10FE gives s[1] = 0x10 and s[2] = 0xFE. Parameters start at byte 3.
    Bytes s(sim::SECTOR_SIZE, 0);
    s[1] = static_cast<uint8_t>(command >> 8);
    s[2] = static_cast<uint8_t>(command);
    return s;
}

// Unlike the id, fields are little-endian: 0xABCD put at 9 gives b[9] = 0xCD and b[10] = 0xAB.
void put16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian: 0x10001234 is stored as 34 12 00 10.
void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// Stamps each whole sector of the buffer. The magic goes in first, because the CRC-16/XMODEM over
// bytes 0 to 509 covers it, and the CRC is stored high byte first in bytes 510 and 511. A partial
// sector at the end is left unstamped.
Bytes stamp(Bytes sectors)
{
    for (size_t s = 0; s + sim::SECTOR_SIZE <= sectors.size(); s += sim::SECTOR_SIZE) {
        sectors[s] = sim::SECTOR_MAGIC;
        uint16_t crc = sim::crc16_xmodem(&sectors[s], 510);
        sectors[s + 510] = static_cast<uint8_t>(crc >> 8);
        sectors[s + 511] = static_cast<uint8_t>(crc);
    }
    return sectors;
}

Bytes command(uint16_t id)
{
    return stamp(sector(id));
}

Bytes command_at(uint16_t id, uint32_t address)
{
    Bytes s = sector(id);
    put32(s, 3, address);
    return stamp(s);
}

// Builds one sector per pair: the address at byte 3, a length of 2 at byte 7 and the word at byte
// 9. All sectors go into one buffer, so they are sent as a single command file.
Bytes n64_write_words(const std::vector<std::pair<uint32_t, uint16_t>> &pairs)
{
    Bytes all;
    for (auto &p : pairs) {
        Bytes s = sector(sim::CMD_N64_WRITE);
        put32(s, 3, p.first);
        put16(s, 7, 2);
        put16(s, 9, p.second);
        all.insert(all.end(), s.begin(), s.end());
    }
    return stamp(all);
}

// Splits the data into chunk-sized pieces, one sector each, with the data from byte 9. For
// example, 600 bytes with a chunk of 256 become sectors of 256, 256 and 88 bytes at address, +256
// and +512. chunk must be above zero, or the loop never advances.
Bytes n64_write_block(uint32_t address, const Bytes &data, size_t chunk)
{
    Bytes all;
    for (size_t o = 0; o < data.size(); o += chunk) {
        size_t n = std::min(chunk, data.size() - o);
        Bytes s = sector(sim::CMD_N64_WRITE);
        put32(s, 3, address + static_cast<uint32_t>(o));
        put16(s, 7, static_cast<uint16_t>(n));
        std::copy(data.begin() + static_cast<long>(o), data.begin() + static_cast<long>(o + n), s.begin() + 9);
        all.insert(all.end(), s.begin(), s.end());
    }
    return stamp(all);
}

// Same split as n64_write_block, but the caller chooses the command id and the data starts at byte
// 12.
Bytes flash_write(uint32_t address, const Bytes &data, size_t chunk, uint16_t id)
{
    Bytes all;
    for (size_t o = 0; o < data.size(); o += chunk) {
        size_t n = std::min(chunk, data.size() - o);
        Bytes s = sector(id);
        put32(s, 3, address + static_cast<uint32_t>(o));
        put16(s, 7, static_cast<uint16_t>(n));
        std::copy(data.begin() + static_cast<long>(o), data.begin() + static_cast<long>(o + n), s.begin() + 12);
        all.insert(all.end(), s.begin(), s.end());
    }
    return stamp(all);
}

Bytes eeprom_read(uint8_t type)
{
    Bytes s = sector(sim::CMD_N64_EEPROM_READ);
    s[8] = type;
    return stamp(s);
}

// Sends the 512-byte block as two sectors. Each carries its offset (0, then 256) as a 32-bit value
// at byte 4, the type at byte 8, and 256 data bytes from byte 12. block512 must hold at least 512
// bytes.
Bytes eeprom_write(const Bytes &block512, uint8_t type)
{
    Bytes all;
    for (int half = 0; half < 2; ++half) {
        Bytes s = sector(sim::CMD_N64_EEPROM_WRITE);
        put32(s, 4, half * 256u);
        s[8] = type;
        std::copy(block512.begin() + half * 256, block512.begin() + half * 256 + 256, s.begin() + 12);
        all.insert(all.end(), s.begin(), s.end());
    }
    return stamp(all);
}

Bytes with_payload(uint16_t id, const Bytes &payload)
{
    Bytes s = sector(id);
    // At most 507 bytes are copied, so the payload ends at byte 509, just before the CRC.
    std::copy(payload.begin(), payload.begin() + static_cast<long>(std::min<size_t>(payload.size(), 507)),
              s.begin() + 3);
    return stamp(s);
}

// ---- the reader's files ----------------------------------------------------

namespace {
std::string path_of(const char *name)
{
    return std::string(1, LETTER) + ":\\" + name;
}
}  // namespace

// CREATE_ALWAYS starts a fresh command file on every call, and the model carries it out when the
// handle closes. The result is the byte count WriteFile reported, and 0 if the file could not be
// opened.
uint32_t send(const Bytes &buffer)
{
    HANDLE h = CreateFileA(path_of("CMD.CMD").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    WriteFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &written, nullptr);
    CloseHandle(h);
    return written;
}

bool read_file(const char *name, uint32_t offset, uint32_t length, Bytes &out)
{
    // Cleared first, so any failure leaves `out` empty.
    out.clear();
    HANDLE h = CreateFileA(path_of(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    SetFilePointer(h, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    // Unbuffered reads want an aligned buffer.
    void *buffer = nullptr;
    // Asks for at least one byte, so a zero-length read still gets a valid aligned buffer.
    if (posix_memalign(&buffer, 4096, std::max<size_t>(length, 1)) != 0) {
        CloseHandle(h);
        return false;
    }
    DWORD got = 0;
    ReadFile(h, buffer, length, &got, nullptr);
    CloseHandle(h);
    out.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + got);
    std::free(buffer);
    // True once the file opened, even when ReadFile delivered nothing. `out` holds exactly the
    // `got` bytes read.
    return true;
}

Bytes reply(size_t length)
{
    Bytes out;
    // Reads up to 1024 bytes from the start of R-DRIVER.DMP and trims them to `length`. The result
    // can be shorter if the file gave less.
    if (!read_file("R-DRIVER.DMP", 0, 1024, out))
        return {};
    out.resize(std::min(length, out.size()));
    return out;
}

std::string identity()
{
    Bytes out;
    // The label is read at offset 0x8000, from a 16-byte field, up to its first NUL byte. Anything
    // shorter than 16 bytes gives an empty string.
    if (!read_file("R-DRIVER.DMP", 0x8000, 1024, out) || out.size() < 16)
        return std::string();
    const char *text = reinterpret_cast<const char *>(out.data());
    return std::string(text, strnlen(text, 16));
}

Bytes read_stream(uint32_t length)
{
    Bytes out;
    read_file("DUMP.ROM", 0, length, out);
    return out;
}

// Only checks whether R-DRIVER.DMP can be opened. The in-process model counts each refused open in
// failedOpens.
bool drive_answers()
{
    HANDLE h = CreateFileA(path_of("R-DRIVER.DMP").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// ---- processes and mounts -------------------------------------------------------

pid_t spawn(const std::vector<std::string> &args, const std::string &outputFile)
{
    pid_t pid = fork();
    // The parent gets the child's pid, or -1 if fork failed. Only the child goes on to redirect
    // its output and exec.
    if (pid != 0)
        return pid;
    // Sends the child's stdout and stderr to outputFile, so SimDrive can quote that output when
    // the mount never appears.
    int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so args[0] must be a path. 127 is the exit code if the exec
    // fails.
    execv(argv[0], argv.data());
    _exit(127);
}

bool wait_for_file(const std::string &file, pid_t pid)
{
    // Polls every 10 ms for up to 1500 rounds, about 15 s. It gives up early if the child has
    // already exited, and that waitpid reaps it.
    for (int i = 0; i < 1500; ++i) {
        struct stat st;
        if (stat(file.c_str(), &st) == 0)
            return true;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A signal of 0 only waits. The result is the exit code, or 128 plus the signal number. After
// about 15 s the child is sent SIGKILL, reaped, and -1 is returned.
int stop_process(pid_t pid, int signal)
{
    if (pid <= 0)
        return -1;
    if (signal)
        kill(pid, signal);
    int status = 0;
    for (int i = 0; i < 1500; ++i) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

bool is_mounted(const std::string &path)
{
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string source, point;
        fields >> source >> point;
        // The second field of each /proc/self/mounts line is the mount point. It is compared as an
        // exact string, so `path` must be written as it appears there.
        if (point == path)
            return true;
    }
    return false;
}

void force_unmount(const std::string &path)
{
    if (!is_mounted(path))
        return;
    // Tries a lazy FUSE unmount first, with the path in single quotes. It falls back to a
    // detaching umount2 if the command fails or the path is still mounted.
    std::string cmd = "fusermount3 -u -z '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0 || is_mounted(path))
        umount2(path.c_str(), MNT_DETACH);
}

const char *backend_name(Backend b)
{
    return b == Backend::InProcess ? "InProcess" : "Mounted";
}

// The 10 s save-write delay keeps a save write in progress long enough for kill_during_save_write
// to catch it. The save starts as 32 KiB of 0xA5.
SimSetup slow_save_setup()
{
    SimSetup setup;
    setup.rom = demo_rom(1u << 20);
    setup.saveType = sim::SaveType::Sram32K;
    setup.initialSave = Bytes(32 * 1024, 0xA5);
    setup.options.saveWriteDelayMs = 10000;
    return setup;
}

// Starts a 32 KiB write of 0x5A into the save area on a second thread, then waits up to about 15 s
// for the save's `.tmp` file to appear. It sends SIGKILL to the simulator either way, and `begun`
// records whether the rewrite had started. Joining the thread collects what the write reported.
KilledWrite kill_during_save_write(SimDrive &drive)
{
    KilledWrite result;
    // If device::find_device fails, the result is returned untouched, so nothing is written or
    // killed.
    if (!device::find_device("c:"))
        return result;
    const Bytes save(32 * 1024, 0x5A);
    std::thread writer([&] { result.reported = device::n64_write_block(device::N64_SAVE_BASE, save.data(),
                                                                        static_cast<int32_t>(save.size())); });
    for (int i = 0; i < 1500 && !result.begun; ++i) {
        result.begun = exists(drive.save_path() + ".tmp");
        if (!result.begun)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(drive.pid(), SIGKILL);
    writer.join();
    return result;
}

StartedSim::~StartedSim()
{
    if (pid > 0)
        stop_process(pid, SIGTERM);
    force_unmount(mountPoint);
    // The mount folder is removed only when removeFolder says this object owns it.
    if (removeFolder)
        rmdir(mountPoint.c_str());
}

bool can_mount(std::string *why)
{
    std::string reason;
#ifndef RAVREADER_SIM_PATH
    reason = "ravreader-sim was not built (no libfuse3)";
#else
    if (geteuid() != 0)
        reason = "mount tests need root";
    else if (access("/dev/fuse", R_OK | W_OK) != 0)
        reason = "/dev/fuse is not available";
    else if (access(RAVREADER_SIM_PATH, X_OK) != 0)
        reason = "ravreader-sim is missing";
#endif
    if (why)
        *why = reason;
    // An empty reason means mounting is possible. `why` is optional and receives that reason.
    return reason.empty();
}

// ---- the simulated drive ---------------------------------------------------

SimDrive::SimDrive(Backend backend, const SimSetup &setup) : backend_(backend)
{
    // Kept so let_restart_finish can advance the in-process clock by exactly this delay.
    restartDelay_ = setup.options.restartDelayMs;
    const bool hasSave = setup.saveType != sim::SaveType::None;
    // The initial save is written before either backend starts, so both read it from save_path().
    if (hasSave && !setup.initialSave.empty())
        store(save_path(), setup.initialSave);
    Bytes cart = setup.rom;
    // The cartridge is converted to fileOrder, so the loader sees the data in that byte order.
    democart::convert_byte_order(cart, setup.fileOrder);

    if (backend == Backend::InProcess) {
        // The in-process clock starts at 1000 ms and moves only when let_restart_finish advances
        // it.
        clock_ = std::make_shared<uint64_t>(1000);
        sim::ReaderOptions options = setup.options;
        auto clock = clock_;
        options.nowMs = [clock] { return *clock; };
        model_ = std::make_shared<sim::ReaderModel>(options);
        // The sink captures `this` and appends each line to logLines_, which log_text joins.
        model_->set_log_sink([this](const std::string &line) { logLines_.push_back(line); });
        // An empty ROM skips loading. A failed load leaves error_ set, ok_ false and no drive
        // attached.
        if (!cart.empty() && !model_->load_cartridge(cart, setup.saveType, hasSave ? save_path() : "", &error_))
            return;
        sim::attach_reader(LETTER, model_);
        ok_ = true;
        return;
    }

#ifdef RAVREADER_SIM_PATH
    mountPoint_ = dir_.file("mnt");
    mkdir(mountPoint_.c_str(), 0755);
    const sim::ReaderOptions &o = setup.options;
    std::vector<std::string> args = {RAVREADER_SIM_PATH, "-f", "--log", dir_.file("commands.log")};
    if (!cart.empty()) {
        std::string cartFile = dir_.file(std::string("cart.") + democart::byte_order_name(setup.fileOrder));
        store(cartFile, cart);
        args.insert(args.end(), {"--cart", cartFile, "--save-type", democart::save_kind_name(setup.saveType)});
        if (hasSave)
            args.insert(args.end(), {"--save", save_path()});
    }
    if (o.mode == sim::Mode::Boot)
        args.insert(args.end(), {"--mode", "boot"});
    args.insert(args.end(), {"--boot-label", o.bootLabel, "--firmware-label", o.firmwareLabel});
    if (!o.flashImage.empty()) {
        store(dir_.file("flash.bin"), o.flashImage);
        args.insert(args.end(), {"--flash", dir_.file("flash.bin")});
    }
    if (o.bootFlagSet)
        args.push_back("--boot-flag");
    // 8 serial bytes become 16 hex digits plus a NUL, hence 17 chars. Each snprintf writes two
    // digits and a NUL, and the next call overwrites that NUL.
    char serial[17];
    for (int k = 0; k < 8; ++k)
        std::snprintf(serial + 2 * k, 3, "%02X", o.serial[static_cast<size_t>(k)]);
    args.insert(args.end(), {"--serial", serial, "--restart-delay", std::to_string(o.restartDelayMs)});
    // A negative value leaves these failure options off.
    if (o.vanishAfterReads >= 0)
        args.insert(args.end(), {"--vanish-after-reads", std::to_string(o.vanishAfterReads)});
    if (o.vanishAfterCommands >= 0)
        args.insert(args.end(), {"--vanish-after-commands", std::to_string(o.vanishAfterCommands)});
    for (uint16_t id : o.ignoredCommands) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", id);
        args.insert(args.end(), {"--ignore-command", hex});
    }
    if (o.wrongChecksumBlock >= 0)
        args.insert(args.end(), {"--wrong-checksum-block", std::to_string(o.wrongChecksumBlock)});
    if (o.failProgramBlock >= 0)
        args.insert(args.end(), {"--fail-program-block", std::to_string(o.failProgramBlock)});
    if (o.shortReadBytes)
        args.insert(args.end(), {"--short-reads", std::to_string(o.shortReadBytes)});
    if (o.saveWriteDelayMs)
        args.insert(args.end(), {"--save-write-delay", std::to_string(o.saveWriteDelayMs)});
    args.push_back(mountPoint_);

    pid_ = spawn(args, dir_.file("sim.out"));
    // The FUSE file system counts as up once R-DRIVER.DMP shows under the mount point. If it does
    // not, the child's captured output becomes the error.
    if (!wait_for_file(mountPoint_ + "/R-DRIVER.DMP", pid_)) {
        std::ifstream out(dir_.file("sim.out"));
        error_ = "ravreader-sim did not come up: " +
                 std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
        return;
    }
    // Registers C: as a fixed drive at "/" and the reader as a removable drive rooted at the mount
    // point, so file names with the reader's letter resolve into the mount.
    platform::Drive system;
    system.letter = 'C';
    system.type = DRIVE_FIXED;
    system.root = "/";
    platform::Drive reader;
    reader.letter = LETTER;
    reader.type = DRIVE_REMOVABLE;
    reader.label = "N64READER";
    reader.root = mountPoint_;
    platform::set_test_drives({system, reader});
    ok_ = true;
#else
    error_ = "ravreader-sim was not built";
#endif
}

SimDrive::~SimDrive()
{
    // Runs for both backends. Only the mounted one has a process to stop and a mount to take down.
    platform::clear_test_drives();
    if (backend_ == Backend::Mounted) {
        if (pid_ > 0)
            stop_process(pid_, SIGTERM);
        force_unmount(mountPoint_);
        rmdir(mountPoint_.c_str());
    }
}

std::string SimDrive::log_text() const
{
    // The mounted backend logs to commands.log. The in-process one joins the lines its sink
    // collected, one per line.
    if (backend_ == Backend::Mounted) {
        std::ifstream in(dir_.file("commands.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string text;
    for (auto &line : logLines_)
        text += line + "\n";
    return text;
}

bool SimDrive::let_restart_finish()
{
    if (backend_ == Backend::InProcess) {
        *clock_ += restartDelay_;
        return drive_answers();
    }
    // The real process runs on wall time, so this polls for up to 2000 rounds of 10 ms, about 20
    // s.
    for (int i = 0; i < 2000; ++i) {
        if (drive_answers())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace simtest

// ravreader-sim: mounts the simulated N64 cartridge reader as a folder holding
// R-DRIVER.DMP, DUMP.ROM and CMD.CMD, so the programs can be run end to end
// without hardware. See sim/README.md.
#include "fuse_drive.h"

#include "media/firmware_image.h"
#include "sim/reader_model.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed to standard output by -h, and appended to the error for an unknown option or for an
// option given without its value.
const char USAGE[] =
    "usage: ravreader-sim [options] [MOUNTPOINT]\n"
    "Mounts a simulated N64 cartridge reader at MOUNTPOINT (default /media/LABEL).\n"
    "\n"
    "  -l, --label LABEL            volume label, also names the default folder [N64READER]\n"
    "  -f, --foreground             stay in the foreground (default: run as a daemon)\n"
    "      --cart FILE              cartridge ROM of at most 64 MiB (.z64, .v64 or .n64;\n"
    "                               order told by its header)\n"
    "      --save-type TYPE         none, sram, eeprom512, eeprom2k, flashram [none]\n"
    "      --save FILE              save file, rewritten on every change (an existing one must\n"
    "                               have the save type's size; its folder must exist)\n"
    "      --mode MODE              firmware or boot [firmware]\n"
    "      --boot-label LABEL       BOOT_XKBP2 or BOOT_XKB_V2_400 [BOOT_XKBP2]\n"
    "      --firmware-label LABEL   label of the initial application image [N64_XKB03_FW312]\n"
    "      --flash FILE             initial application image (30720 bytes) instead\n"
    "      --boot-flag              start with the boot flag set\n"
    "      --serial HEX             8-byte serial number, 16 hex digits [524156310000102A]\n"
    "      --restart-delay MS       how long the drive is gone on a restart [1500]\n"
    "faults:\n"
    "      --vanish-after-reads N   drive gone once N file reads have been served\n"
    "      --vanish-after-commands N  drive gone once N commands have been carried out\n"
    "      --ignore-command GGCC    ignore every command of group GG, code CC (hex; repeatable)\n"
    "      --wrong-checksum-block B report a wrong checksum for application block B (0..29)\n"
    "      --fail-program-block B   programming of application block B fails\n"
    "      --short-reads N          each open of DUMP.ROM delivers at most N bytes\n"
    "      --save-write-delay MS    pause in the middle of every save file rewrite\n"
    "logging:\n"
    "      --log FILE               append one line per command sector to FILE\n"
    "  -v, --verbose                the same lines on standard error\n"
    "  -h, --help\n";

// Digits of `base` (10 or 16) only: no sign, blank or 0x that strtoull would let through.
bool parse_uint(const std::string &text, int base, uint64_t max, uint64_t &out)
{
    // The scan runs first, so for example "ff" in base 16 passes and later gives 255, while "-1"
    // is refused before strtoull could wrap it to the largest value.
    for (char c : text)
        if (base == 16 ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c)))
            return false;
    // An empty string passes the scan without any check, so it is refused here.
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, base);
    // errno catches a number too large for unsigned long long; the max test then keeps the
    // caller's range, so "65536" with max 0xFFFF fails.
    if (errno || !end || *end || v > max)
        return false;
    out = v;
    return true;
}

// Options that take a value (the next argument).
bool takes_value(const std::string &opt)
{
    // main checks this list before it reaches the branch for an option, so an option that takes a
    // value but is missing here is reported as unknown.
    static const char *const names[] = {
        "-l", "--label", "--cart", "--save", "--save-type", "--mode", "--boot-label", "--firmware-label",
        "--flash", "--serial", "--restart-delay", "--vanish-after-reads", "--vanish-after-commands",
        "--ignore-command", "--wrong-checksum-block", "--fail-program-block", "--short-reads",
        "--save-write-delay", "--log"};
    for (const char *name : names)
        if (opt == name)
            return true;
    return false;
}

// Reads a whole regular file of exactly `size` bytes; false for anything else
// (a folder, a device, a file of another size), which is never read.
bool read_file_of_size(const std::string &path, size_t size, std::vector<uint8_t> &out)
{
    struct stat st;
    // The type and size come from stat before any open, so a folder or a device is refused without
    // being read; the size must match exactly, so a file one byte short fails.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size)
        return false;
    std::ifstream in(path, std::ios::binary);
    out.resize(size);
    // False when the open fails or fewer than size bytes arrive; out has already been resized
    // then, so callers must not use it after false.
    return in && in.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(size));
}

bool is_mount_point(const std::string &path)
{
    // Each mountinfo line starts with the mount ID, the parent ID, major:minor and the root inside
    // its filesystem; the fifth field, the mount point, is the only one compared.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        // mountinfo escapes spaces as \040 and so on.
        std::string unescaped;
        for (size_t i = 0; i < point.size(); ++i) {
            // An escape is a backslash and three octal digits, so "\040" becomes character 32, a
            // space.
            if (point[i] == '\\' && i + 3 < point.size()) {
                unescaped += static_cast<char>(std::strtol(point.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        // Compared byte for byte, so the caller must pass an absolute, resolved path; main passes
        // the result of absolute().
        if (unescaped == path)
            return true;
    }
    return false;
}

// Why the folder cannot take the mount, or "" when it can.
std::string folder_problem(const std::string &path)
{
    struct stat st;
    // A FUSE mount whose serving process has died shows up as stat failing with ENOTCONN; any
    // other error is reported with its system text.
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOTCONN)
            return "is busy: a stale mount is still there (try: fusermount3 -u " + path + ")";
        return std::string("cannot be used: ") + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return "is not a folder";
    // An empty folder that already has something mounted on it is still refused.
    if (is_mount_point(path))
        return "is busy: something is already mounted there";
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return std::string("cannot be read: ") + std::strerror(errno);
    bool empty = true;
    // Any entry other than . and .. marks the folder busy, hidden files included.
    while (struct dirent *e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            empty = false;
    closedir(dir);
    return empty ? "" : "is busy: it is not empty";
}

std::string absolute(const std::string &path)
{
    // realpath only works on a path that exists; when it fails the path is returned as given, and
    // folder_problem then says why it cannot be used.
    char buf[4096];
    if (realpath(path.c_str(), buf))
        return buf;
    return path;
}

}  // namespace

int main(int argc, char **argv)
{
    // Start and fault settings go into options, which the model receives when it is built; the
    // cartridge and save settings are kept apart and loaded after the model exists.
    sim::ReaderOptions options;
    std::string label = "N64READER", mountPoint, cartPath, savePath, flashPath, logPath;
    sim::SaveType saveType = sim::SaveType::None;
    bool foreground = false, verbose = false;

    // Options may come in any order; an argument not starting with '-' is the mount point, and an
    // option's value is always the next argument, even when that argument starts with '-'.
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (opt == "-f" || opt == "--foreground") {
            foreground = true;
            continue;
        }
        if (opt == "-v" || opt == "--verbose") {
            verbose = true;
            continue;
        }
        if (opt == "--boot-flag") {
            options.bootFlagSet = true;
            continue;
        }
        // An empty argument also ends up here; it leaves mountPoint empty, so the default folder
        // is still used.
        if (opt.empty() || opt[0] != '-') {
            if (!mountPoint.empty()) {
                std::fprintf(stderr, "ravreader-sim: more than one mount point given\n");
                return 2;
            }
            mountPoint = opt;
            continue;
        }
        // Exit status 2 marks a usage or input problem; status 1, further down, marks a machine or
        // folder that cannot take the mount.
        if (!takes_value(opt)) {
            std::fprintf(stderr, "ravreader-sim: unknown option %s\n%s", opt.c_str(), USAGE);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ravreader-sim: %s needs a value\n%s", opt.c_str(), USAGE);
            return 2;
        }
        const std::string value = argv[++i];
        uint64_t n = 0;
        bool ok = true;
        if (opt == "-l" || opt == "--label") {
            label = value;
            // The label also names a folder directly under /media, so an empty label or one
            // containing a slash is refused.
            ok = !value.empty() && value.find('/') == std::string::npos;
        } else if (opt == "--cart") {
            cartPath = value;
        } else if (opt == "--save") {
            savePath = value;
        } else if (opt == "--save-type") {
            auto k = democart::parse_save_kind(value);
            ok = k.has_value();
            if (ok)
                saveType = *k;
        } else if (opt == "--mode") {
            ok = value == "firmware" || value == "boot";
            // Assigned even when the value is bad; the ok check below exits before it is ever
            // used.
            options.mode = value == "boot" ? sim::Mode::Boot : sim::Mode::Firmware;
        } else if (opt == "--boot-label") {
            ok = value == "BOOT_XKBP2" || value == "BOOT_XKB_V2_400";
            options.bootLabel = value;
        } else if (opt == "--firmware-label") {
            ok = value.size() <= fwimage::LABEL_SIZE;
            options.firmwareLabel = value;
        } else if (opt == "--flash") {
            flashPath = value;
        } else if (opt == "--serial") {
            // Exactly 16 hex digits, most significant first: "0102030405060708" gives serial bytes
            // 01, 02 and so on up to 08, in that order.
            ok = value.size() == 16 && parse_uint(value, 16, UINT64_MAX, n);
            for (int k = 0; k < 8; ++k)
                options.serial[static_cast<size_t>(k)] = static_cast<uint8_t>(n >> (8 * (7 - k)));
        } else if (opt == "--restart-delay") {
            ok = parse_uint(value, 10, UINT32_MAX, n);
            options.restartDelayMs = static_cast<uint32_t>(n);
        } else if (opt == "--vanish-after-reads") {
            ok = parse_uint(value, 10, INT64_MAX, n);
            options.vanishAfterReads = static_cast<int64_t>(n);
        } else if (opt == "--vanish-after-commands") {
            ok = parse_uint(value, 10, INT64_MAX, n);
            options.vanishAfterCommands = static_cast<int64_t>(n);
        } else if (opt == "--ignore-command") {
            // Four hex digits, group first and then code: "F001" is stored as 0xF001, which is the
            // group<<8|code form the model compares against.
            ok = value.size() == 4 && parse_uint(value, 16, 0xFFFF, n);
            options.ignoredCommands.push_back(static_cast<uint16_t>(n));
        } else if (opt == "--wrong-checksum-block") {
            ok = parse_uint(value, 10, sim::FLASH_APP_BLOCKS - 1, n);
            options.wrongChecksumBlock = static_cast<int>(n);
        } else if (opt == "--fail-program-block") {
            ok = parse_uint(value, 10, sim::FLASH_APP_BLOCKS - 1, n);
            options.failProgramBlock = static_cast<int>(n);
        } else if (opt == "--short-reads") {
            // Zero is refused because ReaderFile::read treats a zero limit as short reads switched
            // off.
            ok = parse_uint(value, 10, UINT32_MAX, n) && n > 0;
            options.shortReadBytes = static_cast<uint32_t>(n);
        } else if (opt == "--save-write-delay") {
            // At most 600000 ms, which is ten minutes.
            ok = parse_uint(value, 10, 600000, n);
            options.saveWriteDelayMs = static_cast<uint32_t>(n);
        } else if (opt == "--log") {
            logPath = value;
        }
        if (!ok) {
            std::fprintf(stderr, "ravreader-sim: bad value for %s: %s\n", opt.c_str(), value.c_str());
            return 2;
        }
    }

    if (!flashPath.empty()) {
        // Read before the model is built, because the model takes the flash image from options in
        // its constructor.
        if (!read_file_of_size(flashPath, fwimage::IMAGE_SIZE, options.flashImage)) {
            std::fprintf(stderr, "ravreader-sim: %s is not a firmware image of %zu bytes\n", flashPath.c_str(),
                         fwimage::IMAGE_SIZE);
            return 2;
        }
    }
    // A daemon works from "/": the save file, rewritten later, needs a full path.
    if (!savePath.empty() && savePath[0] != '/') {
        char cwd[4096];
        // If getcwd fails, the path stays relative.
        if (getcwd(cwd, sizeof cwd))
            savePath = std::string(cwd) + "/" + savePath;
    }
    // make_shared copies options into the model, so changing options after this line has no
    // effect.
    auto model = std::make_shared<sim::ReaderModel>(options);
    if (!cartPath.empty()) {
        std::string error;
        // On failure error holds a message that is printed as it is, and no cartridge is loaded.
        if (!model->load_cartridge_file(cartPath, saveType, savePath, &error)) {
            std::fprintf(stderr, "ravreader-sim: %s\n", error.c_str());
            return 2;
        }
    } else if (saveType != sim::SaveType::None || !savePath.empty()) {
        std::fprintf(stderr, "ravreader-sim: --save-type and --save need --cart\n");
        return 2;
    }

    // Bad options and files are told first; then what the machine lacks.
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "ravreader-sim: /dev/fuse is missing or not usable (%s); load the fuse module "
                             "or run the container with --device /dev/fuse\n",
                     std::strerror(errno));
        return 1;
    }

    bool createdFolder = false;
    // With no mount point, /media/LABEL is used; an error from mkdir on /media is ignored, because
    // folder_problem reports any folder that still cannot be used.
    if (mountPoint.empty()) {
        mountPoint = "/media/" + label;
        mkdir("/media", 0755);
        // createdFolder is true only when this run made the folder, so the folder is removed on
        // the exits below only in that case.
        createdFolder = mkdir(mountPoint.c_str(), 0755) == 0;
    }
    // Resolved before the checks, so the path compared with mountinfo has the same form the kernel
    // lists.
    mountPoint = absolute(mountPoint);
    std::string problem = folder_problem(mountPoint);
    if (!problem.empty()) {
        std::fprintf(stderr, "ravreader-sim: mount point %s %s\n", mountPoint.c_str(), problem.c_str());
        if (createdFolder)
            rmdir(mountPoint.c_str());
        return 1;
    }

    std::FILE *logFile = nullptr;
    if (!logPath.empty()) {
        // Opened for appending, so lines from earlier runs are kept.
        logFile = std::fopen(logPath.c_str(), "a");
        if (!logFile) {
            std::fprintf(stderr, "ravreader-sim: cannot open log %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 2;
        }
    }
    if (logFile || verbose) {
        // The model calls the sink while it holds its lock, so the sink only prints and must never
        // call back into the model; each line is flushed at once, so the log stays current even if
        // the process is killed.
        model->set_log_sink([logFile, verbose](const std::string &line) {
            if (logFile) {
                std::fprintf(logFile, "%s\n", line.c_str());
                std::fflush(logFile);
            }
            if (verbose)
                std::fprintf(stderr, "%s\n", line.c_str());
        });
    }

    std::fprintf(stderr, "ravreader-sim: reader \"%s\" (%s) at %s\n", label.c_str(),
                 model->identity_label().c_str(), mountPoint.c_str());
    sim::FuseDriveConfig config;
    config.mountPoint = mountPoint;
    config.foreground = foreground;
    // The mount is opened to other users only when running as root.
    config.allowOther = geteuid() == 0;
    std::string error;
    // The status of run_fuse_drive becomes the exit status; error is printed only when that status
    // is not zero.
    int rc = sim::run_fuse_drive(model, config, error);
    if (rc != 0 && !error.empty())
        std::fprintf(stderr, "ravreader-sim: %s\n", error.c_str());
    // The folder is removed and the log closed only after run_fuse_drive has returned.
    if (createdFolder)
        rmdir(mountPoint.c_str());
    if (logFile)
        std::fclose(logFile);
    return rc;
}

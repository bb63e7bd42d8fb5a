/*
 * Builds the table of drive letters that the Windows-style calls see. C: is always the host root,
 * and each removable mount found in /proc/self/mountinfo gets the next letter from D: on, labelled
 * from udev's by-label links or from the last name of its mount point. current_mounts keeps the
 * parsed mount table and an open descriptor on mountinfo under mountsMutex, and reads the file
 * again only when poll reports a change; parse_mountinfo and drives_from_mounts then turn that
 * text into Drive entries. A table installed by set_test_drives replaces the host table in
 * current_drives until clear_test_drives. find_drive and resolve_path map a letter, or an X:\...
 * path, onto a drive and a host path.
 */
#include "drive_table.h"

#include "platform/test_seam.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Guards testDrives and testDrivesOwner; current_drives releases it before reading the mount
// table, so it is never held together with mountsMutex.
std::mutex tableMutex;
std::optional<std::vector<Drive>> testDrives;
pid_t testDrivesOwner = 0;  // the process that installed the first test table

// Appends the rest of `fd` to `text`; false on a read error.
bool read_rest(int fd, std::string &text)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried; 0 (end of file) ends with true, a negative
        // count with false, after whatever was appended so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        text.append(chunk, size_t(n));
    }
}

std::string read_text_file(const std::string &path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives an empty string; a read error keeps whatever was read
    // before it.
    if (fd < 0)
        return text;
    read_rest(fd, text);
    close(fd);
    return text;
}

std::string real_path(const std::string &path)
{
    char buf[PATH_MAX];
    // A path that does not resolve yields an empty string, which callers treat as not found.
    if (!realpath(path.c_str(), buf))
        return std::string();
    return buf;
}

bool starts_with(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A block device counts as removable when it, or the disk it is a partition of,
// says so in sysfs.
bool block_device_removable(const std::string &source)
{
    if (!starts_with(source, "/dev/"))
        return false;
    // Follows links such as those under /dev/disk to the device node; if that fails, the source is
    // used as it stands.
    std::string dev = real_path(source);
    if (dev.empty())
        dev = source;
    std::string name = dev.substr(dev.find_last_of('/') + 1);
    std::string sys = real_path("/sys/class/block/" + name);
    if (sys.empty())
        return false;
    struct stat st;
    // A partition such as sdb1 resolves in sysfs to .../sdb/sdb1 and has a partition file;
    // dropping the last component gives .../sdb, the disk whose removable flag is read.
    if (stat((sys + "/partition").c_str(), &st) == 0)
        sys = sys.substr(0, sys.find_last_of('/'));
    // Only a first character of 1 counts; a missing or unreadable file gives an empty string and
    // so false.
    return read_text_file(sys + "/removable").substr(0, 1) == "1";
}

bool mount_is_removable(const MountEntry &m)
{
    // Mount points under /media or /run/media count as removable without looking at the device;
    // for anything else the sysfs flag decides.
    return starts_with(m.mountPoint, "/media/") || starts_with(m.mountPoint, "/run/media/") ||
           block_device_removable(m.source);
}

// udev names the links in /dev/disk/by-label with \xHH escapes.
std::string unescape_udev_label(const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // All four characters must be present, so a trailing or malformed escape is copied
        // literally; e.g. My\x20Disk becomes "My Disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string mount_label(const MountEntry &m)
{
    // Only a device path can match a by-label link; other sources skip the directory scan.
    std::string dev = starts_with(m.source, "/dev/") ? real_path(m.source) : std::string();
    if (!dev.empty()) {
        if (DIR *dir = opendir("/dev/disk/by-label")) {
            std::string found;
            while (dirent *e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                // Each link is resolved and compared with the resolved source, so the first link
                // that names the same device node wins.
                if (real_path(std::string("/dev/disk/by-label/") + e->d_name) == dev) {
                    found = unescape_udev_label(e->d_name);
                    break;
                }
            }
            closedir(dir);
            if (!found.empty())
                return found;
        }
    }
    // Without a label, the last component of the mount point is used, e.g. USBSTICK for
    // /media/user/USBSTICK.
    return m.mountPoint.substr(m.mountPoint.find_last_of('/') + 1);
}

// The words of text[begin, end), split at white space.
void split_words(const std::string &text, size_t begin, size_t end, std::vector<std::string> &words)
{
    // The caller's vector is reused, so its capacity carries over from line to line.
    words.clear();
    size_t at = begin;
    while (at < end) {
        while (at < end && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        const size_t start = at;
        while (at < end && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at > start)
            words.emplace_back(text, start, at - start);
    }
}

}  // namespace

std::string unescape_mount_field(const std::string &field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            // Decodes the kernel's three-digit octal escapes: \040 gives (0<<6)|(4<<3)|0 = 32, a
            // space, so /media/my\040disk becomes /media/my disk; an incomplete escape is copied
            // as it is.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Plain scanning, no streams: the table is read again after every mount change.
std::vector<MountEntry> parse_mountinfo(const std::string &text)
{
    std::vector<MountEntry> mounts;
    std::vector<std::string> f;
    for (size_t line = 0; line < text.size();) {
        size_t next = text.find('\n', line);
        if (next == std::string::npos)
            next = text.size();
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        split_words(text, line, next, f);
        // Moves past the newline; on the last line next is text.size(), so line passes the end and
        // the loop stops.
        line = next + 1;
        auto dash = std::find(f.begin(), f.end(), "-");
        // A line needs at least six fields before the separator and two after it; shorter or
        // malformed lines are skipped.
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3 || std::distance(f.begin(), dash) < 6)
            continue;
        MountEntry m;
        m.mountPoint = unescape_mount_field(f[4]);
        m.fsType = *(dash + 1);
        m.source = unescape_mount_field(*(dash + 2));
        // A later mount on the same point hides the earlier one, so the earlier entry is dropped
        // and the newest is kept at the end.
        auto same = std::find_if(mounts.begin(), mounts.end(),
                                 [&](const MountEntry &e) { return e.mountPoint == m.mountPoint; });
        if (same != mounts.end())
            mounts.erase(same);
        mounts.push_back(m);
    }
    return mounts;
}

std::vector<Drive> drives_from_mounts(const std::vector<MountEntry> &mounts,
                                      const std::function<bool(const MountEntry &)> &isRemovable,
                                      const std::function<std::string(const MountEntry &)> &labelOf)
{
    std::vector<Drive> drives;
    // C: is always first and always the host root, whatever the mounts say.
    Drive c;
    c.letter = 'C';
    c.type = DRIVE_FIXED;
    c.root = "/";
    drives.push_back(c);
    std::vector<MountEntry> removable;
    for (const MountEntry &m : mounts)
        if (m.mountPoint != "/" && isRemovable(m))
            removable.push_back(m);
    // Sorting by mount point keeps the letters stable for the same set of mounts: /media/A becomes
    // D: and /run/media/u/B becomes E:.
    std::sort(removable.begin(), removable.end(),
              [](const MountEntry &a, const MountEntry &b) { return a.mountPoint < b.mountPoint; });
    char letter = 'D';
    for (const MountEntry &m : removable) {
        // At most 23 removable mounts (D: to Z:) get a letter; the rest are dropped.
        if (letter > 'Z')
            break;
        Drive d;
        d.letter = letter++;
        d.type = DRIVE_REMOVABLE;
        d.root = m.mountPoint;
        d.label = labelOf(m);
        drives.push_back(d);
    }
    return drives;
}

namespace {

// The mount table, read again only when the kernel reports a change: every file
// opened on a drive looks its letter up, once per 4 MiB of a ROM dump. An open
// /proc/self/mountinfo polls POLLPRI once a mount or unmount has happened since
// the last poll.
std::mutex mountsMutex;
int mountsFd = -1;
std::vector<MountEntry> mounts;

std::vector<MountEntry> current_mounts()
{
    std::lock_guard<std::mutex> lock(mountsMutex);
    // The first call opens the descriptor and falls through to read it. If the open fails, the
    // table is parsed from a fresh read and nothing is cached.
    if (mountsFd < 0) {
        mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mountsFd < 0)
            return parse_mountinfo(read_text_file("/proc/self/mountinfo"));
    } else {
        pollfd changed = {mountsFd, POLLPRI, 0};
        // With a zero timeout, no pending change means the cached table is still current, so no
        // file is read.
        if (poll(&changed, 1, 0) == 0)
            return mounts;
    }
    std::string text;
    // Rewinds the kept descriptor, because each read continues from the current offset.
    if (lseek(mountsFd, 0, SEEK_SET) != 0 || !read_rest(mountsFd, text)) {
        // Unreadable: a fresh descriptor next time.
        close(mountsFd);
        mountsFd = -1;
        return parse_mountinfo(read_text_file("/proc/self/mountinfo"));
    }
    // Only a successful read through the kept descriptor refreshes the cache.
    mounts = parse_mountinfo(text);
    return mounts;
}

}  // namespace

std::vector<Drive> current_drives()
{
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        // An installed test table replaces the host table completely, even when it is empty.
        if (testDrives)
            return *testDrives;
    }
    // Called with no lock held; current_mounts takes mountsMutex itself.
    return drives_from_mounts(current_mounts(), mount_is_removable, mount_label);
}

bool find_drive(char letter, Drive &out)
{
    // Letters match regardless of case: d and D find the same drive.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // Each lookup rebuilds the table, so it sees mounts made since the last call.
    for (const Drive &d : current_drives()) {
        if (d.letter == letter) {
            out = d;
            return true;
        }
    }
    return false;
}

bool resolve_path(const char *path, ResolvedPath &out)
{
    out = ResolvedPath();
    if (!path)
        return false;
    std::string p(path);
    // Only a letter followed by a colon makes a drive path; anything else passes through unchanged
    // as hostPath.
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        out.onDrive = true;
        // An unknown letter fails the call, with onDrive already set.
        if (!find_drive(p[0], out.drive))
            return false;
        std::string rest = p.substr(2);
        // For D:\games\x.rom on a drive rooted at /media/A, rest \games\x.rom becomes
        // /games/x.rom, leading slashes are cut to give games/x.rom, and hostPath is
        // /media/A/games/x.rom.
        std::replace(rest.begin(), rest.end(), '\\', '/');
        size_t start = rest.find_first_not_of('/');
        out.relative = start == std::string::npos ? std::string() : rest.substr(start);
        std::string root = out.drive.root;
        // The separator is added unless the root already ends in one, so a root of / gives
        // /games/x.rom.
        if (root.empty() || root.back() != '/')
            root += '/';
        out.hostPath = root + out.relative;
        return true;
    }
    out.hostPath = p;
    return true;
}

void set_test_drives(std::vector<Drive> drives)
{
    std::lock_guard<std::mutex> lock(tableMutex);
    testDrives = std::move(drives);
    // Only the first installation records the owner; later ones and clear_test_drives leave it as
    // it is.
    if (testDrivesOwner == 0)
        testDrivesOwner = getpid();
}

pid_t test_drives_owner()
{
    std::lock_guard<std::mutex> lock(tableMutex);
    // Zero while no test table is installed, whatever owner was recorded.
    return testDrives ? testDrivesOwner : 0;
}

void clear_test_drives()
{
    std::lock_guard<std::mutex> lock(tableMutex);
    testDrives.reset();
}

}  // namespace platform

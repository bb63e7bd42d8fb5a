/*
 * Replaces a whole file by writing a sibling temporary file, syncing it, renaming it over the
 * target and then syncing the folder. If any step fails, the temporary file is removed and the
 * target keeps its old content.
 */
#include "atomic_file.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {

// Loops until every byte is written, because write() may take fewer bytes than asked. EINTR
// repeats the call; any other zero or negative result gives false.
bool write_all(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Finds the folder that holds the file, for the directory fsync: "save.bin" gives ".", "/save.bin"
// gives "/", "a/b/save.bin" gives "a/b".
std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string atomic_temp_path(const std::string &path)
{
    return path + ".tmp";
}

bool replace_file_atomically(const std::string &path, const uint8_t *data, size_t size, uint32_t pauseMs)
{
    const std::string temp = atomic_temp_path(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        // The pause falls between the two halves, so a writer killed there leaves a temporary file
        // with size/2 bytes (16 of 32) while path is unchanged.
        const size_t half = size / 2;
        ok = write_all(fd, data, half);
        if (ok && pauseMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        ok = ok && write_all(fd, data + half, size - half);
        // fsync and close run even after a failed write, so the descriptor is always closed. Each
        // call comes before `&& ok`, so it is never skipped.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The directory sync is best effort: the rename is already done, so a failed open or fsync
    // here still returns true.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace sim

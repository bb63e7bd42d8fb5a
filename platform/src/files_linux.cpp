// Files: CreateFileA/ReadFile/WriteFile/SetFilePointer/CloseHandle over POSIX
// descriptors or over a test's in-process volume.
#include "drive_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "handle.h"

namespace platform {

namespace {

// The alignment used for the bounce buffer and for rounding the offsets of O_DIRECT reads.
constexpr size_t kDirectAlign = 4096;

int open_flags(DWORD access, DWORD disposition)
{
    int flags = O_CLOEXEC;
    bool rd = access & GENERIC_READ, wr = access & GENERIC_WRITE;
    // Read-only is also chosen when neither GENERIC_READ nor GENERIC_WRITE is asked for.
    flags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    // OPEN_EXISTING and any unknown disposition add no creation flag, so a missing file fails to
    // open.
    default: break;
    }
    return flags;
}

ssize_t pread_all_or_eintr(int fd, void *buf, size_t n, off_t off)
{
    ssize_t r;
    // One pread, repeated only while a signal interrupts it; a short count or -1 goes back to the
    // caller.
    do
        r = pread(fd, buf, n, off);
    while (r < 0 && errno == EINTR);
    return r;
}

// O_DIRECT wants an aligned buffer, offset and length on block devices; where
// the caller's are not, read the aligned span around them and copy the part asked for.
ssize_t read_direct(int fd, void *buf, size_t n, uint64_t off)
{
    ssize_t r = pread_all_or_eintr(fd, buf, n, static_cast<off_t>(off));
    // EINVAL is taken as a misaligned buffer, offset or length; any other error, and every
    // success, is returned as it is.
    if (r >= 0 || errno != EINVAL)
        return r;
    uint64_t start = off / kDirectAlign * kDirectAlign;
    // E.g. off 5000 and n 100 give start 4096 and end 8192: one 4096-byte read, a skip of 904, and
    // min(r - 904, 100) bytes copied.
    uint64_t end = (off + n + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
    void *bounce = nullptr;
    if (posix_memalign(&bounce, kDirectAlign, end - start) != 0)
        return -1;
    r = pread_all_or_eintr(fd, bounce, end - start, static_cast<off_t>(start));
    ssize_t got = -1;
    if (r >= 0) {
        uint64_t skip = off - start;
        // A read that ends before off, at end of file, gives 0 rather than a negative count.
        got = r > static_cast<ssize_t>(skip) ? std::min<ssize_t>(r - skip, n) : 0;
        if (got > 0)
            std::memcpy(buf, static_cast<char *>(bounce) + skip, got);
    }
    std::free(bounce);
    return got;
}

}  // namespace

FileHandle *to_file(HANDLE h)
{
    // Both null and INVALID_HANDLE_VALUE stand for no handle.
    if (!h || h == INVALID_HANDLE_VALUE)
        return nullptr;
    return static_cast<FileHandle *>(h);
}

}  // namespace platform

using platform::FileHandle;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE)
{
    platform::ResolvedPath where;
    if (!platform::resolve_path(fileName, where))
        return INVALID_HANDLE_VALUE;
    // Owned here until it is released as the HANDLE; every failure before that frees it, and
    // CloseHandle deletes it.
    auto handle = std::make_unique<FileHandle>();
    if (where.onDrive && where.drive.volume) {
        // Files of an in-process volume never reach the host file system; a null result from open
        // fails the call.
        handle->vfile = where.drive.volume->open(where.relative, desiredAccess, creationDisposition);
        if (!handle->vfile)
            return INVALID_HANDLE_VALUE;
        return handle.release();
    }
    int flags = platform::open_flags(desiredAccess, creationDisposition);
    bool unbuffered = (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0;
    int fd = -1;
    if (unbuffered) {
        // Mode 0666 matters only when a creation flag is set, and the process umask narrows it.
        fd = open(where.hostPath.c_str(), flags | O_DIRECT, 0666);
        handle->direct = fd >= 0;
        // Some file systems refuse O_DIRECT: read normally and drop the cached pages instead.
        if (fd < 0 && errno == EINVAL)
            handle->dropCache = true;
    }
    // A second, plain open happens when no unbuffered access was asked for, or when O_DIRECT was
    // refused with EINVAL; any other failure of the O_DIRECT open, such as a missing file, is
    // final.
    if (fd < 0 && (!unbuffered || handle->dropCache))
        fd = open(where.hostPath.c_str(), flags, 0666);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    handle->fd = fd;
    // A write to a removable volume reaches the device before CloseHandle returns.
    handle->syncOnClose = (desiredAccess & GENERIC_WRITE) && where.onDrive &&
                          where.drive.type == DRIVE_REMOVABLE;
    return handle.release();
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD numberRead, LPOVERLAPPED)
{
    // Zeroed first, so that every failure reports no bytes read.
    if (numberRead)
        *numberRead = 0;
    FileHandle *h = platform::to_file(file);
    if (!h || (!buffer && toRead))
        return FALSE;
    if (h->vfile) {
        // The volume path always succeeds; a short or zero count is the only sign of end of file.
        uint32_t got = h->vfile->read(h->pos, buffer, toRead);
        h->pos += got;
        if (numberRead)
            *numberRead = got;
        return TRUE;
    }
    ssize_t got;
    if (h->console) {
        // Standard handles use plain read, because they are read without a file position.
        do
            got = read(h->fd, buffer, toRead);
        while (got < 0 && errno == EINTR);
    } else if (h->direct) {
        got = platform::read_direct(h->fd, buffer, toRead, h->pos);
    } else {
        // Pages are dropped both before and after the read, so neither earlier cached data nor
        // this read's data stays in the page cache.
        if (h->dropCache)
            posix_fadvise(h->fd, static_cast<off_t>(h->pos), toRead, POSIX_FADV_DONTNEED);
        got = platform::pread_all_or_eintr(h->fd, buffer, toRead, static_cast<off_t>(h->pos));
        if (h->dropCache && got > 0)
            posix_fadvise(h->fd, static_cast<off_t>(h->pos), got, POSIX_FADV_DONTNEED);
    }
    if (got < 0)
        return FALSE;
    // End of file gives 0 bytes and TRUE, and leaves pos where it was.
    h->pos += static_cast<uint64_t>(got);
    if (numberRead)
        *numberRead = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD numberWritten, LPOVERLAPPED)
{
    if (numberWritten)
        *numberWritten = 0;
    FileHandle *h = platform::to_file(file);
    if (!h || (!buffer && toWrite))
        return FALSE;
    if (h->vfile) {
        uint32_t put = h->vfile->write(h->pos, buffer, toWrite);
        h->pos += put;
        if (numberWritten)
            *numberWritten = put;
        return put == toWrite;
    }
    const char *src = static_cast<const char *>(buffer);
    DWORD done = 0;
    // Loops until every byte is written; a zero count or any error other than EINTR stops it
    // short.
    while (done < toWrite) {
        ssize_t r = h->console ? write(h->fd, src + done, toWrite - done)
                               : pwrite(h->fd, src + done, toWrite - done,
                                        static_cast<off_t>(h->pos + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += static_cast<DWORD>(r);
    }
    // A partial write still advances pos and reports the bytes written, even though the call
    // returns FALSE.
    h->pos += done;
    if (numberWritten)
        *numberWritten = done;
    return done == toWrite;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method)
{
    FileHandle *h = platform::to_file(file);
    if (!h)
        return INVALID_SET_FILE_POINTER;
    // With distanceHigh, the two halves form one signed 64-bit move: high 1 and low 0x10 give
    // 0x100000010. Without it, the low half is sign-extended.
    int64_t move = distanceHigh ? (static_cast<int64_t>(*distanceHigh) << 32) |
                                      static_cast<uint32_t>(distance)
                                : static_cast<int64_t>(distance);
    int64_t base = 0;
    if (method == FILE_CURRENT) {
        base = static_cast<int64_t>(h->pos);
    } else if (method == FILE_END) {
        if (h->vfile) {
            base = static_cast<int64_t>(h->vfile->size());
        } else {
            struct stat st;
            if (fstat(h->fd, &st) != 0)
                return INVALID_SET_FILE_POINTER;
            base = st.st_size;
        }
    } else if (method != FILE_BEGIN) {
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + move;
    // Only a negative target fails; a position past the end of the file is accepted.
    if (target < 0)
        return INVALID_SET_FILE_POINTER;
    h->pos = static_cast<uint64_t>(target);
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(target >> 32);
    // Returns the low 32 bits and, when distanceHigh is given, stores the high half through it.
    return static_cast<DWORD>(target & 0xFFFFFFFFu);
}

BOOL CloseHandle(HANDLE object)
{
    FileHandle *h = platform::to_file(object);
    // Standard handles report success and are neither closed nor freed.
    if (!h || h->console)
        return h ? TRUE : FALSE;
    BOOL ok = TRUE;
    if (h->vfile) {
        ok = h->vfile->close() ? TRUE : FALSE;
    } else {
        // Writes to removable drives are flushed to the device before the close. A failed fsync or
        // close makes the result FALSE, but the handle is freed either way.
        if (h->syncOnClose && fsync(h->fd) != 0)
            ok = FALSE;
        if (close(h->fd) != 0)
            ok = FALSE;
    }
    delete h;
    return ok;
}

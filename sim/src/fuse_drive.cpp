// Mounts a ReaderModel with libfuse and serves the reader's three files from the mount root. Each
// open builds a ReaderFile, keeps ownership of it in DriveContext::open and gives its raw pointer
// to the kernel as the file handle. Read, write, truncate and flush go to that ReaderFile; release
// flushes it and frees it. Paths map to files by their name after the leading slash, and anything
// else is ENOENT. run_fuse_drive wires the callbacks, mounts the drive, sets up the stop signals
// and runs one request at a time until the loop ends, then unmounts.
#define FUSE_USE_VERSION 31
#include "fuse_drive.h"

#include "sim/reader_files.h"

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// Reached from every callback through the private_data given to fuse_new, which drive_init returns
// unchanged.
struct DriveContext {
    std::shared_ptr<ReaderModel> model;
    // One time stamp, reported by getattr as atime, mtime and ctime alike.
    time_t mountTime = 0;
    // Every open file, owned here until its release: a file still open when
    // the drive is unmounted (the kernel sends no release then) is freed with
    // the context. Requests come one at a time, so no lock is needed.
    std::map<ReaderFile *, std::unique_ptr<ReaderFile>> open;
};

// Valid only inside a callback, because it reads the context of the request being served.
DriveContext &context()
{
    return *static_cast<DriveContext *>(fuse_get_context()->private_data);
}

// Only a path starting with '/' can name a file; the rest after that slash goes to
// reader_file_from_name, so "/cmd.cmd" is the command file.
std::optional<ReaderFileId> file_of(const char *path)
{
    if (!path || path[0] != '/')
        return std::nullopt;
    return reader_file_from_name(path + 1);
}

// fh holds the pointer open_file stored, and release sets it to 0. A null fi (getattr on a path
// with no open file) gives null.
ReaderFile *handle_of(struct fuse_file_info *fi)
{
    return fi ? reinterpret_cast<ReaderFile *>(fi->fh) : nullptr;
}

void *drive_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    // Every read must reach the model: no page cache, no attribute cache.
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 0;
    cfg->nullpath_ok = 0;
    // Large requests in few pieces: the kernel sends reads of up to max_write.
    conn->max_write = 1u << 20;
    // When the kernel supports it, O_TRUNC arrives in the open flags instead of as a separate
    // truncate call, and open_file passes it on to ReaderFile::open.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC)
        conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    return fuse_get_context()->private_data;
}

// With an open handle, the size comes from that handle, for example the command content it has
// written so far. Otherwise it comes from reader_file_size. Only the command file is writable
// (0666).
int drive_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    DriveContext &ctx = context();
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    st->st_atime = st->st_mtime = st->st_ctime = ctx.mountTime;
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    auto id = file_of(path);
    if (!id)
        return -ENOENT;
    st->st_mode = S_IFREG | (*id == ReaderFileId::Command ? 0666 : 0444);
    st->st_nlink = 1;
    ReaderFile *h = handle_of(fi);
    st->st_size = static_cast<off_t>(h ? h->size() : reader_file_size(*ctx.model, *id));
    st->st_blksize = 512;
    // Rounds up to 512-byte blocks: a 513-byte file gives 2.
    st->st_blocks = (st->st_size + 511) / 512;
    return 0;
}

int drive_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
                  enum fuse_readdir_flags)
{
    // Only the root is a directory; it lists ".", "..", then the three names in a fixed order.
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (ReaderFileId id : {ReaderFileId::Status, ReaderFileId::Data, ReaderFileId::Command})
        fill(buf, reader_file_name(id), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int open_file(const char *path, struct fuse_file_info *fi, bool truncate)
{
    auto id = file_of(path);
    if (!id)
        return -ENOENT;
    // Write access means O_WRONLY or O_RDWR. ReaderFile::open refuses it on files other than the
    // command file, and that refusal becomes EACCES; a gone drive becomes ENODEV.
    const int access = fi->flags & O_ACCMODE;
    const bool write = access == O_WRONLY || access == O_RDWR;
    OpenError error;
    auto file = ReaderFile::open(context().model, *id, write, truncate || (fi->flags & O_TRUNC), &error);
    if (!file)
        return error == OpenError::Gone ? -ENODEV : -EACCES;
    // These are set on each open as well, so no read of this file is served from the page cache.
    fi->direct_io = 1;
    fi->keep_cache = 0;
    ReaderFile *raw = file.get();
    // The map owns the file; fh carries only the raw pointer, which stays valid until release
    // erases the entry or the context is destroyed.
    context().open[raw] = std::move(file);
    fi->fh = reinterpret_cast<uint64_t>(raw);
    return 0;
}

int drive_open(const char *path, struct fuse_file_info *fi)
{
    return open_file(path, fi, false);
}

int drive_create(const char *path, mode_t, struct fuse_file_info *fi)
{
    // The reader's files always exist; nothing else can be made on its drive.
    if (!file_of(path))
        return -EACCES;
    return open_file(path, fi, true);
}

int drive_read(const char *, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    ReaderFile *h = handle_of(fi);
    if (!h)
        return -EBADF;
    int64_t got = h->read(static_cast<uint64_t>(offset), reinterpret_cast<uint8_t *>(buf), size);
    // A negative result (drive gone) becomes EIO; 0 means end of file.
    return got < 0 ? -EIO : static_cast<int>(got);
}

int drive_write(const char *, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    ReaderFile *h = handle_of(fi);
    if (!h)
        return -EBADF;
    // Answered here because ReaderFile::write returns 0 for "not writable", and an empty write
    // must not turn into EACCES.
    if (size == 0)
        return 0;
    int64_t put = h->write(static_cast<uint64_t>(offset), reinterpret_cast<const uint8_t *>(buf), size);
    if (put < 0)
        return -EIO;
    return put == 0 ? -EACCES : static_cast<int>(put);
}

int drive_truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    // With a handle, only that handle's view of the command file changes. Without one (truncate by
    // path), the model's stored command file is resized, after a check that the drive is there.
    if (ReaderFile *h = handle_of(fi)) {
        if (h->id() != ReaderFileId::Command)
            return -EACCES;
        h->truncate(static_cast<uint64_t>(size));
        return 0;
    }
    auto id = file_of(path);
    if (!id)
        return -ENOENT;
    if (*id != ReaderFileId::Command)
        return -EACCES;
    if (!context().model->present())
        return -ENODEV;
    context().model->resize_command_file(static_cast<uint64_t>(size));
    return 0;
}

// Runs at each close of a descriptor, and close() gets its result, so a lost command shows as EIO.
// A later flush carries out only new writes, so a command is not run twice.
int drive_flush(const char *, struct fuse_file_info *fi)
{
    ReaderFile *h = handle_of(fi);
    if (!h)
        return 0;
    return h->flush() ? 0 : -EIO;
}

int drive_release(const char *, struct fuse_file_info *fi)
{
    // Release flushes once more, for content not yet carried out. Its result is dropped, since the
    // kernel does not pass a release result to any caller.
    if (ReaderFile *h = handle_of(fi)) {
        h->flush();
        context().open.erase(h);
    }
    fi->fh = 0;
    return 0;
}

int drive_fsync(const char *, int, struct fuse_file_info *)
{
    // Reports success and does nothing; commands are carried out at flush.
    return 0;
}

int drive_utimens(const char *path, const struct timespec *, struct fuse_file_info *)
{
    // Accepts new times for existing names but stores nothing, so touching a file succeeds.
    return file_of(path) || std::strcmp(path, "/") == 0 ? 0 : -ENOENT;
}

int drive_statfs(const char *, struct statvfs *st)
{
    std::memset(st, 0, sizeof *st);
    st->f_bsize = 512;
    st->f_frsize = 512;
    // Status file plus data file in 512-byte blocks, plus one: 65536/512 + 268435456/512 + 1 =
    // 524417.
    st->f_blocks = (STATUS_FILE_SIZE + DATA_FILE_SIZE) / 512 + 1;
    st->f_files = 3;
    // Twelve characters fit 8.3 names such as "R-DRIVER.DMP".
    st->f_namemax = 12;
    return 0;
}

// libfuse only takes over signals that are at their default; a shell starts
// background jobs with SIGINT ignored, and the drive must still unmount on it.
bool default_stop_signals()
{
    // Gives false if any of the three signals cannot be reset to its default.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (signal(sig, SIG_DFL) == SIG_ERR)
            return false;
    return true;
}

}  // namespace

int run_fuse_drive(std::shared_ptr<ReaderModel> model, const FuseDriveConfig &config, std::string &error)
{
    // Zeroed first, so every callback not set here stays null.
    struct fuse_operations ops;
    std::memset(&ops, 0, sizeof ops);
    ops.init = drive_init;
    ops.getattr = drive_getattr;
    ops.readdir = drive_readdir;
    ops.open = drive_open;
    ops.create = drive_create;
    ops.read = drive_read;
    ops.write = drive_write;
    ops.truncate = drive_truncate;
    ops.flush = drive_flush;
    ops.release = drive_release;
    ops.fsync = drive_fsync;
    ops.utimens = drive_utimens;
    ops.statfs = drive_statfs;

    // The context lives in this frame for the whole loop; any ReaderFile still open at unmount is
    // freed along with it.
    DriveContext ctx;
    ctx.model = std::move(model);
    ctx.mountTime = time(nullptr);

    struct fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "ravreader-sim");
    fuse_opt_add_arg(&args, "-o");
    // allow_other is added only when the config asks for it; fsname and subtype are always set.
    fuse_opt_add_arg(&args, config.allowOther ? "fsname=ravreader-sim,subtype=ravreader,allow_other"
                                              : "fsname=ravreader-sim,subtype=ravreader");
    struct fuse *fuse = fuse_new(&args, &ops, sizeof ops, &ctx);
    fuse_opt_free_args(&args);
    if (!fuse) {
        error = "cannot set up the FUSE file system";
        return 1;
    }
    if (fuse_mount(fuse, config.mountPoint.c_str()) != 0) {
        fuse_destroy(fuse);
        error = "cannot mount at " + config.mountPoint;
        return 1;
    }
    int rc = 0;
    // Runs after a successful mount. With foreground set the process stays attached; otherwise it
    // becomes a daemon.
    if (fuse_daemonize(config.foreground ? 1 : 0) != 0) {
        error = "cannot run as a daemon";
        rc = 1;
    } else if (!default_stop_signals() || fuse_set_signal_handlers(fuse_get_session(fuse)) != 0) {
        error = "cannot install the signal handlers";
        rc = 1;
    } else {
        // One request at a time, in the order the kernel sends them.
        rc = fuse_loop(fuse) < 0 ? 1 : 0;
        fuse_remove_signal_handlers(fuse_get_session(fuse));
    }
    // Reached on every path after a successful mount, including a failure to daemonize or install
    // handlers, so the mount is always taken down.
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    return rc;
}

}  // namespace sim

// Named mutexes over lock files: a mutex is an exclusive flock on the file
// named after it, taken without waiting. The system drops the lock when the
// descriptor is closed or its process dies, as Windows ends a mutex whose
// last handle goes. The files live in /run/lock (or /tmp without it), seen by
// every process of the machine; while a test's drive table is in place, in a
// folder of the test process's own, so that tests running side by side never
// see each other's mutexes.
#include "drive_table.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "handle.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// The test folder this process made, removed when the process ends (not by a
// child that was forked from it).
struct PrivateFolder {
    std::mutex mutex;
    std::string path;
    pid_t maker = 0;
    ~PrivateFolder()
    {
        std::error_code ignored;
        if (maker == getpid())
            std::filesystem::remove_all(path, ignored);
    }
} privateFolder;

std::string machine_folder()
{
    struct stat st;
    if (stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && access("/run/lock", W_OK) == 0)
        return "/run/lock";
    return "/tmp";
}

// Where the mutexes of this process live now; empty when the folder cannot be made.
std::string mutex_folder()
{
    const pid_t owner = platform::test_drives_owner();
    if (owner == 0)
        return machine_folder();
    std::error_code error;
    const std::string path =
        (std::filesystem::temp_directory_path(error) / ("ravplatform-mutexes-" + std::to_string(owner))).string();
    if (error || (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST))
        return "";
    std::lock_guard<std::mutex> lock(privateFolder.mutex);
    if (owner == getpid() && privateFolder.maker == 0) {
        privateFolder.path = path;
        privateFolder.maker = owner;
    }
    return path;
}

HANDLE fail(DWORD error)
{
    lastError = error;
    return nullptr;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    if (!name)
        return fail(ERROR_INVALID_PARAMETER);
    std::string base(name);
    base = base.substr(base.find_last_of('\\') + 1);
    if (base.empty() || base.find('/') != std::string::npos || base == "." || base == "..")
        return fail(ERROR_INVALID_NAME);
    const std::string folder = mutex_folder();
    if (folder.empty())
        return fail(ERROR_ACCESS_DENIED);

    // Read access is enough for flock, so a file another user made can be used.
    const std::string path = folder + "/" + base + ".lock";
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // In a sticky shared folder the system may refuse O_CREAT on a file that
    // another user made (fs.protected_regular); opening it as it is works.
    if (fd < 0 && errno == EACCES)
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(ERROR_ACCESS_DENIED);
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno != EWOULDBLOCK) {
        close(fd);
        return fail(ERROR_ACCESS_DENIED);
    }
    auto *handle = new platform::FileHandle;
    handle->fd = fd;
    lastError = locked == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
    return handle;
}

DWORD GetLastError() { return lastError; }

// The hold that one transfer or firmware update has on the machine's readers.
// Two programs that talk to a reader at once interleave their command and data
// files and both get wrong data, so a program takes this before it sends its
// first command and keeps it until its last one. It is a named mutex, which
// the system ends when the holding process dies; it never waits.
#ifndef PLATFORM_READER_LOCK_H
#define PLATFORM_READER_LOCK_H

#include "platform/winapi.h"

namespace platform {

// Every reader of the machine, whichever user or session runs the program.
constexpr char READER_LOCK_NAME[] = "Global\\ravreader";

// What a program that finds the readers taken tells its user, in ravdump and
// ravflash alike.
constexpr char READER_TAKEN_TEXT[] = "Another transfer is using the reader; wait until it ends.";

class ReaderLock {
public:
    // Tries once: held() tells whether this object got the lock.
    ReaderLock() : handle_(CreateMutexA(nullptr, FALSE, READER_LOCK_NAME))
    {
        if (handle_ && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }
    ~ReaderLock()
    {
        if (handle_)
            CloseHandle(handle_);
    }
    ReaderLock(const ReaderLock &) = delete;
    ReaderLock &operator=(const ReaderLock &) = delete;

    // False when another holder has the readers (or the lock cannot be made).
    bool held() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

}  // namespace platform

#endif

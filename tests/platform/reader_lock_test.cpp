// The reader lock over our layer's named mutexes: one holder at a time, in this
// process or another, and the lock free again when its holder ends or its
// process dies. A test's drive table keeps the mutexes in the process's own
// folder, so these tests never meet a program's real lock.
#include "platform/reader_lock.h"
#include "platform/test_seam.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ReaderLockTest : public ::testing::Test {
protected:
    void SetUp() override { platform::set_test_drives({}); }
    void TearDown() override { platform::clear_test_drives(); }
};

// Runs `body` in a forked child; its exit code (or -1 when it did not exit).
template <typename Body>
int in_child(Body body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ReaderLockTest, ASecondHolderInTheProcessIsRefusedUntilTheFirstEnds)
{
    auto first = std::make_unique<platform::ReaderLock>();
    ASSERT_TRUE(first->held());
    {
        platform::ReaderLock second;
        EXPECT_FALSE(second.held());
    }
    // The refused holder took nothing with it.
    EXPECT_FALSE(platform::ReaderLock().held());
    first.reset();
    EXPECT_TRUE(platform::ReaderLock().held());
}

TEST_F(ReaderLockTest, AnotherProcessIsRefusedWhileTheLockIsHeld)
{
    {
        platform::ReaderLock mine;
        ASSERT_TRUE(mine.held());
        EXPECT_EQ(in_child([] { return platform::ReaderLock().held() ? 1 : 0; }), 0);
    }
    EXPECT_EQ(in_child([] { return platform::ReaderLock().held() ? 1 : 0; }), 1);
}

TEST_F(ReaderLockTest, TheLockIsFreeOnceItsHolderProcessIsKilled)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        platform::ReaderLock lock;
        const char said = lock.held() ? 'y' : 'n';
        if (write(ready[1], &said, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    EXPECT_EQ(said, 'y');
    EXPECT_FALSE(platform::ReaderLock().held());

    kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(platform::ReaderLock().held());
}

TEST_F(ReaderLockTest, MutexNamesAndTheErrorsCreateMutexReports)
{
    HANDLE made = CreateMutexA(nullptr, FALSE, "Global\\rav-test-name");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    // The prefix names the namespace, not another mutex.
    for (const char *same : {"rav-test-name", "Local\\rav-test-name"}) {
        HANDLE again = CreateMutexA(nullptr, TRUE, same);
        ASSERT_NE(again, nullptr) << same;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << same;
        EXPECT_TRUE(CloseHandle(again));
    }
    EXPECT_TRUE(CloseHandle(made));

    EXPECT_EQ(CreateMutexA(nullptr, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    for (const char *bad : {"", "Global\\", "a/b", ".."}) {
        EXPECT_EQ(CreateMutexA(nullptr, FALSE, bad), nullptr) << bad;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME)) << bad;
    }
}

// While a test's drive table is in place the lock file is the process's own,
// not the machine's, so tests running side by side do not refuse each other.
TEST_F(ReaderLockTest, ATestDriveTableKeepsTheLockInAFolderOfTheProcess)
{
    platform::ReaderLock lock;
    ASSERT_TRUE(lock.held());
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("ravplatform-mutexes-" + std::to_string(getpid())) / "ravreader.lock")
                                 .string();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

}  // namespace

/*
 * Redirects file descriptor 1 so that tests can see what the updater prints. StdoutCapture sends
 * it to a temporary file; TerminalCapture sends it to a raw pseudo terminal whose master side a
 * thread keeps reading into a string under a mutex. Both flush stdout and save the old descriptor
 * before redirecting. text() restores it once and collects the text, and each destructor calls
 * text(), so output is restored even when nobody asked for it.
 */
#include "test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace updater_test {

StdoutCapture::StdoutCapture()
{
    char tmpl[] = "/tmp/ravflash_stdout_XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    // Flushing first sends anything already buffered to the old target, not into the capture.
    std::fflush(stdout);
    savedFd_ = dup(1);
    dup2(fd, 1);
    ::close(fd);
}

std::string StdoutCapture::text()
{
    // done_ makes every call after the first one return the stored text without touching the
    // descriptors again.
    if (!done_) {
        std::fflush(stdout);
        dup2(savedFd_, 1);
        ::close(savedFd_);
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text_ = all.str();
        std::remove(path_.c_str());
        done_ = true;
    }
    return text_;
}

StdoutCapture::~StdoutCapture()
{
    text();
}

TerminalCapture::TerminalCapture()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return;
    int slave = -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (slave = open(ptsname(master), O_RDWR | O_NOCTTY)) < 0) {
        ::close(master);
        return;
    }
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    master_ = master;
    // Drained all the time, so a long output never fills the terminal and blocks.
    reader_ = std::thread([this] {
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buffer, static_cast<size_t>(n));
            changed_.notify_all();
        }
    });
    std::fflush(stdout);
    savedFd_ = dup(1);
    dup2(slave, 1);
    ::close(slave);
}

bool TerminalCapture::shows(const std::string &part)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns false if part has not appeared within two seconds.
    return changed_.wait_for(lock, std::chrono::seconds(2),
                             [&] { return text_.find(part) != std::string::npos; });
}

std::string TerminalCapture::text()
{
    if (ok() && !done_) {
        std::fflush(stdout);
        dup2(savedFd_, 1);
        ::close(savedFd_);
        // With the terminal's last user gone the reader gets what is left,
        // then an error, and ends.
        reader_.join();
        ::close(master_);
        done_ = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

TerminalCapture::~TerminalCapture()
{
    text();
}

}  // namespace updater_test

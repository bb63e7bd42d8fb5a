// Fixtures for the updater's tests: captures of standard output, on a file and
// on a terminal. The scripted reader is the shared recording volume.
#ifndef TESTS_UPDATER_TEST_SUPPORT_H
#define TESTS_UPDATER_TEST_SUPPORT_H

#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/sectors.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace updater_test {

using namespace support;

// Everything written to standard output (printf and the console handle alike)
// between construction and text().
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text();

private:
    int savedFd_ = -1;
    std::string path_;
    bool done_ = false;
    std::string text_;
};

// Standard output on a pseudo terminal in raw mode (no "\n" to "\r\n"), so
// that colours are written; everything written until text() is collected.
// What has reached the terminal can be waited for while the program runs.
class TerminalCapture {
public:
    TerminalCapture();
    ~TerminalCapture();
    // False when no pseudo terminal could be opened (nothing is redirected).
    bool ok() const { return master_ >= 0; }
    // True once `part` is on the terminal (waits up to two seconds).
    bool shows(const std::string &part);
    // Ends the capture: standard output goes back where it was.
    std::string text();

private:
    int master_ = -1;
    int savedFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool done_ = false;
};

}  // namespace updater_test

#endif

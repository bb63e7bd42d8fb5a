// On a terminal, each printf line of the update reaches the screen when it is
// printed, not when the next coloured line flushes it: "Update block N (xxxx)\r"
// is on the screen while the block is erased and written.
#include "media/firmware_image.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"
#include "platform/test_seam.h"
#include "platform/winapi.h"
#include "updater/console_out.h"
#include "updater/process_state.h"
#include "updater/update_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace ravflash;

namespace {

// Standard output on a pseudo terminal; what has reached the terminal can be
// waited for while the program still runs.
class Screen {
public:
    Screen()
    {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            return;
        int slave = -1;
        if (grantpt(master) != 0 || unlockpt(master) != 0 ||
            (slave = open(ptsname(master), O_RDWR | O_NOCTTY)) < 0) {
            close(master);
            return;
        }
        termios mode;
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
        master_ = master;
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
        close(slave);
    }
    ~Screen()
    {
        if (master_ < 0)
            return;
        std::fflush(stdout);
        dup2(savedFd_, 1);
        close(savedFd_);
        reader_.join();  // the terminal's last user is gone: the reader ends
        close(master_);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    }
    bool ok() const { return master_ >= 0; }
    // True once `part` is on the screen (waits up to two seconds).
    bool shows(const std::string &part)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(2),
                                 [&] { return text_.find(part) != std::string::npos; });
    }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    int master_ = -1;
    int savedFd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

TEST(ConsoleFlush, ProgressLineIsOnTheScreenWhileItsBlockIsWritten)
{
    Screen screen;
    if (!screen.ok())
        GTEST_SKIP() << "no pseudo terminal";
    reset_updater_state();
    std::atomic<uint64_t> now{1000};
    sim::ReaderOptions options;
    options.nowMs = [&now] { return now.load(); };
    auto model = std::make_shared<sim::ReaderModel>(options);
    sim::attach_reader('E', model);

    // The wait after a block's erase: the block's progress line must be shown by then.
    std::string missing;
    int erases = 0;
    platform::set_sleep_hook([&](DWORD ms) {
        if (ms == ERASE_WAIT_MS && erases++ == 0) {
            const sim::CommandRecord last = model->log().back();
            const int block = static_cast<int>((last.address - sim::FLASH_APP_BASE) / sim::FLASH_BLOCK_SIZE);
            const std::string line = "Update block " + std::to_string(block) + " (";
            if (!screen.shows(line))
                missing = line;
        }
        now += ms;
    });
    show_printf_output_at_once();
    update_firmware();
    platform::set_sleep_hook(nullptr);
    platform::clear_test_drives();

    ASSERT_GT(erases, 0) << screen.text();
    EXPECT_EQ(missing, "") << "not on the screen during the erase wait; the screen showed:\n" << screen.text();
    EXPECT_EQ(model->application_image(), fwimage::make_image("N64_XKB03_FW315"));
}

}  // namespace

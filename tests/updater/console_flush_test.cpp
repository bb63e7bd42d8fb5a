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

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

using namespace ravflash;
using updater_test::TerminalCapture;

namespace {

TEST(ConsoleFlush, ProgressLineIsOnTheScreenWhileItsBlockIsWritten)
{
    TerminalCapture screen;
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
    const std::string shown = screen.text();
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);  // printf as buffered again for the tests after this one

    ASSERT_GT(erases, 0) << shown;
    EXPECT_EQ(missing, "") << "not on the screen during the erase wait; the screen showed:\n" << shown;
    EXPECT_EQ(model->application_image(), fwimage::make_image("N64_XKB03_FW315"));
}

}  // namespace

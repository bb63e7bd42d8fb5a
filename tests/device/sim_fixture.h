// The simulated reader behind drive E, for the command operations' tests.
#ifndef TESTS_DEVICE_SIM_FIXTURE_H
#define TESTS_DEVICE_SIM_FIXTURE_H

#include "device/command.h"
#include "device/reader_files.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/bytes.h"
#include "support/sectors.h"

namespace devtest {

// start() is not called from SetUp, so each test can fill in ReaderOptions first. It builds the
// model with its clock wired to nowMs, attaches it as drive E, and requires find_device to
// succeed.
class SimReader : public ::testing::Test {
protected:
    std::shared_ptr<sim::ReaderModel> model;
    uint64_t nowMs = 0;

    void start(sim::ReaderOptions options = sim::ReaderOptions())
    {
        // The lambda captures this, so a test moves the model's time by assigning nowMs. The
        // fixture must outlive the model's calls to the clock.
        options.nowMs = [this] { return nowMs; };
        model = std::make_shared<sim::ReaderModel>(options);
        sim::attach_reader('E', model);
        ASSERT_TRUE(device::find_device("c:"));
    }
    void TearDown() override { platform::clear_test_drives(); }

    // mark() and since() work as a pair: take mark() before an operation, then since(mark) returns
    // only the records added after it. For example, with a mark of 3 and a log that grows to 5,
    // since returns records 3 and 4. The from value must not exceed the log size.
    size_t mark() const { return model->log().size(); }
    // The commands carried out since `from`.
    std::vector<sim::CommandRecord> since(size_t from) const
    {
        std::vector<sim::CommandRecord> log = model->log();
        return std::vector<sim::CommandRecord>(log.begin() + static_cast<long>(from), log.end());
    }
    support::Bytes command_file() const { return model->command_file(); }
};

// Sector k of a command file: magic, group, code and its own CRC.
inline void expect_sector_head(const support::Bytes &file, size_t k, uint8_t group, uint8_t code)
{
    SCOPED_TRACE(::testing::Message() << "sector " << k);
    // The ASSERT returns from this helper only, not from the calling test. The checks below are
    // skipped when the file is too short to hold sector k.
    ASSERT_GE(file.size(), (k + 1) * device::SECTOR_SIZE);
    const uint8_t *s = file.data() + k * device::SECTOR_SIZE;
    EXPECT_EQ(s[0], device::SECTOR_MAGIC);
    EXPECT_EQ(s[1], group);
    EXPECT_EQ(s[2], code);
    // The CRC is stored high byte first in the last two bytes of the sector, at 510 and 511.
    const uint16_t crc = support::sector_crc(s);
    EXPECT_EQ(s[510], crc >> 8);
    EXPECT_EQ(s[511], crc & 0xFF);
}

}  // namespace devtest

#endif

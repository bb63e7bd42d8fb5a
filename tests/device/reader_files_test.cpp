/*
 * Tests reader discovery and the reads of the reader's files. find_device walks the test drives
 * from a starting letter and takes the first removable drive whose status file holds an identity.
 * It records a root, a volume label and an identity label, which are copied out in 20-byte
 * buffers. Reads from the status file and from DUMP.ROM go through the found root. A recording
 * volume shows the offset, length and destination of each read: short requests are widened to a
 * kilobyte in a shared bounce buffer, and longer ones go straight to the caller.
 */
#include "device/reader_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/temp_folder.h"

using namespace device;
using namespace support;

namespace {

// One drive of a discovery case: a folder, with or without a status file.
struct DriveSetup {
    char letter;
    // The drive type the drive query reports; only removable drives are candidates.
    UINT type;
    std::string label;
    std::string identity;  // empty: no status file
};

// Expected results after find_device(hint): whether a reader was found, and the root, volume label
// and identity label then reported.
struct DiscoveryCase {
    const char *name;
    std::vector<DriveSetup> drives;
    const char *hint;
    bool found;
    const char *root;
    const char *volume;
    const char *identity;  // what identityLabel holds afterwards
};

// Lets gtest print a case by its name instead of as raw bytes.
void PrintTo(const DiscoveryCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr UINT R = DRIVE_REMOVABLE;
// Identity of the reader found in SetUp; a failed search must still report it.
const char *const kEarlier = "EARLIER_READER";

class Discovery : public ::testing::TestWithParam<DiscoveryCase> {
protected:
    std::vector<std::unique_ptr<TempFolder>> folders;

    void SetUp() override
    {
        // A reader found before: a failed search must leave its identity label.
        auto earlier = std::make_unique<TempFolder>();
        earlier->write("R-DRIVER.DMP", status_file(kEarlier));
        platform::Drive d;
        d.letter = 'Z';
        d.label = "OLD";
        d.root = earlier->path();
        platform::set_test_drives({d});
        folders.push_back(std::move(earlier));
        // The hint z starts the search at Z, where this reader sits.
        ASSERT_TRUE(find_device("z"));

        std::vector<platform::Drive> drives;
        for (const DriveSetup &setup : GetParam().drives) {
            auto folder = std::make_unique<TempFolder>();
            if (!setup.identity.empty())
                folder->write("R-DRIVER.DMP", status_file(setup.identity));
            platform::Drive t;
            t.letter = setup.letter;
            t.type = setup.type;
            t.label = setup.label;
            t.root = folder->path();
            drives.push_back(t);
            folders.push_back(std::move(folder));
        }
        // Replaces the earlier drive list, so Z is gone and only the case's drives remain.
        platform::set_test_drives(drives);
    }
    void TearDown() override { platform::clear_test_drives(); }
};

TEST_P(Discovery, FindsTheFirstReaderFromTheHintsLetter)
{
    const DiscoveryCase &c = GetParam();
    EXPECT_EQ(find_device(c.hint), c.found);
    char root[20], volume[20], identity[20];
    get_device_root(root);
    get_volume_label(volume);
    get_identity_label(identity);
    EXPECT_STREQ(root, c.root);
    EXPECT_STREQ(volume, c.volume);
    EXPECT_STREQ(identity, c.identity);
}

// A lower-case hint starts the search at its own letter, so e: skips D and finds H. An upper-case
// hint or a null hint starts at A. A failed search leaves the identity label from before. A
// removable drive without a status file still leaves its root and volume label (D:, USBSTICK), and
// with no drives the root stays at the starting letter (C:, OLD).
INSTANTIATE_TEST_SUITE_P(
    Cases, Discovery,
    ::testing::Values(
        DiscoveryCase{"ReadersOnEAndF", {{'E', R, "READER_E", "N64_XKB03_FW312"},
                                         {'F', R, "READER_F", "N64_XKB03_FW315"}},
                      "c:", true, "E:", "READER_E", "N64_XKB03_FW312"},
        DiscoveryCase{"ReaderOnBIsNotFoundFromC", {{'B', R, "READER_B", "N64_XKB03_FW312"}},
                      "c:", false, "C:", "OLD", kEarlier},
        DiscoveryCase{"NullHintStartsAtA", {{'B', R, "READER_B", "N64_XKB03_FW312"}},
                      nullptr, true, "B:", "READER_B", "N64_XKB03_FW312"},
        DiscoveryCase{"UpperCaseHintStartsAtA", {{'B', R, "READER_B", "BOOT_XKBP2"}},
                      "C:", true, "B:", "READER_B", "BOOT_XKBP2"},
        DiscoveryCase{"LowerCaseHintSkipsEarlierLetters",
                      {{'D', R, "READER_D", "N64_XKB03_FW312"}, {'H', R, "READER_H", "BOOT_XKBP2"}},
                      "e:", true, "H:", "READER_H", "BOOT_XKBP2"},
        DiscoveryCase{"RemovableDriveWithoutStatusFileBeforeAReader",
                      {{'D', R, "USBSTICK", ""}, {'G', R, "READER_G", "N64_XKB03_FW312"}},
                      "c:", true, "G:", "READER_G", "N64_XKB03_FW312"},
        DiscoveryCase{"RemovableDriveWithoutStatusFileAlone", {{'D', R, "USBSTICK", ""}},
                      "c:", false, "D:", "USBSTICK", kEarlier},
        DiscoveryCase{"FixedDriveWithStatusFileIsPassedOver",
                      {{'D', DRIVE_FIXED, "FIXED", "N64_XKB03_FW312"},
                       {'E', R, "READER_E", "BOOT_XKBP2"}},
                      "c:", true, "E:", "READER_E", "BOOT_XKBP2"},
        DiscoveryCase{"NoDrivesLeaveTheStartingLetter", {}, "c:", false, "C:", "OLD", kEarlier}),
    [](const ::testing::TestParamInfo<DiscoveryCase> &info) { return info.param.name; });

class ReaderFiles : public ::testing::Test {
protected:
    TempFolder folder;
    // Puts one reader on drive E, with pattern(1024) as the status reply and identity as the
    // label, and finds it from c:.
    void attach(const std::string &label, const std::string &identity)
    {
        folder.write("R-DRIVER.DMP", status_file(identity, pattern(1024)));
        platform::Drive d;
        d.letter = 'E';
        d.label = label;
        d.root = folder.path();
        platform::set_test_drives({d});
        ASSERT_TRUE(find_device("c:"));
    }
    void TearDown() override { platform::clear_test_drives(); }
};

TEST_F(ReaderFiles, ALabelOfSixteenBytesComesOutNulTerminated)
{
    attach("N64READER", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // the status file holds more than 16
    char out[20];
    std::memset(out, 0x55, sizeof out);
    // Exactly 16 label bytes are copied, and bytes 16 to 19 are zeroed over the 0x55 fill.
    get_identity_label(out);
    EXPECT_EQ(std::string(out, 16), "ABCDEFGHIJKLMNOP");
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(out[i], 0) << i;
}

TEST_F(ReaderFiles, CopyOutsGiveAllTwentyBytesAndIgnoreNull)
{
    attach("N64READER", "N64_XKB03_FW312");
    // Each copy-out does nothing when given null.
    get_volume_label(nullptr);
    get_identity_label(nullptr);
    get_device_root(nullptr);
    char root[20];
    std::memset(root, 0x55, sizeof root);
    get_device_root(root);
    // The root copy fills all 20 bytes: E: followed by 18 NULs.
    EXPECT_EQ(std::string(root, 20), std::string("E:") + std::string(18, '\0'));
}

TEST_F(ReaderFiles, AFailingVolumeQueryKeepsTheLabelBefore)
{
    attach("FIRST", "N64_XKB03_FW312");
    TempFolder other;
    other.write("R-DRIVER.DMP", status_file("N64_XKB03_FW315"));
    platform::Drive d;
    d.letter = 'F';
    d.label = "SECOND";
    d.root = other.path();
    // Discovery still succeeds and takes the new identity, but the volume label from the first
    // reader stays.
    d.volumeQueryFails = true;
    platform::set_test_drives({d});
    ASSERT_TRUE(find_device("c:"));
    char volume[20];
    get_volume_label(volume);
    EXPECT_STREQ(volume, "FIRST");
    EXPECT_STREQ(identityLabel, "N64_XKB03_FW315");
}

TEST_F(ReaderFiles, ShortReadsDeliverTheBytesAskedForAndNoMore)
{
    attach("N64READER", "N64_XKB03_FW312");
    Bytes dst(8, 0xEE);
    // Only the 2 requested bytes are written; the read behind them is larger, as ReadShapes shows.
    EXPECT_EQ(read_status(0, dst.data(), 2), 2u);
    const Bytes reply = pattern(1024);
    EXPECT_EQ(dst, (Bytes{reply[0], reply[1], 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    Bytes label(16);
    // The label sits at IDENTITY_OFFSET in the status file. Its 16th byte is a NUL from
    // status_file's zero fill.
    EXPECT_EQ(read_status(IDENTITY_OFFSET, label.data(), 16), 16u);
    EXPECT_EQ(std::string(label.begin(), label.begin() + 15), "N64_XKB03_FW312");
}

TEST_F(ReaderFiles, AFileEndingWithinAShortReadGivesOnlyWhatItHolds)
{
    attach("N64READER", "N64_XKB03_FW312");
    folder.write("DUMP.ROM", pattern(0x2000 + 100, 9));
    Bytes dst(512, 0xEE);
    // The file holds 100 bytes past 0x2000, so a 512-byte request returns 100 and writes no more.
    EXPECT_EQ(read_data(0x2000, dst.data(), 512), 100u);
    const Bytes data = pattern(0x2000 + 100, 9);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 100, data.begin() + 0x2000));
    EXPECT_EQ(Bytes(dst.begin() + 100, dst.end()), Bytes(412, 0xEE));
}

TEST_F(ReaderFiles, LongReadsPassTheCountThrough)
{
    attach("N64READER", "N64_XKB03_FW312");
    const Bytes data = pattern(3000, 4);
    folder.write("DUMP.ROM", data);
    Bytes dst(4096, 0xEE);
    EXPECT_EQ(read_data_stream(dst.data(), 2048), 2048u);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 2048, data.begin()));
    // 3000 - 2048 = 952 bytes remain, so the count is what the file holds, not the 4096 asked for.
    EXPECT_EQ(read_data(2048, dst.data(), 4096), 3000u - 2048u);  // the file ends early
}

TEST_F(ReaderFiles, ReadsFailWithoutTouchingTheBufferWhenTheDriveIsGone)
{
    attach("N64READER", "N64_XKB03_FW312");
    platform::set_test_drives({});
    // Sizes below, at and above one kilobyte, so both the bounce-buffer path and the direct path
    // must fail without writing.
    for (uint32_t length : {2u, 512u, 1024u, 8192u}) {
        Bytes dst(8192, 0xEE);
        EXPECT_EQ(read_status(0, dst.data(), length), 0u) << length;
        EXPECT_EQ(read_data(0, dst.data(), length), 0u) << length;
        EXPECT_EQ(dst, Bytes(8192, 0xEE)) << length;
    }
}

TEST_F(ReaderFiles, AMissingFileReadsAsNothing)
{
    attach("N64READER", "N64_XKB03_FW312");  // no DUMP.ROM
    Bytes dst(16, 0xEE);
    EXPECT_EQ(read_data(0, dst.data(), 16), 0u);
    EXPECT_EQ(dst, Bytes(16, 0xEE));
    const std::string missing = folder.file("nothing.bin");
    // read_device_file takes a full path, and a missing file gives 0.
    EXPECT_EQ(read_device_file(missing.c_str(), dst.data(), 16, 0), 0u);
}

// What the link asks of the files: offsets, lengths and where the bytes go.
class ReadShapes : public ::testing::Test {
protected:
    std::shared_ptr<RecordingVolume> volume;
    void SetUp() override
    {
        volume = attach_recording_volume('E', "N64READER");
        volume->files["R-DRIVER.DMP"] = status_file("N64_XKB03_FW312", pattern(1024));
        volume->files["DUMP.ROM"] = pattern(0x10000, 2);
        ASSERT_TRUE(find_device("c:"));
        // Discovery's own read is cleared so each test sees only its own reads.
        volume->reads.clear();
    }
    void TearDown() override { platform::clear_test_drives(); }
};

TEST_F(ReadShapes, DiscoveryReadsOneSectorPairAtTheIdentityOffset)
{
    volume->reads.clear();
    ASSERT_TRUE(find_device("c:"));
    // A single 1024-byte read at the label's offset, not a read of the whole status file.
    ASSERT_EQ(volume->reads.size(), 1u);
    EXPECT_EQ(volume->reads[0].file, "R-DRIVER.DMP");
    EXPECT_EQ(volume->reads[0].offset, IDENTITY_OFFSET);
    EXPECT_EQ(volume->reads[0].length, 1024u);
}

TEST_F(ReadShapes, AStatusFileEndingWithinTheLabelGivesZerosForTheRest)
{
    uint8_t reply[2];
    ASSERT_EQ(read_status(0, reply, 2), 2u);  // the bounce buffer now holds an earlier reply
    Bytes &status = volume->files["R-DRIVER.DMP"];
    // The file now ends 4 bytes into the label.
    status.resize(IDENTITY_OFFSET + 4);
    ASSERT_TRUE(find_device("c:"));
    // The 4 bytes read are followed by 16 zeros, not by the earlier reply still in the bounce
    // buffer.
    EXPECT_EQ(std::string(identityLabel, 20), std::string("N64_") + std::string(16, '\0'));
    status.resize(IDENTITY_OFFSET);  // nothing at the label's offset: no reader
    // With no label bytes the search fails, and the label from before (N64_ then a NUL) stays.
    EXPECT_FALSE(find_device("c:"));
    EXPECT_EQ(std::string(identityLabel, 5), std::string("N64_") + '\0');
}

TEST_F(ReadShapes, ShortReadsAreWidenedToOneKilobyteInTheBounceBuffer)
{
    uint8_t dst[2];
    // A 2-byte request becomes one 1024-byte read at offset 0 into bounceBuffer, and only 2 bytes
    // are copied out.
    EXPECT_EQ(read_status(0, dst, 2), 2u);
    ASSERT_EQ(volume->reads.size(), 1u);
    EXPECT_EQ(volume->reads[0].offset, 0u);
    EXPECT_EQ(volume->reads[0].length, 1024u);
    EXPECT_EQ(volume->reads[0].dst, static_cast<const void *>(bounceBuffer));
}

TEST_F(ReadShapes, ReadsOfAKilobyteOrMoreGoStraightIntoTheCallersBuffer)
{
    for (uint32_t length : {1024u, 8192u}) {
        volume->reads.clear();
        Bytes dst(length);
        // The count is capped by the file's 0x8000 + 1024 bytes. Both lengths here fit, so each is
        // returned whole.
        EXPECT_EQ(read_status(0, dst.data(), length), std::min<uint32_t>(length, 0x8000 + 1024));
        ASSERT_EQ(volume->reads.size(), 1u);
        EXPECT_EQ(volume->reads[0].length, length);
        EXPECT_EQ(volume->reads[0].dst, static_cast<const void *>(dst.data()));
    }
}

TEST_F(ReadShapes, TheStreamIsAlwaysReadAtOffsetZero)
{
    Bytes dst(4096);
    // Each stream read starts at offset 0, whatever was read before.
    read_data_stream(dst.data(), 4096);
    read_data_stream(dst.data(), 16);
    ASSERT_EQ(volume->reads.size(), 2u);
    for (const auto &r : volume->reads) {
        EXPECT_EQ(r.file, "DUMP.ROM");
        EXPECT_EQ(r.offset, 0u);
    }
}

}  // namespace

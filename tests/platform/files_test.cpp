/*
 * Exercises the file calls against drive F, which maps onto a temporary folder, and drive H, which
 * is backed by an in-process RecordingVolume. The tests cover truncation by CREATE_ALWAYS,
 * failures of OPEN_EXISTING, unbuffered reads at unaligned offsets and lengths, and SetFilePointer
 * from all three origins. They also check that bytes written to a virtual volume reach it as one
 * command at CloseHandle.
 */
#include "platform/test_seam.h"
#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

class DriveFolder : public ::testing::Test {
protected:
    support::TempFolder temp;
    // This depends on member order: temp is declared first, so it is constructed before folder
    // reads its path.
    const std::string folder = temp.path();
    void SetUp() override
    {
        Drive d;
        d.letter = 'F';
        d.label = "N64READER";
        d.root = folder;
        set_test_drives({d});
    }
    void TearDown() override { clear_test_drives(); }
    void write_file(const std::string &name, const std::string &content)
    {
        std::ofstream(temp.file(name), std::ios::binary) << content;
    }
};

// Byte i is (i*7 + i/256) & 0xFF. Without the i/256 term the pattern would repeat every 256 bytes,
// so a read shifted by a multiple of 256 would still compare equal. With it, byte 256 is 1 while
// byte 0 is 0.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

}  // namespace

TEST_F(DriveFolder, CreateAlwaysReplacesTheFileAndReportsTheBytesWritten)
{
    // The 4096 old bytes make truncation visible, because afterwards the file must hold exactly
    // the 3 new bytes.
    write_file("CMD.CMD", std::string(4096, 'x'));
    HANDLE h = CreateFileA("F:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The non-text bytes 0x10 and 0x01 check that writes are binary.
    EXPECT_TRUE(WriteFile(h, "Z\x10\x01", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(support::load_text(temp.file("CMD.CMD")), std::string("Z\x10\x01", 3));
}

TEST_F(DriveFolder, OpenExistingOfAMissingFileFails)
{
    EXPECT_EQ(CreateFileA("F:\\R-DRIVER.DMP", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr),
              INVALID_HANDLE_VALUE);
    // Q is not in the table, so even CREATE_ALWAYS has nowhere to create the file.
    EXPECT_EQ(CreateFileA("Q:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

// Unbuffered reads at any offset and length deliver exactly the bytes asked for,
// whether the file system takes O_DIRECT or not.
TEST_F(DriveFolder, UnbufferedReadsDeliverTheRightBytesAtAnyAlignment)
{
    const std::string content = pattern(64 * 1024);
    write_file("R-DRIVER.DMP", content);
    // Reads past the end are short but still succeed. Offset 65436 with length 1024 yields 100
    // bytes, while offsets 65536 and 70000 yield 0, and SetFilePointer still accepts 70000.
    struct Case {
        LONG offset;
        DWORD length;
        DWORD expected;
    } cases[] = {{0, 1024, 1024}, {0x8000, 16, 16}, {0x8005, 2, 2}, {0x8005, 1024, 1024},
                 {0x2000, 8192, 8192}, {65536 - 100, 1024, 100}, {65536, 1024, 0}, {70000, 512, 0}};
    for (const Case &c : cases) {
        HANDLE h = CreateFileA("F:\\R-DRIVER.DMP", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(SetFilePointer(h, c.offset, nullptr, FILE_BEGIN), static_cast<DWORD>(c.offset));
        // The buffer is one byte longer and read into at +1, so the destination is never aligned.
        std::vector<char> buf(c.length + 1, '\x55');
        // Presetting got to 12345 makes a ReadFile that leaves the count untouched fail the check.
        DWORD got = 12345;
        EXPECT_TRUE(ReadFile(h, buf.data() + 1, c.length, &got, nullptr));  // deliberately unaligned
        EXPECT_EQ(got, c.expected) << c.offset << "+" << c.length;
        // std::min clamps the offset to the content size, so the 70000 case compares against
        // substr(65536, 0), an empty string.
        EXPECT_EQ(std::string(buf.data() + 1, got), content.substr(std::min<size_t>(c.offset, content.size()), got));
        EXPECT_TRUE(CloseHandle(h));
    }
}

TEST_F(DriveFolder, FilePointerMovesFromBeginCurrentAndEnd)
{
    write_file("DUMP.ROM", pattern(3000));
    HANDLE h = CreateFileA("F:\\DUMP.ROM", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // From the end of the 3000-byte file, -1000 gives 2000, and +24 from there gives 2024. A
    // further -5000 would go below zero, so that move is refused.
    EXPECT_EQ(SetFilePointer(h, -1000, nullptr, FILE_END), 2000u);
    EXPECT_EQ(SetFilePointer(h, 24, nullptr, FILE_CURRENT), 2024u);
    EXPECT_EQ(SetFilePointer(h, -5000, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    LONG high = 1;
    // Passing high = 1 asks for 4 GiB + 16. The call returns the low part and leaves high at 1,
    // even though the file is only 3000 bytes long.
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);  // 4 GiB + 16
    EXPECT_EQ(high, 1);
    EXPECT_TRUE(CloseHandle(h));
    // CloseHandle of INVALID_HANDLE_VALUE returns false.
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(VirtualVolumes, FilesOfAnInProcessVolumeReachIt)
{
    auto vol = std::make_shared<support::RecordingVolume>();
    const std::string label = "N64_XKB03_FW312";
    vol->files["R-DRIVER.DMP"] = support::Bytes(label.begin(), label.end());
    Drive d;
    d.letter = 'H';
    d.volume = vol;
    // Drive H has no root folder, only the volume, and this test is not a fixture, so it clears
    // the table itself at the end.
    set_test_drives({d});

    HANDLE w = CreateFileA("H:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(w, "abc", 3, &n, nullptr));
    // Nothing reaches the volume on WriteFile. The bytes arrive at CloseHandle as one command and
    // are also kept as the file CMD.CMD.
    EXPECT_TRUE(vol->commands.empty());
    EXPECT_TRUE(CloseHandle(w));
    EXPECT_EQ(vol->commands, (std::vector<support::Bytes>{support::Bytes{'a', 'b', 'c'}}));
    EXPECT_EQ(vol->files["CMD.CMD"], (support::Bytes{'a', 'b', 'c'}));

    // The lower-case letter and forward slash reach the same volume.
    HANDLE r = CreateFileA("h:/R-DRIVER.DMP", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    SetFilePointer(r, 4, nullptr, FILE_BEGIN);
    char buf[32] = {};
    // The read asks for 32 bytes from offset 4 of a 15-byte file, so it returns the 11 bytes left.
    EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "XKB03_FW312");
    CloseHandle(r);

    EXPECT_EQ(CreateFileA("H:\\MISSING", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    clear_test_drives();
}

/*
 * Exercises the thin file wrappers: QFile-based opening, sizing, reading and closing by UTF-8
 * path, and write handles that truncate.
 */
#include "device/file_wrappers.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/bytes.h"
#include "support/recording_volume.h"
#include "support/temp_folder.h"

using namespace device;
using namespace support;

namespace {

TEST(QFileWrappers, OpensByUtf8NameAndReadsWhatIsThere)
{
    TempFolder folder;
    const std::string name = "spar\xC3\xA9 \xE6\x97\xA5.sav";  // "sparé 日.sav"
    folder.write(name, pattern(300));
    QFile *file = qfile_open(folder.file(name).c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(qfile_size(file), 300);
    Bytes buffer(512, 0xEE);
    // Asking for 512 bytes from a 300-byte file gives 300 and leaves the rest of the buffer
    // untouched.
    EXPECT_EQ(qfile_read(file, buffer.data(), 512), 300);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 300, pattern(300).begin()));
    EXPECT_EQ(buffer[300], 0xEE);
    EXPECT_EQ(qfile_close(file), 0);
    // qfile_close closes the file but does not free it, so the caller deletes it.
    EXPECT_FALSE(file->isOpen());
    delete file;
}

TEST(QFileWrappers, MissingOrUnnamedFilesGiveNull)
{
    TempFolder folder;
    EXPECT_EQ(qfile_open(folder.file("missing.sav").c_str()), nullptr);
    EXPECT_EQ(qfile_open(nullptr), nullptr);
}

TEST(HandleWrappers, OpenForWriteEmptiesTheFileAndWritesThroughTheHandle)
{
    TempFolder folder;
    folder.write("out.bin", pattern(4000));
    // Opening for write empties an existing 4000-byte file at once, before any write.
    HANDLE handle = open_for_write(folder.file("out.bin").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(folder.read("out.bin").size(), 0u);
    const Bytes data = pattern(100, 5);
    EXPECT_EQ(write_handle(handle, data.data(), 100), 100u);
    EXPECT_EQ(close_handle(handle), 0);
    EXPECT_EQ(folder.read("out.bin"), data);
}

TEST(HandleWrappers, AnImpossiblePathGivesNull)
{
    TempFolder folder;
    // A path through missing folders gives a null handle rather than creating the folders.
    EXPECT_EQ(open_for_write(folder.file("no/such/folder/out.bin").c_str()), nullptr);
}

}  // namespace

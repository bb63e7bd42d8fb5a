// The edges of the reader's files and of its cartridge and save files: where
// DUMP.ROM ends, empty reads and writes, the command file read back in pieces,
// and the files the model refuses to take (so that nothing of them is lost).
#include "sim_test_support.h"

#include "sim/reader_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

std::unique_ptr<sim::ReaderFile> open_file(const std::shared_ptr<sim::ReaderModel> &model, sim::ReaderFileId id,
                                           bool write = false, bool truncate = false)
{
    return sim::ReaderFile::open(model, id, write, truncate);
}

TEST(ReaderEdges, DataFileEndsAtTheSizeItShows)
{
    auto model = std::make_shared<sim::ReaderModel>();
    const Bytes rom = demo_rom(256 * 1024);
    ASSERT_TRUE(model->load_cartridge(rom, sim::SaveType::None, ""));
    auto data = open_file(model, sim::ReaderFileId::Data);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), sim::DATA_FILE_SIZE);
    Bytes buffer(4096, 0xEE);
    // At or past the end: end of file, and the stream does not move.
    for (uint64_t offset : {sim::DATA_FILE_SIZE, sim::DATA_FILE_SIZE + 1, uint64_t(1) << 40}) {
        EXPECT_EQ(data->read(offset, buffer.data(), buffer.size()), 0) << offset;
        EXPECT_EQ(model->stream_position(), sim::N64_ROM_BASE) << offset;
    }
    // A read across the end delivers up to the end: the next stream bytes.
    ASSERT_EQ(data->read(sim::DATA_FILE_SIZE - 100, buffer.data(), buffer.size()), 100);
    EXPECT_TRUE(std::equal(rom.begin(), rom.begin() + 100, buffer.begin()));
    // Below the end every read still takes the next bytes, whatever its offset.
    ASSERT_EQ(data->read(0, buffer.data(), 50), 50);
    EXPECT_TRUE(std::equal(rom.begin() + 100, rom.begin() + 150, buffer.begin()));
}

TEST(ReaderEdges, EmptyReadsAndWritesChangeNothing)
{
    auto model = std::make_shared<sim::ReaderModel>();
    auto fresh = open_file(model, sim::ReaderFileId::Command, true, true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->write(0, nullptr, 0), 0);
    EXPECT_EQ(fresh->read(0, nullptr, 0), 0);
    EXPECT_TRUE(fresh->flush());
    EXPECT_EQ(model->counters().commandFiles, 0u);

    const Bytes init = command(sim::CMD_N64_INIT);
    ASSERT_EQ(fresh->write(0, init.data(), init.size()), 512);
    EXPECT_EQ(fresh->read(10, nullptr, 0), 0);
    ASSERT_TRUE(fresh->flush());
    EXPECT_EQ(model->counters().commandFiles, 1u);

    // Opened without truncating, an empty write does not send the stored command again.
    auto again = open_file(model, sim::ReaderFileId::Command, true, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->write(512, nullptr, 0), 0);
    EXPECT_TRUE(again->flush());
    EXPECT_EQ(model->counters().commandFiles, 1u);
    auto reader = open_file(model, sim::ReaderFileId::Command);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->read(0, nullptr, 0), 0);
}

TEST(ReaderEdges, CommandFileReadsBackInPieces)
{
    auto model = std::make_shared<sim::ReaderModel>();
    // Three sectors, one of them malformed: what was written is what reads back.
    Bytes content = command(sim::CMD_N64_INIT);
    Bytes bad(512, 0x11);
    content.insert(content.end(), bad.begin(), bad.end());
    const Bytes serial = command(sim::CMD_SYS_READ_SERIAL);
    content.insert(content.end(), serial.begin(), serial.end());
    {
        auto writer = open_file(model, sim::ReaderFileId::Command, true, true);
        ASSERT_EQ(writer->write(0, content.data(), content.size()), static_cast<int64_t>(content.size()));
        // The writer reads its own content before it is sent.
        Bytes mine(700);
        ASSERT_EQ(writer->read(1000, mine.data(), mine.size()), 536);
        EXPECT_TRUE(std::equal(content.begin() + 1000, content.end(), mine.begin()));
        ASSERT_TRUE(writer->flush());
    }
    auto reader = open_file(model, sim::ReaderFileId::Command);
    ASSERT_EQ(reader->size(), content.size());
    Bytes back;
    Bytes piece(100);
    for (uint64_t at = 0;;) {
        int64_t got = reader->read(at, piece.data(), piece.size());
        ASSERT_GE(got, 0);
        if (got == 0)
            break;
        back.insert(back.end(), piece.begin(), piece.begin() + got);
        at += static_cast<uint64_t>(got);
    }
    EXPECT_EQ(back, content);
}

struct SaveCase {
    sim::SaveType type;
    size_t fileSize;
    const char *sizes[2];  // how the message names the file's size and the type's size
};

TEST(ReaderEdges, SaveFileOfAnotherSizeIsRefusedAndKept)
{
    const SaveCase cases[] = {
        {sim::SaveType::Eeprom512, 32 * 1024, {"32 KiB", "512 bytes"}},
        {sim::SaveType::Sram32K, 512, {"512 bytes", "32 KiB"}},
        {sim::SaveType::Sram32K, 100, {"100 bytes", "32 KiB"}},
        {sim::SaveType::Sram32K, 0, {"0 bytes", "32 KiB"}},
        {sim::SaveType::FlashRam128K, 32 * 1024, {"32 KiB", "128 KiB"}},
        {sim::SaveType::Eeprom2K, 512, {"512 bytes", "2 KiB"}},
        {sim::SaveType::Eeprom512, 2048, {"2 KiB", "512 bytes"}},
    };
    for (const SaveCase &c : cases) {
        TempFolder dir;
        const std::string save = dir.file("game.sav");
        const Bytes original(c.fileSize, 0x6B);
        store(save, original);
        auto model = std::make_shared<sim::ReaderModel>();
        std::string error;
        EXPECT_FALSE(model->load_cartridge(demo_rom(256 * 1024), c.type, save, &error)) << c.fileSize;
        for (const char *size : c.sizes)
            EXPECT_NE(error.find(size), std::string::npos) << error;
        EXPECT_NE(error.find(democart::save_kind_name(c.type)), std::string::npos) << error;
        EXPECT_TRUE(model->rom().empty());
        EXPECT_EQ(load(save), original);
    }
}

TEST(ReaderEdges, SaveFileOfTheRightSizeIsTakenAsItIs)
{
    for (sim::SaveType type : {sim::SaveType::Sram32K, sim::SaveType::Eeprom512, sim::SaveType::Eeprom2K,
                               sim::SaveType::FlashRam128K}) {
        TempFolder dir;
        const std::string save = dir.file("game.sav");
        Bytes original(sim::save_size(type));
        for (size_t i = 0; i < original.size(); ++i)
            original[i] = static_cast<uint8_t>(i * 7);
        store(save, original);
        sim::ReaderModel model;
        std::string error;
        ASSERT_TRUE(model.load_cartridge(demo_rom(256 * 1024), type, save, &error)) << error;
        EXPECT_EQ(model.save_memory(), original);
    }
}

TEST(ReaderEdges, SaveThatCouldNeverBeWrittenIsRefused)
{
    TempFolder dir;
    mkdir(dir.file("folder").c_str(), 0755);
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {dir.file("missing/game.sav"), "does not exist"},
        {dir.file("folder"), "is not a regular file"},
    };
    for (const auto &c : cases) {
        sim::ReaderModel model;
        std::string error;
        EXPECT_FALSE(model.load_cartridge(demo_rom(256 * 1024), sim::SaveType::Sram32K, c.path, &error)) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_FALSE(exists(dir.file("missing")));
}

TEST(ReaderEdges, CartridgeFileIsCheckedBeforeItIsRead)
{
    TempFolder dir;
    mkdir(dir.file("folder").c_str(), 0755);
    const Bytes rom = demo_rom(256 * 1024);
    {
        // A valid header in front of a sparse file larger than any cartridge.
        std::ofstream huge(dir.file("huge.z64"), std::ios::binary);
        huge.write(reinterpret_cast<const char *>(rom.data()), 4096);
    }
    ASSERT_EQ(truncate(dir.file("huge.z64").c_str(), (64 << 20) + 1), 0);
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {dir.file("folder"), "is not a regular file"},
        {dir.file("huge.z64"), "largest cartridge is 64 MiB"},
    };
    for (const auto &c : cases) {
        sim::ReaderModel model;
        std::string error;
        EXPECT_FALSE(model.load_cartridge_file(c.path, sim::SaveType::None, "", &error)) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(model.rom().empty());
    }
    // The largest cartridge itself is taken.
    ASSERT_EQ(truncate(dir.file("huge.z64").c_str(), 64 << 20), 0);
    sim::ReaderModel model;
    std::string error;
    EXPECT_TRUE(model.load_cartridge_file(dir.file("huge.z64"), sim::SaveType::None, "", &error)) << error;
    EXPECT_EQ(model.rom().size(), 64u << 20);
}

}  // namespace

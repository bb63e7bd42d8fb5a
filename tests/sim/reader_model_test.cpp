// The reader model on its own: what only the test side can see (the command
// log, counters, the clock of the restart) and the cartridge and save files.
#include "sim_test_support.h"

#include "media/firmware_image.h"
#include "sim/inprocess_volume.h"
#include "sim/reader_files.h"
#include "platform/test_seam.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace simtest;

namespace {

// Gives the model a clock the test moves by hand: nowMs returns whatever `*now` holds, which
// starts at 5000, and a test advances time by adding to `*now`. `now` is set by its member
// initializer before the constructor body runs, so the copy taken there is never null.
struct ClockedModel {
    explicit ClockedModel(sim::ReaderOptions options = sim::ReaderOptions())
    {
        // The lambda captures a copy of the shared pointer rather than `this`, so the counter
        // stays alive as long as the model keeps the function, even if this ClockedModel is copied
        // or goes away first.
        auto clock = now;
        options.nowMs = [clock] { return *clock; };
        model = std::make_shared<sim::ReaderModel>(options);
    }
    std::shared_ptr<uint64_t> now = std::make_shared<uint64_t>(5000);
    std::shared_ptr<sim::ReaderModel> model;
};

class ModelTest : public ::testing::Test {
protected:
    // Clears the platform's test drives after every test, so a drive table one test leaves behind
    // is not seen by the next.
    void TearDown() override { platform::clear_test_drives(); }
};

// With a 1500 ms restart delay, the drive stays gone until the clock has moved the full 1500 ms,
// and because bootFlagSet is on it comes back in Boot mode rather than Firmware.
TEST_F(ModelTest, DriveIsGoneForExactlyTheRestartDelay)
{
    sim::ReaderOptions options;
    options.restartDelayMs = 1500;
    options.bootFlagSet = true;
    ClockedModel m(options);
    sim::attach_reader(LETTER, m.model);
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);
    *m.now += 1499;
    // At 1499 ms, one short of the delay, R-DRIVER.DMP cannot be opened and the mode has not
    // changed yet.
    EXPECT_FALSE(drive_answers());
    EXPECT_EQ(m.model->mode(), sim::Mode::Firmware);
    *m.now += 1;
    EXPECT_TRUE(drive_answers());
    EXPECT_EQ(m.model->mode(), sim::Mode::Boot);
    EXPECT_EQ(identity(), "BOOT_XKBP2");
    // The open attempted at 1499 ms is what this counter records.
    EXPECT_GE(m.model->counters().failedOpens, 1u);
}

// A DUMP.ROM handle opened before the reboot yields no data once the reboot has been sent, even
// though the handle itself is still open.
TEST_F(ModelTest, HandleOpenedBeforeARestartFailsDuringIt)
{
    ClockedModel m;
    ASSERT_TRUE(m.model->load_cartridge(demo_rom(256 * 1024), sim::SaveType::None, ""));
    sim::attach_reader(LETTER, m.model);
    HANDLE data = CreateFileA("E:\\DUMP.ROM", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
    ASSERT_NE(data, INVALID_HANDLE_VALUE);
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);
    Bytes buffer(1024);
    // Preset to 99 so the check below proves ReadFile actually wrote 0 rather than leaving the
    // value untouched.
    DWORD got = 99;
    ReadFile(data, buffer.data(), 1024, &got, nullptr);
    EXPECT_EQ(got, 0u);
    CloseHandle(data);
}

// Nothing runs while CMD.CMD is open: two WriteFile calls leave the log empty and the stream at
// its base, and only CloseHandle turns the 1024 bytes into one command file whose two sectors then
// run in order.
TEST_F(ModelTest, CommandIsCarriedOutWhenTheFileIsClosed)
{
    ClockedModel m;
    sim::attach_reader(LETTER, m.model);
    HANDLE h = CreateFileA("E:\\CMD.CMD", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const Bytes first = command_at(sim::CMD_N64_SET_ADDRESS, 0x10000200);
    const Bytes second = command_at(sim::CMD_N64_SET_ADDRESS, 0x10000400);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, first.data(), 512, &written, nullptr));
    ASSERT_TRUE(WriteFile(h, second.data(), 512, &written, nullptr));
    EXPECT_TRUE(m.model->log().empty());
    EXPECT_EQ(m.model->stream_position(), sim::N64_ROM_BASE);
    CloseHandle(h);
    // Both writes form one command file of two sectors.
    ASSERT_EQ(m.model->log().size(), 2u);
    EXPECT_EQ(m.model->stream_position(), 0x10000400u);
    EXPECT_EQ(m.model->counters().commandFiles, 1u);
}

// A reboot ends the command file: the SET_ADDRESS sector after it is never carried out or logged,
// so after the clock moves on the stream is still at N64_ROM_BASE.
TEST_F(ModelTest, CommandsBeyondARestartInTheSameFileAreLost)
{
    ClockedModel m;
    sim::attach_reader(LETTER, m.model);
    Bytes both = command(sim::CMD_SYS_REBOOT);
    Bytes init = command_at(sim::CMD_N64_SET_ADDRESS, 0x10000400);
    both.insert(both.end(), init.begin(), init.end());
    ASSERT_EQ(send(both), 1024u);
    *m.now += 1500;
    EXPECT_EQ(m.model->stream_position(), sim::N64_ROM_BASE);
    EXPECT_EQ(m.model->log().size(), 1u);
}

// Six sends make six command files. The log gets 1 + 1 + 2 + 0 + 1 + 1 = 6 entries, because the
// sector with a wrong CRC is left out and so is the torn tail. The refusals are one SRAM write
// plus two EEPROM halves, giving 3.
TEST_F(ModelTest, LogRecordsDecodedParametersAndCounters)
{
    ClockedModel m;
    sim::attach_reader(LETTER, m.model);
    Bytes bad = command(sim::CMD_N64_INIT);
    // Flipping a bit after stamp() leaves the stored CRC stale, so the sector fails its check.
    bad[300] ^= 0x40;
    Bytes torn = command(sim::CMD_N64_INIT);
    // 700 bytes is one whole sector plus a 188-byte tail that can never form a sector.
    torn.resize(700, 0);
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, 0x10001234)), 512u);
    ASSERT_EQ(send(n64_write_words({{0x08000000, 0xABCD}})), 512u);  // no SRAM: refused
    ASSERT_EQ(send(eeprom_write(Bytes(512, 1), 2)), 1024u);        // no EEPROM: refused twice
    ASSERT_EQ(send(bad), 512u);
    ASSERT_EQ(send(torn), 700u);
    ASSERT_EQ(send(command(0x10FE)), 512u);

    auto log = m.model->log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].name, "CMD_N64_SET_ADDRESS");
    EXPECT_EQ(log[0].group, 0x10);
    EXPECT_EQ(log[0].code, 0x02);
    EXPECT_EQ(log[0].address, 0x10001234u);
    EXPECT_EQ(log[0].outcome, sim::Outcome::Done);
    EXPECT_EQ(log[1].address, 0x08000000u);
    // length and value are the fields n64_write_words puts at bytes 7 and 9.
    EXPECT_EQ(log[1].length, 2u);
    EXPECT_EQ(log[1].value, 0xABCDu);
    EXPECT_EQ(log[1].outcome, sim::Outcome::Refused);
    // The second EEPROM half carries offset 256 at byte 4, and its type 2 sits at byte 8, logged
    // as value.
    EXPECT_EQ(log[3].offset, 256u);
    EXPECT_EQ(log[3].value, 2u);
    EXPECT_EQ(log[4].name, "CMD_N64_INIT");  // the whole sector before the torn tail
    EXPECT_EQ(log[5].name, "");
    EXPECT_EQ(log[5].outcome, sim::Outcome::Ignored);

    sim::ReaderCounters c = m.model->counters();
    EXPECT_EQ(c.badSectors, 2u);  // wrong CRC, torn tail
    EXPECT_EQ(c.ignoredCommands, 1u);
    EXPECT_EQ(c.refusedCommands, 3u);
    EXPECT_EQ(c.commandFiles, 6u);
}

// The same image stored in Z64, V64 and N64 byte order loads each time to bytes equal to the
// unconverted ROM.
TEST_F(ModelTest, CartridgeInAnyByteOrderIsKeptInNativeOrder)
{
    const Bytes rom = demo_rom(256 * 1024);
    TempFolder dir;
    for (auto order : {democart::ByteOrder::Z64, democart::ByteOrder::V64, democart::ByteOrder::N64}) {
        Bytes file = rom;
        democart::convert_byte_order(file, order);
        const std::string path = dir.file(std::string("cart.") + democart::byte_order_name(order));
        store(path, file);
        sim::ReaderModel model;
        std::string error;
        ASSERT_TRUE(model.load_cartridge_file(path, sim::SaveType::None, "", &error)) << error;
        EXPECT_EQ(model.rom(), rom) << democart::byte_order_name(order);
    }
}

TEST_F(ModelTest, NotACartridgeIsRefusedWithAReason)
{
    TempFolder dir;
    sim::ReaderModel model;
    std::string error;
    Bytes text = {'h', 'e', 'l', 'l', 'o', '!', '!', '!'};
    EXPECT_FALSE(model.load_cartridge(text, sim::SaveType::None, "", &error));
    // The message quotes the data's first four bytes in hex.
    EXPECT_NE(error.find("68 65 6C 6C"), std::string::npos) << error;
    EXPECT_FALSE(model.load_cartridge(Bytes{0x80, 0x37}, sim::SaveType::None, "", &error));
    EXPECT_FALSE(model.load_cartridge_file(dir.file("missing.z64"), sim::SaveType::None, "", &error));
    EXPECT_NE(error.find("missing.z64"), std::string::npos) << error;
    EXPECT_TRUE(model.rom().empty());
}

// With no save file on disk, the save starts as 32 KiB of 0xFF and no file is created. A leftover
// `.tmp` is removed when the cartridge loads. A write that stores bytes the save already holds
// causes no rewrite.
TEST_F(ModelTest, SaveFileIsReadAndOnlyWrittenOnChange)
{
    TempFolder dir;
    const std::string save = dir.file("game.sav");
    {
        sim::ReaderModel model;
        ASSERT_TRUE(model.load_cartridge(demo_rom(256 * 1024), sim::SaveType::Sram32K, save));
        EXPECT_EQ(model.save_memory(), Bytes(32 * 1024, 0xFF));
        EXPECT_FALSE(exists(save));  // nothing changed yet
    }
    Bytes expected(32 * 1024, 0xFF);
    std::fill(expected.begin(), expected.begin() + 100, 0x11);
    store(save, expected);
    store(save + ".tmp", Bytes(5, 0x22));     // left by a rewrite that was cut short
    ClockedModel m;
    ASSERT_TRUE(m.model->load_cartridge(demo_rom(256 * 1024), sim::SaveType::Sram32K, save));
    EXPECT_FALSE(exists(save + ".tmp"));
    EXPECT_EQ(m.model->save_memory(), expected);

    sim::attach_reader(LETTER, m.model);
    // 0x08000000 maps to save offset 0, whose first two bytes are already 0x11 0x11, so saveWrites
    // stays 0.
    ASSERT_EQ(send(n64_write_words({{0x08000000, 0x1111}})), 512u);  // same bytes: no rewrite
    EXPECT_EQ(m.model->counters().saveWrites, 0u);
    // 0x08000200 - 0x08000000 = 0x200. The word is stored high byte first, so 0xCA lands at 0x200
    // and 0xFE at 0x201.
    ASSERT_EQ(send(n64_write_words({{0x08000200, 0xCAFE}})), 512u);
    expected[0x200] = 0xCA;
    expected[0x201] = 0xFE;
    EXPECT_EQ(load(save), expected);  // the whole save
    EXPECT_FALSE(exists(save + ".tmp"));
    EXPECT_EQ(m.model->counters().saveWrites, 1u);
}

// When the save folder vanishes, the EEPROM write still reaches save memory and a later read
// returns it. Only saveWriteErrors records that the file could not be written.
TEST_F(ModelTest, UnwritableSaveFileIsCountedAndTheReaderGoesOn)
{
    TempFolder dir;
    ClockedModel m;
    const std::string folder = dir.file("saves");
    mkdir(folder.c_str(), 0755);
    const std::string save = folder + "/game.sav";
    ASSERT_TRUE(m.model->load_cartridge(demo_rom(256 * 1024), sim::SaveType::Eeprom512, save));
    rmdir(folder.c_str());  // the folder goes away while the reader runs
    sim::attach_reader(LETTER, m.model);
    Bytes block(512, 0x42);
    ASSERT_EQ(send(eeprom_write(block, 1)), 1024u);
    EXPECT_EQ(m.model->save_memory(), block);
    EXPECT_EQ(m.model->counters().saveWriteErrors, 1u);
    ASSERT_EQ(send(eeprom_read(1)), 512u);
    EXPECT_EQ(reply(512), block);
}

// The identity comes from firmwareLabel when that is given. With a flash image, it is the label
// make_image was built with, and the image is handed back unchanged.
TEST_F(ModelTest, IdentityComesFromTheApplicationImage)
{
    sim::ReaderOptions byLabel;
    byLabel.firmwareLabel = "N64_XKB03_FW299";
    EXPECT_EQ(sim::ReaderModel(byLabel).identity_label(), "N64_XKB03_FW299");

    sim::ReaderOptions byImage;
    byImage.flashImage = fwimage::make_image("N64_XKB03_FW315");
    sim::ReaderModel model(byImage);
    EXPECT_EQ(model.identity_label(), "N64_XKB03_FW315");
    EXPECT_EQ(model.application_image(), byImage.flashImage);
}

}  // namespace

// The reader's command table, driven through its files exactly as the programs
// do, once through the in-process volume and once through a real mount.
#include "sim_test_support.h"

#include "media/firmware_image.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace simtest;
using sim::N64_ROM_BASE;
using sim::N64_SAVE_BASE;

namespace {

using support::slice;

// Builds n deterministic bytes as seed + 7i + i/256, truncated to 8 bits. Because 7 * 256 is a
// multiple of 256, the i >> 8 term is what keeps each 256-byte span different; without it a block
// read from the wrong 256-byte offset would still compare equal. For example, seed 3 gives 3 at i
// = 0 and 4 at i = 256.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// What the open bus shows at an address.
uint8_t open_bus(uint32_t a)
{
    // Clears bit 0 and keeps the low 16 bits of the address; an even address shows the high byte
    // of that halfword and an odd one the low byte. For low bits 0x1234 this gives 0x12, then 0x34
    // at 0x1235, then 0x12 and 0x36 at 0x1236 and 0x1237.
    const uint16_t word = static_cast<uint16_t>(a & ~1u);
    return static_cast<uint8_t>((a & 1) ? word : word >> 8);
}

// Sends the checksum command as one 512-byte sector and reads the two-byte reply low byte first. A
// short reply yields 0, after the failed expectation has already been recorded.
uint16_t reported_checksum(uint32_t address)
{
    EXPECT_EQ(send(command_at(sim::CMD_SYS_FLASH_CHECKSUM, address)), 512u);
    Bytes r = reply(2);
    return r.size() == 2 ? static_cast<uint16_t>(r[0] | (r[1] << 8)) : 0;
}

// The checksum of a 1 KiB block filled with one value; with 0xFF it is what an erased block
// reports.
uint16_t crc_of_fill(uint8_t value)
{
    Bytes b(1024, value);
    return fwimage::block_checksum(b.data());
}

// Start address of 1 KiB application block b, so block 5 lies 0x1400 past FLASH_APP_BASE.
uint32_t app_block(int b)
{
    return sim::FLASH_APP_BASE + static_cast<uint32_t>(b) * 1024;
}

// A block of the firmware image as the updater sends it: combined with the serial.
Bytes combined_block(const Bytes &image, int b, const std::array<uint8_t, 8> &serial)
{
    // Each byte is XORed with the serial byte chosen by its offset in the whole image, not in the
    // block. For block 5, byte 3 uses serial[(5120 + 3) % 8] = serial[3]. The tests expect the
    // plain block's checksum after sending this, so the drive must reverse the combination.
    Bytes block = slice(image, static_cast<size_t>(b) * 1024, 1024);
    for (size_t j = 0; j < block.size(); ++j)
        block[j] ^= serial[(static_cast<size_t>(b) * 1024 + j) % 8];
    return block;
}

Bytes boot_flag_now()
{
    // Four reply bytes: 'B','O','O','T' when the flag is set, four 0xFF bytes when it is clear.
    send(command(sim::CMD_SYS_READ_BOOT_FLAG));
    return reply(4);
}

// Each test runs once per Backend and calls START with its own setup, so all commands below go
// through whichever drive that backend provides.
class ReaderCommands : public ::testing::TestWithParam<Backend> {
protected:
    void start(const SimSetup &setup)
    {
        std::string why;
        // The mounted backend needs a real mount; when that is impossible the test is skipped with
        // the reason can_mount gives.
        if (GetParam() == Backend::Mounted && !can_mount(&why))
            GTEST_SKIP() << why;
        drive_.reset();  // its end clears the drive table: before the next one is set up
        drive_ = std::make_unique<SimDrive>(GetParam(), setup);
        // A failed assertion here only leaves start(), which is why START checks for it
        // afterwards.
        ASSERT_TRUE(drive_->ok()) << drive_->error();
    }
    // Destroys the drive even when a test returned early, so its drive table is cleared before the
    // next test sets one up.
    void TearDown() override { drive_.reset(); }

    std::unique_ptr<SimDrive> drive_;
};

// GTEST_SKIP and ASSERT inside start() return only from start(), so the macro re-checks and
// returns from the test body. The do/while(0) makes the macro a single statement. Calling it
// again, as the loop in the save-window test does, replaces the previous drive.
#define START(setup)                                   \
    do {                                               \
        start(setup);                                  \
        if (IsSkipped() || HasFatalFailure())          \
            return;                                    \
    } while (0)

// A 1 MiB demo ROM with every other setup field left at its default.
SimSetup with_rom(Bytes rom = demo_rom(1 << 20))
{
    SimSetup s;
    s.rom = std::move(rom);
    return s;
}

TEST_P(ReaderCommands, StatusFileHoldsLabelDescriptionAndEmptyReply)
{
    START(with_rom());
    EXPECT_EQ(identity(), "N64_XKB03_FW312");
    Bytes second;
    // The 1 KiB at 0x2000 begins with a description and ends in zero padding.
    ASSERT_TRUE(read_file("R-DRIVER.DMP", 0x2000, 1024, second));
    ASSERT_EQ(second.size(), 1024u);
    EXPECT_NE(second[0], 0);
    EXPECT_EQ(second[1023], 0);  // zero-padded
    // No command has been sent yet, so the reply area is still all zeros.
    EXPECT_EQ(reply(1024), Bytes(1024, 0));
    // The label is NUL-padded and followed by zeros up to the end of the 64 KiB.
    Bytes label;
    ASSERT_TRUE(read_file("R-DRIVER.DMP", 0x8000, 0x8000, label));
    ASSERT_EQ(label.size(), 0x8000u);
    EXPECT_EQ(std::string(label.begin(), label.begin() + 15), "N64_XKB03_FW312");
    EXPECT_EQ(Bytes(label.begin() + 15, label.end()), Bytes(0x8000 - 15, 0));
    Bytes past;
    // 0x10000 is the end of the 64 KiB status file, so nothing is read.
    ASSERT_TRUE(read_file("R-DRIVER.DMP", 0x10000, 1024, past));
    EXPECT_TRUE(past.empty());
}

TEST_P(ReaderCommands, StatusAndDataFilesRefuseWriting)
{
    START(with_rom());
    // Both files must refuse GENERIC_WRITE; any handle that opens anyway is closed so it cannot
    // outlive the check.
    for (const char *name : {"E:\\R-DRIVER.DMP", "E:\\DUMP.ROM"}) {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << name;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // The refused opens must leave the status file readable.
    EXPECT_EQ(identity(), "N64_XKB03_FW312");
}

TEST_P(ReaderCommands, CommandFileHoldsTheLastCommand)
{
    START(with_rom());
    Bytes init = command(sim::CMD_N64_INIT);
    ASSERT_EQ(send(init), 512u);
    Bytes back;
    ASSERT_TRUE(read_file("CMD.CMD", 0, 4096, back));
    // CMD.CMD reads back exactly the last command written.
    EXPECT_EQ(back, init);
    // An empty command file carries nothing out.
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x40)), 512u);
    EXPECT_EQ(send(Bytes()), 0u);
    ASSERT_TRUE(read_file("CMD.CMD", 0, 4096, back));
    EXPECT_TRUE(back.empty());
    // The stream still starts at 0x40, so the empty write did not reset the address. The
    // comparison rebuilds the ROM with with_rom(), so it relies on demo_rom giving the same bytes
    // for the same size.
    EXPECT_EQ(read_stream(1024), slice(with_rom().rom, 0x40, 1024));
}

TEST_P(ReaderCommands, DataStreamFollowsInitAndSetAddress)
{
    const Bytes rom = demo_rom(1 << 20);
    START(with_rom(rom));
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    EXPECT_EQ(read_stream(512), slice(rom, 0, 512));
    EXPECT_EQ(read_stream(1024), slice(rom, 512, 1024));  // every read takes the next bytes
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x1000)), 512u);
    EXPECT_EQ(read_stream(8192), slice(rom, 0x1000, 8192));
    // INIT sends the stream back to ROM offset 0.
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    EXPECT_EQ(read_stream(1024), slice(rom, 0, 1024));
    // The offset of a read does not matter: it takes the next bytes all the same.
    Bytes far;
    ASSERT_TRUE(read_file("DUMP.ROM", 0x200000, 1024, far));
    // The previous read took bytes 0..1023, so this one gets 1024..2047 whatever file offset it
    // names.
    EXPECT_EQ(far, slice(rom, 1024, 1024));
}

TEST_P(ReaderCommands, OpenBusPastTheRomAndWithoutSaveMemory)
{
    const Bytes rom = demo_rom(64 * 1024);
    START(with_rom(rom));
    // First address past the ROM, 64 KiB above N64_ROM_BASE.
    const uint32_t end = N64_ROM_BASE + static_cast<uint32_t>(rom.size());
    // Starting two bytes early makes the first two bytes come from the ROM and the rest from the
    // open bus.
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, end - 2)), 512u);
    Bytes got = read_stream(1024);
    ASSERT_EQ(got.size(), 1024u);
    EXPECT_EQ(got[0], rom[rom.size() - 2]);
    EXPECT_EQ(got[1], rom[rom.size() - 1]);
    for (uint32_t i = 2; i < got.size(); ++i)
        ASSERT_EQ(got[i], open_bus(end - 2 + i)) << "byte " << i;

    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_SAVE_BASE + 0x1234)), 512u);
    got = read_stream(1024);
    ASSERT_EQ(got.size(), 1024u);
    // Without save memory the window shows the open bus: 0x1234 gives 0x12, 0x1235 gives 0x34,
    // 0x1236 gives 0x12 and 0x1237 gives 0x36.
    EXPECT_EQ(got[0], 0x12);
    EXPECT_EQ(got[1], 0x34);
    EXPECT_EQ(got[2], 0x12);
    EXPECT_EQ(got[3], 0x36);
}

TEST_P(ReaderCommands, SaveWindowShowsSramOrFlashRamMirroredAndOtherwiseTheOpenBus)
{
    struct Case {
        sim::SaveType type;
        bool onTheBus;  // SRAM and FlashRAM answer at 0x08000000; EEPROM does not
    } cases[] = {
        {sim::SaveType::None, false},
        {sim::SaveType::Eeprom2K, false},
        {sim::SaveType::Sram32K, true},
        {sim::SaveType::FlashRam128K, true},
    };
    // START runs inside the loop, so each save type gets a fresh drive; the previous one is reset
    // first.
    for (const Case &c : cases) {
        SimSetup setup = with_rom();
        setup.saveType = c.type;
        // For SaveType::None the pattern is sized by save_size and is not read back, because that
        // case expects the open bus.
        setup.initialSave = pattern(sim::save_size(c.type), 77);
        START(setup);
        const uint32_t size = static_cast<uint32_t>(sim::save_size(c.type));
        // The start of the window and its first mirror (the open bus for no save memory).
        for (uint32_t at : {N64_SAVE_BASE + 0x10, N64_SAVE_BASE + (size ? size : 0x8000) + 0x10}) {
            ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, at)), 512u);
            const Bytes got = read_stream(1024);
            ASSERT_EQ(got.size(), 1024u);
            // Only the first 32 bytes are checked. Both probe addresses sit 0x10 into a copy of
            // the save, so both compare against initialSave from 0x10.
            for (uint32_t i = 0; i < 32; ++i) {
                const uint8_t expected = c.onTheBus ? setup.initialSave[0x10 + i] : open_bus(at + i);
                ASSERT_EQ(got[i], expected) << democart::save_kind_name(c.type) << " at " << std::hex << at + i;
            }
        }
    }
}

TEST_P(ReaderCommands, SramTakesWordsAndBlocksAndRewritesTheSaveFile)
{
    SimSetup setup = with_rom();
    setup.saveType = sim::SaveType::Sram32K;
    setup.initialSave = pattern(32 * 1024, 3);
    START(setup);
    Bytes expected = setup.initialSave;

    // Word form: the value arrives low byte first and is stored high byte first.
    ASSERT_EQ(send(n64_write_words({{N64_SAVE_BASE + 0x10, 0xBEEF}, {N64_SAVE_BASE + 0x12, 0x0102}})), 1024u);
    expected[0x10] = 0xBE;
    expected[0x11] = 0xEF;
    expected[0x12] = 0x01;
    expected[0x13] = 0x02;
    // Block form in chunks of the largest size a sector holds.
    Bytes block = pattern(1200, 99);
    // With 501-byte chunks, 1200 bytes split into 501 + 501 + 198, which is three sectors.
    ASSERT_EQ(send(n64_write_block(N64_SAVE_BASE + 0x100, block, 501)), 3 * 512u);
    std::copy(block.begin(), block.end(), expected.begin() + 0x100);

    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_SAVE_BASE)), 512u);
    // The whole 32 KiB reads back with both the word and the block writes applied.
    EXPECT_EQ(read_stream(32 * 1024), expected);
    // SRAM is mirrored over its size.
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_SAVE_BASE + 0x8000)), 512u);
    EXPECT_EQ(read_stream(1024), slice(expected, 0, 1024));
    // The save file on disk matches as well, so writes persist beyond the in-memory copy.
    EXPECT_EQ(load(drive_->save_path()), expected);
}

TEST_P(ReaderCommands, SramWriteStoresOnlyTheBytesThatLandInItsWindow)
{
    SimSetup setup = with_rom();
    setup.saveType = sim::SaveType::Sram32K;
    setup.initialSave = pattern(32 * 1024, 3);
    START(setup);
    const Bytes data = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    struct Case {
        const char *what;
        uint32_t address;
        // Earlier bytes of data fall outside the save window and are dropped.
        size_t firstStored;  // index into data of the first byte that reaches SRAM
        size_t at;           // where it lands in the save memory
    } cases[] = {
        {"spills over into the ROM", N64_ROM_BASE - 2, 0, 0x7FFE},  // the SRAM's last mirror
        {"starts below the save window", N64_SAVE_BASE - 4, 4, 0},
        {"wraps at the SRAM's end", N64_SAVE_BASE + 0x7FFD, 0, 0x7FFD},
    };
    Bytes expected = setup.initialSave;
    // expected is never reset, so each case builds on the changes the cases before it made.
    for (const Case &c : cases) {
        ASSERT_EQ(send(n64_write_block(c.address, data, data.size())), 512u) << c.what;
        // The first case stores bytes 0 and 1 at 0x7FFE and 0x7FFF, then stops at N64_ROM_BASE.
        // The second skips 4 bytes and stores 0xA5 and 0xA6 at 0 and 1. The third stores at
        // 0x7FFD..0x7FFF and wraps to 0..2 through the modulo.
        for (size_t j = c.firstStored; j < data.size(); ++j) {
            const uint32_t a = c.address + static_cast<uint32_t>(j);
            // Bytes at or past N64_ROM_BASE never reach SRAM, so the loop stops there.
            if (a >= N64_ROM_BASE)
                break;
            expected[(c.at + j - c.firstStored) % expected.size()] = data[j];
        }
        EXPECT_EQ(load(drive_->save_path()), expected) << c.what;
    }
    // The ROM behind the SRAM window is untouched as well.
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    // After INIT the ROM start still reads as built, so the four bytes that spilled past the first
    // case's SRAM window were not stored into the ROM.
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
}

TEST_P(ReaderCommands, FlashRamIsReadableAndTakesOnlyCommandWords)
{
    SimSetup setup = with_rom();
    setup.saveType = sim::SaveType::FlashRam128K;
    setup.initialSave = pattern(128 * 1024, 17);
    START(setup);
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_SAVE_BASE)), 512u);
    // All 128 KiB of FlashRAM read back through the save window.
    EXPECT_EQ(read_stream(128 * 1024), setup.initialSave);

    // A single word to the command register is accepted as one sector and is logged.
    ASSERT_EQ(send(n64_write_words({{sim::FLASHRAM_COMMAND_REGISTER, 0xD200}})), 512u);
    // A block write into the FlashRAM data area is refused, as the log check below shows.
    ASSERT_EQ(send(n64_write_block(N64_SAVE_BASE, pattern(100, 1), 100)), 512u);
    const std::string log = drive_->log_text();
    EXPECT_NE(log.find("FlashRAM command register"), std::string::npos) << log;
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_SAVE_BASE)), 512u);
    // Memory and save file are both unchanged after the refused block write.
    EXPECT_EQ(read_stream(4096), slice(setup.initialSave, 0, 4096));
    EXPECT_EQ(load(drive_->save_path()), setup.initialSave);
}

TEST_P(ReaderCommands, EepromBlocksFollowThePointerAndTheTypeMustMatch)
{
    SimSetup setup = with_rom();
    setup.saveType = sim::SaveType::Eeprom2K;
    setup.initialSave = pattern(2048, 40);
    START(setup);
    const Bytes &e = setup.initialSave;
    // INIT puts the EEPROM block pointer back at block 0.
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    // 2048 bytes make four 512-byte blocks, so the fifth read returns block 0 again.
    for (int b : {0, 1, 2, 3, 0}) {  // the pointer wraps at the EEPROM's size
        ASSERT_EQ(send(eeprom_read(2)), 512u);
        EXPECT_EQ(reply(512), slice(e, static_cast<size_t>(b) * 512, 512)) << "block " << b;
    }
    // A 4 Kbit request on a 16 Kbit cartridge: all 0xFF, and the pointer stays.
    ASSERT_EQ(send(eeprom_read(1)), 512u);
    EXPECT_EQ(reply(512), Bytes(512, 0xFF));
    // After the wrap the pointer is at block 1; getting block 1 here shows the mismatched request
    // did not move it.
    ASSERT_EQ(send(eeprom_read(2)), 512u);
    EXPECT_EQ(reply(512), slice(e, 512, 512));

    Bytes mine = pattern(512, 200);
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    // A write is data plus command, two sectors, even when the type does not match and nothing is
    // stored.
    ASSERT_EQ(send(eeprom_write(pattern(512, 1), 1)), 1024u);  // wrong type: nothing
    ASSERT_EQ(send(eeprom_write(mine, 2)), 1024u);              // block 0, pointer to 1
    ASSERT_EQ(send(eeprom_read(2)), 512u);
    // The write moved the pointer to block 1, so this read returns the original block 1.
    EXPECT_EQ(reply(512), slice(e, 512, 512));
    Bytes expected = e;
    std::copy(mine.begin(), mine.end(), expected.begin());
    EXPECT_EQ(load(drive_->save_path()), expected);
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    ASSERT_EQ(send(eeprom_read(2)), 512u);
    // After INIT, block 0 now reads back as the written data.
    EXPECT_EQ(reply(512), mine);
}

TEST_P(ReaderCommands, SmallEepromHasOneBlock)
{
    SimSetup setup = with_rom();
    setup.saveType = sim::SaveType::Eeprom512;
    setup.initialSave = pattern(512, 9);
    START(setup);
    // With only one block, the pointer wraps after every read, so both reads return the same 512
    // bytes.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(send(eeprom_read(1)), 512u);
        EXPECT_EQ(reply(512), setup.initialSave);
    }
    ASSERT_EQ(send(eeprom_read(2)), 512u);
    // A request of the larger type on this cartridge gets only 0xFF bytes.
    EXPECT_EQ(reply(512), Bytes(512, 0xFF));
}

TEST_P(ReaderCommands, SerialAndAuxReplies)
{
    SimSetup setup = with_rom();
    setup.options.serial = {1, 2, 3, 4, 5, 6, 7, 8};
    START(setup);
    ASSERT_EQ(send(command(sim::CMD_SYS_READ_SERIAL)), 512u);
    // The eight serial bytes are followed by zeros in the 16-byte reply.
    EXPECT_EQ(reply(16), Bytes({1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));

    // 507 bytes is the payload size this aux command carries, and all of it must come back.
    Bytes aux = pattern(507, 5);
    ASSERT_EQ(send(with_payload(sim::CMD_SYS_WRITE_AUX, aux)), 512u);
    EXPECT_EQ(reply(16), Bytes(16, 0));  // a command without a reply clears the reply area
    ASSERT_EQ(send(command(sim::CMD_SYS_READ_AUX)), 512u);
    EXPECT_EQ(reply(507), aux);

    // The handheld family's init is known and does nothing but clear the reply.
    ASSERT_EQ(send(command(sim::CMD_SYS_GBX_PREINIT)), 512u);
    EXPECT_EQ(reply(1024), Bytes(1024, 0));
    // The log marks the command as done, not as unknown.
    EXPECT_NE(drive_->log_text().find("CMD_SYS_GBX_PREINIT [F0 03]: done"), std::string::npos);
}

TEST_P(ReaderCommands, BootFlagForms)
{
    START(with_rom());
    const Bytes BOOT = {'B', 'O', 'O', 'T'}, CLEAR = {0xFF, 0xFF, 0xFF, 0xFF};
    // A fresh drive starts with the flag clear.
    EXPECT_EQ(boot_flag_now(), CLEAR);
    struct Case {
        const char *what;
        Bytes payload;  // from byte 3
        Bytes stored;
    } cases[] = {
        {"marker set", BOOT, BOOT},
        {"marker clear", CLEAR, CLEAR},
        {"flag form 1", {0, 1, 0, 0}, BOOT},
        {"flag form 0", {0, 0, 0, 0}, CLEAR},
        {"flag form 1 again", {0, 1, 0, 0}, BOOT},
        {"flag form 2 clears", {0, 2, 0, 0}, CLEAR},
    };
    // The cases run in order on one drive, and each expected value differs from the one before it.
    // A write that changed nothing would therefore fail at the next case.
    for (const Case &c : cases) {
        ASSERT_EQ(send(with_payload(sim::CMD_SYS_WRITE_BOOT_FLAG, c.payload)), 512u);
        EXPECT_EQ(boot_flag_now(), c.stored) << c.what;
    }
}

TEST_P(ReaderCommands, FlashIsLockedOutsideTheBootLoader)
{
    START(with_rom());
    // The image built from the running label matches the drive's default flash, which the checksum
    // comparison relies on.
    const Bytes image = fwimage::make_image("N64_XKB03_FW312");
    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(5))), 512u);
    // In application mode the erase does nothing even after UPDATE_INIT, so block 5 keeps its
    // original checksum.
    EXPECT_EQ(reported_checksum(app_block(5)), fwimage::block_checksum(&image[5 * 1024]));
}

TEST_P(ReaderCommands, BootLoaderErasesProgramsAndChecksumsBlocks)
{
    SimSetup setup = with_rom();
    setup.options.mode = sim::Mode::Boot;
    START(setup);
    const auto serial = setup.options.serial;
    const Bytes old = fwimage::make_image("N64_XKB03_FW312");
    const Bytes fresh = fwimage::make_image("N64_XKB03_FW315");
    EXPECT_EQ(identity(), "BOOT_XKBP2");

    // Locked until CMD_SYS_UPDATE_INIT.
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(5))), 512u);
    // Before UPDATE_INIT the boot loader also refuses the erase.
    EXPECT_EQ(reported_checksum(app_block(5)), fwimage::block_checksum(&old[5 * 1024]));
    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(5) + 0x123)), 512u);  // any address in the block
    EXPECT_EQ(reported_checksum(app_block(5)), crc_of_fill(0xFF));
    // 1024 bytes in 256-byte chunks is four sectors. The checksum afterwards is the plain block's,
    // so the serial combination is undone on the way in.
    ASSERT_EQ(send(flash_write(app_block(5), combined_block(fresh, 5, serial), 256)), 4 * 512u);
    EXPECT_EQ(reported_checksum(app_block(5)), fwimage::block_checksum(&fresh[5 * 1024]));

    // Without an erase, programming only clears bits.
    Bytes a(1024, 0xF0), b(1024, 0x3C), both(1024, 0x30);
    auto combine = [&](Bytes plain, int block) {
        for (size_t j = 0; j < plain.size(); ++j)
            plain[j] ^= serial[(static_cast<size_t>(block) * 1024 + j) % 8];
        return plain;
    };
    // Block 7 is erased to 0xFF first, so the first write lands on clear flash.
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(7))), 512u);
    // The alternate write command with 472-byte chunks takes 472 + 472 + 80, which is three
    // sectors.
    ASSERT_EQ(send(flash_write(app_block(7), combine(a, 7), 472, sim::CMD_SYS_FLASH_WRITE_ALT)), 3 * 512u);
    ASSERT_EQ(send(flash_write(app_block(7), combine(b, 7), 256)), 4 * 512u);
    // 0xF0 programmed over by 0x3C leaves 0xF0 & 0x3C = 0x30 in every byte.
    EXPECT_EQ(reported_checksum(app_block(7)), fwimage::block_checksum(both.data()));

    // The boot loader's own blocks are never erased.
    const uint16_t loader = reported_checksum(sim::FLASH_BASE);
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, sim::FLASH_BASE)), 512u);
    EXPECT_EQ(reported_checksum(sim::FLASH_BASE), loader);
    // This check only means something because the loader's blocks are not already blank.
    EXPECT_NE(loader, crc_of_fill(0xFF));
    // Nor programmed: zeros across the boundary reach only the application area.
    const uint32_t lastLoaderBlock = sim::FLASH_APP_BASE - 1024;
    const uint16_t lastLoader = reported_checksum(lastLoaderBlock);
    Bytes zeros(1024);
    // Plain zeros XORed with the serial are just the serial bytes.
    for (size_t j = 0; j < zeros.size(); ++j)
        zeros[j] = serial[j % 8];  // plain zeros, combined with the serial as the updater does
    // The 1024 bytes start 512 before FLASH_APP_BASE: the first half targets the loader's last
    // block and the second half targets application block 0.
    ASSERT_EQ(send(flash_write(sim::FLASH_APP_BASE - 512, zeros, 256)), 4 * 512u);
    EXPECT_EQ(reported_checksum(lastLoaderBlock), lastLoader);
    Bytes block0 = slice(old, 0, 1024);
    std::fill(block0.begin(), block0.begin() + 512, 0);
    // Only the first 512 bytes of block 0 went to zero, because programming can only clear bits;
    // the rest keeps the old image.
    EXPECT_EQ(reported_checksum(app_block(0)), fwimage::block_checksum(block0.data()));
}

TEST_P(ReaderCommands, FirmwareUpdateThroughTheBootLoader)
{
    SimSetup setup = with_rom();
    // The restart lasts 1.5 s, long enough to see the drive gone before let_restart_finish.
    setup.options.restartDelayMs = 1500;
    START(setup);
    const auto serial = setup.options.serial;
    const Bytes fresh = fwimage::make_image("N64_XKB03_FW315");
    ASSERT_EQ(identity(), "N64_XKB03_FW312");

    Bytes flagForm(4, 0);
    flagForm[1] = 1;  // byte 4 = 1
    ASSERT_EQ(send(with_payload(sim::CMD_SYS_WRITE_BOOT_FLAG, flagForm)), 512u);
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);
    // Gone for the restart: no file opens.
    EXPECT_FALSE(drive_answers());
    // While the drive is restarting, writing a command transfers nothing.
    EXPECT_EQ(send(command(sim::CMD_N64_INIT)), 0u);
    ASSERT_TRUE(drive_->let_restart_finish());
    // The boot flag set before the reboot sends the drive into the boot loader.
    EXPECT_EQ(identity(), "BOOT_XKBP2");

    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    // The serial read here is what combined_block uses for every block below.
    ASSERT_EQ(send(command(sim::CMD_SYS_READ_SERIAL)), 512u);
    EXPECT_EQ(reply(8), Bytes(serial.begin(), serial.end()));
    // Blocks 29 down to 0 cover all 30 application blocks. Block 0 is written last; an erased
    // block 0 makes a restart land in the boot loader, as a later test shows.
    for (int b = 29; b >= 0; --b) {
        ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(b))), 512u);
        ASSERT_EQ(send(flash_write(app_block(b), combined_block(fresh, b, serial), 256)), 2048u);
        ASSERT_EQ(reported_checksum(app_block(b)), fwimage::block_checksum(&fresh[static_cast<size_t>(b) * 1024]))
            << "block " << b;
    }
    // Flag form 0 clears the flag, so the next restart runs the new application.
    ASSERT_EQ(send(with_payload(sim::CMD_SYS_WRITE_BOOT_FLAG, Bytes(4, 0))), 512u);
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);
    ASSERT_TRUE(drive_->let_restart_finish());
    // The label now comes from the freshly written image.
    EXPECT_EQ(identity(), "N64_XKB03_FW315");
    // The new firmware serves the cartridge again, and flash is locked once more.
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(0))), 512u);
    EXPECT_EQ(identity(), "N64_XKB03_FW315");
    // Back in application mode the erase after UPDATE_INIT was ignored, and block 0 still holds
    // the new firmware.
    EXPECT_EQ(reported_checksum(app_block(0)), fwimage::block_checksum(&fresh[0]));
}

TEST_P(ReaderCommands, FilesOpenedBeforeARestartFailWhileItLasts)
{
    SimSetup setup = with_rom();
    // 600000 ms keeps the drive down for the rest of the test.
    setup.options.restartDelayMs = 600000;  // the restart outlasts the test
    START(setup);
    // Read handles use FILE_FLAG_NO_BUFFERING, which needs a sector-aligned buffer; that is why
    // the buffer below is allocated aligned to 4096.
    auto open = [](const char *name, DWORD access) {
        return CreateFileA((std::string("E:\\") + name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, access == GENERIC_READ ? FILE_FLAG_NO_BUFFERING : 0, nullptr);
    };
    HANDLE status = open("R-DRIVER.DMP", GENERIC_READ);
    HANDLE data = open("DUMP.ROM", GENERIC_READ);
    HANDLE cmd = open("CMD.CMD", GENERIC_WRITE);
    ASSERT_NE(status, INVALID_HANDLE_VALUE);
    ASSERT_NE(data, INVALID_HANDLE_VALUE);
    ASSERT_NE(cmd, INVALID_HANDLE_VALUE);
    // The reboot happens while all three handles are still open.
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);

    void *buffer = nullptr;
    ASSERT_EQ(posix_memalign(&buffer, 4096, 1024), 0);
    for (HANDLE h : {status, data}) {
        // 99 is a sentinel, so a call that never sets the count cannot pass as a 0-byte read.
        DWORD got = 99;
        ReadFile(h, buffer, 1024, &got, nullptr);
        EXPECT_EQ(got, 0u);
        CloseHandle(h);
    }
    std::free(buffer);
    const Bytes init = command(sim::CMD_N64_INIT);
    DWORD written = 99;
    WriteFile(cmd, init.data(), 512, &written, nullptr);
    // The already-open command handle transfers nothing either.
    EXPECT_EQ(written, 0u);
    CloseHandle(cmd);
    EXPECT_FALSE(drive_answers());
}

TEST_P(ReaderCommands, ErasedFirstBlockRestartsIntoTheBootLoader)
{
    SimSetup setup = with_rom();
    setup.options.mode = sim::Mode::Boot;
    setup.options.bootLabel = "BOOT_XKB_V2_400";
    setup.options.restartDelayMs = 200;
    START(setup);
    EXPECT_EQ(identity(), "BOOT_XKB_V2_400");
    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(0))), 512u);
    // The boot flag is clear, yet the erased application block 0 sends the restart back into the
    // boot loader.
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);  // boot flag is clear
    ASSERT_TRUE(drive_->let_restart_finish());
    EXPECT_EQ(identity(), "BOOT_XKB_V2_400");
    // A restart locks the flash again.
    ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(1))), 512u);
    // No UPDATE_INIT followed the restart, so block 1 is not erased.
    EXPECT_NE(reported_checksum(app_block(1)), crc_of_fill(0xFF));
}

TEST_P(ReaderCommands, StartsFromAGivenFlashImageAndBootFlag)
{
    SimSetup setup = with_rom();
    setup.options.flashImage = fwimage::make_image("N64_XKB03_FW300");
    setup.options.bootFlagSet = true;
    setup.options.restartDelayMs = 100;
    START(setup);
    EXPECT_EQ(identity(), "N64_XKB03_FW300");
    // bootFlagSet makes the flag read as the marker from the start.
    EXPECT_EQ(boot_flag_now(), Bytes({'B', 'O', 'O', 'T'}));
    // Block 29 is the last application block, checked against the supplied image.
    EXPECT_EQ(reported_checksum(app_block(29)), fwimage::block_checksum(&setup.options.flashImage[29 * 1024]));
    ASSERT_EQ(send(command(sim::CMD_SYS_REBOOT)), 512u);
    ASSERT_TRUE(drive_->let_restart_finish());
    // With the flag set, the reboot ends in the boot loader under its default label.
    EXPECT_EQ(identity(), "BOOT_XKBP2");
}

TEST_P(ReaderCommands, BootLoaderServesOnlyTheSystemGroup)
{
    SimSetup setup = with_rom();
    setup.options.mode = sim::Mode::Boot;
    START(setup);
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x400)), 512u);
    // The address was not applied, so the stream starts at ROM offset 0.
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
    ASSERT_EQ(send(command(sim::CMD_SYS_READ_SERIAL)), 512u);
    // Commands of the system group are still served in boot mode.
    EXPECT_EQ(reply(8), Bytes(setup.options.serial.begin(), setup.options.serial.end()));
    EXPECT_NE(drive_->log_text().find("CMD_N64_SET_ADDRESS [10 02] address=0x10000400: ignored"), std::string::npos)
        << drive_->log_text();
}

TEST_P(ReaderCommands, MalformedAndUnknownSectorsAreIgnored)
{
    const Bytes rom = demo_rom(1 << 20);
    START(with_rom(rom));
    Bytes badCrc = command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x400);
    // Flipping one bit of the final byte makes the sector fail its CRC check.
    badCrc[511] ^= 1;
    Bytes badMagic = command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x400);
    badMagic[0] = 0x5B;
    Bytes torn = command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x400);
    // 300 bytes is not a whole sector.
    torn.resize(300);
    // 0x1055 and 0x2202 are command codes the log reports as unknown, one within the N64 group and
    // one in another group.
    Bytes unknownCode = command_at(0x1055, N64_ROM_BASE + 0x400);
    Bytes unknownGroup = command_at(0x2202, N64_ROM_BASE + 0x400);
    struct Case {
        const char *what;
        Bytes sectors;
        const char *logged;
    } cases[] = {
        {"bad CRC", badCrc, "bad sector"},
        {"bad magic", badMagic, "bad sector"},
        {"torn sector", torn, "torn sector"},
        {"unknown code", unknownCode, "unknown command [10 55]"},
        {"unknown group", unknownGroup, "unknown command [22 02]"},
    };
    // Each case first fills the reply with the serial and resets the stream with INIT. A bad
    // set-address that got through would then show up as a moved stream.
    for (const Case &c : cases) {
        ASSERT_EQ(send(command(sim::CMD_SYS_READ_SERIAL)), 512u);
        const Bytes before = reply(16);
        ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
        // The file write itself succeeds in full; the drive ignores the content.
        ASSERT_EQ(send(c.sectors), c.sectors.size());
        EXPECT_EQ(read_stream(1024), slice(rom, 0, 1024)) << c.what;
        EXPECT_NE(drive_->log_text().find(c.logged), std::string::npos) << c.what;
        // An ignored command leaves the reply of the one before it.
        ASSERT_EQ(send(command(sim::CMD_SYS_READ_SERIAL)), 512u);
        EXPECT_EQ(reply(16), before) << c.what;
    }
    // The whole sectors before a torn tail are carried out.
    Bytes mixed = command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x800);
    // One valid sector followed by a 100-byte tail.
    mixed.resize(512 + 100, 0x5A);
    ASSERT_EQ(send(mixed), mixed.size());
    // The whole first sector was carried out, so the stream moved to 0x800.
    EXPECT_EQ(read_stream(1024), slice(rom, 0x800, 1024));
}

// ---- faults -------------------------------------------------------------------

TEST_P(ReaderCommands, FaultIgnoresOneCommandCode)
{
    SimSetup setup = with_rom();
    // With this fault option the drive drops every CMD_N64_SET_ADDRESS while other commands still
    // run.
    setup.options.ignoredCommands = {sim::CMD_N64_SET_ADDRESS};
    START(setup);
    // The write still succeeds as one sector, but the address stays at 0.
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x400)), 512u);
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
}

TEST_P(ReaderCommands, FaultReportsAWrongChecksumForOneBlock)
{
    SimSetup setup = with_rom();
    // Only block 7 is reported wrong; the check on block 6 shows its neighbours are unaffected.
    setup.options.wrongChecksumBlock = 7;
    START(setup);
    const Bytes image = fwimage::make_image("N64_XKB03_FW312");
    EXPECT_NE(reported_checksum(app_block(7)), fwimage::block_checksum(&image[7 * 1024]));
    EXPECT_EQ(reported_checksum(app_block(6)), fwimage::block_checksum(&image[6 * 1024]));
}

TEST_P(ReaderCommands, FaultFailsProgrammingOfOneBlock)
{
    SimSetup setup = with_rom();
    setup.options.mode = sim::Mode::Boot;
    setup.options.failProgramBlock = 3;
    START(setup);
    const Bytes fresh = fwimage::make_image("N64_XKB03_FW315");
    ASSERT_EQ(send(command(sim::CMD_SYS_UPDATE_INIT)), 512u);
    for (int b : {3, 4}) {
        ASSERT_EQ(send(command_at(sim::CMD_SYS_FLASH_ERASE, app_block(b))), 512u);
        // Both writes report full transfers, four sectors each, even for the failing block.
        ASSERT_EQ(send(flash_write(app_block(b), combined_block(fresh, b, setup.options.serial), 256)), 2048u);
    }
    // Block 3 stays erased; only its programming was made to fail.
    EXPECT_EQ(reported_checksum(app_block(3)), crc_of_fill(0xFF));
    EXPECT_EQ(reported_checksum(app_block(4)), fwimage::block_checksum(&fresh[4 * 1024]));
}

TEST_P(ReaderCommands, FaultDriveVanishesAfterReads)
{
    SimSetup setup = with_rom();
    // The stream read and the identity read count as the two allowed reads; the third gets
    // nothing.
    setup.options.vanishAfterReads = 2;
    START(setup);
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);  // commands do not count
    EXPECT_EQ(read_stream(1024), slice(setup.rom, 0, 1024));
    EXPECT_EQ(identity(), "N64_XKB03_FW312");
    EXPECT_TRUE(read_stream(1024).empty());
    EXPECT_FALSE(drive_answers());
    EXPECT_EQ(send(command(sim::CMD_N64_INIT)), 0u);
}

TEST_P(ReaderCommands, FaultDriveVanishesAfterCommands)
{
    SimSetup setup = with_rom();
    // The second command is the last one carried out; after it the drive is gone.
    setup.options.vanishAfterCommands = 2;
    START(setup);
    ASSERT_EQ(send(command(sim::CMD_N64_INIT)), 512u);
    ASSERT_EQ(send(command_at(sim::CMD_N64_SET_ADDRESS, N64_ROM_BASE + 0x40)), 512u);
    EXPECT_FALSE(drive_answers());
    EXPECT_TRUE(read_stream(1024).empty());
    EXPECT_EQ(send(command(sim::CMD_N64_INIT)), 0u);
}

TEST_P(ReaderCommands, FaultShortReadsDeliverLessAndKeepTheStream)
{
    SimSetup setup = with_rom();
    setup.options.shortReadBytes = 1000;
    START(setup);
    // Each 4096-byte request delivers 1000 bytes, and the next read continues at offset 1000, so
    // the stream advances only by what was delivered.
    EXPECT_EQ(read_stream(4096), slice(setup.rom, 0, 1000));
    EXPECT_EQ(read_stream(4096), slice(setup.rom, 1000, 1000));
}

// Every test runs twice, and backend_name supplies the name suffix for each run.
INSTANTIATE_TEST_SUITE_P(Backends, ReaderCommands, ::testing::Values(Backend::InProcess, Backend::Mounted),
                         [](const ::testing::TestParamInfo<Backend> &info) { return backend_name(info.param); });

}  // namespace

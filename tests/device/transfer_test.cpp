/*
 * These tests cover the N64-group transfer operations against the simulated reader holding a demo
 * cartridge. They check device_init and the callback table it installs, reads that follow a single
 * stream which only the save base repositions, and how word, block and EEPROM writes are laid out
 * into command sectors. insert() builds a 1 MB ROM and a save of the chosen kind, loads them, and
 * runs device_init, which must write one sector. Removing the drive checks each call's failure
 * value, and that buffers and save memory stay as they were.
 */
#include "device/transfer.h"

#include <gtest/gtest.h>

#include "media/cart_image.h"
#include "sim_fixture.h"

using namespace device;
using namespace devtest;
using namespace support;

namespace {

class Transfer : public SimReader {
protected:
    Bytes rom, save;
    void insert(democart::SaveKind kind)
    {
        democart::DemoCartLayout layout;
        layout.romSize = 1u << 20;
        layout.saveKind = kind;
        rom = democart::make_demo_rom(layout);
        save = democart::make_demo_save(layout);
        start();
        // start() runs before load_cartridge, because the model exists only after start.
        ASSERT_TRUE(model->load_cartridge(rom, kind, ""));
        // Start from the cartridge's save as made, whatever the model loaded.
        ASSERT_EQ(model->save_memory().size(), save.size());
        // save is replaced with the model's copy, so later comparisons use exactly what the model
        // holds.
        save = model->save_memory();
        ASSERT_EQ(device_init(), 512);
    }
};

TEST_F(Transfer, InitSendsTheInitCommandAndInstallsTheCallbacks)
{
    insert(democart::SaveKind::None);
    // The callbacks are reset first, so the checks below show that device_init itself installs
    // them.
    transferCallbacks = TransferCallbacks();
    const size_t from = mark();
    EXPECT_EQ(device_init(), 512);
    ASSERT_EQ(since(from).size(), 1u);
    EXPECT_EQ(since(from)[0].name, "CMD_N64_INIT");
    EXPECT_EQ(transferCallbacks.read, &n64_read);
    EXPECT_EQ(transferCallbacks.writeWords, &n64_write_words);
    EXPECT_EQ(transferCallbacks.setAddress, &n64_set_address);
    EXPECT_EQ(transferCallbacks.writeBlock, &n64_write_block);
}

TEST_F(Transfer, InitInstallsTheCallbacksEvenWhenTheDriveIsGone)
{
    insert(democart::SaveKind::None);
    platform::set_test_drives({});
    transferCallbacks = TransferCallbacks();
    // With no drive, device_init still installs every callback but returns 0 instead of 512.
    EXPECT_EQ(device_init(), 0);
    EXPECT_EQ(transferCallbacks.read, &n64_read);
    EXPECT_EQ(transferCallbacks.writeBlock, &n64_write_block);
}

TEST_F(Transfer, ReadsContinueTheStreamAndOnlyTheSaveBaseRepositionsIt)
{
    insert(democart::SaveKind::Sram32K);
    ASSERT_EQ(device_init(), 512);
    const size_t from = mark();
    Bytes dst(8192);
    // The Info action's way: the first 8 KB of the ROM after positioning at its base.
    EXPECT_EQ(transferCallbacks.setAddress(N64_ROM_BASE), 512);
    EXPECT_EQ(transferCallbacks.read(0, dst.data(), 8192), 8192);
    EXPECT_EQ(dst, slice(rom, 0, 8192));
    // Any address but the save base continues the stream, even the ROM base.
    EXPECT_EQ(transferCallbacks.read(N64_ROM_BASE, dst.data(), 4096), 4096);
    EXPECT_EQ(slice(dst, 0, 4096), slice(rom, 8192, 4096));
    // An address 0x200 past the save base is not the save base, so the stream simply continues at
    // ROM byte 12288.
    EXPECT_EQ(transferCallbacks.read(N64_SAVE_BASE + 0x200, dst.data(), 1024), 1024);
    EXPECT_EQ(slice(dst, 0, 1024), slice(rom, 12288, 1024));
    EXPECT_EQ(since(from).size(), 1u);  // the one CMD_N64_SET_ADDRESS

    // The save base sends CMD_N64_SET_ADDRESS with 00 00 00 08; a short read
    // takes a whole kilobyte of the stream and delivers what was asked.
    Bytes small(512, 0xEE);
    EXPECT_EQ(transferCallbacks.read(N64_SAVE_BASE, small.data(), 512), 512);
    // After the group and code bytes, the address 0x08000000 is sent little-endian at bytes 3 to
    // 6.
    EXPECT_EQ(slice(command_file(), 1, 6), (Bytes{0x10, 0x02, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(small, slice(save, 0, 512));
    // The previous 512-byte read consumed 1024 bytes, so this read starts at save byte 1024.
    EXPECT_EQ(transferCallbacks.read(0x08000400, small.data(), 512), 512);
    EXPECT_EQ(small, slice(save, 1024, 512));
    EXPECT_EQ(since(from).size(), 2u);
}

TEST_F(Transfer, AnEmptyReadAtTheSaveBasePositionsTheStreamAndTakesNothingFromIt)
{
    insert(democart::SaveKind::Sram32K);
    for (int32_t length : {0, -1}) {
        SCOPED_TRACE(length);
        Bytes dst(1024, 0xEE);
        ASSERT_EQ(n64_set_address(N64_ROM_BASE), 512);
        ASSERT_EQ(n64_read(N64_ROM_BASE, dst.data(), 1024), 1024);  // the stream is in the ROM
        const size_t from = mark();
        // A length of 0 or -1 returns 0 but still sends CMD_N64_SET_ADDRESS, and dst keeps the ROM
        // bytes from the read before.
        EXPECT_EQ(n64_read(N64_SAVE_BASE, dst.data(), length), 0);
        ASSERT_EQ(since(from).size(), 1u);
        EXPECT_EQ(since(from)[0].name, "CMD_N64_SET_ADDRESS");
        EXPECT_EQ(dst, slice(rom, 0, 1024));
        // The next read, at a non-base address, gets save byte 0 onward, which shows the empty
        // read took nothing from the stream.
        EXPECT_EQ(n64_read(N64_SAVE_BASE + 0x200, dst.data(), 1024), 1024);
        EXPECT_EQ(dst, slice(save, 0, 1024));
    }
}

TEST_F(Transfer, ReadsFailWhenTheDriveIsGone)
{
    insert(democart::SaveKind::Sram32K);
    ASSERT_EQ(device_init(), 512);
    platform::set_test_drives({});
    Bytes dst(2048, 0xEE);
    // Once the drive is gone, every read returns 0 and dst keeps its 0xEE fill. This includes zero
    // and negative lengths.
    EXPECT_EQ(n64_read(N64_ROM_BASE, dst.data(), 2048), 0);
    EXPECT_EQ(n64_read(N64_SAVE_BASE, dst.data(), 512), 0);
    EXPECT_EQ(dst, Bytes(2048, 0xEE));
    EXPECT_EQ(n64_read(N64_ROM_BASE, dst.data(), 0), 0);
    EXPECT_EQ(n64_read(N64_ROM_BASE, dst.data(), -1), 0);
}

TEST_F(Transfer, AReaderThatStopsDeliveringShowsInTheCount)
{
    democart::DemoCartLayout layout;
    layout.romSize = 1u << 20;
    rom = democart::make_demo_rom(layout);
    sim::ReaderOptions options;
    options.shortReadBytes = 3000;  // each open of the data file delivers at most this much
    options.vanishAfterReads = 2;
    start(options);
    ASSERT_TRUE(model->load_cartridge(rom, democart::SaveKind::None, ""));
    ASSERT_EQ(device_init(), 512);
    Bytes dst(8192, 0xEE);
    // Only 3000 of the 8192 bytes arrive, and the count reports exactly that; the rest of dst
    // keeps its fill.
    EXPECT_EQ(n64_read(N64_ROM_BASE, dst.data(), 8192), 3000);
    EXPECT_EQ(slice(dst, 0, 3000), slice(rom, 0, 3000));
    EXPECT_EQ(slice(dst, 3000, 5192), Bytes(5192, 0xEE));
    // The drive vanishes in the middle of the transfer: nothing more arrives.
    Bytes rest(8192, 0xEE);
    EXPECT_EQ(n64_read(N64_ROM_BASE, rest.data(), 8192), 0);
    EXPECT_EQ(rest, Bytes(8192, 0xEE));
}

TEST_F(Transfer, WordWritesPutOnePairInEachSectorOfOneCommand)
{
    insert(democart::SaveKind::Sram32K);
    const int32_t addresses[] = {0x10000000, 0x08000000};
    const int32_t values[] = {0x12345678, 0x0000ABCD};
    const size_t from = mark();
    // Two address/value pairs give two sectors, 1024 bytes in one file, and the model logs one
    // command per sector.
    EXPECT_EQ(transferCallbacks.writeWords(addresses, values, 2), 1024);
    const Bytes file = command_file();
    ASSERT_EQ(file.size(), 1024u);
    for (size_t k = 0; k < 2; ++k)
        expect_sector_head(file, k, GROUP_N64, CMD_N64_WRITE);
    // The address goes little-endian at byte 3, then a length of 2 at 7, then the low 16 bits of
    // the value at 9. For 0x12345678 that is 78 56, and the upper half is not sent.
    EXPECT_EQ(slice(file, 3, 8), (Bytes{0x00, 0x00, 0x00, 0x10, 0x02, 0x00, 0x78, 0x56}));
    EXPECT_EQ(slice(file, 512 + 3, 8), (Bytes{0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0xCD, 0xAB}));
    // The rest of the first sector, bytes 11 to 509, is zero.
    EXPECT_EQ(slice(file, 11, 499), Bytes(499, 0));
    EXPECT_EQ(since(from).size(), 2u);
    // The reader puts the word on the bus high byte first.
    EXPECT_EQ(slice(model->save_memory(), 0, 2), (Bytes{0xAB, 0xCD}));
}

TEST_F(Transfer, NoWordsLeaveAnEmptyCommandFile)
{
    insert(democart::SaveKind::None);
    const int32_t none[1] = {0};
    ASSERT_EQ(device_init(), 512);
    // A count of 0 returns 0 and still writes a command file, which is empty.
    EXPECT_EQ(n64_write_words(none, none, 0), 0);
    EXPECT_TRUE(command_file().empty());
}

TEST_F(Transfer, BlockWritesAreCutIntoChunksWithTheirOwnAddressesAndLengths)
{
    insert(democart::SaveKind::Sram32K);
    const Bytes data = pattern(600, 11);
    // 600 bytes at 0x08000100 split into chunks of 256, 256 and 88 at addresses 0x08000100,
    // 0x08000200 and 0x08000300. That makes three sectors, 1536 bytes.
    EXPECT_EQ(transferCallbacks.writeBlock(N64_SAVE_BASE + 0x100, data.data(), 600), 1536);
    const Bytes file = command_file();
    ASSERT_EQ(file.size(), 1536u);
    const uint32_t lengths[] = {256, 256, 88};
    for (size_t k = 0; k < 3; ++k) {
        expect_sector_head(file, k, GROUP_N64, CMD_N64_WRITE);
        const uint8_t *s = file.data() + k * 512;
        const uint32_t address = 0x08000100 + static_cast<uint32_t>(k) * 256;
        // Each sector holds the address at byte 3 and a two-byte length at 7, with the data
        // starting at 9. The tail of the 501-byte area up to the CRC is zeroed.
        EXPECT_EQ(slice(file, k * 512 + 3, 6),
                  (Bytes{uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                         uint8_t(address >> 24), uint8_t(lengths[k]), uint8_t(lengths[k] >> 8)}));
        EXPECT_TRUE(std::equal(s + 9, s + 9 + lengths[k], data.begin() + k * 256)) << k;
        EXPECT_EQ(slice(file, k * 512 + 9 + lengths[k], 501 - lengths[k]), Bytes(501 - lengths[k], 0));
    }
    EXPECT_EQ(slice(model->save_memory(), 0x100, 600), data);
    // Save memory changes only within the 600 written bytes; the 0x100 bytes before and 16 bytes
    // after are unchanged.
    EXPECT_EQ(slice(model->save_memory(), 0, 0x100), slice(save, 0, 0x100));
    EXPECT_EQ(slice(model->save_memory(), 0x100 + 600, 16), slice(save, 0x100 + 600, 16));
}

TEST_F(Transfer, EmptyBlockWritesLeaveAnEmptyCommandFile)
{
    insert(democart::SaveKind::Sram32K);
    const Bytes data = pattern(16);
    for (int32_t length : {0, -5}) {
        // device_init is rerun before each length, so the empty file comes from n64_write_block
        // itself.
        ASSERT_EQ(device_init(), 512);
        EXPECT_EQ(n64_write_block(N64_SAVE_BASE, data.data(), length), 0) << length;
        EXPECT_TRUE(command_file().empty()) << length;
    }
}

TEST_F(Transfer, EepromBlocksGoAsTwoHalvesAndComeBackWhole)
{
    insert(democart::SaveKind::Eeprom2K);
    ASSERT_EQ(device_init(), 512);
    const Bytes block = pattern(512, 21);
    EXPECT_EQ(eeprom_write(7, block.data(), 6), 1024);  // type 6: the low two bits, 2
    const Bytes file = command_file();
    ASSERT_EQ(file.size(), 1024u);
    for (size_t half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        expect_sector_head(file, half, GROUP_N64, CMD_N64_EEPROM_WRITE);
        const size_t s = half * 512;
        // The half index is at byte 5 and the type's low bits at byte 8; bytes 3, 4, 6 and 7 are
        // zero.
        EXPECT_EQ(slice(file, s + 3, 6), (Bytes{0x00, 0x00, uint8_t(half), 0x00, 0x00, 0x02}));
        EXPECT_EQ(slice(file, s + 9, 3), Bytes(3, 0));
        // Each half carries 256 bytes from byte 12, and the tail from 268 up to the CRC is zero.
        EXPECT_EQ(slice(file, s + 12, 256), slice(block, half * 256, 256));
        EXPECT_EQ(slice(file, s + 268, 242), Bytes(242, 0));
    }
    EXPECT_EQ(slice(model->save_memory(), 0, 512), block);

    ASSERT_EQ(device_init(), 512);  // back to the first block
    Bytes back(512, 0);
    // Reads move through the EEPROM in order whatever first argument is passed. The first read
    // returns block 0 as written, and the second returns save bytes 512 to 1023.
    EXPECT_EQ(eeprom_read(0, back.data(), 2), 512);
    EXPECT_EQ(back, block);
    EXPECT_EQ(eeprom_read(0, back.data(), 2), 512);
    EXPECT_EQ(back, slice(save, 512, 512));
}

TEST_F(Transfer, EepromReadsSendTheLowTwoBitsOfTheType)
{
    insert(democart::SaveKind::Eeprom512);
    ASSERT_EQ(device_init(), 512);
    Bytes back(512, 0);
    EXPECT_EQ(eeprom_read(3, back.data(), 5), 512);
    const Bytes file = command_file();
    ASSERT_EQ(file.size(), 512u);
    expect_sector_head(file, 0, GROUP_N64, CMD_N64_EEPROM_READ);
    EXPECT_EQ(slice(file, 3, 507), [] {
        Bytes b(507, 0);
        // Type 5 has low two bits of 1. Nothing else in the parameter area is set, so the 3 passed
        // as the first argument does not appear.
        b[5] = 1;  // byte 8
        return b;
    }());
    EXPECT_EQ(back, save);
}

TEST_F(Transfer, WritesFailWhenTheDriveIsGone)
{
    insert(democart::SaveKind::Sram32K);
    platform::set_test_drives({});
    const int32_t addresses[] = {N64_SAVE_BASE};
    const int32_t values[] = {0x1234};
    const Bytes block = pattern(512);
    // With the drive gone, every write and positioning call returns 0, eeprom_read leaves dst
    // filled, and save memory is unchanged.
    EXPECT_EQ(n64_set_address(N64_SAVE_BASE), 0);
    EXPECT_EQ(n64_write_words(addresses, values, 1), 0);
    EXPECT_EQ(n64_write_block(N64_SAVE_BASE, block.data(), 512), 0);
    EXPECT_EQ(eeprom_write(0, block.data(), 1), 0);
    Bytes dst(512, 0xEE);
    EXPECT_EQ(eeprom_read(0, dst.data(), 1), 0);
    EXPECT_EQ(dst, Bytes(512, 0xEE));
    EXPECT_EQ(model->save_memory(), save);
}

}  // namespace

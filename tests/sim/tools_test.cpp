// The firmware-image tool and the demo cartridges.
#include "sim_test_support.h"

#include "media/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

// Compiled in from the output of ravfwgen N64_XKB03_FW315, as the updater does.
extern unsigned char firmwareImage[30720];
// One checksum per 1024-byte block: 30 blocks of 1024 bytes make up the 30720 bytes of
// firmwareImage.
extern const unsigned short blockChecksums[30];

using namespace simtest;

namespace {

// "123456789" is the usual CRC check string, and 0x31C3 is the XMODEM check value. The CRC starts
// at zero and has no final XOR, so empty input stays 0 and a single byte 1 yields the polynomial
// itself, 0x1021.
TEST(FirmwareImage, Crc16IsXmodem)
{
    const char *check = "123456789";
    EXPECT_EQ(fwimage::crc16_xmodem(reinterpret_cast<const uint8_t *>(check), 9), 0x31C3);
    EXPECT_EQ(fwimage::crc16_xmodem(nullptr, 0), 0);
    const uint8_t one = 1;
    EXPECT_EQ(fwimage::crc16_xmodem(&one, 1), 0x1021);
}

// make_image must give the same bytes for the same label, so images built at different times can
// be compared byte for byte.
TEST(FirmwareImage, LabelSitsInBlockZeroAndImagesAreDeterministic)
{
    const Bytes a = fwimage::make_image("N64_XKB03_FW315");
    ASSERT_EQ(a.size(), fwimage::IMAGE_SIZE);
    EXPECT_EQ(a, fwimage::make_image("N64_XKB03_FW315"));
    // The 16 compared bytes include the terminating NUL, so the 15-character label sits at 0x100
    // with nothing after it.
    EXPECT_EQ(std::memcmp(&a[0x100], "N64_XKB03_FW315\0", 16), 0);
    EXPECT_EQ(fwimage::image_label(a.data(), a.size()), "N64_XKB03_FW315");

    const Bytes longer = fwimage::make_image("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The label field holds 16 characters: of the 26 letters only "A" to "P" come back.
    EXPECT_EQ(fwimage::image_label(longer.data(), longer.size()), "ABCDEFGHIJKLMNOP");
}

// Changing only the label has to change the checksum of every block, not just block zero where the
// label lives.
TEST(FirmwareImage, TwoVersionsDifferInEveryBlock)
{
    const Bytes old = fwimage::make_image("N64_XKB03_FW312");
    const Bytes fresh = fwimage::make_image("N64_XKB03_FW315");
    for (size_t b = 0; b < fwimage::BLOCK_COUNT; ++b) {
        EXPECT_NE(fwimage::block_checksum(&old[b * 1024]), fwimage::block_checksum(&fresh[b * 1024]))
            << "block " << b;
    }
}

TEST(FirmwareImage, NoBlockHasChecksumZero)
{
    // Among this many labels some block's filler alone would sum to zero
    // (about one block in 65536); the image must have stepped around it.
    for (int i = 0; i < 4000; ++i) {
        // The labels run from "LABEL0" to "LABEL3999", giving 4000 images whose blocks are all
        // checked.
        const Bytes image = fwimage::make_image("LABEL" + std::to_string(i));
        for (size_t b = 0; b < fwimage::BLOCK_COUNT; ++b)
            ASSERT_NE(fwimage::block_checksum(&image[b * 1024]), 0) << "label " << i << " block " << b;
    }
}

// The arrays compiled in from ravfwgen's output must equal a freshly made image, and its checksums
// must equal block_checksum of each block.
TEST(FirmwareImage, GeneratedSourceCarriesImageAndChecksums)
{
    const Bytes image = fwimage::make_image("N64_XKB03_FW315");
    EXPECT_EQ(std::memcmp(firmwareImage, image.data(), image.size()), 0);
    for (size_t b = 0; b < fwimage::BLOCK_COUNT; ++b)
        EXPECT_EQ(blockChecksums[b], fwimage::block_checksum(&image[b * 1024])) << "block " << b;
}

TEST(FirmwareImage, GeneratorNeedsItsArguments)
{
    // ravfwgen must exit nonzero both with no arguments and when the output file's folder does not
    // exist; its error text goes to /dev/null.
    EXPECT_NE(std::system(RAVFWGEN_PATH " 2>/dev/null"), 0);
    EXPECT_NE(std::system(RAVFWGEN_PATH " N64_X /nonexistent-folder/out.cpp 2>/dev/null"), 0);
}

// The expected offsets are the header layout: the magic at 0, crc1 and crc2 big-endian at 0x10, a
// 20-byte title at 0x20, and the game code at 0x3B.
TEST(DemoCart, HeaderFields)
{
    democart::DemoCartLayout layout;
    layout.title = "SUPER TEST";
    layout.gameCode = "NSTE";
    layout.crc1 = 0x11223344;
    layout.crc2 = 0xA0B0C0D0;
    layout.romSize = 64 * 1024;
    const Bytes rom = democart::make_demo_rom(layout);
    ASSERT_EQ(rom.size(), 64u * 1024);
    // These bytes are the magic in native Z64 order, which make_demo_rom produces.
    EXPECT_EQ(Bytes(rom.begin(), rom.begin() + 4), Bytes({0x80, 0x37, 0x12, 0x40}));
    EXPECT_EQ(Bytes(rom.begin() + 0x10, rom.begin() + 0x18), Bytes({0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xD0}));
    // The 10-character title is padded with blanks to the full 20 bytes, up to offset 0x33.
    EXPECT_EQ(std::string(rom.begin() + 0x20, rom.begin() + 0x34), "SUPER TEST          ");
    EXPECT_EQ(std::string(rom.begin() + 0x3B, rom.begin() + 0x3F), "NSTE");
    EXPECT_EQ(rom, democart::make_demo_rom(layout));
    layout.title = "OTHER TEST";
    const Bytes other = democart::make_demo_rom(layout);
    // The bytes at 0x1000 depend on the title, so two carts with the same CRCs still differ past
    // the header.
    EXPECT_NE(Bytes(other.begin() + 0x1000, other.begin() + 0x1010), Bytes(rom.begin() + 0x1000, rom.begin() + 0x1010));
}

// V64 swaps the bytes within each 16-bit pair and N64 reverses each 32-bit word, as the expected
// first bytes show. The order is detected from the magic.
TEST(DemoCart, ByteOrdersAreDetectedAndUndone)
{
    const Bytes rom = democart::make_demo_rom(democart::DemoCartLayout());
    struct Case {
        democart::ByteOrder order;
        Bytes first;
    } cases[] = {
        {democart::ByteOrder::Z64, {0x80, 0x37, 0x12, 0x40}},
        {democart::ByteOrder::V64, {0x37, 0x80, 0x40, 0x12}},
        {democart::ByteOrder::N64, {0x40, 0x12, 0x37, 0x80}},
    };
    for (const Case &c : cases) {
        Bytes file = rom;
        democart::convert_byte_order(file, c.order);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), c.first) << democart::byte_order_name(c.order);
        auto detected = democart::detect_byte_order(file.data(), file.size());
        ASSERT_TRUE(detected.has_value());
        EXPECT_EQ(*detected, c.order);
        // Each conversion is its own inverse, so applying the same order a second time gives back
        // the native ROM.
        democart::convert_byte_order(file, c.order);
        EXPECT_EQ(file, rom);
    }
    const uint8_t junk[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_FALSE(democart::detect_byte_order(junk, 4).has_value());
    // With only three bytes the four-byte magic cannot be read, so no order is found.
    EXPECT_FALSE(democart::detect_byte_order(junk, 3).has_value());
}

TEST(DemoCart, SaveKindsNamesAndSizes)
{
    struct Case {
        const char *name;
        size_t size;
    } cases[] = {{"none", 0}, {"sram", 32768}, {"eeprom512", 512}, {"eeprom2k", 2048}, {"flashram", 131072}};
    for (const Case &c : cases) {
        auto kind = democart::parse_save_kind(c.name);
        ASSERT_TRUE(kind.has_value()) << c.name;
        EXPECT_EQ(democart::save_size(*kind), c.size);
        EXPECT_STREQ(democart::save_kind_name(*kind), c.name);
    }
    // A bare "eeprom" is refused: the EEPROM size has to be named, as in eeprom512 or eeprom2k.
    EXPECT_FALSE(democart::parse_save_kind("eeprom").has_value());
}

TEST(DemoCart, ToolWritesTheRomInTheChosenOrderAndItsSave)
{
    TempFolder dir;
    const std::string rom = dir.file("t.v64"), save = dir.file("t.sav");
    const std::string cmd = std::string(RAVDEMOCART_PATH) +
                            " --title 'TOOL TEST' --code NTTP --crc1 0BADF00D --crc2 12345678 --size 64K"
                            " --order v64 --save-type eeprom2k --rom " + rom + " --save " + save;
    // The single quotes keep "TOOL TEST" as one shell argument. The CRCs are given as hex without
    // a 0x prefix, as 0x0BADF00D below shows.
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    democart::DemoCartLayout layout;
    layout.title = "TOOL TEST";
    layout.gameCode = "NTTP";
    layout.crc1 = 0x0BADF00D;
    layout.crc2 = 0x12345678;
    layout.romSize = 64 * 1024;
    layout.saveKind = democart::SaveKind::Eeprom2K;
    Bytes file = load(rom);
    auto order = democart::detect_byte_order(file.data(), file.size());
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(*order, democart::ByteOrder::V64);
    // Converting with the detected order brings the file back to native order, so it can be
    // compared with make_demo_rom.
    democart::convert_byte_order(file, *order);
    EXPECT_EQ(file, democart::make_demo_rom(layout));
    EXPECT_EQ(load(save), democart::make_demo_save(layout));
    EXPECT_EQ(load(save).size(), 2048u);
}

TEST(DemoCart, ToolRefusesBadValues)
{
    TempFolder dir;
    // Every argument set must make the tool fail. They are an unknown size, an unknown order, a
    // game code over four characters, a non-hex CRC, an unknown save type, an unknown option, and
    // a 26-letter title longer than the 20-byte title field.
    for (const char *args : {"--size 1000", "--order x64", "--code TOOLONG", "--crc1 XYZ", "--save-type eep",
                             "--frobnicate 1", "--title ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        const std::string cmd =
            std::string(RAVDEMOCART_PATH) + " " + args + " --rom " + dir.file("x.z64") + " 2>/dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0) << args;
    }
}

}  // namespace

// Recognising the reader's family, its init commands, its operations and the
// not-ready stubs.
#include "test_support.h"

#include "updater/device_io.h"
#include "updater/disasm6502.h"
#include "updater/families.h"
#include "updater/process_state.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ravflash;
using namespace updater_test;

namespace {

// The exact text every not-ready stub prints; the stub test expects it six times in a row, once
// for each slot it calls.
const char kNotReady[] = "please init device first\nget more infomation,type h[enter].\n";

// Each test starts from reset updater state with one removable drive 'E' backed by a
// RecordingVolume, which keeps every command written and every read made; TearDown removes the
// test drives so later tests never see this one.
class Families : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_updater_state();
        volume = std::make_shared<RecordingVolume>();
        platform::set_test_drives({removable_drive('E', volume)});
    }
    void TearDown() override { platform::clear_test_drives(); }

    // Group and code of every sector of every command sent, in order.
    std::vector<std::pair<int, int>> codes_sent() const
    {
        // A command may carry several 512-byte sectors, so each sector adds one pair, taken from
        // its bytes 1 and 2. For example, a two-sector write followed by a one-sector write gives
        // three pairs.
        std::vector<std::pair<int, int>> out;
        for (const auto &command : volume->commands)
            for (const auto &s : sectors_of(command))
                out.emplace_back(s[1], s[2]);
        return out;
    }

    std::shared_ptr<RecordingVolume> volume;
};

// The expected outcome of init_family for one identity label: the init commands sent and what each
// FamilyOps slot and address must hold afterwards.
struct FamilyCase {
    const char *label;
    std::vector<std::pair<int, int>> initCommands;
    uint32_t (*read)(uint32_t, void *, uint32_t);
    uint32_t (*write)(uint32_t, const void *, uint32_t);
    bool nesOptions;   // setOption and showCartInfo are the NES family's
    bool disassembles; // disassemble is dump_6502
    uint32_t baseAddress, vectorAddress;
};

TEST_F(Families, EachFamilyGetsItsInitSlotsAndAddresses)
{
    // GBX sends two init commands and every other family sends one. The NES label with arbitrary
    // text after "FW" still matches, while the case-changed labels in the no-family test do not.
    const FamilyCase cases[] = {
        {"GBX_XKB02_FW100", {{0xF0, 0x03}, {0x03, 0x01}}, gbx_read, no_write, false, false, 0, 0},
        {"N64_XKB20_FW210", {{0x10, 0x01}}, n64_read, no_write, false, false, 0x10000000, 0x10000000},
        {"SFC_XKB02_FW1", {{0x0F, 0x01}}, sfc_read, sfc_write_bytes, false, true, 0x8000, 0xFFFC},
        {"FC2_XKB02_FW", {{0x0E, 0x01}}, linear_read, fc_write_block, true, true, 0x8000, 0xFFFC},
        {"NES_XKB02_FWxyz!", {{0x0E, 0x01}}, linear_read, nes_write_bytes, true, true, 0x8000, 0xFFFC},
    };
    for (const FamilyCase &c : cases) {
        SCOPED_TRACE(c.label);
        volume->commands.clear();
        volume->set_identity(c.label);
        // A sentinel in both addresses proves that init_family wrote them, including the zeros
        // expected for GBX.
        FamilyOps.baseAddress = FamilyOps.vectorAddress = 0x55555555;
        StdoutCapture out;
        // With letter 0 the only drive is probed and found; 1 means the label named a family.
        EXPECT_EQ(init_family(0, 0), 1);
        EXPECT_EQ(out.text(), std::string("Init ") + c.label + " OK\n");
        EXPECT_EQ(codes_sent(), c.initCommands);
        EXPECT_EQ(volume->commands.size(), c.initCommands.size());  // one write per init command
        EXPECT_EQ(FamilyOps.read, c.read);
        EXPECT_EQ(FamilyOps.write, c.write);
        EXPECT_EQ(FamilyOps.setOption == nes_set_option, c.nesOptions);
        EXPECT_EQ(FamilyOps.showCartInfo == nes_show_cart_info, c.nesOptions);
        EXPECT_EQ(FamilyOps.disassemble == dump_6502, c.disassembles);
        EXPECT_EQ(FamilyOps.baseAddress, c.baseAddress);
        EXPECT_EQ(FamilyOps.vectorAddress, c.vectorAddress);
        // spare has no expected function here; it only has to be filled.
        EXPECT_NE(FamilyOps.spare, nullptr);
    }
}

// PCE fills read, write and disassemble but leaves both addresses alone. After a reset they read
// 0, and after an SFC init they keep SFC's 0x8000 and 0xFFFC.
TEST_F(Families, PceKeepsTheAddressesAnEarlierFamilySet)
{
    volume->set_identity("PCE_XKB02_FW1");
    ASSERT_EQ(init_family(0, 0), 1);
    EXPECT_EQ(FamilyOps.baseAddress, 0u);
    EXPECT_EQ(FamilyOps.vectorAddress, 0u);
    EXPECT_EQ(FamilyOps.read, linear_read);
    EXPECT_EQ(FamilyOps.write, pce_write_bytes);
    EXPECT_EQ(FamilyOps.disassemble, dump_6502);
    // PCE's single init command is group 0x11, code 0x01.
    EXPECT_EQ(codes_sent(), (std::vector<std::pair<int, int>>{{0x11, 0x01}}));

    volume->set_identity("SFC_XKB02_FW1");
    ASSERT_EQ(init_family(0, 0), 1);
    volume->set_identity("PCE_XKB02_FW1");
    ASSERT_EQ(init_family(0, 0), 1);
    EXPECT_EQ(FamilyOps.baseAddress, 0x8000u);
    EXPECT_EQ(FamilyOps.vectorAddress, 0xFFFCu);
}

// For FC2, the flag argument becomes 0 only when it is 0; 5 and -1 both send 1. NES sends 1 even
// with flag 0. The value must appear at both byte 4 and byte 12 of the init sector.
TEST_F(Families, NesInitFlag)
{
    struct {
        const char *label;
        int flag;
        uint8_t sent;
    } cases[] = {{"FC2_XKB02_FW", 0, 0}, {"FC2_XKB02_FW", 5, 1}, {"FC2_XKB02_FW", -1, 1},
                 {"NES_XKB02_FW", 0, 1}};
    for (const auto &c : cases) {
        volume->commands.clear();
        volume->set_identity(c.label);
        StdoutCapture quiet;
        ASSERT_EQ(init_family(0, c.flag), 1);
        // The first sector of the first command is the family's init command.
        auto s = sectors_of(volume->commands.at(0)).at(0);
        EXPECT_EQ(s[4], c.sent) << c.label << " " << c.flag;
        EXPECT_EQ(s[12], c.sent) << c.label << " " << c.flag;
        EXPECT_TRUE(sector_is_stamped(s));
    }
}

// None of these labels names a family: the N64_XKB03 firmware labels, both boot loader labels, a
// lower-case "Fw" or "nes", and a PCE label cut short. init_family returns 0, prints nothing and
// sends nothing. identityBuffer still keeps the label it read, and the read slot stays the
// not-ready stub.
TEST_F(Families, LabelsOfNoFamilyMatchNothingSendNothingPrintNothing)
{
    const char *labels[] = {"N64_XKB03_FW315", "N64_XKB03_FW312", "BOOT_XKBP2", "BOOT_XKB_V2_400",
                            "NES_XKB02_Fw1", "nes_XKB02_FW1", "PCE_XKB02_F"};
    for (const char *label : labels) {
        volume->set_identity(label);
        StdoutCapture out;
        EXPECT_EQ(init_family(0, 0), 0) << label;
        EXPECT_EQ(out.text(), "") << label;
        EXPECT_STREQ(identityBuffer, label);
        // The cast selects the version of device_not_ready_io that has the read slot's signature,
        // so the pointer comparison can compile.
        EXPECT_EQ(FamilyOps.read, static_cast<uint32_t (*)(uint32_t, void *, uint32_t)>(device_not_ready_io));
    }
    EXPECT_TRUE(volume->commands.empty());
}

// A successful NES init is followed by an init with no drives at all. That init returns 0 and puts
// every slot back to a stub; the read and write stubs return 0, and every stub prints kNotReady.
TEST_F(Families, StubsAfterAFailedInitAndTheirText)
{
    volume->set_identity("NES_XKB02_FW1");
    {
        StdoutCapture quiet;
        ASSERT_EQ(init_family(0, 0), 1);
    }
    platform::set_test_drives({});
    EXPECT_EQ(init_family(0, 0), 0);  // the slots go back to the stubs

    StdoutCapture out;
    uint8_t buffer[4] = {};
    EXPECT_EQ(FamilyOps.read(0x8000, buffer, 4), 0u);
    EXPECT_EQ(FamilyOps.write(0x8000, buffer, 4), 0u);
    FamilyOps.setOption(1);
    FamilyOps.showCartInfo();
    FamilyOps.disassemble(buffer, 0);
    FamilyOps.spare();
    std::string expected;
    // Six calls are made above: read, write, setOption, showCartInfo, disassemble and spare.
    for (int i = 0; i < 6; ++i)
        expected += kNotReady;
    EXPECT_EQ(out.text(), expected);
    EXPECT_EQ(FamilyOps.baseAddress, 0x8000u);  // left as the NES family set it
}

// Even when the command file cannot be written, init_family still returns 1, prints its OK line
// and fills the slots.
TEST_F(Families, FailedInitCommandStillFillsTheSlots)
{
    volume->set_identity("SFC_XKB02_FW1");
    volume->refuseCommands = true;
    StdoutCapture out;
    EXPECT_EQ(init_family(0, 0), 1);
    EXPECT_EQ(out.text(), "Init SFC_XKB02_FW1 OK\n");
    EXPECT_EQ(FamilyOps.read, sfc_read);
}

// Drive D holds a family label, but with 'E' given it is never read. E's boot label gives 0, and
// driveLetter and identityBuffer still record what E showed.
TEST_F(Families, InitWithALetterProbesOnlyThatDrive)
{
    auto other = std::make_shared<RecordingVolume>();
    other->set_identity("NES_XKB02_FW1");
    volume->set_identity("BOOT_XKBP2");
    platform::set_test_drives({removable_drive('D', other), removable_drive('E', volume)});
    EXPECT_EQ(init_family('E', 0), 0);
    EXPECT_EQ(driveLetter, 'E');
    EXPECT_STREQ(identityBuffer, "BOOT_XKBP2");
    EXPECT_TRUE(other->reads.empty());
}

// NES identity and a 64 KiB DUMP.ROM filled with 0x42 for linear reads. driveLetter is set
// directly, so the operations can be called without init_family.
class FamilyOperationsTest : public Families {
protected:
    void SetUp() override
    {
        Families::SetUp();
        volume->set_identity("NES_XKB02_FW1");
        volume->files["DUMP.ROM"] = std::vector<uint8_t>(0x10000, 0x42);
        driveLetter = 'E';
    }
    // Checks that exactly one command of exactly one stamped sector was sent, then returns that
    // sector.
    std::vector<uint8_t> only_sector()
    {
        EXPECT_EQ(volume->commands.size(), 1u);
        auto s = sectors_of(volume->commands.at(0));
        EXPECT_EQ(s.size(), 1u);
        EXPECT_TRUE(sector_is_stamped(s.at(0)));
        return s.at(0);
    }
};

// Byte 3 is 1 at 0x800000 and 0 at 0x7FFFFF. Within its half, the read starts at the address
// rounded down to 1024: 0x800000 reads at offset 0 and 0x7FFFFF at 0x7FFC00.
TEST_F(FamilyOperationsTest, SfcReadSelectsTheHalf)
{
    uint8_t dst[4];
    EXPECT_EQ(sfc_read(0x800000, dst, 4), 4u);
    EXPECT_EQ(only_sector()[3], 1);
    EXPECT_EQ(volume->reads.back().offset, 0u);

    volume->commands.clear();
    EXPECT_EQ(sfc_read(0x7FFFFF, dst, 4), 4u);
    auto s = only_sector();
    EXPECT_EQ(s[1], 0x0F);
    EXPECT_EQ(s[2], 0x04);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(volume->reads.back().offset, 0x7FFC00u);  // aligned read around 0x7FFFFF
}

// n64_read at address 0 sends no command, while at 0x10001000 it sends group 0x10, code 0x02 with
// the full address. gbx_read sends 0x03/0x06 and reads from offset 0. linear_read sends nothing
// and reads DUMP.ROM at the address itself.
TEST_F(FamilyOperationsTest, ReadsAndTheirCommands)
{
    uint8_t dst[4];
    EXPECT_EQ(n64_read(0, dst, 4), 4u);
    EXPECT_TRUE(volume->commands.empty());
    EXPECT_EQ(n64_read(0x10001000, dst, 4), 4u);
    auto s = only_sector();
    EXPECT_EQ(s[1], 0x10);
    EXPECT_EQ(s[2], 0x02);
    // The address sits at bytes 3 to 6, little-endian.
    EXPECT_EQ(s[3] | s[4] << 8 | s[5] << 16 | uint32_t(s[6]) << 24, 0x10001000u);

    volume->commands.clear();
    EXPECT_EQ(gbx_read(0x12345678, dst, 4), 4u);
    s = only_sector();
    EXPECT_EQ(s[1], 0x03);
    EXPECT_EQ(s[2], 0x06);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[4], 0x78);
    EXPECT_EQ(s[5], 0x56);
    EXPECT_EQ(s[6], 0x34);
    // Only the low three address bytes are sent; the 0x12 of 0x12345678 does not appear.
    EXPECT_EQ(s[7], 0);
    EXPECT_EQ(volume->reads.back().offset, 0u);

    volume->commands.clear();
    EXPECT_EQ(linear_read(0x8000, dst, 4), 4u);
    EXPECT_TRUE(volume->commands.empty());
    EXPECT_EQ(volume->reads.back().offset, 0x8000u);
    // 0x42 is the fill byte of DUMP.ROM, so the data came from the file.
    EXPECT_EQ(dst[0], 0x42);
}

// 300 bytes become a 256-byte chunk at 0x8000 and a 44-byte chunk at 0x8100, both in one command
// write. The return value is 2 sectors times 512, which is 1024. Each sector holds the low 16
// address bits at bytes 4 and 5, the length at bytes 8 and 9, the data from byte 12, and a zero
// right after it.
TEST_F(FamilyOperationsTest, FcWriteBlockChunksOf256)
{
    std::vector<uint8_t> src(300);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i + 3);
    EXPECT_EQ(fc_write_block(0x8000, src.data(), 300), 1024u);
    ASSERT_EQ(volume->commands.size(), 1u);
    auto s = sectors_of(volume->commands[0]);
    ASSERT_EQ(s.size(), 2u);
    const uint32_t addresses[2] = {0x8000, 0x8100}, lengths[2] = {256, 44};
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(sector_is_stamped(s[k]));
        EXPECT_EQ(s[k][1], 0x0E);
        EXPECT_EQ(s[k][2], 0x05);
        EXPECT_EQ(uint32_t(s[k][4] | s[k][5] << 8), addresses[k]);
        EXPECT_EQ(uint32_t(s[k][8] | s[k][9] << 8), lengths[k]);
        EXPECT_EQ(0, std::memcmp(&s[k][12], &src[256 * k], lengths[k]));
        EXPECT_EQ(s[k][12 + lengths[k]], 0);
    }
}

// Where one byte writer puts its address (start and width) and its data byte inside its sector.
struct ByteWriter {
    const char *name;
    uint32_t (*write)(uint32_t, const void *, uint32_t);
    uint8_t group, code;
    size_t addressAt, addressBytes, dataAt;
};

// Each writer sends one stamped sector per byte, all in one command write, and returns 512 per
// sector: 3 bytes give 1536.
TEST_F(FamilyOperationsTest, ByteWritersSendOneSectorPerByte)
{
    const ByteWriter writers[] = {
        {"nes_write_bytes", nes_write_bytes, 0x0E, 0x05, 4, 2, 12},
        {"pce_write_bytes", pce_write_bytes, 0x11, 0x02, 3, 3, 6},
        {"sfc_write_bytes", sfc_write_bytes, 0x0F, 0x03, 3, 3, 7},
    };
    const uint8_t src[3] = {0xA1, 0xB2, 0xC3};
    for (const ByteWriter &w : writers) {
        SCOPED_TRACE(w.name);
        volume->commands.clear();
        // These starts make the address carry: 0x80FF to 0x8100, and 0x12FFFF to 0x130000, so
        // every address byte is checked.
        const uint32_t start = w.addressBytes == 2 ? 0x80FF : 0x12FFFF;
        EXPECT_EQ(w.write(start, src, 3), 3u * 512);
        ASSERT_EQ(volume->commands.size(), 1u);
        auto s = sectors_of(volume->commands[0]);
        ASSERT_EQ(s.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(sector_is_stamped(s[i]));
            EXPECT_EQ(s[i][1], w.group);
            EXPECT_EQ(s[i][2], w.code);
            uint32_t address = 0;
            for (size_t b = 0; b < w.addressBytes; ++b)
                address |= uint32_t(s[i][w.addressAt + b]) << (8 * b);
            EXPECT_EQ(address, start + i);
            EXPECT_EQ(s[i][w.dataAt], src[i]);
            // Only the NES writer (code 0x05) also carries a length, at byte 8.
            if (w.code == 0x05) {
                EXPECT_EQ(s[i][8], 1);  // length 1
            }
        }
        volume->commands.clear();
        // A zero length still opens one command write; it just holds no sectors.
        EXPECT_EQ(w.write(start, src, 0), 0u);
        ASSERT_EQ(volume->commands.size(), 1u);
        EXPECT_TRUE(volume->commands[0].empty());
    }
    volume->commands.clear();
    EXPECT_EQ(no_write(0, src, 3), 0u);
    EXPECT_TRUE(volume->commands.empty());
}

// The nes and pce writers need 0x800000 sectors at 0x800000 bytes, and 0x800000 times 512 is 2^32.
// fc_write_block at 0x80000000 bytes needs 0x800000 chunks of 256. commandOpens staying 0 shows
// the refusal comes before the command file is opened.
TEST_F(FamilyOperationsTest, WritersRefuseMoreSectorsThanOneWriteCarries)
{
    // Their sectors would overflow the 32-bit byte count of the one write;
    // nothing is sent and src is not read.
    const struct {
        const char *name;
        uint32_t (*write)(uint32_t, const void *, uint32_t);
        uint32_t length;
    } cases[] = {
        {"nes_write_bytes", nes_write_bytes, 0x800000},
        {"pce_write_bytes", pce_write_bytes, 0x800000},
        {"sfc_write_bytes", sfc_write_bytes, 0xFFFFFFFF},
        {"fc_write_block", fc_write_block, 0x80000000},
        {"fc_write_block", fc_write_block, 0xFFFFFFFF},
    };
    const uint8_t src[4] = {};
    for (const auto &c : cases) {
        EXPECT_EQ(c.write(0x8000, src, c.length), 0u) << c.name << " " << c.length;
        EXPECT_EQ(volume->commandOpens, 0) << c.name << " " << c.length;
    }
}

// Only the low byte of the option is sent: 0x1A5 puts 0xA5 at byte 12, with group 0x0E and code
// 0x02.
TEST_F(FamilyOperationsTest, SetOption)
{
    EXPECT_EQ(nes_set_option(0x1A5), 512u);
    auto s = only_sector();
    EXPECT_EQ(s[1], 0x0E);
    EXPECT_EQ(s[2], 0x02);
    EXPECT_EQ(s[12], 0xA5);
}

// The first reply byte is printed as two upper-case hex digits, followed by what it describes.
// Each call sends one command, code 0x12, before the reply is read.
TEST_F(FamilyOperationsTest, CartInfoLines)
{
    const std::pair<uint8_t, const char *> cases[] = {
        {0x2C, "MISC byte: 2C\nIRQ: 1\nVRAM/CS: 0\nMirror: H\n"},
        {0x10, "MISC byte: 10\nIRQ: 0\nVRAM/CS: 1\nMirror: 4L\n"},
        {0x0A, "MISC byte: 0A\nIRQ: 0\nVRAM/CS: 0\nMirror: V\n"},
        {0xFF, "MISC byte: FF\nIRQ: 1\nVRAM/CS: 1\nMirror: 4H\n"},
        {0x03, "MISC byte: 03\nIRQ: 0\nVRAM/CS: 0\nMirror: Unknow(3)\n"},
        {0x0B, "MISC byte: 0B\nIRQ: 0\nVRAM/CS: 0\nMirror: Unknow(B)\n"},
    };
    for (const auto &c : cases) {
        volume->set_reply({c.first});
        volume->commands.clear();
        StdoutCapture out;
        nes_show_cart_info();
        EXPECT_EQ(out.text(), c.second);
        EXPECT_EQ(only_sector()[2], 0x12);
    }
}

TEST_F(FamilyOperationsTest, CartInfoWithoutAReplyDescribesNothing)
{
    // The buffer still holds the sent sector, whose magic is no MISC byte.
    volume->refuseReads = true;
    StdoutCapture out;
    nes_show_cart_info();
    EXPECT_EQ(out.text(), "read cartridge info error.\n");
    EXPECT_EQ(only_sector()[2], 0x12);
}

}  // namespace

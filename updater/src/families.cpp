/*
 * Chooses and drives a reader family by the label the reader announces. init_family resets the
 * shared FamilyOps to not-ready stubs and finds the drive. It then runs the init command of the
 * first table entry whose label matches identityBuffer and copies that entry's functions into
 * FamilyOps. Reads send a sector that selects the address, then read the data file. Writes build
 * one sector per byte, or per 256-byte chunk, through send_sectors and send them all in one write.
 */
#include "updater/families.h"

#include "updater/console_out.h"
#include "updater/device_io.h"
#include "updater/disasm6502.h"
#include "updater/protocol.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace ravflash {

// The dispatch table that init_family fills; until a family matches, its entries print the
// not-ready message.
FamilyOperations FamilyOps;

namespace {

// Labels are matched on their first 12 characters, so anything after those is ignored.
constexpr uint32_t kFamilyLabelLength = 12;
constexpr uint32_t kNesChunk = 256;
constexpr uint32_t kNesDataAt = 12;

void print_not_ready()
{
    std::printf("please init device first\n");
    std::printf("get more infomation,type h[enter].\n");
}

// Sends a single zeroed sector that holds only the command; returns the bytes written.
int send_one(CommandCode command)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, command);
    return send_command(sector, SECTOR_SIZE);
}

// One zeroed sector per item, all sent in one write; fill(sector, i) sets the
// item's parameters. More sectors than one write can carry are refused (0,
// nothing sent) rather than counted into a buffer too small for them.
template <typename Fill>
uint32_t send_sectors(CommandCode command, uint64_t count, Fill fill)
{
    // The limit keeps count * SECTOR_SIZE, and so every i * SECTOR_SIZE, within 32 bits, which
    // makes the size cast to uint32_t below exact.
    if (count > UINT32_MAX / SECTOR_SIZE)
        return 0;
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * SECTOR_SIZE, 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *sector = buffer.data() + i * SECTOR_SIZE;
        set_command(sector, command);
        fill(sector, i);
    }
    uint8_t nothing = 0;  // a length of 0 still creates the (empty) command file
    int written = send_command(buffer.empty() ? &nothing : buffer.data(), static_cast<uint32_t>(buffer.size()));
    return static_cast<uint32_t>(written);
}

// One row of deviceFamilyTable. setsAddresses says whether baseAddress and vectorAddress are
// copied into FamilyOps along with the functions.
struct Family {
    const char *label;
    int (*init)(int flag);
    uint32_t (*read)(uint32_t, void *, uint32_t);
    uint32_t (*write)(uint32_t, const void *, uint32_t);
    uint32_t (*setOption)(int);
    void (*showCartInfo)();
    void (*disassemble)(const void *, uint32_t);
    bool setsAddresses;
    uint32_t baseAddress;
    uint32_t vectorAddress;
};

int init_gbx_family(int) { return gbx_init(); }
int init_n64_family(int) { return n64_init(); }
int init_sfc_family(int) { return sfc_init(); }
// Any nonzero flag becomes 1; the NES family below always passes 1.
int init_fc2_family(int flag) { return nes_init(flag != 0 ? 1 : 0); }
int init_nes_family(int) { return nes_init(1); }
int init_pce_family(int) { return pce_init(); }

// The typed pointers select the read or the write overload of device_not_ready_io, and the
// matching overload of device_not_ready.
uint32_t (*const kIoStubRead)(uint32_t, void *, uint32_t) = device_not_ready_io;
uint32_t (*const kIoStubWrite)(uint32_t, const void *, uint32_t) = device_not_ready_io;
void (*const kStub)() = device_not_ready;
void (*const kStubDisassemble)(const void *, uint32_t) = device_not_ready;

// Tested in this order; the first label equal in its 12 characters wins.
const Family deviceFamilyTable[] = {
    {"GBX_XKB02_FW", init_gbx_family, gbx_read, no_write, device_not_ready_option, kStub,
     kStubDisassemble, true, 0, 0},
    {"N64_XKB20_FW", init_n64_family, n64_read, no_write, device_not_ready_option, kStub,
     kStubDisassemble, true, 0x10000000, 0x10000000},
    {"SFC_XKB02_FW", init_sfc_family, sfc_read, sfc_write_bytes, device_not_ready_option, kStub,
     dump_6502, true, 0x8000, 0xFFFC},
    {"FC2_XKB02_FW", init_fc2_family, linear_read, fc_write_block, nes_set_option, nes_show_cart_info,
     dump_6502, true, 0x8000, 0xFFFC},
    {"NES_XKB02_FW", init_nes_family, linear_read, nes_write_bytes, nes_set_option, nes_show_cart_info,
     dump_6502, true, 0x8000, 0xFFFC},
    // The PCE family leaves the two addresses as an earlier family set them.
    {"PCE_XKB02_FW", init_pce_family, linear_read, pce_write_bytes, device_not_ready_option, kStub,
     dump_6502, false, 0, 0},
};

}  // namespace

uint32_t device_not_ready_io(uint32_t, void *, uint32_t)
{
    print_not_ready();
    return 0;
}

uint32_t device_not_ready_io(uint32_t, const void *, uint32_t)
{
    print_not_ready();
    return 0;
}

uint32_t device_not_ready_option(int)
{
    print_not_ready();
    return 0;
}

void device_not_ready()
{
    print_not_ready();
}

void device_not_ready(const void *, uint32_t)
{
    print_not_ready();
}

int init_family(char letter, int flag)
{
    FamilyOps.read = kIoStubRead;
    FamilyOps.write = kIoStubWrite;
    FamilyOps.setOption = device_not_ready_option;
    FamilyOps.showCartInfo = kStub;
    FamilyOps.disassemble = kStubDisassemble;
    FamilyOps.spare = kStub;
    // The stubs go in before the search, so a missing drive or an unknown label leaves no earlier
    // family's functions behind; the two addresses are not reset.
    if (find_device(letter, nullptr) == 0)
        return 0;
    for (const Family &family : deviceFamilyTable) {
        if (std::memcmp(identityBuffer, family.label, kFamilyLabelLength) != 0)
            continue;
        // The init command's result is not checked; the family is installed either way.
        family.init(flag);
        FamilyOps.read = family.read;
        FamilyOps.write = family.write;
        FamilyOps.setOption = family.setOption;
        FamilyOps.showCartInfo = family.showCartInfo;
        FamilyOps.disassemble = family.disassemble;
        if (family.setsAddresses) {
            FamilyOps.baseAddress = family.baseAddress;
            FamilyOps.vectorAddress = family.vectorAddress;
        }
        std::printf("Init %s OK\n", identityBuffer);
        return 1;
    }
    // A drive that answers with no known label returns 0 here, but its label stays in
    // identityBuffer, where the update sequence tests it.
    return 0;
}

int gbx_init()
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_SYS_GBX_PREINIT);
    send_command(sector, SECTOR_SIZE);
    // The same buffer, stamped again, with only group and code changed.
    set_command(sector, CMD_GBX_INIT);
    // Only the second command's result is returned; the preinit's result is ignored.
    return send_command(sector, SECTOR_SIZE);
}

int n64_init() { return send_one(CMD_N64_INIT); }
int sfc_init() { return send_one(CMD_SFC_INIT); }
int pce_init() { return send_one(CMD_PCE_INIT); }

int nes_init(int flag)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_NES_INIT);
    sector[4] = static_cast<uint8_t>(flag);
    sector[12] = static_cast<uint8_t>(flag);
    return send_command(sector, SECTOR_SIZE);
}

uint32_t linear_read(uint32_t address, void *dst, uint32_t length)
{
    return read_data(address, dst, length);
}

uint32_t gbx_read(uint32_t address, void *dst, uint32_t length)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_GBX_READ);
    // The address goes as 24 bits at byte 4, and the data file is then read from offset 0 whatever
    // the address.
    put_le24(sector + 4, address & 0xFFFFFF);
    send_command(sector, SECTOR_SIZE);
    return read_data(0, dst, length);
}

uint32_t n64_read(uint32_t address, void *dst, uint32_t length)
{
    // Only a nonzero address sends the set-address command; either way the data file is read from
    // offset 0.
    if (address != 0) {
        uint8_t sector[SECTOR_SIZE] = {};
        set_command(sector, CMD_N64_SET_ADDRESS);
        put_le32(sector + ADDRESS_AT, address);
        send_command(sector, SECTOR_SIZE);
    }
    return read_data(0, dst, length);
}

uint32_t sfc_read(uint32_t address, void *dst, uint32_t length)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_SFC_READ);
    // Byte 3 selects the upper half: 0x812345 sends 1 and reads the data file at 0x012345, while
    // 0x012345 sends 0 and reads the same offset.
    sector[3] = address >= 0x800000 ? 1 : 0;
    send_command(sector, SECTOR_SIZE);
    return read_data(address & 0x7FFFFF, dst, length);
}

uint32_t no_write(uint32_t, const void *, uint32_t)
{
    return 0;
}

uint32_t fc_write_block(uint32_t address, const void *src, uint32_t length)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    // Rounded up: 600 bytes give 3 sectors, the last carrying 600 - 512 = 88 bytes; a length of 0
    // gives none.
    uint64_t chunks = (uint64_t{length} + kNesChunk - 1) / kNesChunk;
    return send_sectors(CMD_NES_WRITE, chunks, [&](uint8_t *sector, uint32_t k) {
        uint32_t n = length - k * kNesChunk < kNesChunk ? length - k * kNesChunk : kNesChunk;
        // The address is cut to 16 bits, so chunks past 0xFFFF wrap to 0.
        put_le16(sector + 4, (address + k * kNesChunk) & 0xFFFF);
        put_le16(sector + 8, n);
        std::memcpy(sector + kNesDataAt, bytes + k * kNesChunk, n);
    });
}

uint32_t nes_write_bytes(uint32_t address, const void *src, uint32_t length)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    // One sector per byte: 3 bytes at 0x8000 go as sectors for 0x8000, 0x8001 and 0x8002, each
    // with a length of 1.
    return send_sectors(CMD_NES_WRITE, length, [&](uint8_t *sector, uint32_t i) {
        put_le16(sector + 4, (address + i) & 0xFFFF);
        put_le16(sector + 8, 1);
        sector[kNesDataAt] = bytes[i];
    });
}

uint32_t pce_write_bytes(uint32_t address, const void *src, uint32_t length)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    return send_sectors(CMD_PCE_WRITE, length, [&](uint8_t *sector, uint32_t i) {
        // A 24-bit address goes at byte 3 and the data byte at 6, with no length field.
        put_le24(sector + 3, (address + i) & 0xFFFFFF);
        sector[6] = bytes[i];
    });
}

uint32_t sfc_write_bytes(uint32_t address, const void *src, uint32_t length)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(src);
    return send_sectors(CMD_SFC_WRITE, length, [&](uint8_t *sector, uint32_t i) {
        put_le24(sector + 3, (address + i) & 0xFFFFFF);
        sector[6] = 0;
        sector[7] = bytes[i];
    });
}

uint32_t nes_set_option(int value)
{
    uint8_t sector[SECTOR_SIZE] = {};
    set_command(sector, CMD_NES_SET_OPTION);
    sector[12] = static_cast<uint8_t>(value);
    return static_cast<uint32_t>(send_command(sector, SECTOR_SIZE));
}

void nes_show_cart_info()
{
    uint8_t buffer[SECTOR_SIZE] = {};
    set_command(buffer, CMD_NES_CART_INFO);
    send_command(buffer, SECTOR_SIZE);
    // Without a reply the buffer still holds the sent sector; its magic would
    // pass for a MISC byte, so nothing is described then.
    if (read_status(REPLY_OFFSET, buffer, SECTOR_SIZE) == 0) {
        print_red("read cartridge info error.\n");
        return;
    }
    // For example, MISC 0x2A prints IRQ 1, VRAM/CS 0 and Mirror V; only the low nibbles 0, A, C
    // and F have a name.
    const unsigned b = buffer[0];
    std::printf("MISC byte: %.2X\n", b);
    std::printf("IRQ: %d\n", (b >> 5) & 1);
    std::printf("VRAM/CS: %d\n", (b >> 4) & 1);
    switch (b & 0x0F) {
    case 0x0: std::printf("Mirror: 4L\n"); break;
    case 0xA: std::printf("Mirror: V\n"); break;
    case 0xC: std::printf("Mirror: H\n"); break;
    case 0xF: std::printf("Mirror: 4H\n"); break;
    default: std::printf("Mirror: Unknow(%X)\n", b & 0x0F); break;
    }
}

}  // namespace ravflash

/*
 * Inspects and builds N64 ROM images: byte order is told and converted with the FIRST_WORD table,
 * order and save kinds map to and from their names, and synthetic ROMs and saves are generated.
 * Generation chains FNV-1a over the title, the game code and a tag ("rom" or the save kind's name)
 * into a seed, then fills bytes from splitmix64. make_demo_rom fills everything from 0x40 on and
 * then writes the header into the first 0x40 bytes.
 */
#include "media/cart_image.h"

#include "seeded_random.h"

#include <algorithm>
#include <cstring>

namespace democart {

namespace {

using seeded::fnv1a;
using seeded::next_random;

// Fills data from `from` to the end with splitmix64 output, a fresh 64-bit value every 8 bytes,
// least significant byte first; bytes before `from` are left as they are. Example: with from =
// 0x40, byte 0x41 takes bits 8..15 of the first value.
void fill_random(std::vector<uint8_t> &data, size_t from, uint64_t seed)
{
    uint64_t state = seed;
    uint64_t r = 0;
    for (size_t i = from; i < data.size(); ++i) {
        // Counting from `from` rather than from 0 keeps the 8-byte groups aligned to the start of
        // the filled part.
        if ((i - from) % 8 == 0)
            r = next_random(state);
        data[i] = static_cast<uint8_t>(r >> (8 * ((i - from) % 8)));
    }
}

// Most significant byte first: 0x80000400 becomes 80 00 04 00, the native .z64 order.
void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint64_t cart_seed(const DemoCartLayout &layout, const char *what)
{
    // The newlines keep fields apart, so title "AB" with code "C" seeds differently from "A" with
    // "BC"; different tags give the ROM and the save separate streams.
    return fnv1a(what, fnv1a(layout.gameCode + '\n', fnv1a(layout.title + '\n')));
}

// Row k matches ByteOrder's k-th enumerator, which the cast in detect_byte_order relies on.
const uint8_t FIRST_WORD[3][4] = {
    {0x80, 0x37, 0x12, 0x40},  // Z64
    {0x37, 0x80, 0x40, 0x12},  // V64
    {0x40, 0x12, 0x37, 0x80},  // N64
};

}  // namespace

std::optional<ByteOrder> detect_byte_order(const uint8_t *data, size_t size)
{
    // Fewer than four bytes cannot hold a first word.
    if (size < 4)
        return std::nullopt;
    for (int k = 0; k < 3; ++k)
        if (std::memcmp(data, FIRST_WORD[k], 4) == 0)
            return static_cast<ByteOrder>(k);
    return std::nullopt;
}

// Z64 is left untouched; each swap undoes itself, so one call converts in either direction.
// Example for N64: 80 37 12 40 becomes 40 12 37 80.
void convert_byte_order(std::vector<uint8_t> &data, ByteOrder order)
{
    if (order == ByteOrder::V64) {
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            std::swap(data[i], data[i + 1]);
    } else if (order == ByteOrder::N64) {
        for (size_t i = 0; i + 3 < data.size(); i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

const char *byte_order_name(ByteOrder order)
{
    switch (order) {
    case ByteOrder::Z64: return "z64";
    case ByteOrder::V64: return "v64";
    case ByteOrder::N64: return "n64";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::optional<ByteOrder> parse_byte_order(const std::string &name)
{
    for (ByteOrder o : {ByteOrder::Z64, ByteOrder::V64, ByteOrder::N64})
        if (name == byte_order_name(o))
            return o;
    return std::nullopt;
}

size_t save_size(SaveKind kind)
{
    switch (kind) {
    case SaveKind::None: return 0;
    case SaveKind::Sram32K: return 32 * 1024;
    case SaveKind::Eeprom512: return 512;
    case SaveKind::Eeprom2K: return 2048;
    case SaveKind::FlashRam128K: return 128 * 1024;
    }
    return 0;
}

const char *save_kind_name(SaveKind kind)
{
    switch (kind) {
    case SaveKind::None: return "none";
    case SaveKind::Sram32K: return "sram";
    case SaveKind::Eeprom512: return "eeprom512";
    case SaveKind::Eeprom2K: return "eeprom2k";
    case SaveKind::FlashRam128K: return "flashram";
    }
    return "";
}

std::optional<SaveKind> parse_save_kind(const std::string &name)
{
    for (SaveKind k : {SaveKind::None, SaveKind::Sram32K, SaveKind::Eeprom512, SaveKind::Eeprom2K,
                       SaveKind::FlashRam128K})
        if (name == save_kind_name(k))
            return k;
    return std::nullopt;
}

std::vector<uint8_t> make_demo_rom(const DemoCartLayout &layout)
{
    // At least 0x40 bytes, so the header writes below stay inside the vector even when romSize is
    // smaller.
    std::vector<uint8_t> rom(std::max<size_t>(layout.romSize, 0x40));
    fill_random(rom, 0x40, cart_seed(layout, "rom"));
    uint8_t *h = rom.data();
    std::memcpy(h, FIRST_WORD[0], 4);
    put_be32(h + 0x04, 0x0000000F);  // clock rate
    put_be32(h + 0x08, 0x80000400);  // entry point
    put_be32(h + 0x0C, 0x00001444);  // release
    put_be32(h + HEADER_CRC1_OFFSET, layout.crc1);
    put_be32(h + HEADER_CRC2_OFFSET, layout.crc2);
    std::memset(h + 0x18, 0, 8);
    // Space-padding first, then at most 20 bytes of title: a longer title is cut, a shorter one
    // ends in spaces.
    std::memset(h + HEADER_TITLE_OFFSET, ' ', HEADER_TITLE_SIZE);
    std::memcpy(h + HEADER_TITLE_OFFSET, layout.title.data(), std::min(layout.title.size(), HEADER_TITLE_SIZE));
    // Zeroes 0x34..0x3A, the bytes between the title field and the game code.
    std::memset(h + 0x34, 0, HEADER_CODE_OFFSET - 0x34);
    std::memset(h + HEADER_CODE_OFFSET, ' ', 4);
    std::memcpy(h + HEADER_CODE_OFFSET, layout.gameCode.data(), std::min<size_t>(layout.gameCode.size(), 4));
    h[0x3F] = layout.version;
    return rom;
}

std::vector<uint8_t> make_demo_save(const DemoCartLayout &layout)
{
    std::vector<uint8_t> save(save_size(layout.saveKind));
    // For None the vector is empty and fill_random writes nothing.
    fill_random(save, 0, cart_seed(layout, save_kind_name(layout.saveKind)));
    return save;
}

}  // namespace democart

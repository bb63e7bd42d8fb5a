// N64 ROM images: the three byte orders in which dumps are kept, and the
// deterministic synthetic cartridges that tests and demonstrations use in
// place of real games.
#ifndef MEDIA_CART_IMAGE_H
#define MEDIA_CART_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace democart {

// .z64: native (big-endian) order, first word 80 37 12 40.
// .v64: 16-bit byte-swapped, first word 37 80 40 12.
// .n64: 32-bit little-endian words, first word 40 12 37 80.
enum class ByteOrder { Z64, V64, N64 };

// The order of an image, told by its first four bytes; nothing when they are
// none of the three.
std::optional<ByteOrder> detect_byte_order(const uint8_t *data, size_t size);

// Converts between native order and the given order (each conversion is its
// own inverse). A trailing part shorter than a word is left as it is.
void convert_byte_order(std::vector<uint8_t> &data, ByteOrder order);

const char *byte_order_name(ByteOrder order);           // "z64", "v64", "n64"
std::optional<ByteOrder> parse_byte_order(const std::string &name);

// Save memory of a cartridge.
enum class SaveKind { None, Sram32K, Eeprom512, Eeprom2K, FlashRam128K };

size_t save_size(SaveKind kind);                        // bytes; 0 for None
const char *save_kind_name(SaveKind kind);              // "none", "sram", "eeprom512", "eeprom2k", "flashram"
std::optional<SaveKind> parse_save_kind(const std::string &name);

// Header fields of a synthetic cartridge.
struct DemoCartLayout {
    std::string title = "RAVIK DEMO CART";  // at 0x20, 20 bytes, space-padded
    std::string gameCode = "NRDE";          // at 0x3B, 4 characters
    uint32_t crc1 = 0x52415631;             // word at 0x10
    uint32_t crc2 = 0x44454D4F;             // word at 0x14
    uint8_t version = 0;                    // at 0x3F
    size_t romSize = 8u << 20;              // bytes, at least 4096
    SaveKind saveKind = SaveKind::None;
};

constexpr size_t HEADER_TITLE_OFFSET = 0x20;
constexpr size_t HEADER_TITLE_SIZE = 20;
constexpr size_t HEADER_CODE_OFFSET = 0x3B;
constexpr size_t HEADER_CRC1_OFFSET = 0x10;
constexpr size_t HEADER_CRC2_OFFSET = 0x14;

// The ROM in native (.z64) order: a header (80 37 12 40, clock rate, entry
// point, the checksum words, title, game code, version) and filler seeded by
// the title and the game code. The same layout always gives the same bytes.
std::vector<uint8_t> make_demo_rom(const DemoCartLayout &layout);

// The matching save memory (save_size bytes, deterministic; empty for None).
std::vector<uint8_t> make_demo_save(const DemoCartLayout &layout);

}  // namespace democart

#endif

#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// An 8192-byte ROM start as the Info action reads it: a native-order header
// with the given checksum words and game code; the bytes after the header
// carry a pattern so that stray writes show.
inline std::vector<unsigned char> make_header(uint32_t crc1, uint32_t crc2, const char *code = "\0\0\0\0")
{
    std::vector<unsigned char> rom(8192);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<unsigned char>(i * 7 + 3);
    const unsigned char start[4] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(rom.data(), start, 4);
    for (int i = 0; i < 4; ++i) {
        rom[0x10 + i] = static_cast<unsigned char>(crc1 >> (24 - 8 * i));
        rom[0x14 + i] = static_cast<unsigned char>(crc2 >> (24 - 8 * i));
    }
    std::memcpy(rom.data() + 0x3B, code, 4);
    return rom;
}

// The same bytes as a byte-swapped dump delivers them: the two bytes of
// every 16-bit word exchanged, throughout.
inline std::vector<unsigned char> byte_swapped(std::vector<unsigned char> rom)
{
    for (size_t i = 0; i + 1 < rom.size(); i += 2)
        std::swap(rom[i], rom[i + 1]);
    return rom;
}
